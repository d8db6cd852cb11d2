// FakeConversationSettings as a file keeps it: pins, mutes and deleted
// chats of every user, one row.

#include "fake_conversation_settings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

// Everything sits under the one key keptAll, so a single changed pin writes all of it again.
// Refusals planned with refuseNext are not part of the row.
std::optional<QByteArray> FakeConversationSettings::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    return keptJson(QJsonObject{{"pinned", QJsonArray::fromStringList(pinned_.values())},
                                {"muted", QJsonArray::fromStringList(muted_.values())},
                                {"deleted", keptMap(deletedAt_)}});
}

// Nothing changes while reading; a row that cannot be read gives no value.
std::optional<KeptLayer::Restore> FakeConversationSettings::readKeptRows(const Rows& rows)
{
    const auto row = readKeptAll(rows);
    if (!row)
        return std::nullopt;
    const QSet<QString> pinned = readKeptTextSet(row->value(u"pinned"));
    const QSet<QString> muted = readKeptTextSet(row->value(u"muted"));
    const QHash<QString, qint64> deleted =
        readKeptMap(row->value(u"deleted"), [](const QJsonValue& id) { return id.toInteger(); });
    // The three members are replaced together from captured copies, so this object must still
    // exist when the function is called.
    return [this, pinned, muted, deleted] {
        pinned_ = pinned;
        muted_ = muted;
        deletedAt_ = deleted;
    };
}

} // namespace tessaro::test
