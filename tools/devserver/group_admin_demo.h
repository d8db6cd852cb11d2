#pragma once

#include <QtGlobal>

namespace tessaro::test {
class FakeChatState;
class FakeGroupState;
class FakeMessagingServer;
class FakeProfileState;
class FakeSessionState;
} // namespace tessaro::test

// The group administration demo: "Book club", owned by demo, with a manager,
// a muted member, ordinary members, a notice, inviting open and enough
// messages of several kinds for the history page to page through. Call
// after the demo contacts exist.
void addGroupAdminDemo(tessaro::test::FakeSessionState& session,
                       tessaro::test::FakeChatState& chat, tessaro::test::FakeGroupState& groups,
                       qint64 nowMs);

// Demo's own stickers: pictures this server draws and serves under
// "/static/stickers/". Call once the server listens (the addresses name
// its origin).
void addStickerDemo(tessaro::test::FakeMessagingServer& server,
                    tessaro::test::FakeSessionState& session,
                    tessaro::test::FakeProfileState& profile);
