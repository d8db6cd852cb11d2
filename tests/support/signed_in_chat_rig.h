#pragma once

#include "fake_chat_state.h"
#include "fake_conversation_settings.h"
#include "fake_send_state.h"
#include "fake_session_state.h"
#include "gate.h"
#include "session_rig.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace tessaro {
class LiveChatSyncService;
}

namespace tessaro::test {

// One main window of Alice over the fake messaging server, on fake time: the
// real session, chat sync, repositories and sender on a temporary database,
// against the server's session, chat, sending and conversation-settings
// state. Bob and Carol are Alice's friends; the three share the group
// "Trio". Every announcement the window asks for is recorded.
struct SignedInChatRig {
    struct Options {
        // The server already lists a (still empty) conversation between
        // Alice and Bob.
        bool chatWithBobListed = false;
        // start() signs in and waits for the connection to be bound; without
        // it the test calls signIn() itself.
        bool signInAtStart = true;
    };

    explicit SignedInChatRig(Options options);
    SignedInChatRig() : SignedInChatRig(Options{}) {}
    ~SignedInChatRig();
    SignedInChatRig(const SignedInChatRig&) = delete;
    SignedInChatRig& operator=(const SignedInChatRig&) = delete;

    // Before the rig: the window's notifier writes here until it goes.
    // Every announcement as "<conversation>:<content>". With a gate set, the
    // next announcement waits at it (and touches nothing of this object
    // afterwards, which may be gone by then).
    QStringList announced;
    Gate* holdAnnouncement = nullptr;

    SessionRig rig;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeChatState> chats;
    std::unique_ptr<FakeSendState> sends;
    std::unique_ptr<FakeConversationSettings> settings;
    LiveChatSyncService* sync = nullptr;
    QString alice;
    QString bob;
    QString carol;
    QString group;

    // The server's users and chats, the window with its chat sync started,
    // then (unless told otherwise) signed in with the connection bound.
    [[nodiscard]] bool start();

    // Signs in as a restored session would; the connection and its first
    // catch-up start from here.
    [[nodiscard]] bool signIn();

    // The fake server pushes to Alice over `count` connections so far, the
    // newest one open and bound to her.
    [[nodiscard]] bool boundConnections(int count);

    // The catch-up of the first connect has run its course: the group half of
    // the contacts (its last step before the message pass) is stored, and the
    // message pass, entered before that write is seen, is over.
    [[nodiscard]] bool idle();

    // Waits until `count` messages were announced: the last step of handling
    // a new message, so its frame is done with.
    [[nodiscard]] bool announcedCount(int count);

    ConversationRepository& conversations();

    // Reads of the window's store. They run the event loop without moving
    // the fake time, which would run the requests' time limits.
    [[nodiscard]] std::optional<Conversation> conversation(const QString& id);
    [[nodiscard]] QList<Message> stored(const QString& conversationId);

private:
    Options options_;
};

} // namespace tessaro::test
