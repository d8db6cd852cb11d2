#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// Shows the window's notices: toasts, and the end of a session that is no longer valid.
class NoticeHandler {
public:
    virtual ~NoticeHandler() = default;
    // Starts listening to the window's notice bus; notices posted earlier are not shown.
    virtual void start() = 0;
};

class NoopNoticeHandler final : public NoticeHandler {
public:
    void start() override {}
};

extern const Provider<NoticeHandler> noticeHandlerProvider;

} // namespace tessaro
