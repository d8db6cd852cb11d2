#pragma once

namespace tessaro::test {
class FakeChatState;
class FakeFriendState;
class FakeGroupState;
class FakeSearchState;
class FakeSessionState;
} // namespace tessaro::test

// People and groups around the demo user for the people pages: strangers to
// find by search and add (Zoe accepts every application a moment later),
// one more application waiting for demo, groups demo is not in, and a
// member's details opened from a group that say what that member is there
// (role, mute), so the detail page shows its group block. Call after the
// demo contacts exist.
void addPeopleDemo(tessaro::test::FakeSessionState& session, tessaro::test::FakeChatState& chat,
                   tessaro::test::FakeFriendState& applies, tessaro::test::FakeSearchState& search,
                   tessaro::test::FakeGroupState& groups);
