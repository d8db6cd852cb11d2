#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro::test {
class FakeMessagingServer;
class FakeProfileState;
class FakeSessionState;
}

// The demo data of the chat input bar: a few stickers for every demo user
// (small pictures served by the server itself) and a speech-to-text stand-in
// at "/v1/stt" that answers every recording with a fixed sentence when the
// request carries this run's access key.
void addChatInputDemo(tessaro::test::FakeMessagingServer& server,
                      tessaro::test::FakeSessionState& session,
                      tessaro::test::FakeProfileState& profile);

// The client settings that point speech to text at that stand-in: its
// address and this run's access key.
[[nodiscard]] QJsonObject chatInputClientSettings(tessaro::test::FakeMessagingServer& server);
