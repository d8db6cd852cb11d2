#pragma once

#include "core/ws/ws_event.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace tessaro {

// Handles the frames of one type. It may finish later; a failure is logged by
// the router and never ends the connection.
using WsHandler = std::function<QCoro::Task<>(WsEvent)>;

// Sends each frame to the one handler registered for its type.
class WsRouter {
public:
    // Sets or replaces the handler of one type.
    void registerHandler(const QString& type, WsHandler handler);
    // Adds every entry, replacing handlers already registered for those types.
    void registerAll(const QHash<QString, WsHandler>& handlers);
    [[nodiscard]] bool hasHandler(const QString& type) const { return handlers_.contains(type); }

    // Runs the handler of the event's type and waits for it. Never throws: a
    // type without a handler is logged the first time it arrives, a failing
    // handler is logged with its error.
    QCoro::Task<> dispatch(WsEvent event);

    // Types that arrived without a handler, each once, in arrival order.
    [[nodiscard]] const QStringList& unknownTypes() const { return unknownTypes_; }

private:
    QHash<QString, WsHandler> handlers_;
    QStringList unknownTypes_;
};

} // namespace tessaro
