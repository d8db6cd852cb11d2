#include "domain/chat/can_speak.h"

#include "core/util/json_value.h"

namespace tessaro {

namespace {

constexpr qint64 ownerRole = 1;
constexpr qint64 memberRole = 3;

// The group's mute setting; 0 (nobody muted) when the group has no setting
// map or its value is not written as a whole number. The value is read through
// its text form, so true or 1.5 count as no setting rather than as 1.
qint64 noSpeakOf(const Conversation& conversation)
{
    const QJsonValue setting = conversation.extra.value(u"setting");
    if (!setting.isObject())
        return 0;
    return asInt(QJsonValue(asText(setting.toObject().value(u"nospeak"))), 0);
}

} // namespace

bool canSpeak(const Conversation& conversation)
{
    if (conversation.isGroup != 1)
        return true;
    const qint64 noSpeak = noSpeakOf(conversation);
    if (noSpeak <= 0)
        return true;
    // A group created on this device has no role yet (0): it is the user's
    // own group, so it ranks with the owner and managers.
    if (noSpeak == 1)
        return conversation.role < memberRole;
    if (noSpeak == 2)
        return conversation.role == ownerRole;
    return false;
}

} // namespace tessaro
