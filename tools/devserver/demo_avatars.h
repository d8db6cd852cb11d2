#pragma once

namespace tessaro::test {
class FakeChatState;
class FakeMessagingServer;
class FakeSessionState;
} // namespace tessaro::test

// Avatars for the demo: each user gets a picture drawn at start (a colour of
// its own with the name's first letter) served under "/static/demo/", set as
// the "avatar" the fakes hand out wherever that user shows (profile,
// contacts, conversation list, group members, search, messages). Users
// without one only; the server must be listening.
void addUserAvatars(tessaro::test::FakeMessagingServer& server,
                    tessaro::test::FakeSessionState& session);

// Each group without an avatar gets a mosaic of its first members' colours
// and letters, as the group's "avatar" in the conversation list, the group
// list and the group's information. Call after addUserAvatars.
void addGroupAvatars(tessaro::test::FakeMessagingServer& server,
                     tessaro::test::FakeSessionState& session, tessaro::test::FakeChatState& chat);
