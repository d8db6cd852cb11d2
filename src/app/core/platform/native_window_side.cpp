/*
 * Answers the calls a window's engine makes to its native side and tells the engine what happens
 * outside it. The constructor puts handlers on the native endpoint for the version, the window
 * itself and, in the main window, the tray and the media session. The other way, media keys,
 * seeks, taps on the card and the close button become calls on the engine endpoint, run as spawned
 * tasks. Those tasks may outlive this object, so they check an owner guard after waiting.
 * Picture-in-picture, dragging and the close guard keep their state here between calls.
 */
#include "core/platform/native_window_side.h"

#include "build_settings.h"
#include "core/platform/mpris_media_session.h"
#include "core/platform/system_tray.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <QCursor>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaro {
namespace {

QString unknownMethod(const QString& method)
{
    return QStringLiteral("窗口不认识这个调用：") + method;
}

// A free function that uses nothing of the window, so its handler stays valid without the object
// that installed it.
QCoro::Task<QVariant> appInfo(const QString& method, const QVariant&)
{
    if (method != u"version")
        throw WindowChannelError::notImplemented(unknownMethod(method));
    co_return QVariantMap{
        {QStringLiteral("name"), QString::fromLatin1(build::kVersionName)},
        {QStringLiteral("code"), build::kBuildNumber},
    };
}

WindowChannelError badArguments(const QString& method)
{
    return {WindowChannelError::Code::Failed, method + QStringLiteral(" 的参数不对")};
}

// The largest window side Qt accepts.
constexpr double kMaxWindowSide = (1 << 24) - 1;

// A positive, finite logical size from a number (or numeric text).
std::optional<int> sizeArgument(const QVariant& value)
{
    bool ok = false;
    // Text that is no number fails through ok, and "nan" or "inf" through the finite test. 0.5 is
    // refused as below 1, while 640.5 rounds to 641. The upper bound also keeps the cast to int in
    // range.
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 1 || d > kMaxWindowSide)
        return std::nullopt;
    return static_cast<int>(std::lround(d));
}

// Shows the window in front of the others, out of the task bar if it was
// minimised, and gives it the keyboard.
void bringForward(QQuickWindow* window)
{
    if (!window)
        return;
    // Clears only the minimised bit, so a maximised window stays maximised.
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

NativeWindowSide::NativeWindowSide(WindowContext& context) : context_(context)
{
    ChannelEndpoint& endpoint = context_.nativeEndpoint();
    endpoint.setHandler(nativechannel::appInfo.toString(), &appInfo);
    endpoint.setHandler(
        nativechannel::childWindow.toString(),
        [this](const QString& method, const QVariant& args) { return childWindow(method, args); });
    // One tray and one media session for the application: the main window's.
    if (context_.isMain()) {
        endpoint.setHandler(
            nativechannel::tray.toString(),
            [this](const QString& method, const QVariant& args) { return tray(method, args); });
        endpoint.setHandler(nativechannel::mediaSession.toString(),
                            [this](const QString& method, const QVariant& args) {
                                return mediaSession(method, args);
                            });
    }
}

// The handlers removed here hold a plain this and must not outlive the object. The conditions
// mirror the constructor's: what only the main window installed, only it removes.
NativeWindowSide::~NativeWindowSide()
{
    context_.nativeEndpoint().removeHandler(nativechannel::childWindow.toString());
    if (context_.isMain()) {
        context_.nativeEndpoint().removeHandler(nativechannel::tray.toString());
        context_.nativeEndpoint().removeHandler(nativechannel::mediaSession.toString());
    }
}

QCoro::Task<QVariant> NativeWindowSide::tray(const QString& method, const QVariant& args)
{
    if (method != u"configure")
        throw WindowChannelError::notImplemented(unknownMethod(method));
    // The tray is made and connected once; a later "configure" reuses it, so its signals are not
    // connected twice.
    if (!tray_) {
        tray_ = std::make_unique<SystemTray>();
        connect(tray_.get(), &SystemTray::openRequested, this,
                [this] { bringForward(context_.window()); });
        // Exit from the tray quits the whole application, not just this window.
        connect(tray_.get(), &SystemTray::exitRequested, qApp, &QCoreApplication::quit);
    }
    tray_->configure(args.toMap());
    co_return QVariant();
}

// "update" answers whether the card is on the session bus; without a session
// bus it answers false and the player plays on.
QCoro::Task<QVariant> NativeWindowSide::mediaSession(const QString& method, const QVariant& args)
{
    if (method == u"update")
        co_return mpris().update(args.toMap());
    if (method == u"clear") {
        // A clear before the first update finds no session and makes none.
        if (mpris_)
            mpris_->clear();
        co_return QVariant();
    }
    throw WindowChannelError::notImplemented(unknownMethod(method));
}

MprisMediaSession& NativeWindowSide::mpris()
{
    // Made on first use: a window that never plays music never touches the bus.
    if (!mpris_) {
        mpris_ = std::make_unique<MprisMediaSession>(QDBusConnection::sessionBus(),
                                                     MprisMediaSession::defaultServiceName());
        connect(mpris_.get(), &MprisMediaSession::buttonPressed, this, [this](const QString& b) {
            spawn(tellMediaSession(QStringLiteral("media_button"), {{QStringLiteral("button"), b}}),
                  logtag::melodeck.toString());
        });
        // A seek travels as a media button named "seek" with its position in milliseconds, already
        // converted from the bus's microseconds.
        connect(mpris_.get(), &MprisMediaSession::seekRequested, this, [this](qint64 ms) {
            spawn(tellMediaSession(QStringLiteral("media_button"),
                                   {{QStringLiteral("button"), QStringLiteral("seek")},
                                    {QStringLiteral("position"), ms}}),
                  logtag::melodeck.toString());
        });
        // A tap on the card: the window comes forward and the engine hears of
        // the tap (the music shows what plays).
        connect(mpris_.get(), &MprisMediaSession::raiseRequested, this, [this] {
            bringForward(context_.window());
            spawn(tellMediaSession(QStringLiteral("notification_tap"), {}),
                  logtag::melodeck.toString());
        });
    }
    return *mpris_;
}

// Passes one event to the engine. method and args are taken by value, because the task outlives
// the signal handler that spawned it.
QCoro::Task<> NativeWindowSide::tellMediaSession(QString method, QVariantMap args)
{
    // The name for the log: for a button the button itself, such as "next", otherwise the method.
    const QString what = method == u"media_button"
                             ? args.value(QStringLiteral("button")).toString()
                             : method;
    OwnerGuard guard(this);
    try {
        QCoro::Task<QVariant> call = context_.engineEndpoint().call(
            nativechannel::mediaSession.toString(), method, args);
        co_await std::move(call);
    } catch (const WindowChannelError& e) {
        // After the wait this object may be gone, so that is tested first. An engine channel that
        // is not registered is no news either; other channel errors are logged.
        if (!guard.alive() || e.code() == WindowChannelError::Code::ChannelUnregistered)
            co_return;
        logEvent(logtag::melodeck, QStringLiteral("媒体键没人接：") + what + u' ' + e.message());
    }
}

QCoro::Task<QVariant> NativeWindowSide::childWindow(const QString& method, const QVariant& args)
{
    QQuickWindow* window = context_.window();
    // Handled before the window is looked at, so the guard can be set while there is no window
    // yet.
    if (method == u"guardClose") {
        closeGuarded_ = true;
        co_return QVariant();
    }
    // Checked before the window, so an unknown name is reported as not implemented even when there
    // is no window. A new method needs a place both here and in the chain below: named only here
    // it would succeed without doing anything, only below it would be refused.
    const bool known = method == u"show" || method == u"center" || method == u"setSize" ||
                       method == u"setTitle" || method == u"close" || method == u"dragBegin" ||
                       method == u"dragUpdate" || method == u"dragEnd" || method == u"setPip";
    if (!known)
        throw WindowChannelError::notImplemented(unknownMethod(method));
    if (!window)
        throw WindowChannelError(WindowChannelError::Code::Failed,
                                 QStringLiteral("这扇窗还没有界面：") + method);

    if (method == u"setPip") {
        co_return QVariant(setPip(*window, args));
    } else if (method == u"show") {
        bringForward(window);
    } else if (method == u"center") {
        if (QScreen* screen = window->screen()) {
            // Works with the frame, so title bar and borders count, and with the area that panels
            // leave free. An 800x600 frame in a free area of 1920x1040 at the origin lands at
            // (560, 220).
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->setFramePosition(frame.topLeft());
        }
    } else if (method == u"setSize") {
        const QVariantMap size = args.toMap();
        const auto w = sizeArgument(size.value(QStringLiteral("w")));
        const auto h = sizeArgument(size.value(QStringLiteral("h")));
        // Both sides are checked before resizing, so one bad value changes nothing.
        if (!w || !h)
            throw badArguments(method);
        window->resize(*w, *h);
    } else if (method == u"setTitle") {
        // Only a real string is taken; a number is refused, not turned into text.
        if (args.typeId() != QMetaType::QString)
            throw badArguments(method);
        window->setTitle(args.toString());
    } else if (method == u"close") {
        // After this reply: closing ends the window and every call pending on it.
        QMetaObject::invokeMethod(
            this, [this] { closeWindow(); }, Qt::QueuedConnection);
    } else if (method == u"dragBegin") {
        // The window system moves the window where it offers that (the
        // updates then need nothing more); elsewhere the window follows the
        // pointer at each update until the drag ends.
        drag_.reset();
        if (!window->startSystemMove())
            drag_ = PointerDrag{QCursor::pos(window->screen()), window->position()};
    } else if (method == u"dragUpdate") {
        // Counts from the start of the drag, not from the last update, so skipped updates do no
        // harm. A window from (100, 100) whose pointer went from (300, 120) to (350, 110) moves to
        // (150, 90). Without a drag of our own the call does nothing.
        if (drag_)
            window->setPosition(drag_->window + QCursor::pos(window->screen()) - drag_->pointer);
    } else if (method == u"dragEnd") {
        drag_.reset();
    }
    co_return QVariant();
}

// Switches between the full window and a small frameless one on top. The state to return to is
// saved in pip_, which is set exactly while the small window is on. With a saved minimum of
// 960x600 and an asked size of 400x225, the minimum drops to 400x225; a saved minimum that is
// already smaller stays.
bool NativeWindowSide::setPip(QQuickWindow& window, const QVariant& args)
{
    const QVariantMap map = args.toMap();
    const QVariant on = map.value(QStringLiteral("on"));
    // A missing or non-boolean "on" is an error; taking it for false would quietly leave
    // picture-in-picture.
    if (on.typeId() != QMetaType::Bool)
        throw badArguments(QStringLiteral("setPip"));
    // Read before the flags change, since that may hide the window. A window that was hidden
    // beforehand is not shown by this call.
    const bool shown = window.isVisible();
    if (!on.toBool()) {
        // Leaving when not in picture-in-picture counts as done.
        if (!pip_)
            return true;
        // Emptying pip_ lets the next entry save the geometry the window has by then.
        const PipReturn back = *std::exchange(pip_, std::nullopt);
        window.setFlags(back.flags);
        window.setMinimumSize(back.minimum);
        window.setGeometry(back.geometry);
        // Some window systems take a window down to change its frame.
        if (shown && !window.isVisible())
            window.show();
        return true;
    }
    const auto w = sizeArgument(map.value(QStringLiteral("w")));
    const auto h = sizeArgument(map.value(QStringLiteral("h")));
    if (!w || !h)
        throw badArguments(QStringLiteral("setPip"));
    // Saved on the first entry only. A second call with another size resizes the small window;
    // saving again would make the small window the one to return to.
    if (!pip_)
        pip_ = PipReturn{window.geometry(), window.flags(), window.minimumSize()};
    // A minimum of the full window (the main window's) would hold the small
    // one above the asked size.
    window.setMinimumSize(
        QSize(std::min(pip_->minimum.width(), *w), std::min(pip_->minimum.height(), *h)));
    // Built on the saved flags, so repeated calls give the same result.
    window.setFlags(pip_->flags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(QRect(pip_->geometry.topLeft(), QSize(*w, *h)));
    if (shown && !window.isVisible())
        window.show();
    return true;
}

// True means the close is held: the engine has been or is being asked. Further presses during a
// pending question are held too but do not ask again.
bool NativeWindowSide::holdClose()
{
    if (!closeGuarded_)
        return false;
    if (!askingToClose_)
        spawn(askEngineToClose(), logtag::window.toString());
    return true;
}

// Asks the engine about the close button. An answer leaves the window open, and the engine may
// close it later with "close"; an error other than a missing channel closes it here.
QCoro::Task<> NativeWindowSide::askEngineToClose()
{
    OwnerGuard guard(this);
    // Set before the first wait. The task runs up to there as soon as it is called, so the next
    // press already finds the flag.
    askingToClose_ = true;
    try {
        QCoro::Task<QVariant> ask = context_.engineEndpoint().call(
            nativechannel::childWindow.toString(), QStringLiteral("close_requested"));
        co_await std::move(ask);
        // The window may have gone during the wait; the members below must not be touched then.
        guard.check();
        askingToClose_ = false;
    } catch (const WindowChannelError& e) {
        if (!guard.alive() || e.code() == WindowChannelError::Code::ChannelUnregistered)
            co_return;
        // Reset before closing, because closeWindow() may end the window and this object with it,
        // and so has to come last.
        askingToClose_ = false;
        // Nobody in the engine takes the close button: close as usual.
        logEvent(logtag::window, QStringLiteral("✕ 没有人接，照常关窗：") + e.message());
        closeWindow();
    }
}

// A window in a hub is closed by its id through the hub, a window outside one directly. With
// neither hub nor window nothing happens.
void NativeWindowSide::closeWindow()
{
    if (WindowHub* hub = context_.hub())
        hub->close(context_.id());
    else if (QQuickWindow* window = context_.window())
        window->close();
}

} // namespace tessaro
