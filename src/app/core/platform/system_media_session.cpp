/*
 * Carries the player's state out over the media session channel and brings key presses back.
 * Outward, update packs its arguments into a map for show, and both show and clear go through
 * send, which turns a failure other than OwnerGone into a log line and an empty answer. Inward,
 * bind installs a handler on the window that passes each call to handleCall, which picks the
 * matching callback.
 */
#include "core/platform/system_media_session.h"

#include "core/platform/native_window_side.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <QDBusConnection>
#include <QPointer>
#include <stdexcept>

namespace tessaro {
namespace {

// An exception_ptr cannot be read directly, so it is rethrown and sorted by type. The pointer must
// not be null; anything not derived from std::exception gets the fixed text.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

void logNotUpdated(const QString& error)
{
    logEvent(logtag::melodeck, QStringLiteral("系统媒体会话没更新上（不影响播放）：") + error);
}

// Sends one call to the native side; a failure is logged and goes no further.
QCoro::Task<std::optional<QVariant>> send(WindowContext* target, const QString& method,
                                          const QVariant& args)
{
    const QPointer<WindowContext> window(target);
    std::exception_ptr error;
    try {
        // A null window takes the same path as a failed call: this throw is caught below, logged
        // and answered with nullopt.
        if (!window)
            throw std::runtime_error("没有窗口");
        QCoro::Task<QVariant> call =
            window->invokeNative(nativechannel::mediaSession.toString(), method, args);
        QVariant reply = co_await std::move(call);
        co_return reply;
    } catch (const OwnerGone&) {
        // Passed on instead of logged, so a coroutine awaiting send unwinds too and does not carry
        // on with an empty answer.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    logNotUpdated(failureText(error));
    co_return std::nullopt;
}

} // namespace

void SystemMediaSession::handleCall(const Buttons& buttons, const QString& method,
                                    const QVariant& args)
{
    if (method == u"notification_tap") {
        if (buttons.onTap)
            buttons.onTap();
        return;
    }
    if (method != u"media_button")
        return;
    // Arguments that are not a map give an empty button name, which matches no action below and
    // leaves only the log line.
    const QString button = args.typeId() == QMetaType::QVariantMap
                               ? args.toMap().value(QStringLiteral("button")).toString()
                               : QString();
    logEvent(logtag::melodeck, QStringLiteral("系统那颗键：") + button);
    if (button == u"seek") {
        const QVariant position = args.toMap().value(QStringLiteral("position"));
        // ok turns false for a missing or non-numeric position. So 90000 reaches onSeek as 90000
        // ms, while -1 or an absent value is dropped.
        bool ok = false;
        const qint64 ms = position.toLongLong(&ok);
        if (ok && ms >= 0 && buttons.onSeek)
            buttons.onSeek(ms);
        return;
    }
    const std::function<void()>* action = nullptr;
    if (button == u"play")
        action = &buttons.onPlay;
    else if (button == u"pause")
        action = &buttons.onPause;
    else if (button == u"next")
        action = &buttons.onNext;
    else if (button == u"previous")
        action = &buttons.onPrevious;
    else if (button == u"stop")
        action = &buttons.onStop;
    // action stays null for an unknown button, and the callback it points to may be unset; calling
    // an empty std::function would throw.
    if (action && *action)
        (*action)();
}

void SystemMediaSession::bind(WindowContext* window, Buttons buttons)
{
    if (!window)
        return;
    // The handler owns the callbacks, so whatever they capture must stay valid for as long as the
    // handler can be called. The reply is an empty variant for every method, known or not.
    window->setNativeCallHandler(
        nativechannel::mediaSession.toString(),
        [buttons = std::move(buttons)](const QString& method,
                                       const QVariant& args) -> QCoro::Task<QVariant> {
            handleCall(buttons, method, args);
            co_return QVariant();
        });
}

QCoro::Task<> SystemMediaSession::update(WindowContext* window, const QString& title,
                                         const QString& artist, const QString& album,
                                         const QString& cover, bool playing, double positionSeconds,
                                         double durationSeconds)
{
    const QVariantMap args{
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("cover"), cover},
        {QStringLiteral("playing"), playing},
        {QStringLiteral("position"), positionSeconds},
        {QStringLiteral("duration"), durationSeconds},
    };
    QCoro::Task<> shown = show(window, args);
    co_await std::move(shown);
}

QCoro::Task<> SystemMediaSession::show(WindowContext* window, QVariantMap state)
{
    QCoro::Task<std::optional<QVariant>> call = send(window, QStringLiteral("update"), state);
    const std::optional<QVariant> answer = co_await std::move(call);
    // Only a boolean true counts as shown. With no answer at all, send has already logged the
    // failure, so the line below is kept for a native side that replied with something else.
    const bool shown = answer && answer->typeId() == QMetaType::Bool && answer->toBool();
    if (answer && !shown)
        logEvent(logtag::melodeck,
                 QStringLiteral("系统那边没给媒体会话（这台机器上没有那张「正在播放」卡片）"));
}

bool SystemMediaSession::busAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

QCoro::Task<> SystemMediaSession::clear(WindowContext* window)
{
    QCoro::Task<std::optional<QVariant>> call = send(window, QStringLiteral("clear"), {});
    // The answer is not needed, but awaiting it lets OwnerGone reach the caller.
    co_await std::move(call);
}

} // namespace tessaro
