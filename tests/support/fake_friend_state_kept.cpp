// FakeFriendState as a file keeps it: the applications, each user's
// blacklist and the next application's id, one row.

#include "fake_friend_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

// The whole state is a single row, so a key other than keptAll has nothing to store. The field
// names written here must match those readKeptRows looks up, or a saved row is refused or loses
// data.
std::optional<QByteArray> FakeFriendState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonArray applies;
    for (const Apply& apply : applies_)
        applies.append(QJsonObject{{"id", apply.id},
                                   {"from", apply.fromUserId},
                                   {"to", apply.toUserId},
                                   {"remark", apply.remark},
                                   {"status", apply.status}});
    QJsonObject blocked;
    for (auto it = blocked_.cbegin(); it != blocked_.cend(); ++it)
        blocked.insert(it.key(), QJsonArray::fromStringList(*it));
    return keptJson(QJsonObject{{"next", nextId_}, {"applies", applies}, {"blocked", blocked}});
}

// Parses the row into local values and returns a closure that assigns them. A row that is refused
// therefore leaves the current state as it was, and nothing changes until the caller runs the
// closure.
std::optional<KeptLayer::Restore> FakeFriendState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptAll(rows);
    // A missing "next" reads as 0 and is refused with the rest, because the next id must be
    // positive.
    if (!row || row->value(u"next").toInteger() <= 0)
        return std::nullopt;
    const qint64 next = row->value(u"next").toInteger();
    QList<Apply> applies;
    for (const QJsonValue& value : row->value(u"applies").toArray()) {
        const QJsonObject entry = value.toObject();
        const Apply apply{entry.value(u"id").toInteger(), entry.value(u"from").toString(),
                          entry.value(u"to").toString(), entry.value(u"remark").toString(),
                          entry.value(u"status").toInt(-1)};
        // One bad application refuses the whole row instead of being skipped. A status that is
        // missing or no number arrives here as -1.
        if (apply.id <= 0 || apply.fromUserId.isEmpty() || apply.toUserId.isEmpty() ||
            apply.status < refusedStatus || apply.status > pendingStatus)
            return std::nullopt;
        applies.append(apply);
    }
    const QHash<QString, QStringList> blocked = readKeptMap(row->value(u"blocked"), readKeptTexts);
    return [this, next, applies, blocked] {
        nextId_ = next;
        applies_ = applies;
        blocked_ = blocked;
    };
}

} // namespace tessaro::test
