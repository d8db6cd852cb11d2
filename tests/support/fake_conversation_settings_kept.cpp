// FakeConversationSettings as a file keeps it: pins, mutes and deleted
// chats of every user, one row.

#include "fake_conversation_settings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

KeptLayer::Rows FakeConversationSettings::keptRows() const
{
    return {{keptAll, *keptRow(keptAll)}};
}

std::optional<QByteArray> FakeConversationSettings::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonObject deleted;
    for (auto it = deletedAt_.cbegin(); it != deletedAt_.cend(); ++it)
        deleted.insert(it.key(), *it);
    return keptJson(QJsonObject{{"pinned", QJsonArray::fromStringList(pinned_.values())},
                                {"muted", QJsonArray::fromStringList(muted_.values())},
                                {"deleted", deleted}});
}

std::optional<KeptLayer::Restore> FakeConversationSettings::readKeptRows(const Rows& rows)
{
    const auto row = readKeptJson(rows.value(keptAll));
    if (!row || rows.size() != 1)
        return std::nullopt;
    const QSet<QString> pinned = readKeptTextSet(row->value(u"pinned"));
    const QSet<QString> muted = readKeptTextSet(row->value(u"muted"));
    QHash<QString, qint64> deleted;
    const QJsonObject at = row->value(u"deleted").toObject();
    for (auto it = at.begin(); it != at.end(); ++it)
        deleted.insert(it.key(), it.value().toInteger());
    return [this, pinned, muted, deleted] {
        pinned_ = pinned;
        muted_ = muted;
        deletedAt_ = deleted;
    };
}

} // namespace tessaro::test
