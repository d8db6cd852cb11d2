/*
 * Holds a group's settings as JSON and lets a settings sheet edit them one value at a time. The
 * static methods name the switches and give the text keys to show for each. A setter writes into
 * the JSON, raises the revision and then emits the change signal, while the getters read the same
 * JSON back, so no second copy of a value can drift from it.
 */
#include "features/chat_info/group_settings_draft.h"

#include "features/chat_info/chat_info_offer.h"

namespace tessaro {

GroupSettingsDraft::GroupSettingsDraft(QJsonObject setting, QObject* parent)
    : QObject(parent), setting_(std::move(setting))
{
}

QStringList GroupSettingsDraft::switchKeys()
{
    return {QStringLiteral("manage"), QStringLiteral("invite"), QStringLiteral("history"),
            QStringLiteral("profile")};
}

QString GroupSettingsDraft::titleKey(const QString& key)
{
    if (key == u"manage")
        return QStringLiteral("group.ownerOrManage");
    if (key == u"invite")
        return QStringLiteral("group.allowUserToInvite");
    if (key == u"history")
        return QStringLiteral("group.viewHistoryMsg");
    if (key == u"profile")
        return QStringLiteral("group.allowToGroupUserAdd");
    return {};
}

QString GroupSettingsDraft::subtitleKey(const QString& key)
{
    if (key == u"manage")
        return QStringLiteral("group.qihoansg");
    if (key == u"invite")
        return QStringLiteral("group.quasdbnan");
    if (key == u"history")
        return QStringLiteral("group.qyxiasbn");
    if (key == u"profile")
        return QStringLiteral("group.qwinqdqdqa");
    return {};
}

QString GroupSettingsDraft::noSpeakKey(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("group.manageSpeak");
    case 2:
        return QStringLiteral("group.ownerSpeak");
    default:
        return QStringLiteral("common.close");
    }
}

bool GroupSettingsDraft::flag(const QString& key) const
{
    return groupSettingFlag(setting_, key);
}

void GroupSettingsDraft::setFlag(const QString& key, bool on)
{
    // Without this check a mistyped key would be added to the JSON as a new setting.
    if (!switchKeys().contains(key))
        return;
    setting_.insert(key, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Raised before the signal so that a handler reads the new number; writing the value already
    // held also counts as a change.
    ++revision_;
    emit changed();
}

int GroupSettingsDraft::noSpeak() const
{
    return groupNoSpeakMode(setting_);
}

void GroupSettingsDraft::setNoSpeak(int mode)
{
    // A mode outside 0 to 2 leaves both the JSON and the revision as they were, with no signal.
    if (mode < 0 || mode > 2)
        return;
    setting_.insert(QStringLiteral("nospeak"), QString::number(mode));
    ++revision_;
    emit changed();
}

} // namespace tessaro
