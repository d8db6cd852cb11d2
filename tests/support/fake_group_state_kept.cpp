// FakeGroupState as a file keeps it: managers, blocked users, mutes,
// notices, settings and clears of every group, one row. The groups
// themselves, their names, owners and members are the chat state's.

#include "fake_group_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

KeptLayer::Rows FakeGroupState::keptRows() const
{
    return {{keptAll, *keptRow(keptAll)}};
}

std::optional<QByteArray> FakeGroupState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonObject mutes;
    for (auto it = mutes_.cbegin(); it != mutes_.cend(); ++it)
        mutes.insert(it.key(),
                     QJsonObject{{"until", it->until}, {"days", it->days}, {"preset", it->preset}});
    QJsonObject notices;
    for (auto it = notices_.cbegin(); it != notices_.cend(); ++it)
        notices.insert(it.key(), *it);
    QJsonObject settings;
    for (auto it = settings_.cbegin(); it != settings_.cend(); ++it)
        settings.insert(it.key(), *it);
    QJsonObject clears;
    for (auto it = clears_.cbegin(); it != clears_.cend(); ++it)
        clears.insert(it.key(), *it);
    return keptJson(QJsonObject{{"managers", QJsonArray::fromStringList(managers_.values())},
                                {"blocked", QJsonArray::fromStringList(blocked_.values())},
                                {"mutes", mutes},
                                {"notices", notices},
                                {"settings", settings},
                                {"clears", clears}});
}

std::optional<KeptLayer::Restore> FakeGroupState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptJson(rows.value(keptAll));
    if (!row || rows.size() != 1)
        return std::nullopt;
    const QSet<QString> managers = readKeptTextSet(row->value(u"managers"));
    const QSet<QString> blocked = readKeptTextSet(row->value(u"blocked"));
    QHash<QString, Mute> mutes;
    const QJsonObject muteRows = row->value(u"mutes").toObject();
    for (auto it = muteRows.begin(); it != muteRows.end(); ++it) {
        const QJsonObject mute = it.value().toObject();
        mutes.insert(it.key(), Mute{.until = mute.value(u"until").toInteger(),
                                    .days = mute.value(u"days").toInteger(),
                                    .preset = mute.value(u"preset").toInteger()});
    }
    QHash<QString, QString> notices;
    const QJsonObject noticeRows = row->value(u"notices").toObject();
    for (auto it = noticeRows.begin(); it != noticeRows.end(); ++it)
        notices.insert(it.key(), it.value().toString());
    QHash<QString, QJsonObject> settings;
    const QJsonObject settingRows = row->value(u"settings").toObject();
    for (auto it = settingRows.begin(); it != settingRows.end(); ++it)
        settings.insert(it.key(), it.value().toObject());
    QHash<QString, int> clears;
    const QJsonObject clearRows = row->value(u"clears").toObject();
    for (auto it = clearRows.begin(); it != clearRows.end(); ++it)
        clears.insert(it.key(), it.value().toInt());
    return [=, this] {
        managers_ = managers;
        blocked_ = blocked;
        mutes_ = mutes;
        notices_ = notices;
        settings_ = settings;
        clears_ = clears;
    };
}

} // namespace tessaro::test
