// FakeChatState as a file keeps it: a row per message ("message:<id>") and
// per read mark ("read:<user>\n<conversation key>"), so a burst of messages
// writes its own rows only, one with the next message id ("next") and one
// ("meta") for the groups, the one-to-one chats listed before a message,
// friendships and remarks.

#include "fake_chat_state.h"

#include <QJsonArray>
#include <algorithm>

namespace tessaro::test {

namespace {

const QString chatKeptMeta = QStringLiteral("meta");
const QString chatKeptNext = QStringLiteral("next");
const QString chatKeptRead = QStringLiteral("read:");
const QString chatKeptMessage = QStringLiteral("message:");

// The names written here are the ones chatReadMessage looks up, so a field added to Message has to
// be added to both functions or it is lost when the rows are read back.
QJsonObject chatKeptMessageRow(const FakeChatState::Message& m)
{
    return QJsonObject{{"id", m.id},
                       {"msgId", m.msgId},
                       {"clientId", m.clientId},
                       {"from", m.fromUserId},
                       {"to", m.toContactId},
                       {"group", m.isGroup},
                       {"type", m.type},
                       {"content", m.content},
                       {"sendTime", m.sendTime},
                       {"ext", m.ext},
                       {"at", QJsonArray::fromStringList(m.at)},
                       {"undone", m.undone},
                       {"sentKeys", m.sentKeys}};
}

// A missing or wrongly typed value reads as 0, an empty text, false or an empty object. Damage
// therefore shows only in the check at the end.
std::optional<FakeChatState::Message> chatReadMessage(const QJsonObject& row)
{
    FakeChatState::Message m;
    m.id = row.value(u"id").toInteger();
    m.msgId = row.value(u"msgId").toString();
    m.clientId = row.value(u"clientId").toString();
    m.fromUserId = row.value(u"from").toString();
    m.toContactId = row.value(u"to").toString();
    m.isGroup = row.value(u"group").toBool();
    m.type = row.value(u"type").toString();
    m.content = row.value(u"content").toString();
    m.sendTime = row.value(u"sendTime").toInteger();
    m.ext = row.value(u"ext").toObject();
    m.at = readKeptTexts(row.value(u"at"));
    m.undone = row.value(u"undone").toBool();
    m.sentKeys = row.value(u"sentKeys").toObject();
    // An id, a message id, both ends and a type are required. The content, client id, send time,
    // ext, mentions and sent keys may be empty or zero, so a row without them still reads.
    if (m.id <= 0 || m.msgId.isEmpty() || m.fromUserId.isEmpty() || m.toContactId.isEmpty() ||
        m.type.isEmpty())
        return std::nullopt;
    return m;
}

} // namespace

void FakeChatState::keptMetaChanged() const
{
    keptChanged(chatKeptMeta);
}

void FakeChatState::keptMessageChanged(qint64 id) const
{
    keptChanged(chatKeptMessage + QString::number(id));
}

void FakeChatState::keptReadChanged(const QString& mark) const
{
    keptChanged(chatKeptRead + mark);
}

// One post touches three rows: the new message, the next id and the sender's read mark. keptRow
// builds each from the members as they stand, so senderMark has to be a key as readUpTo_ uses it,
// without the "read:" prefix.
void FakeChatState::keptPosted(qint64 id, const QString& senderMark) const
{
    keptMessageChanged(id);
    keptChanged(chatKeptNext);
    keptReadChanged(senderMark);
}

// The result points into messages_ and is good only until that list changes; nullptr means no
// message has the id.
const FakeChatState::Message* FakeChatState::findMessage(qint64 id) const
{
    // Ids rise along messages_ (each post takes the next), so a search
    // finds a message of a long history at once.
    const auto it = std::lower_bound(messages_.cbegin(), messages_.cend(), id,
                                     [](const Message& m, qint64 wanted) { return m.id < wanted; });
    if (it != messages_.cend() && it->id == id)
        return &*it;
    // The search above relies on rising ids, and this scan still finds a message if they are not
    // in order. An id that is absent costs the full scan: with ids 3, 5 and 9, a search for 6
    // stops at 9, does not match, and ends here with nullptr.
    const auto any = std::find_if(messages_.cbegin(), messages_.cend(),
                                  [id](const Message& m) { return m.id == id; });
    return any == messages_.cend() ? nullptr : &*any;
}

// Gives the whole state as rows, under the same keys and in the same form as keptRow gives them
// one by one. Message rows are built straight from the list, which saves a findMessage search for
// each.
KeptLayer::Rows FakeChatState::keptRows() const
{
    Rows rows;
    // keptRow has a value for these two keys in any state, even with no groups or messages, so
    // both can be dereferenced unchecked.
    rows.insert(chatKeptMeta, *keptRow(chatKeptMeta));
    rows.insert(chatKeptNext, *keptRow(chatKeptNext));
    for (const Message& m : messages_)
        rows.insert(chatKeptMessage + QString::number(m.id), keptJson(chatKeptMessageRow(m)));
    // A mark may stand in one of the two hashes or in both. Collecting the keys in a set first
    // gives one row per mark, and since each key comes from at least one hash, keptRow below has a
    // value for it.
    QSet<QString> marks;
    for (auto it = readUpTo_.cbegin(); it != readUpTo_.cend(); ++it)
        marks.insert(it.key());
    for (auto it = mentionsReadUpTo_.cbegin(); it != mentionsReadUpTo_.cend(); ++it)
        marks.insert(it.key());
    for (const QString& mark : std::as_const(marks))
        rows.insert(chatKeptRead + mark, *keptRow(chatKeptRead + mark));
    return rows;
}

// No value means there is nothing to keep under the key: the message is not in the list, the mark
// is in neither hash, or the key is of no known kind.
std::optional<QByteArray> FakeChatState::keptRow(const QString& key) const
{
    if (key == chatKeptMeta) {
        QJsonArray groups;
        for (const Group& g : groups_)
            groups.append(QJsonObject{{"id", g.id},
                                      {"name", g.name},
                                      {"owner", g.ownerId},
                                      {"members", QJsonArray::fromStringList(g.members)},
                                      {"extra", g.extra}});
        // The open chats and friendships come from sets, which have no fixed order, so two rows of
        // an equal state may list them differently.
        return keptJson(QJsonObject{{"nextGroup", nextGroupNumber_},
                                    {"groups", groups},
                                    {"open", QJsonArray::fromStringList(openDirect_.values())},
                                    {"friends", QJsonArray::fromStringList(friendships_.values())},
                                    {"nicknames", keptMap(nicknames_)}});
    }
    if (key == chatKeptNext)
        return keptJson(QJsonObject{{"message", nextMessageId_}});
    if (key.startsWith(chatKeptMessage)) {
        // The digits after the prefix are the id: "message:42" looks up message 42.
        const Message* m = findMessage(QStringView(key).mid(chatKeptMessage.size()).toLongLong());
        if (!m)
            return std::nullopt;
        return keptJson(chatKeptMessageRow(*m));
    }
    if (key.startsWith(chatKeptRead)) {
        const QString mark = key.mid(chatKeptRead.size());
        const auto to = readUpTo_.constFind(mark);
        const auto mentions = mentionsReadUpTo_.constFind(mark);
        if (to == readUpTo_.cend() && mentions == mentionsReadUpTo_.cend())
            return std::nullopt;
        // Only the marks that exist are written. Leaving one out is not the same as writing 0,
        // because readKeptRows adds a hash entry for whichever names it finds.
        QJsonObject row;
        if (to != readUpTo_.cend())
            row.insert(QLatin1String("to"), *to);
        if (mentions != mentionsReadUpTo_.cend())
            row.insert(QLatin1String("mentions"), *mentions);
        return keptJson(row);
    }
    return std::nullopt;
}

// Reads all rows into local values first and changes no member. A single unusable row rejects the
// whole set with no value and leaves the state as it was; the members are replaced only when the
// returned function is called.
std::optional<KeptLayer::Restore> FakeChatState::readKeptRows(const Rows& rows)
{
    const auto meta = readKeptJson(rows.value(chatKeptMeta));
    const auto next = readKeptJson(rows.value(chatKeptNext));
    if (!meta || !next || next->value(u"message").toInteger() <= 0)
        return std::nullopt;
    const qint64 nextMessage = next->value(u"message").toInteger();
    QList<Group> groups;
    for (const QJsonValue& value : meta->value(u"groups").toArray()) {
        const QJsonObject row = value.toObject();
        Group g{row.value(u"id").toString(), row.value(u"name").toString(),
                row.value(u"owner").toString(), readKeptTexts(row.value(u"members")),
                row.value(u"extra").toObject()};
        // Each group needs an id with the group prefix and an owner. An empty name or member list
        // is accepted.
        if (!g.id.startsWith(groupPrefix) || g.ownerId.isEmpty())
            return std::nullopt;
        groups.append(g);
    }
    // A missing number reads as 0, which the check after the loop rejects.
    const int nextGroup = meta->value(u"nextGroup").toInt();
    const QSet<QString> open = readKeptTextSet(meta->value(u"open"));
    const QSet<QString> friends = readKeptTextSet(meta->value(u"friends"));
    const QHash<QString, QString> nicknames = readKeptMap(
        meta->value(u"nicknames"), [](const QJsonValue& name) { return name.toString(); });

    QList<Message> messages;
    QHash<QString, qint64> readTo;
    QHash<QString, qint64> mentionsTo;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (it.key() == chatKeptMeta || it.key() == chatKeptNext)
            continue;
        const auto row = readKeptJson(it.value());
        if (!row)
            return std::nullopt;
        if (it.key().startsWith(chatKeptMessage)) {
            const auto m = chatReadMessage(*row);
            // The key has to name the id inside the row: "message:7" holding id 8 is refused, and
            // so is "message:07" holding 7. Two different keys can therefore never bring in the
            // same id.
            if (!m || chatKeptMessage + QString::number(m->id) != it.key())
                return std::nullopt;
            messages.append(*m);
        } else if (it.key().startsWith(chatKeptRead) && it.key().size() > chatKeptRead.size()) {
            // The mark itself contains a newline and is taken whole. A bare "read:" without a mark
            // falls through to the refusal below.
            const QString mark = it.key().mid(chatKeptRead.size());
            if (row->contains(u"to"))
                readTo.insert(mark, row->value(u"to").toInteger());
            if (row->contains(u"mentions"))
                mentionsTo.insert(mark, row->value(u"mentions").toInteger());
        } else {
            return std::nullopt;
        }
    }
    if (nextGroup <= 0)
        return std::nullopt;
    // Rows do not come in id order: as text, "message:10" stands before "message:9". The binary
    // search in findMessage needs the ids to rise.
    std::sort(messages.begin(), messages.end(),
              [](const Message& a, const Message& b) { return a.id < b.id; });
    // The parsed values are captured by copy, so the rows may be gone by the time this runs, but
    // this object must still exist. The next message id only moves forward: with 500 set and 120
    // kept it stays 500, with 1 set it becomes 120.
    return [=, this] {
        groups_ = groups;
        nextGroupNumber_ = nextGroup;
        openDirect_ = open;
        friendships_ = friends;
        nicknames_ = nicknames;
        readUpTo_ = readTo;
        mentionsReadUpTo_ = mentionsTo;
        messages_ = messages;
        // This index is not kept, as it follows from the messages. It holds positions in
        // messages_, so it can be rebuilt only after the sorted list is in place.
        positionsByKey_.clear();
        for (qsizetype at = 0; at < messages_.size(); ++at)
            positionsByKey_[keyOf(messages_.at(at))].append(at);
        // A later start given by startMessageIdsAt stays; no id comes twice.
        nextMessageId_ = std::max(nextMessageId_, nextMessage);
    };
}

} // namespace tessaro::test
