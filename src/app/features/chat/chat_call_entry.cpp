/*
 * Works out which calls a conversation allows and lists them as menu values, and provides the
 * window's call entry by way of makeControllerCallEntry.
 */
#include "features/chat/chat_call_entry.h"

#include "features/call/call_chat_entry.h"

namespace tessaro {

ChatCallFlags chatCallFlagsOf(const std::optional<Conversation>& conversation,
                              const QString& conversationId, const QString& userId,
                              bool callsEnabled)
{
    ChatCallFlags flags;
    // Without a stored conversation no flag is set, and chatCallMenuValues then gives an empty
    // list.
    if (!conversation)
        return flags;
    flags.system = conversation->isGroup == 2;
    flags.group = conversation->isGroup == 1;
    // With isGroup 0 and calls switched off, all three flags stay false.
    flags.oneToOne = callsEnabled && conversation->isGroup == 0 && conversationId != userId;
    return flags;
}

QStringList chatCallMenuValues(const ChatCallFlags& flags)
{
    QStringList values;
    if (flags.oneToOne)
        values << QStringLiteral("voice") << QStringLiteral("video");
    if (flags.group)
        values << QStringLiteral("group");
    return values;
}

const Provider<ChatCallEntry> chatCallEntryProvider{
    QStringLiteral("chatCallEntry"),
    [](WindowContainer& c) { return makeControllerCallEntry(c); }};

} // namespace tessaro
