#pragma once

#include "core/platform/provider.h"

#include "core/store/credential_store.h"
#include "core/store/saved_account.h"
#include "core/util/clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tessaro {

// One window's list of the accounts saved on this device (at most three),
// most recently used first, kept as one JSON list under the protected key
// "savedAccounts". The list is read by reload(); until then it is empty.
//
// Another window may rewrite the same key: once this store holds a read list
// it reads the stored one again whenever the key changes, and every change
// starts from the stored list, so an update made elsewhere is never lost.
// Every use before the window's CredentialStore is initialised throws
// StateError.
class SavedAccountsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int changes READ changes NOTIFY changesChanged)

public:
    static constexpr qsizetype maxAccounts = 3;

    SavedAccountsStore(CredentialStore& store, const Clock& clock, QObject* parent = nullptr);

    [[nodiscard]] static QString key();

    // Rises by one after every reload and every write; reading the list again
    // after another window changed it counts as a reload.
    [[nodiscard]] int changes() const { return changes_; }

    // Replaces the list with the stored one.
    void reload();

    [[nodiscard]] QList<SavedAccount> accounts() const;
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] std::optional<SavedAccount> byId(const QString& userId) const;

    // Adds the account or replaces the one of its user, then drops the least
    // recently used of the others while more than three are listed. An
    // account without a user id is handed back and nothing is stored.
    QCoro::Task<SavedAccount> upsert(const SavedAccount& account);
    // Marks a saved account as used now; an unknown user changes nothing.
    QCoro::Task<> touch(const QString& userId);
    // An unknown user changes nothing and writes nothing.
    QCoro::Task<> remove(const QString& userId);
    // Lists a client id the account was given; the oldest beyond six drops
    // out. An empty id, an unknown user or an id already listed changes
    // nothing.
    QCoro::Task<> rememberClientId(const QString& userId, const QString& clientId);
    // Whether one of the saved accounts was given this client id here.
    [[nodiscard]] bool isOwnClientId(const QString& clientId) const;

signals:
    void changesChanged(int changes);

private:
    void requireInit() const;
    // Reads the stored list when it is not the one this list came from.
    void refresh();
    void adopt(const std::optional<QString>& text);
    QCoro::Task<> write(QList<SavedAccount> next);
    void bump();

    CredentialStore& store_;
    const Clock& clock_;
    QList<SavedAccount> accounts_;
    // The stored text the list was read from or written as.
    std::optional<QString> sourceText_;
    bool loaded_ = false;
    int changes_ = 0;
};

extern const Provider<SavedAccountsStore> savedAccountsStoreProvider;

} // namespace tessaro
