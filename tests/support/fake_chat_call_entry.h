#pragma once

#include "features/chat/chat_call_entry.h"

#include <QList>

namespace tessaro::test {

// The chat page's call side with its busy flags set by the test; records the
// calls it was asked to start.
struct FakeChatCallEntry final : ChatCallEntry {
    bool busy = false;
    bool groupBusy = false;
    bool idle = true;
    QList<ChatCallRequest> started;
    [[nodiscard]] bool callBusy() const override { return busy; }
    [[nodiscard]] bool groupCallBusy() const override { return groupBusy; }
    [[nodiscard]] bool lineIdle() const override { return idle; }
    QCoro::Task<> start(ChatCallRequest request) override
    {
        started.append(request);
        co_return;
    }
};

} // namespace tessaro::test
