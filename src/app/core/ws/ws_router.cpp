#include "core/ws/ws_router.h"

#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <exception>

namespace tessaro {
namespace {

QCoro::Task<> runHandler(WsHandler handler, WsEvent event)
{
    // The handler is held by this frame, so replacing it in the router while
    // it runs cannot pull its captures away.
    const QString type = event.type;
    QString failure;
    try {
        co_await handler(std::move(event));
        co_return;
    } catch (const OwnerGone&) {
        // The window closed while the frame was handled: nothing failed.
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    logEvent(logtag::ws, QStringLiteral("处理事件 ") + type + QStringLiteral(" 失败：") + failure);
}

} // namespace

void WsRouter::registerHandler(const QString& type, WsHandler handler)
{
    handlers_.insert(type, std::move(handler));
}

void WsRouter::registerAll(const QHash<QString, WsHandler>& handlers)
{
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        handlers_.insert(it.key(), it.value());
}

QCoro::Task<> WsRouter::dispatch(WsEvent event)
{
    const auto found = handlers_.constFind(event.type);
    if (found == handlers_.constEnd() || !*found) {
        if (!unknownTypes_.contains(event.type)) {
            unknownTypes_.append(event.type);
            logEvent(logtag::ws, QStringLiteral("收到未处理的事件：") + event.type +
                                     QStringLiteral("（已记入 unknownTypes）"));
        }
        return []() -> QCoro::Task<> { co_return; }();
    }
    // Nothing of the router is touched once the handler has started, so the
    // router may go away while a slow handler is still running.
    return runHandler(*found, std::move(event));
}

} // namespace tessaro
