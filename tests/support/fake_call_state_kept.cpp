// FakeCallState as a file keeps it: which record each call has, whom its
// "calling" went to, the next record's number, which chat message keeps
// each record and whether it ended, one row.

#include "fake_call_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

std::optional<QByteArray> FakeCallState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    const CallRelay::Kept relayed = relay_.kept();
    return keptJson(QJsonObject{{"records", keptMap(relayed.records)},
                                {"callees", keptMap(relayed.callees)},
                                {"nextRecord", relayed.nextRecord},
                                {"messages", keptMap(chatRecords_)},
                                {"ended", QJsonArray::fromStringList(endedRecords_.values())}});
}

std::optional<KeptLayer::Restore> FakeCallState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptAll(rows);
    if (!row)
        return std::nullopt;
    const auto text = [](const QJsonValue& value) { return value.toString(); };
    const CallRelay::Kept relayed{readKeptMap(row->value(u"records"), text),
                                  readKeptMap(row->value(u"callees"), text),
                                  row->value(u"nextRecord").toInteger()};
    if (relayed.nextRecord <= 0)
        return std::nullopt;
    const QHash<QString, qint64> messages =
        readKeptMap(row->value(u"messages"), [](const QJsonValue& id) { return id.toInteger(); });
    const QSet<QString> ended = readKeptTextSet(row->value(u"ended"));
    return [=, this] {
        relay_.takeKept(relayed);
        chatRecords_ = messages;
        endedRecords_ = ended;
    };
}

} // namespace tessaro::test
