#pragma once

#include <QtGlobal>

namespace tessaro::test {
class FakeChatState;
class FakeSessionState;
} // namespace tessaro::test

// A long group chat for the demo user ("Everything", with alice and bob):
// a few hundred messages over the last days, of every kind the client knows
// and some it does not, with pauses, recalls, quotes and links, so the chat
// screen has real history to page through.
void addChatDemo(tessaro::test::FakeSessionState& session, tessaro::test::FakeChatState& chat,
                 qint64 nowMs);
