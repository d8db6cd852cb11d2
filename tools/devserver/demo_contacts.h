#pragma once

#include <QtGlobal>

namespace tessaro::test {
class FakeChatState;
class FakeConversationSettings;
class FakeFriendState;
class FakeSessionState;
} // namespace tessaro::test

// More people around the demo user, so that the conversation list, the
// contacts page and the new-friends page show every kind of row: friends
// under many index letters (and "#"), groups, a pinned and a muted chat, a
// chat with more than 99 unread messages, mentions, and friend applications
// received and sent. Call after the three demo users exist.
void addDemoContacts(tessaro::test::FakeSessionState& session, tessaro::test::FakeChatState& chat,
                     tessaro::test::FakeConversationSettings& settings,
                     tessaro::test::FakeFriendState& applies, qint64 nowMs);
