#pragma once

#include <QtGlobal>

struct DemoClip;

namespace tessaro::test {
class FakeChatState;
class FakeMessagingServer;
class FakeSessionState;
} // namespace tessaro::test

// A long group chat for the demo user ("Everything", with alice and bob):
// a few hundred messages over the last days, of every kind the client knows
// and some it does not, with pauses, recalls, quotes and links, so the chat
// screen has real history to page through. Its pictures, voices and files
// are made at start and served by server, which must be listening; its
// videos are the clip. Cards carry the avatars the users have by then.
void addChatDemo(tessaro::test::FakeMessagingServer& server, tessaro::test::FakeSessionState& session,
                 tessaro::test::FakeChatState& chat, const DemoClip& clip, qint64 nowMs);

// A picture, a voice message, a file, a contact card and a text in the one-to-one
// chat of demo and alice. The server must be listening.
void addDirectMediaDemo(tessaro::test::FakeMessagingServer& server,
                        tessaro::test::FakeSessionState& session,
                        tessaro::test::FakeChatState& chat, qint64 nowMs);
