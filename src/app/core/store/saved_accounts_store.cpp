/*
 * Keeps a list of accounts in memory in step with the JSON text stored under one key. A change
 * first calls refresh() to pick up the stored text, then builds a new list and passes it to
 * write(), which updates memory before it hands the text to the store. The queries read accounts_
 * as it stands and do not refresh. sourceText_ records which text the list matches, so a known
 * text is not decoded twice.
 */
#include "core/store/saved_accounts_store.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"

#include "core/store/state_error.h"
#include "core/store/stored_json.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace tessaro {
namespace {

// A task with nothing to wait for, so callers can await the result in the same way whether or not
// something was written.
QCoro::Task<> alreadySaved()
{
    co_return;
}

// Takes the account by value because the coroutine may still be suspended after the caller's
// object is gone. If the write throws, the awaiter gets the exception and no account.
QCoro::Task<SavedAccount> afterWrite(QCoro::Task<> write, SavedAccount account)
{
    co_await std::move(write);
    co_return account;
}

// Drops the account so that methods without a result can build on upsert(); an exception from the
// write still reaches the awaiter.
QCoro::Task<> withoutResult(QCoro::Task<SavedAccount> upsert)
{
    co_await std::move(upsert);
}

// Stable, so accounts with the same usedAt keep their relative order.
void sortByUse(QList<SavedAccount>& accounts)
{
    std::stable_sort(
        accounts.begin(), accounts.end(),
        [](const SavedAccount& a, const SavedAccount& b) { return a.usedAt > b.usedAt; });
}

// The stored list: object entries with a user id, most recently used first;
// should a user appear twice, the most recent entry stands for it. Anything
// unreadable gives an empty list.
QList<SavedAccount> decodeAccounts(const std::optional<QString>& text)
{
    QList<SavedAccount> out;
    const auto value = decodeStoredJson(text);
    if (!value || !value->isArray())
        return out;
    for (const QJsonValue& item : value->toArray()) {
        if (!item.isObject())
            continue;
        SavedAccount account = SavedAccount::fromJson(item.toObject());
        if (!account.user.id.isEmpty())
            out.append(std::move(account));
    }
    // Sorting has to come before the duplicate pass, which keeps the first entry it meets for each
    // user: with usedAt 100 and 300 for one user, 300 moves ahead and 100 is removed.
    sortByUse(out);
    QSet<QString> seen;
    out.removeIf([&seen](const SavedAccount& a) {
        if (seen.contains(a.user.id))
            return true;
        seen.insert(a.user.id);
        return false;
    });
    return out;
}

QString encode(const QList<SavedAccount>& accounts)
{
    QJsonArray list;
    for (const SavedAccount& account : accounts)
        list.append(account.toJson());
    return encodeStoredJson(list);
}

} // namespace

SavedAccountsStore::SavedAccountsStore(CredentialStore& store, const Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock)
{
    // Changes are ignored until a list has been read, so the signal alone does not trigger the
    // first load.
    connect(&store_, &CredentialStore::changed, this, [this](const QString& changed) {
        if (changed == key() && loaded_)
            refresh();
    });
}

QString SavedAccountsStore::key()
{
    return QStringLiteral("savedAccounts");
}

// The public methods that call this are not coroutines, so the exception is thrown at the call
// itself and not when the task is awaited.
void SavedAccountsStore::requireInit() const
{
    if (!store_.isInitialized())
        throw StateError(CredentialStore::notInitializedMessage());
}

void SavedAccountsStore::bump()
{
    ++changes_;
    emit changesChanged(changes_);
}

// Raises the counter even when the decoded accounts equal the old ones, because it follows reads
// and not differences.
void SavedAccountsStore::adopt(const std::optional<QString>& text)
{
    accounts_ = decodeAccounts(text);
    sourceText_ = text;
    loaded_ = true;
    bump();
}

void SavedAccountsStore::reload()
{
    requireInit();
    adopt(store_.getString(key()));
}

void SavedAccountsStore::refresh()
{
    const auto text = store_.getString(key());
    // loaded_ is tested as well because an absent key reads as no text, which is also what
    // sourceText_ starts with; the text alone could not tell a first read from a repeated one.
    if (loaded_ && text == sourceText_)
        return;
    adopt(text);
}

QList<SavedAccount> SavedAccountsStore::accounts() const
{
    requireInit();
    return accounts_;
}

bool SavedAccountsStore::isEmpty() const
{
    requireInit();
    return accounts_.isEmpty();
}

std::optional<SavedAccount> SavedAccountsStore::byId(const QString& userId) const
{
    requireInit();
    for (const SavedAccount& account : accounts_)
        if (account.user.id == userId)
            return account;
    return std::nullopt;
}

QCoro::Task<SavedAccount> SavedAccountsStore::upsert(const SavedAccount& account)
{
    requireInit();
    // decodeAccounts() drops entries without a user id, so one stored here would vanish at the
    // next read.
    if (account.user.id.isEmpty())
        return afterWrite(alreadySaved(), account);
    refresh();

    QList<SavedAccount> next;
    for (const SavedAccount& other : std::as_const(accounts_))
        if (other.user.id != account.user.id)
            next.append(other);
    next.append(account);
    // The account being saved is the last entry and is never the one dropped,
    // even when it is the least recently used.
    while (next.size() > maxAccounts) {
        // Searches all but the last entry. With usedAt 50, 40 and 30 listed and an account with 10
        // appended, the entry with 30 is removed, and 50, 40 and 10 remain.
        qsizetype oldest = -1;
        for (qsizetype i = 0; i + 1 < next.size(); ++i)
            if (oldest < 0 || next[i].usedAt < next[oldest].usedAt)
                oldest = i;
        // Guards removeAt() against -1, which could only occur if maxAccounts were 0 and the saved
        // account stood alone.
        if (oldest < 0)
            break;
        next.removeAt(oldest);
    }
    return afterWrite(write(std::move(next)), account);
}

QCoro::Task<> SavedAccountsStore::touch(const QString& userId)
{
    requireInit();
    refresh();
    // byId() returns a copy, so it stays valid while upsert() refreshes and replaces accounts_.
    const auto account = byId(userId);
    if (!account)
        return alreadySaved();
    return withoutResult(upsert(account->copyWith({.usedAt = clock_.nowMs()})));
}

QCoro::Task<> SavedAccountsStore::remove(const QString& userId)
{
    requireInit();
    refresh();
    QList<SavedAccount> next = accounts_;
    // removeIf() returns how many entries went; zero means the user was not listed and the write
    // can be skipped.
    if (next.removeIf([&](const SavedAccount& a) { return a.user.id == userId; }) == 0)
        return alreadySaved();
    return write(std::move(next));
}

QCoro::Task<> SavedAccountsStore::rememberClientId(const QString& userId, const QString& clientId)
{
    requireInit();
    if (clientId.isEmpty())
        return alreadySaved();
    refresh();
    const auto account = byId(userId);
    if (!account || account->clientIds.contains(clientId))
        return alreadySaved();
    QStringList ids = account->clientIds;
    ids.append(clientId);
    // Keeps the tail, where the newest ids are: with seven ids, mid(1) drops the first and leaves
    // six.
    if (ids.size() > SavedAccount::maxClientIds)
        ids = ids.mid(ids.size() - SavedAccount::maxClientIds);
    // usedAt is carried over unchanged, so noting a client id does not count as using the account.
    return withoutResult(upsert(account->copyWith({.clientIds = ids})));
}

bool SavedAccountsStore::isOwnClientId(const QString& clientId) const
{
    requireInit();
    if (clientId.isEmpty())
        return false;
    return std::any_of(accounts_.begin(), accounts_.end(),
                       [&](const SavedAccount& a) { return a.clientIds.contains(clientId); });
}

QCoro::Task<> SavedAccountsStore::write(QList<SavedAccount> next)
{
    sortByUse(next);
    accounts_ = std::move(next);
    loaded_ = true;
    bump();
    const QString text = encode(accounts_);
    // Recorded before setString(), so a change notice for this very text makes refresh() return
    // without decoding it again.
    sourceText_ = text;
    return store_.setString(key(), text);
}

const Provider<SavedAccountsStore> savedAccountsStoreProvider{
    QStringLiteral("savedAccountsStore"), [](WindowContainer& c) {
        // Both are kept as references, so the container's store and clock must outlive this
        // object.
        return std::make_unique<SavedAccountsStore>(c.read(credentialStoreProvider),
                                                    c.read(clockProvider));
    }};

} // namespace tessaro
