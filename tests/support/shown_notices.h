#pragma once

#include "core/ui/notice_bus.h"
#include "core/ui/notice_handler.h"

#include <QStringList>
#include <functional>

namespace tessaro::test {

// The window's notice handler over a bus, started, with every message it
// shows (toasts and relogin texts) recorded in order.
struct ShownNotices {
    QStringList shown;
    WindowNoticeHandler handler;

    ShownNotices(NoticeBus& bus, SessionStore& session)
        : handler(
              bus,
              [this](const QString& message, const QString&, const std::function<void()>&) {
                  shown << message;
              },
              session, {})
    {
        handler.start();
    }
};

} // namespace tessaro::test
