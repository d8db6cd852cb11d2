#pragma once

#include <QtGlobal>

namespace tessaro::test {
class FakeChatState;
class FakeGroupState;
class FakeSessionState;
} // namespace tessaro::test

// The group administration demo: "Book club", owned by demo, with a manager,
// a muted member, ordinary members, a notice, inviting open and enough
// messages of several kinds for the history page to page through. Call
// after the demo contacts exist.
void addGroupAdminDemo(tessaro::test::FakeSessionState& session,
                       tessaro::test::FakeChatState& chat, tessaro::test::FakeGroupState& groups,
                       qint64 nowMs);
