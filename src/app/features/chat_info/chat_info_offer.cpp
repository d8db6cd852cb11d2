/*
 * Works out which tiles and rows a group's information page shows from the user's permissions and
 * the group's invite setting. The setting readers below accept loosely typed JSON and fall back to
 * "off", 0 or an empty object.
 */
#include "features/chat_info/chat_info_offer.h"

#include "core/util/json_value.h"

namespace tessaro {

QString ChatInfoOffer::clearTipKey() const
{
    return serverClear ? QStringLiteral("group.clearMsgTips") : QStringLiteral("chat.clearRecordTips");
}

QString ChatInfoOffer::dangerKey() const
{
    return disband ? QStringLiteral("group.delGroup") : QStringLiteral("group.exitGroup");
}

QString ChatInfoOffer::toString() const
{
    QString text = QStringLiteral("ChatInfoOffer(tiles=") + QString::number(memberTiles);
    const auto flag = [&text](bool on, QStringView name) {
        if (on)
            text += u' ' + name.toString();
    };
    flag(addTile, u"add");
    flag(removeTile, u"remove");
    flag(qrRow, u"qr");
    flag(noticeEditable, u"notice-edit");
    flag(management, u"manage");
    flag(serverClear, u"server-clear");
    flag(disband, u"disband");
    return text + u')';
}

ChatInfoOffer chatInfoOfferOf(const GroupPermissions& permissions, bool invite)
{
    const bool privileged = permissions.owner || permissions.manager;
    ChatInfoOffer offer;
    // Tiles plus buttons make 20 in each case: 18 with add and remove, 19 with add alone, 20 with
    // neither.
    offer.memberTiles = privileged ? 18 : (invite ? 19 : 20);
    offer.addTile = privileged || invite;
    offer.removeTile = privileged;
    offer.qrRow = invite;
    offer.noticeEditable = privileged;
    offer.management = privileged;
    offer.serverClear = permissions.owner;
    offer.disband = permissions.owner;
    return offer;
}

QJsonObject groupSettingOf(const QJsonObject& extra)
{
    const QJsonValue setting = extra.value(QStringLiteral("setting"));
    return setting.isObject() ? setting.toObject() : QJsonObject{};
}

bool groupSettingFlag(const QJsonObject& setting, const QString& key)
{
    // Objects and arrays are refused before the value is read as text.
    const QJsonValue value = setting.value(key);
    if (value.isObject() || value.isArray())
        return false;
    return asText(value) == u"1";
}

int groupNoSpeakMode(const QJsonObject& setting)
{
    // The range is tested in 64 bits before narrowing, so a huge number becomes 0 and cannot wrap
    // into 1 or 2.
    const qint64 mode = asInt(setting.value(QStringLiteral("nospeak")), 0);
    return mode >= 0 && mode <= 2 ? int(mode) : 0;
}

} // namespace tessaro
