// FakeCallState as a file keeps it: which record each call has, whom its
// "calling" went to, which chat message keeps the record and whether it
// ended, one row.

#include "fake_call_state.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

namespace {

QJsonObject callKeptTexts(const QHash<QString, QString>& texts)
{
    QJsonObject map;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        map.insert(it.key(), *it);
    return map;
}

QHash<QString, QString> callReadTexts(const QJsonValue& value)
{
    QHash<QString, QString> texts;
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return texts;
}

} // namespace

KeptLayer::Rows FakeCallState::keptRows() const
{
    return {{keptAll, *keptRow(keptAll)}};
}

std::optional<QByteArray> FakeCallState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonObject messages;
    for (auto it = chatRecords_.cbegin(); it != chatRecords_.cend(); ++it)
        messages.insert(it.key(), *it);
    const CallRelay::Kept relayed = relay_.kept();
    return keptJson(QJsonObject{{"records", callKeptTexts(relayed.records)},
                                {"callees", callKeptTexts(relayed.callees)},
                                {"nextRecord", relayed.nextRecord},
                                {"messages", messages},
                                {"ended", QJsonArray::fromStringList(endedRecords_.values())}});
}

std::optional<KeptLayer::Restore> FakeCallState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptJson(rows.value(keptAll));
    if (!row || rows.size() != 1)
        return std::nullopt;
    const CallRelay::Kept relayed{callReadTexts(row->value(u"records")),
                                  callReadTexts(row->value(u"callees")),
                                  row->value(u"nextRecord").toInteger()};
    if (relayed.nextRecord <= 0)
        return std::nullopt;
    QHash<QString, qint64> messages;
    const QJsonObject kept = row->value(u"messages").toObject();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        messages.insert(it.key(), it.value().toInteger());
    QSet<QString> ended;
    for (const QJsonValue& id : row->value(u"ended").toArray())
        ended.insert(id.toString());
    return [=, this] {
        relay_.takeKept(relayed);
        chatRecords_ = messages;
        endedRecords_ = ended;
    };
}

} // namespace tessaro::test
