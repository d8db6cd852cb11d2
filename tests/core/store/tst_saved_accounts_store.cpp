/*
 * These tests check a list of saved accounts kept as JSON text under one key of a fake secret
 * store, most recently used first and limited to three. A window pairs a credential store with an
 * accounts store; reload() fills its list, and upsert, touch, remove and rememberClientId change
 * it. Most tests compare three things after a call: the list in memory, the changes() counter, and
 * the writes the fake recorded. Later tests open several windows over one backend, restart the
 * fixture, or make reads and writes fail, to show which data survives.
 */
#include "core/store/saved_accounts_store.h"
#include "core/store/state_error.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tessaro;
using tessaro::test::FakeSecretStore;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

// The list is expected under this key in the secret store, and the preference file must not
// contain it.
const QString kKey = QStringLiteral("savedAccounts");

UserInfo user(const QString& id, const QString& account = {})
{
    QJsonObject json{{QStringLiteral("user_id"), id},
                     {QStringLiteral("displayName"), QStringLiteral("User ") + id}};
    // Null and blank differ here: a null account leaves the field out of the JSON, while a text of
    // spaces is put in as it is.
    if (!account.isNull())
        json.insert(QStringLiteral("account"), account);
    return UserInfo::fromJson(json);
}

// The token follows from the id, so account 1 has "tok-1", which tests use to check that a token
// was kept or did not leak into the preference file.
SavedAccount saved(const QString& id, qint64 usedAt, const QStringList& clientIds = {})
{
    return {user(id), QStringLiteral("tok-") + id, clientIds, usedAt};
}

// "id:usedAt" for each account, in the store's order.
QStringList shape(const QList<SavedAccount>& accounts)
{
    QStringList out;
    for (const SavedAccount& a : accounts)
        out.append(a.user.id + u':' + QString::number(a.usedAt));
    return out;
}

// Accounts from "id:usedAt" items.
QList<SavedAccount> accountsOf(const QStringList& items)
{
    QList<SavedAccount> out;
    // The item is split at its first colon: "1:100" becomes id 1, last used at 100, with token
    // "tok-1" and no client ids.
    for (const QString& item : items)
        out.append(saved(item.section(u':', 0, 0), item.section(u':', 1).toLongLong()));
    return out;
}

QString listText(const QList<SavedAccount>& accounts)
{
    QJsonArray list;
    for (const SavedAccount& a : accounts)
        list.append(a.toJson());
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// What the credential store was asked to write under the key.
QStringList writesOfKey(const PreferenceFixture& f)
{
    QStringList out;
    // The fake records operations as "write key=value" or "remove key". Matching up to the equals
    // sign keeps out keys that merely begin with this one.
    for (const QString& op : f.secrets->writeOperations())
        if (op.startsWith(QStringLiteral("write ") + kKey + u'=') ||
            op == QStringLiteral("remove ") + kKey)
            out.append(op);
    return out;
}

// The list the credential store holds, read back as a new process would.
QStringList storedShape(const PreferenceFixture& f)
{
    // The elements are taken in stored order without sorting, so comparing the result also checks
    // the order in which the list was written.
    QStringList out;
    const QJsonArray list = QJsonDocument::fromJson(f.secrets->values.value(kKey).toUtf8()).array();
    for (const QJsonValue& item : list) {
        const SavedAccount a = SavedAccount::fromJson(item.toObject());
        out.append(a.user.id + u':' + QString::number(a.usedAt));
    }
    return out;
}

// A window's store over the fixture's backend with the given list stored
// before the process started, reloaded as the main window does.
struct Window {
    // The accounts store is built on a reference to this object. Members are destroyed in reverse
    // order, so declaring the credentials first keeps them alive until the accounts store is gone.
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<SavedAccountsStore> accounts;
};

// Pass false for a window that has not read the list yet; its accounts stay empty and its counter
// stays at zero.
Window openWindow(PreferenceFixture& f, bool reload = true)
{
    Window w;
    w.credentials = f.openWindow();
    w.accounts = std::make_unique<SavedAccountsStore>(*w.credentials, f.clock);
    if (reload)
        w.accounts->reload();
    return w;
}

Window openWith(PreferenceFixture& f, const QList<SavedAccount>& stored)
{
    // The text goes straight into the fake's values, before the window opens. It is not recorded
    // as a write, so later counts cover just the calls under test.
    f.secrets->values.insert(kKey, listText(stored));
    return openWindow(f);
}

} // namespace

class TestSavedAccountsStore : public QObject {
    Q_OBJECT

private slots:
    // A field of the wrong type falls back to its own default and does not spoil the others. An
    // entry without a usable user id still parses here; leaving it out is up to reload().
    void entriesAreReadLeniently_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("clientIds");
        QTest::addColumn<qint64>("usedAt");

        QTest::newRow("complete")
            << R"({"user":{"user_id":7},"authToken":"t","clientIds":["a","b"],"usedAt":1700})"
            << "7"
            << "t" << QStringList{"a", "b"} << qint64(1700);
        QTest::newRow("user is a list") << R"({"user":[{"user_id":7}],"authToken":"t"})"
                                        << ""
                                        << "t" << QStringList{} << qint64(0);
        QTest::newRow("user is text") << R"({"user":"7","usedAt":5})"
                                      << ""
                                      << "" << QStringList{} << qint64(5);
        QTest::newRow("token as number") << R"({"user":{"id":"9"},"authToken":12})"
                                         << "9"
                                         << "12" << QStringList{} << qint64(0);
        QTest::newRow("token null") << R"({"user":{"id":"9"},"authToken":null})"
                                    << "9"
                                    << "" << QStringList{} << qint64(0);
        // Numbers and flags turn into texts, while the empty text and the null disappear: 3, "",
        // null, "c", true becomes "3", "c", "true".
        QTest::newRow("client ids as texts, empties dropped")
            << R"({"user":{"id":"9"},"clientIds":[3,"",null,"c",true]})"
            << "9"
            << "" << QStringList{"3", "c", "true"} << qint64(0);
        QTest::newRow("client ids not a list") << R"({"user":{"id":"9"},"clientIds":"a,b"})"
                                               << "9"
                                               << "" << QStringList{} << qint64(0);
        QTest::newRow("used at as digits") << R"({"user":{"id":"9"},"usedAt":"123"})"
                                           << "9"
                                           << "" << QStringList{} << qint64(123);
        QTest::newRow("used at padded digits") << R"({"user":{"id":"9"},"usedAt":" 42 "})"
                                               << "9"
                                               << "" << QStringList{} << qint64(42);
        // A fraction is not cut down to its whole part: 1.5 gives 0 and not 1, both as a number
        // and as text.
        QTest::newRow("used at a fraction") << R"({"user":{"id":"9"},"usedAt":1.5})"
                                            << "9"
                                            << "" << QStringList{} << qint64(0);
        QTest::newRow("used at a fraction as text") << R"({"user":{"id":"9"},"usedAt":"1.5"})"
                                                    << "9"
                                                    << "" << QStringList{} << qint64(0);
        QTest::newRow("used at a word") << R"({"user":{"id":"9"},"usedAt":"soon"})"
                                        << "9"
                                        << "" << QStringList{} << qint64(0);
        QTest::newRow("used at a flag") << R"({"user":{"id":"9"},"usedAt":true})"
                                        << "9"
                                        << "" << QStringList{} << qint64(0);
        // 1e300 is far beyond what a qint64 can hold, so it has to be caught before any conversion
        // and gives 0.
        QTest::newRow("used at huge") << R"({"user":{"id":"9"},"usedAt":1e300})"
                                      << "9"
                                      << "" << QStringList{} << qint64(0);
        QTest::newRow("nothing") << "{}"
                                 << ""
                                 << "" << QStringList{} << qint64(0);
    }
    void entriesAreReadLeniently()
    {
        QFETCH(QString, entry);
        QFETCH(QString, userId);
        QFETCH(QString, token);
        QFETCH(QStringList, clientIds);
        QFETCH(qint64, usedAt);
        const SavedAccount a =
            SavedAccount::fromJson(QJsonDocument::fromJson(entry.toUtf8()).object());
        QCOMPARE(a.user.id, userId);
        QCOMPARE(a.authToken, token);
        QCOMPARE(a.clientIds, clientIds);
        QCOMPARE(a.usedAt, usedAt);
        // What is written reads back the same.
        QCOMPARE(SavedAccount::fromJson(a.toJson()), a);
    }

    void derivedNames_data()
    {
        QTest::addColumn<QString>("account"); // null: the user has no account field
        QTest::addColumn<QString>("tessaroId");
        QTest::newRow("account") << QStringLiteral("ann") << QStringLiteral("ann");
        QTest::newRow("account with spaces") << QStringLiteral("  ann ") << QStringLiteral("ann");
        // The account is trimmed first, and when nothing is left the user id stands in, just as
        // for a user with no account field.
        QTest::newRow("blank account") << QStringLiteral("   ") << QStringLiteral("7");
        QTest::newRow("no account") << QString() << QStringLiteral("7");
    }
    void derivedNames()
    {
        QFETCH(QString, account);
        QFETCH(QString, tessaroId);
        SavedAccount a{user(QStringLiteral("7"), account), QStringLiteral("t"), {}, 1};
        QCOMPARE(a.tessaroId(), tessaroId);
        QCOMPARE(a.name(), QStringLiteral("User 7"));
        // An empty token that is passed in replaces "t"; it does not mean "keep the old one".
        // Fields that are not named are copied, so the user stays the same, and copying with no
        // fields at all gives an equal account.
        const SavedAccount b =
            a.copyWith({.authToken = QString(), .clientIds = QStringList{"x"}, .usedAt = 9});
        QCOMPARE(b.user.toJson(), a.user.toJson());
        QCOMPARE(b.authToken, QString());
        QCOMPARE(b.clientIds, QStringList{"x"});
        QCOMPARE(b.usedAt, qint64(9));
        QCOMPARE(a.copyWith({}), a);
    }

    void reloadKeepsUsableEntriesMostRecentFirst_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing stored") << "-" << QStringList{};
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("not JSON") << R"([{"user":{"id":"1"})" << QStringList{};
        QTest::newRow("an object") << R"({"user":{"id":"1"},"usedAt":5})" << QStringList{};
        QTest::newRow("a number") << "3" << QStringList{};
        // This is a JSON text whose content looks like a list. It is parsed once and not again, so
        // it counts as no list.
        QTest::newRow("text of a list") << R"("[]")" << QStringList{};
        QTest::newRow("sorted by use")
            << R"([{"user":{"id":"1"},"usedAt":5},{"user":{"id":"2"},"usedAt":9},)"
               R"({"user":{"id":"3"},"usedAt":7}])"
            << QStringList{"2:9", "3:7", "1:5"};
        // The sort has to be stable: 3 moves to the front with 8, and 1, 2 and 4, all at 5, stay
        // in the order they were stored.
        QTest::newRow("equal times keep their order")
            << R"([{"user":{"id":"1"},"usedAt":5},{"user":{"id":"2"},"usedAt":5},)"
               R"({"user":{"id":"3"},"usedAt":8},{"user":{"id":"4"},"usedAt":5}])"
            << QStringList{"3:8", "1:5", "2:5", "4:5"};
        // Only the last element has a user id, 5, and its time "4" is read as a number. The others
        // are no objects or end up with an empty id.
        QTest::newRow("unusable elements skipped")
            << R"([1,"x",null,[],{"user":{"id":""},"usedAt":9},{"usedAt":9},)"
               R"({"user":"2","usedAt":9},{"user":{"user_id":5},"usedAt":"4"}])"
            << QStringList{"5:4"};
        QTest::newRow("a user listed twice stands once, most recent")
            << R"([{"user":{"id":"1"},"usedAt":5},{"user":{"id":"1"},"usedAt":9}])"
            << QStringList{"1:9"};
    }
    void reloadKeepsUsableEntriesMostRecentFirst()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        PreferenceFixture f;
        if (stored != u"-")
            f.secrets->values.insert(kKey, stored);
        // The window is opened without a reload so that the state before the first one can be
        // checked.
        Window w = openWindow(f, false);
        QSignalSpy spy(w.accounts.get(), &SavedAccountsStore::changesChanged);
        QVERIFY(w.accounts->isEmpty()); // nothing before the first reload
        w.accounts->reload();
        QCOMPARE(shape(w.accounts->accounts()), expected);
        QCOMPARE(w.accounts->isEmpty(), expected.isEmpty());
        // The counter and the signal follow every reload, even one that finds nothing or the same
        // list again, so listeners cannot take a signal as proof of a difference.
        QCOMPARE(w.accounts->changes(), 1);
        w.accounts->reload();
        QCOMPARE(w.accounts->changes(), 2);
        QCOMPARE(spy.size(), 2);
        // Reading never writes.
        QCOMPARE(writesOfKey(f), QStringList{});
    }

    void reopeningGivesTheSameList()
    {
        PreferenceFixture f;
        // The times 100, 300 and 200 are out of order on purpose, so the reopened list must be the
        // second, third and first of these. The second has no token but an account name, which
        // must also survive.
        const QList<SavedAccount> written{
            saved(QStringLiteral("1"), 100, {QStringLiteral("c1"), QStringLiteral("c2")}),
            {user(QStringLiteral("2"), QStringLiteral("bob")), QString(), {}, 300},
            saved(QStringLiteral("3"), 200)};
        {
            // The window is destroyed at the end of this block, before the restart, so the
            // comparison below rests on what was stored.
            Window w = openWindow(f);
            for (const SavedAccount& a : written) {
                TaskProbe<SavedAccount> upsert(w.accounts->upsert(a));
                QVERIFY(upsert.succeeded());
                QCOMPARE(upsert.value(), a);
            }
        }
        f.restart();
        Window again = openWindow(f);
        QCOMPARE(again.accounts->accounts(),
                 (QList<SavedAccount>{written[1], written[2], written[0]}));
        QCOMPARE(again.accounts->byId(QStringLiteral("2"))->tessaroId(), QStringLiteral("bob"));
        // Tokens live in the credential store only.
        QVERIFY(!f.fileObject().contains(kKey));
        QVERIFY(!f.fileBytes().contains("tok-1"));
    }

    // The account being saved is exempt from the limit; the one to go is picked among the others
    // by the smallest last use.
    void upsertKeepsThreeAccountsDroppingTheLeastRecentlyUsedOther_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("saving"); // "id:usedAt"
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("first account") << QStringList{} << "1:100" << QStringList{"1:100"};
        QTest::newRow("third account")
            << QStringList{"1:100", "2:200"} << "3:50" << QStringList{"2:200", "1:100", "3:50"};
        QTest::newRow("fourth, newest") << QStringList{"1:100", "2:200", "3:300"} << "4:400"
                                        << QStringList{"4:400", "3:300", "2:200"};
        // With 50, account 4 is the oldest of the four, but it is the one being saved, so 1:100
        // goes instead.
        QTest::newRow("fourth, oldest of all, is kept")
            << QStringList{"1:100", "2:200", "3:300"} << "4:50"
            << QStringList{"3:300", "2:200", "4:50"};
        // 2 and 3 share the smallest time, 100. 2 comes first in the list and is dropped.
        QTest::newRow("tie: the first found goes")
            << QStringList{"1:200", "2:100", "3:100"} << "4:300"
            << QStringList{"4:300", "1:200", "3:100"};
        QTest::newRow("re-saving replaces and moves up")
            << QStringList{"1:100", "2:200", "3:300"} << "1:400"
            << QStringList{"1:400", "3:300", "2:200"};
        // The id is already listed, so the count stays at three and nobody is dropped; 3 falls
        // from 300 to 150 and lands between 2:200 and 1:100.
        QTest::newRow("re-saving replaces and moves down")
            << QStringList{"1:100", "2:200", "3:300"} << "3:150"
            << QStringList{"2:200", "3:150", "1:100"};
        // Five stored accounts and the new one make six, so a single upsert has to drop three:
        // 1:100, 2:200 and 3:300.
        QTest::newRow("more than three stored shrink to three")
            << QStringList{"1:100", "2:200", "3:300", "5:500", "6:600"} << "4:10"
            << QStringList{"6:600", "5:500", "4:10"};
    }
    void upsertKeepsThreeAccountsDroppingTheLeastRecentlyUsedOther()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, saving);
        QFETCH(QStringList, expected);
        PreferenceFixture f;
        Window w = openWith(f, accountsOf(stored));
        // The token and client ids differ from those accountsOf() stored, so re-saving a listed id
        // must replace the whole entry and not just its time.
        const SavedAccount account = accountsOf({saving}).first().copyWith(
            {.authToken = QStringLiteral("fresh"), .clientIds = QStringList{"c"}});

        TaskProbe<SavedAccount> upsert(w.accounts->upsert(account));
        QVERIFY(upsert.succeeded());
        QCOMPARE(upsert.value(), account);
        QCOMPARE(shape(w.accounts->accounts()), expected);
        QCOMPARE(w.accounts->byId(account.user.id), account);
        QCOMPARE(w.accounts->changes(), 2); // the reload, then the write
        // One upsert makes one write, however many accounts it drops, and the stored list matches
        // the one in memory.
        QCOMPARE(writesOfKey(f).size(), 1);
        QCOMPARE(storedShape(f), expected);
    }

    // An account with an empty user id is handed back as a success, but the list, the counter and
    // the secret store stay as they were. The counter of 1 comes from the reload in openWith().
    void accountWithoutUserIdIsNotStored()
    {
        PreferenceFixture f;
        Window w = openWith(f, accountsOf({"1:100"}));
        const SavedAccount nobody{user(QString()), QStringLiteral("t"), {}, 500};
        TaskProbe<SavedAccount> upsert(w.accounts->upsert(nobody));
        QVERIFY(upsert.succeeded());
        QCOMPARE(upsert.value(), nobody);
        QCOMPARE(shape(w.accounts->accounts()), QStringList{"1:100"});
        QCOMPARE(w.accounts->changes(), 1);
        QCOMPARE(writesOfKey(f), QStringList{});
    }

    // An unknown or empty id is no error: the task succeeds and nothing is published or written.
    void touchAndRemoveChangeOnlyKnownAccounts_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("expected");

        // The clock reads 1'700'000'000'000.
        QTest::newRow("touch") << "touch"
                               << "1" << QStringList{"1:1700000000000", "3:300", "2:200"};
        QTest::newRow("touch unknown") << "touch"
                                       << "9" << QStringList{"3:300", "2:200", "1:100"};
        QTest::newRow("touch empty id") << "touch"
                                        << "" << QStringList{"3:300", "2:200", "1:100"};
        QTest::newRow("remove") << "remove"
                                << "2" << QStringList{"3:300", "1:100"};
        QTest::newRow("remove unknown") << "remove"
                                        << "9" << QStringList{"3:300", "2:200", "1:100"};
    }
    void touchAndRemoveChangeOnlyKnownAccounts()
    {
        QFETCH(QString, operation);
        QFETCH(QString, userId);
        QFETCH(QStringList, expected);
        PreferenceFixture f;
        Window w = openWith(f, accountsOf({"1:100", "2:200", "3:300"}));
        const QStringList before = shape(w.accounts->accounts());
        // Whether a change is due follows from the row itself: if the expected list equals the one
        // after loading, the counter must stay at 1 and no write may appear.
        const bool changes = expected != before;

        if (operation == u"touch") {
            TaskProbe<> touch(w.accounts->touch(userId));
            QVERIFY(touch.succeeded());
        } else {
            TaskProbe<> remove(w.accounts->remove(userId));
            QVERIFY(remove.succeeded());
        }
        QCOMPARE(shape(w.accounts->accounts()), expected);
        QCOMPARE(w.accounts->changes(), changes ? 2 : 1);
        QCOMPARE(writesOfKey(f).size(), changes ? 1 : 0);
        if (changes)
            QCOMPARE(storedShape(f), expected);
    }

    // Unlike the accounts, client ids run from oldest to newest: a new one is added at the end and
    // the surplus is cut from the front.
    void clientIdsKeepTheNewestSix_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QStringList>("after");

        const QStringList six{"c1", "c2", "c3", "c4", "c5", "c6"};
        QTest::newRow("first") << QStringList{} << "1"
                               << "c1" << QStringList{"c1"};
        QTest::newRow("sixth") << QStringList{"c1", "c2", "c3", "c4", "c5"} << "1"
                               << "c6" << six;
        QTest::newRow("seventh drops the oldest")
            << six << "1"
            << "c7" << QStringList{"c2", "c3", "c4", "c5", "c6", "c7"};
        // Eight stored ids and c9 make nine, so c1, c2 and c3 go together and six remain.
        QTest::newRow("more than six stored")
            << QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"} << "1"
            << "c9" << QStringList{"c4", "c5", "c6", "c7", "c8", "c9"};
        // A known id keeps its place; c3 stays third instead of moving to the end, and nothing is
        // written.
        QTest::newRow("already listed") << six << "1"
                                        << "c3" << six;
        QTest::newRow("empty id") << six << "1"
                                  << "" << six;
        // The body checks account 1 in every row, so this shows that an id for the unknown user 9
        // does not end up with somebody else.
        QTest::newRow("unknown user") << six << "9"
                                      << "c7" << six;
    }
    void clientIdsKeepTheNewestSix()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, userId);
        QFETCH(QString, clientId);
        QFETCH(QStringList, after);
        PreferenceFixture f;
        Window w =
            openWith(f, {saved(QStringLiteral("1"), 100, before), saved(QStringLiteral("2"), 200)});
        const bool changes = after != before;

        TaskProbe<> remember(w.accounts->rememberClientId(userId, clientId));
        QVERIFY(remember.succeeded());
        const SavedAccount account = *w.accounts->byId(QStringLiteral("1"));
        QCOMPARE(account.clientIds, after);
        // Remembering a client id does not count as using the account: its time stays at 100, so
        // it also stays behind 2:200.
        QCOMPARE(account.usedAt, qint64(100));
        QCOMPARE(account.authToken, QStringLiteral("tok-1"));
        QCOMPARE(shape(w.accounts->accounts()), (QStringList{"2:200", "1:100"}));
        QCOMPARE(w.accounts->changes(), changes ? 2 : 1);
        QCOMPARE(writesOfKey(f).size(), changes ? 1 : 0);
    }

    void ownClientIds_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("own");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("first account's") << "a2" << true;
        QTest::newRow("second account's") << "b1" << true;
        QTest::newRow("someone else's") << "z9" << false;
        // Ids are compared whole: "a" begins both a1 and a2 but matches neither.
        QTest::newRow("prefix of one") << "a" << false;
    }
    void ownClientIds()
    {
        QFETCH(QString, clientId);
        QFETCH(bool, own);
        PreferenceFixture f;
        Window w =
            openWith(f, {saved(QStringLiteral("1"), 100, {"a1", "a2"}),
                         saved(QStringLiteral("2"), 200, {"b1"}), saved(QStringLiteral("3"), 300)});
        QCOMPARE(w.accounts->isOwnClientId(clientId), own);
    }

    void useBeforeTheStoreIsOpenFails_data()
    {
        QTest::addColumn<int>("operation");
        // The row number is the index into the operations array in the test body, so both lists
        // need the same order and length.
        const QStringList names{"reload", "accounts", "isEmpty",          "byId",         "upsert",
                                "touch",  "remove",   "rememberClientId", "isOwnClientId"};
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
    }
    void useBeforeTheStoreIsOpenFails()
    {
        QFETCH(int, operation);
        // The returned tasks are thrown away, so the error must come out of the call itself. An
        // operation that only reported it through its task would end at QFAIL.
        const std::function<void(SavedAccountsStore&)> operations[] = {
            [](SavedAccountsStore& s) { s.reload(); },
            [](SavedAccountsStore& s) { (void)s.accounts(); },
            [](SavedAccountsStore& s) { (void)s.isEmpty(); },
            [](SavedAccountsStore& s) { (void)s.byId(QStringLiteral("1")); },
            [](SavedAccountsStore& s) { (void)s.upsert(saved(QStringLiteral("1"), 1)); },
            [](SavedAccountsStore& s) { (void)s.touch(QStringLiteral("1")); },
            [](SavedAccountsStore& s) { (void)s.remove(QStringLiteral("1")); },
            [](SavedAccountsStore& s) {
                (void)s.rememberClientId(QStringLiteral("1"), QStringLiteral("c"));
            },
            [](SavedAccountsStore& s) { (void)s.isOwnClientId(QStringLiteral("c")); },
        };
        PreferenceFixture f;
        f.openBackend(); // another window has opened the store; this one has not
        // Opening the shared backend is not enough; each window's credential store has to be
        // opened as well before the accounts store on it can be used.
        CredentialStore credentials(f.backend());
        SavedAccountsStore store(credentials, f.clock);
        try {
            operations[operation](store);
            QFAIL("no state error");
        } catch (const StateError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral(
                    "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()"));
        }
    }

    void windowsUpdatingInTurnKeepEveryChange()
    {
        PreferenceFixture f;
        {
            Window first = openWith(f, accountsOf({"1:100"}));
            Window second = openWindow(f);
            // The spy is made after both windows have loaded, so their reloads are not in its
            // count.
            QSignalSpy firstSpy(first.accounts.get(), &SavedAccountsStore::changesChanged);

            (void)second.accounts->upsert(saved(QStringLiteral("2"), 200));
            // The other window's list follows at once and tells its listeners.
            QCOMPARE(shape(first.accounts->accounts()), (QStringList{"2:200", "1:100"}));
            QCOMPARE(firstSpy.size(), 1);

            (void)first.accounts->rememberClientId(QStringLiteral("2"), QStringLiteral("c"));
            (void)second.accounts->touch(QStringLiteral("1"));
            (void)first.accounts->upsert(saved(QStringLiteral("3"), 300));
            // Touching 1 sets it to the clock's time, which puts it ahead of 3:300. There are
            // three accounts in all, so the limit drops none of them.
            const QStringList expected{"1:1700000000000", "3:300", "2:200"};
            QCOMPARE(shape(first.accounts->accounts()), expected);
            QCOMPARE(shape(second.accounts->accounts()), expected);
            // The first window added this id to an account that the second had created. It is
            // still there after the second window's own touch(), so that change was built on the
            // current list.
            QCOMPARE(second.accounts->byId(QStringLiteral("2"))->clientIds, QStringList{"c"});
            // A window's own write does not read its list again.
            QCOMPARE(firstSpy.size(), 4);
        }
        // Both windows are gone by now; the reopened one has just the stored text to read from.
        f.restart();
        Window reopened = openWindow(f);
        QCOMPARE(shape(reopened.accounts->accounts()),
                 (QStringList{"1:1700000000000", "3:300", "2:200"}));
        QCOMPARE(reopened.accounts->byId(QStringLiteral("2"))->clientIds, QStringList{"c"});
    }

    void windowThatNeverReloadedStillKeepsTheStoredAccounts()
    {
        PreferenceFixture f;
        Window main = openWith(f, accountsOf({"1:100", "2:200"}));
        // This window shares the backend but skips the reload, so it has no list of its own when
        // the other window changes something.
        Window child = openWindow(f, false);
        // Only the main window reads the list; elsewhere it stays empty...
        (void)main.accounts->upsert(saved(QStringLiteral("3"), 300));
        QVERIFY(child.accounts->isEmpty());
        QCOMPARE(child.accounts->changes(), 0);
        // ...but a change made there starts from what is stored.
        (void)child.accounts->upsert(saved(QStringLiteral("4"), 400));
        // The list was 3, 2, 1 after the first upsert, so adding 4 drops 1:100. Had the child
        // begun with its own empty list, only 4:400 would have been stored.
        QCOMPARE(storedShape(f), (QStringList{"4:400", "3:300", "2:200"}));
        QCOMPARE(shape(main.accounts->accounts()), (QStringList{"4:400", "3:300", "2:200"}));
    }

    void unreadableCredentialStoreIsNeverOverwritten()
    {
        PreferenceFixture f;
        const QString stored = listText(accountsOf({"1:100", "2:200"}));
        f.secrets->values.insert(kKey, stored);
        // The failing answer is set before the window opens, so opening and loading already run
        // into it.
        f.secrets->setReadAnswer(kKey, FakeSecretStore::Answer::Fail);
        {
            Window w = openWindow(f);
            QVERIFY(w.accounts->isEmpty());
            TaskProbe<SavedAccount> upsert(w.accounts->upsert(saved(QStringLiteral("3"), 300)));
            QVERIFY(upsert.succeeded());
            // Usable for this run...
            QCOMPARE(shape(w.accounts->accounts()), QStringList{"3:300"});
        }
        // The new account lived in memory only, so 3:300 is gone after the restart, and the stored
        // text is still exactly the one put in above.
        f.restart();
        // ...but the accounts in the credential store survive it.
        QCOMPARE(writesOfKey(f), QStringList{});
        QCOMPARE(f.secrets->values.value(kKey), stored);
        // With reading restored, the two original accounts come back, which they could not if the
        // failed read had been treated as an empty list and saved over.
        f.secrets->setReadAnswer(kKey, FakeSecretStore::Answer::Normal);
        Window later = openWindow(f);
        QCOMPARE(shape(later.accounts->accounts()), (QStringList{"2:200", "1:100"}));
    }

    void failedWriteReachesTheCaller()
    {
        PreferenceFixture f;
        Window w = openWindow(f);
        // Writes start to fail only after the window has opened and loaded normally, so the error
        // can come from nothing but the upsert.
        f.secrets->failWrites = true;
        TaskProbe<SavedAccount> upsert(w.accounts->upsert(saved(QStringLiteral("1"), 100)));
        QVERIFY(upsert.failedWith<SecretStoreError>());
        // The account stays in memory although its task failed. A caller that sees the error must
        // not assume that the list was rolled back.
        QCOMPARE(shape(w.accounts->accounts()), QStringList{"1:100"});
    }
};

// The tests need an event loop but no windows, so the main function is made without a GUI. The
// generated moc code is included below because the test class is declared in a source file.
QTEST_GUILESS_MAIN(TestSavedAccountsStore)
#include "tst_saved_accounts_store.moc"
