#pragma once

#include "core/platform/provider.h"
#include "data/model/conversation.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// What the chat page may start: a one-to-one call and the group-call
// screen's route, each only where the conversation allows it.
struct ChatCallFlags {
    // Group flag 2: the bar shows no action.
    bool system = false;
    // Calls enabled, a stored one-to-one conversation, not with oneself.
    bool oneToOne = false;
    // Any group (whatever the calls switch says).
    bool group = false;

    bool operator==(const ChatCallFlags&) const = default;
};

[[nodiscard]] ChatCallFlags chatCallFlagsOf(const std::optional<Conversation>& conversation,
                                            const QString& conversationId, const QString& userId,
                                            bool callsEnabled);

// The call menu's values in order: "voice" and "video" for a one-to-one
// call, "group" for a group call.
[[nodiscard]] QStringList chatCallMenuValues(const ChatCallFlags& flags);

// A one-to-one call the chat page asks for.
struct ChatCallRequest {
    QString avatar;
    QString peerId;
    QString peerName;
    bool simpleChat = false;
    // 0 voice, 1 video.
    int type = 0;
    bool webrtc = false;

    bool operator==(const ChatCallRequest&) const = default;
};

// The call side as the chat page sees it: whether a one-to-one or a group
// call is running, whether the one-to-one line is idle, and starting an
// outgoing call (which refuses with its own toast). The call subsystem
// answers this (features/call, makeControllerCallEntry).
class ChatCallEntry {
public:
    virtual ~ChatCallEntry() = default;
    [[nodiscard]] virtual bool callBusy() const = 0;
    [[nodiscard]] virtual bool groupCallBusy() const = 0;
    // The one-to-one call is idle or has ended.
    [[nodiscard]] virtual bool lineIdle() const = 0;
    virtual QCoro::Task<> start(ChatCallRequest request) = 0;
};

extern const Provider<ChatCallEntry> chatCallEntryProvider;

} // namespace tessaro
