/*
 * Keeps, for each conversation, the ids of its cleared messages and their newest send time, in one
 * map that mirrors a JSON text in the credential store. Reading goes through adopt(), which
 * decodes the text; a change first calls refresh() to start from the stored text, edits the map
 * and ends in write(), which encodes it again. sourceText_ holds the text the map stands for,
 * which tells a rewrite by another window from one made here. Queries look only at the map, so
 * they find nothing until a reload() or a change has read it.
 */
#include "core/store/cleared_chats_store.h"
#include "core/platform/window_container.h"

#include "core/store/state_error.h"
#include "core/store/stored_json.h"
#include "core/util/json_value.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace tessaro {
namespace {

// Gives mark() and clearAll(), which are plain functions and not coroutines, a task to return when
// there is nothing to write.
QCoro::Task<> finished()
{
    co_return;
}

// Anything unreadable gives an empty map; entries whose value is not an
// object are skipped.
QHash<QString, ClearedChat> decode(const std::optional<QString>& text)
{
    QHash<QString, ClearedChat> out;
    const auto stored = decodeStoredObject(text);
    if (!stored)
        return out;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject record = it.value().toObject();
        QStringList ids;
        const QJsonValue storedIds = record.value(u"ids");
        if (storedIds.isArray())
            for (const QJsonValue& id : storedIds.toArray())
                ids.append(asText(id));
        // Parsed from the text form, so "123" counts and a fraction does not.
        const qint64 lastSendTime = asInt(QJsonValue(asText(record.value(u"lastSendTime"))), 0);
        // The constructor drops empty and repeated ids, but does not apply maxIds: a longer stored
        // list stays whole until the next merged().
        out.insert(it.key(), ClearedChat(ids, lastSendTime));
    }
    return out;
}

// QJsonObject keeps its keys sorted, so the arbitrary order of the hash does not reach the stored
// text.
QString encode(const QHash<QString, ClearedChat>& chats)
{
    QJsonObject root;
    for (auto it = chats.begin(); it != chats.end(); ++it)
        root.insert(it.key(),
                    QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(it->ids())},
                                {QStringLiteral("lastSendTime"), it->lastSendTime()}});
    return encodeStoredJson(root);
}

} // namespace

ClearedChat::ClearedChat(const QStringList& ids, qint64 lastSendTime) : lastSendTime_(lastSendTime)
{
    for (const QString& id : ids)
        append(id);
}

// ids_ keeps the order and index_ answers contains(); both must hold the same ids.
void ClearedChat::append(const QString& id)
{
    if (id.isEmpty() || index_.contains(id))
        return;
    ids_.append(id);
    index_.insert(id);
}

ClearedChat ClearedChat::merged(const QStringList& ids, qint64 lastSendTime) const
{
    ClearedChat next = *this;
    for (const QString& id : ids)
        next.append(id);
    // With 2999 ids and 3 new ones the list has 3002, so the first 2 go. They leave index_ first,
    // while ids_ can still name them. An id listed before keeps its old place, so marking it again
    // does not save it from being dropped.
    if (next.ids_.size() > maxIds) {
        const qsizetype excess = next.ids_.size() - maxIds;
        for (qsizetype i = 0; i < excess; ++i)
            next.index_.remove(next.ids_.at(i));
        next.ids_.remove(0, excess);
    }
    next.lastSendTime_ = std::max(lastSendTime_, lastSendTime);
    return next;
}

ClearedChatsStore::ClearedChatsStore(CredentialStore& store, QObject* parent)
    : QObject(parent), store_(store)
{
    connect(&store_, &CredentialStore::changed, this, [this](const QString& changed) {
        // Before the first read there is no map to keep up to date.
        if (changed == key() && loaded_)
            refresh();
    });
}

QString ClearedChatsStore::key()
{
    return QStringLiteral("clearedChats");
}

void ClearedChatsStore::requireInit() const
{
    if (!store_.isInitialized())
        throw StateError(CredentialStore::notInitializedMessage());
}

void ClearedChatsStore::bump()
{
    ++changes_;
    emit changesChanged(changes_);
}

void ClearedChatsStore::adopt(const std::optional<QString>& text)
{
    chats_ = decode(text);
    sourceText_ = text;
    loaded_ = true;
    // Signalled last, so a listener already sees the new map.
    bump();
}

void ClearedChatsStore::reload()
{
    requireInit();
    adopt(store_.getString(key()));
}

void ClearedChatsStore::refresh()
{
    const auto text = store_.getString(key());
    if (loaded_ && text == sourceText_)
        return;
    adopt(text);
}

std::optional<ClearedChat> ClearedChatsStore::chat(const QString& conversationId) const
{
    requireInit();
    const auto it = chats_.constFind(conversationId);
    if (it == chats_.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> ClearedChatsStore::mark(const QString& conversationId, const QStringList& messageIds,
                                      qint64 lastSendTime)
{
    requireInit();
    if (conversationId.isEmpty())
        return finished();
    refresh();
    const auto old = chats_.constFind(conversationId);
    // A copy, so the insert below cannot disturb it. Starting a new record at the given time
    // leaves that time as it is in merged(), even when it is below 0.
    const ClearedChat base = old == chats_.constEnd() ? ClearedChat({}, lastSendTime) : *old;
    chats_.insert(conversationId, base.merged(messageIds, lastSendTime));
    return write();
}

bool ClearedChatsStore::hides(const QString& conversationId, const QString& messageId) const
{
    requireInit();
    if (messageId.isEmpty())
        return false;
    const auto it = chats_.constFind(conversationId);
    return it != chats_.constEnd() && it->contains(messageId);
}

bool ClearedChatsStore::hidesPreview(const QString& conversationId, qint64 lastSendTime) const
{
    requireInit();
    const auto it = chats_.constFind(conversationId);
    // For a record with time 500, only 500 matches. The lower bound matters because an unreadable
    // stored time becomes 0, which an unset time would otherwise match.
    return it != chats_.constEnd() && lastSendTime >= 1 && it->lastSendTime() == lastSendTime;
}

QCoro::Task<> ClearedChatsStore::clearAll()
{
    requireInit();
    refresh();
    if (chats_.isEmpty())
        return finished();
    chats_.clear();
    return write();
}

QCoro::Task<> ClearedChatsStore::write()
{
    bump();
    const QString text = encode(chats_);
    // Set before the store is called, so that a change signal from this very write finds equal
    // text in refresh() and causes no second read or bump.
    sourceText_ = text;
    return store_.setString(key(), text);
}

const Provider<ClearedChatsStore> clearedChatsStoreProvider{
    QStringLiteral("clearedChatsStore"), [](WindowContainer& c) {
        return std::make_unique<ClearedChatsStore>(c.read(credentialStoreProvider));
    }};

} // namespace tessaro
