#pragma once

#include "core/platform/provider.h"

#include "core/store/credential_store.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaro {

// The messages cleared from one conversation's history: their ids (client
// message ids and server ids alike), oldest first and each once, and the
// newest send time among them.
class ClearedChat {
public:
    // Beyond this many ids the oldest are dropped.
    static constexpr qsizetype maxIds = 3000;

    ClearedChat() = default;
    // Empty ids are left out and repeated ones kept once, at their first place.
    ClearedChat(const QStringList& ids, qint64 lastSendTime);

    [[nodiscard]] const QStringList& ids() const { return ids_; }
    [[nodiscard]] qint64 lastSendTime() const { return lastSendTime_; }
    [[nodiscard]] bool contains(const QString& id) const { return index_.contains(id); }

    // This record with the given ids added after the ones already listed,
    // the newest maxIds kept, and the later of the two send times.
    [[nodiscard]] ClearedChat merged(const QStringList& ids, qint64 lastSendTime) const;

    bool operator==(const ClearedChat& other) const
    {
        return ids_ == other.ids_ && lastSendTime_ == other.lastSendTime_;
    }

private:
    void append(const QString& id);

    QStringList ids_;
    QSet<QString> index_;
    qint64 lastSendTime_ = 0;
};

// One window's record of cleared messages per conversation, kept as one JSON
// object under "clearedChats", so the server's copies of cleared messages
// never come back and a cleared last message is not shown as a preview. The
// map is read by reload(); until then it is empty.
//
// Another window may rewrite the same key: once this store holds a read map
// it reads the stored one again whenever the key changes, and every change
// starts from the stored map, so an update made elsewhere is never lost.
// Every use before the window's CredentialStore is initialised throws
// StateError.
class ClearedChatsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int changes READ changes NOTIFY changesChanged)

public:
    explicit ClearedChatsStore(CredentialStore& store, QObject* parent = nullptr);

    [[nodiscard]] static QString key();

    // Rises by one after every reload and at the start of every write;
    // reading the map again after another window changed it counts as a
    // reload.
    [[nodiscard]] int changes() const { return changes_; }

    // Replaces the map with the stored one.
    void reload();

    // The record of a conversation, if it has one.
    [[nodiscard]] std::optional<ClearedChat> chat(const QString& conversationId) const;

    // Adds the message ids to the conversation's record and keeps the later
    // send time. An empty conversation id changes nothing.
    QCoro::Task<> mark(const QString& conversationId, const QStringList& messageIds,
                       qint64 lastSendTime);
    // Whether the message was cleared from the conversation; never for an
    // empty id.
    [[nodiscard]] bool hides(const QString& conversationId, const QString& messageId) const;
    // Whether a last message sent at this time is one that was cleared: the
    // conversation has a record, the time is set (at least 1) and is the
    // record's newest send time.
    [[nodiscard]] bool hidesPreview(const QString& conversationId, qint64 lastSendTime) const;
    // Forgets every record; writes only when there was one.
    QCoro::Task<> clearAll();

signals:
    void changesChanged(int changes);

private:
    void requireInit() const;
    // Reads the stored map when it is not the one this map came from.
    void refresh();
    void adopt(const std::optional<QString>& text);
    QCoro::Task<> write();
    void bump();

    CredentialStore& store_;
    QHash<QString, ClearedChat> chats_;
    // The stored text the map was read from or written as.
    std::optional<QString> sourceText_;
    bool loaded_ = false;
    int changes_ = 0;
};

extern const Provider<ClearedChatsStore> clearedChatsStoreProvider;

} // namespace tessaro
