/*
 * Asks the window's native side for the installed version and turns the reply into an
 * AppVersionInfo. A failed call or a malformed reply is logged and becomes the fallback; the end
 * of the window while the call waits leaves read as OwnerGone instead.
 */
#include "core/platform/app_version_source.h"

#include "core/platform/native_window_side.h"
#include "core/platform/window_context.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <stdexcept>

namespace tessaro {
namespace {

constexpr QStringView kLogTag = u"[版本]";

} // namespace

PlatformAppVersionSource::PlatformAppVersionSource(WindowContext* window) : window_(window) {}

AppVersionInfo PlatformAppVersionSource::fromReply(const QVariant& reply)
{
    // A null reply passes this check and becomes an empty map, so it ends in the fallback below
    // without an error.
    if (!reply.isNull() && reply.typeId() != QMetaType::QVariantMap)
        throw std::runtime_error("版本回复不是一张表：" +
                                 QString::fromLatin1(reply.typeName()).toStdString());
    const QVariantMap map = reply.toMap();
    const QString name = asText(map.value(QStringLiteral("name")));
    if (name.isEmpty())
        return AppVersionInfo::fallback();
    const QString codeText = asText(map.value(QStringLiteral("code")));
    // Going through text lets the number 45 and the text "45" take the same path.
    return {name, asInt(QVariant(codeText), 0)};
}

QCoro::Task<AppVersionInfo> PlatformAppVersionSource::read()
{
    // Held here: the source may go with its window while the call waits.
    const QPointer<WindowContext> window = window_;
    // Noted before the call, so that the handler below can tell a container that never had a
    // window (fallback) from a window that went away while asking (OwnerGone).
    const bool hadWindow = !window.isNull();
    try {
        if (!window)
            throw std::runtime_error("没有窗口，问不到本机");
        QCoro::Task<QVariant> call =
            window->invokeNative(nativechannel::appInfo.toString(), QStringLiteral("version"));
        const QVariant reply = co_await std::move(call);
        co_return fromReply(reply);
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handlers, which could otherwise answer an ended owner
        // with a fallback version.
        throw;
    } catch (const std::exception& e) {
        // The window closed while asking: that ends the read, it is no failure.
        if (hadWindow && (!window || window->isClosed()))
            throw OwnerGone{};
        logEvent(kLogTag,
                 QStringLiteral("读不到本机版本，用常量兜底：") + QString::fromUtf8(e.what()));
    } catch (...) {
        logEvent(kLogTag, QStringLiteral("读不到本机版本，用常量兜底：未知错误"));
    }
    co_return AppVersionInfo::fallback();
}

const Provider<AppVersionSource> appVersionSourceProvider{
    QStringLiteral("appVersionSource"),
    [](WindowContainer& c) { return std::make_unique<PlatformAppVersionSource>(c.context()); }};

} // namespace tessaro
