#pragma once

#include <QtGlobal>

struct DemoClip;
struct DemoMedia;

namespace tessaro::test {
class FakeChatState;
class FakeGroupState;
class FakeSessionState;
} // namespace tessaro::test

// The group administration demo: "Book club", owned by demo, with a manager,
// a muted member, ordinary members, a notice, inviting open and enough
// messages of several kinds for the history page to page through (its
// pictures and file served by media, its video the clip). Call after the
// demo contacts and the users' avatars exist.
void addGroupAdminDemo(tessaro::test::FakeSessionState& session,
                       tessaro::test::FakeChatState& chat, tessaro::test::FakeGroupState& groups,
                       const DemoMedia& media, const DemoClip& clip, qint64 nowMs);
