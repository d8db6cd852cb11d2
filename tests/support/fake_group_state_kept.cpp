// FakeGroupState as a file keeps it: managers, blocked users, mutes,
// notices, settings and clears of every group, one row. The groups
// themselves, their names, owners and members are the chat state's.

#include "fake_group_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

std::optional<QByteArray> FakeGroupState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonObject mutes;
    for (auto it = mutes_.cbegin(); it != mutes_.cend(); ++it)
        mutes.insert(it.key(),
                     QJsonObject{{"until", it->until}, {"days", it->days}, {"preset", it->preset}});
    return keptJson(QJsonObject{{"managers", QJsonArray::fromStringList(managers_.values())},
                                {"blocked", QJsonArray::fromStringList(blocked_.values())},
                                {"mutes", mutes},
                                {"notices", keptMap(notices_)},
                                {"settings", keptMap(settings_)},
                                {"clears", keptMap(clears_)}});
}

std::optional<KeptLayer::Restore> FakeGroupState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptAll(rows);
    if (!row)
        return std::nullopt;
    const QSet<QString> managers = readKeptTextSet(row->value(u"managers"));
    const QSet<QString> blocked = readKeptTextSet(row->value(u"blocked"));
    const QHash<QString, Mute> mutes =
        readKeptMap(row->value(u"mutes"), [](const QJsonValue& value) {
            const QJsonObject mute = value.toObject();
            return Mute{.until = mute.value(u"until").toInteger(),
                        .days = mute.value(u"days").toInteger(),
                        .preset = mute.value(u"preset").toInteger()};
        });
    const QHash<QString, QString> notices =
        readKeptMap(row->value(u"notices"), [](const QJsonValue& text) { return text.toString(); });
    const QHash<QString, QJsonObject> settings = readKeptMap(
        row->value(u"settings"), [](const QJsonValue& setting) { return setting.toObject(); });
    const QHash<QString, int> clears =
        readKeptMap(row->value(u"clears"), [](const QJsonValue& count) { return count.toInt(); });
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
