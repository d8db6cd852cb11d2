/*
 * Checks CredentialStore through a PreferenceFixture, which supplies the backend, the preference
 * file and the secret values that a test seeds. Tests that need stored data put it in place first,
 * then open one or more windows, each with a store of its own on that fixture, act on them and
 * read back. Tests about persistence also let their windows go and call restart() before
 * reopening, so the final checks run against a new window. Slots ending in _data fill a table, and
 * the slot with the matching name runs once per row. The last test calls keychainServiceFor
 * directly and needs no fixture.
 */
#include "core/store/credential_store.h"
#include "core/store/keychain_secret_store.h"
#include "core/store/state_error.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tessaro;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

// Lets ChatBackground be a QTest column and be read by QFETCH, both of which go through QVariant.
// The macro specialises a template, so it has to stay at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(ChatBackground)

namespace {

using Operation = std::function<void(CredentialStore&)>;

// Calls that must throw on a store that was never initialised, keyed by name so that a table row
// carries only a QString and the test looks up the function. Results are cast to void because only
// the exception matters. A store method missing from this map is not covered by the test.
const QMap<QString, Operation>& operations()
{
    // Built once and returned by reference, so the begin() and end() taken by the data slot belong
    // to the same map. Returning a copy would pair iterators of two different maps.
    static const QMap<QString, Operation> all = {
        {QStringLiteral("getString"),
         [](CredentialStore& s) { (void)s.getString(QStringLiteral("k")); }},
        {QStringLiteral("setString"),
         [](CredentialStore& s) { (void)s.setString(QStringLiteral("k"), QStringLiteral("v")); }},
        {QStringLiteral("getJson"),
         [](CredentialStore& s) { (void)s.getJson(QStringLiteral("k")); }},
        {QStringLiteral("setJson"),
         [](CredentialStore& s) { (void)s.setJson(QStringLiteral("k"), QJsonObject{}); }},
        {QStringLiteral("getBool"),
         [](CredentialStore& s) { (void)s.getBool(QStringLiteral("k")); }},
        {QStringLiteral("setBool"),
         [](CredentialStore& s) { (void)s.setBool(QStringLiteral("k"), true); }},
        {QStringLiteral("authToken"), [](CredentialStore& s) { (void)s.authToken(); }},
        {QStringLiteral("userInfo"), [](CredentialStore& s) { (void)s.userInfo(); }},
        {QStringLiteral("lastUserId"), [](CredentialStore& s) { (void)s.lastUserId(); }},
        {QStringLiteral("hasSession"), [](CredentialStore& s) { (void)s.hasSession(); }},
        {QStringLiteral("saveLanguage"),
         [](CredentialStore& s) { (void)s.saveLanguage(std::nullopt); }},
        {QStringLiteral("saveUserInfo"), [](CredentialStore& s) { (void)s.saveUserInfo({}); }},
        {QStringLiteral("clearSession"), [](CredentialStore& s) { (void)s.clearSession(); }},
        {QStringLiteral("chatBackground"),
         [](CredentialStore& s) { (void)s.chatBackground(QStringLiteral("1")); }},
        {QStringLiteral("saveChatBackground"),
         [](CredentialStore& s) {
             (void)s.saveChatBackground(QStringLiteral("1"), QStringLiteral("p"));
         }},
        {QStringLiteral("clearChatBackgrounds"),
         [](CredentialStore& s) { (void)s.clearChatBackgrounds(); }},
    };
    return all;
}

// Writes one stored value under "k" into the file of a fresh process.
std::unique_ptr<CredentialStore> openWith(PreferenceFixture& f, const QJsonObject& stored)
{
    // The object passed in becomes the whole file, so callers may give several keys or none. It is
    // written before the window opens so that the new store finds it.
    f.writeFile(QJsonDocument(stored).toJson());
    return f.openWindow();
}

// Turns an absent value into an invalid QVariant, which lets one table column hold both "no value"
// and an expected value. Text that is present but empty still gives a valid QVariant, so it does
// not pass for a missing key.
QVariant orNull(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant orNull(const std::optional<QJsonObject>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// QTest runs the private slots as tests. Those that need storage create their own
// PreferenceFixture, so no stored state is meant to pass from one test or row to the next.
class TestCredentialStore : public QObject {
    Q_OBJECT

private slots:
    // Gives each operation two rows, for example "getString" and "getString / store open". The
    // second kind shows that a backend opened elsewhere does not replace init() on this particular
    // store.
    void useBeforeInitFailsWithTheFixedText_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("backendOpen"); // another window already opened the store
        for (auto it = operations().begin(); it != operations().end(); ++it) {
            // qPrintable points into a temporary that dies with the statement, which is fine
            // because newRow keeps its own copy of the name.
            QTest::newRow(qPrintable(it.key())) << it.key() << false;
            QTest::newRow(qPrintable(it.key() + QStringLiteral(" / store open")))
                << it.key() << true;
        }
    }
    void useBeforeInitFailsWithTheFixedText()
    {
        QFETCH(QString, operation);
        QFETCH(bool, backendOpen);
        PreferenceFixture f;
        if (backendOpen)
            f.openBackend();
        // Constructed directly on the backend instead of through openWindow(), and init() is
        // deliberately left out, since that is the state under test.
        CredentialStore store(f.backend());
        try {
            operations().value(operation)(store);
            // Reached only when the operation threw nothing. An exception of another type is not
            // caught below and also fails the test.
            QFAIL("no state error");
        } catch (const StateError& e) {
            // The full text is compared, so a change to the wording in the store has to be
            // repeated here.
            QCOMPARE(
                e.message(),
                QStringLiteral(
                    "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()"));
            // what() must hold the same message encoded as UTF-8, because the text is not plain
            // ASCII.
            QCOMPARE(QString::fromUtf8(e.what()), e.message());
        }
    }

    // Creates a directory at the path of the preference file, so it cannot be read as a file.
    // init() must then report PreferenceError through its task, and the store must not count as
    // initialised.
    void failedOpeningReachesInitAndLeavesTheStoreClosed()
    {
        PreferenceFixture f;
        QVERIFY(QDir().mkpath(f.filePath())); // a folder where the file belongs
        CredentialStore store(f.backend());
        TaskProbe<> init(store.init());
        QVERIFY(init.failedWith<PreferenceError>());
        QVERIFY(!store.isInitialized());
        // After the failed init() a read still throws. Returning an empty optional would make a
        // broken store look like one without that key.
        QVERIFY_THROWS_EXCEPTION(StateError, (void)store.getString(QStringLiteral("k")));
    }

    // Each row stores one JSON value and gives what the three typed getters must return for it.
    // There is no conversion between types: text is never read as a boolean, a boolean is never
    // read as text, and an object is found by getJson only when it was stored as text.
    void storedValuesReadByType_data()
    {
        QTest::addColumn<QJsonValue>("stored"); // undefined: nothing stored
        QTest::addColumn<QVariant>("asString");
        QTest::addColumn<QVariant>("asJson");
        QTest::addColumn<bool>("asBool");

        // Serves twice: as the expected parse result in "object text", and as a raw stored value
        // in "nested object", where no getter returns it.
        const QJsonObject object{{QStringLiteral("id"), 7},
                                 {QStringLiteral("name"), QStringLiteral("Ann")}};
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QVariant() << QVariant()
                                 << false;
        QTest::newRow("text") << QJsonValue(QStringLiteral("abc"))
                              << QVariant(QStringLiteral("abc")) << QVariant() << false;
        QTest::newRow("object text")
            << QJsonValue(QStringLiteral(R"({"id":7,"name":"Ann"})"))
            << QVariant(QStringLiteral(R"({"id":7,"name":"Ann"})")) << QVariant(object) << false;
        // Valid JSON, but the top level is a list, so getJson gives nothing while getString still
        // returns the text.
        QTest::newRow("list text") << QJsonValue(QStringLiteral("[1,2]"))
                                   << QVariant(QStringLiteral("[1,2]")) << QVariant() << false;
        QTest::newRow("broken JSON text")
            << QJsonValue(QStringLiteral("{\"id\":")) << QVariant(QStringLiteral("{\"id\":"))
            << QVariant() << false;
        // Starts with a complete object, so a parser that stopped there would wrongly return {}.
        // The trailing text must make the whole value unreadable as JSON.
        QTest::newRow("two objects") << QJsonValue(QStringLiteral("{},{}"))
                                     << QVariant(QStringLiteral("{},{}")) << QVariant() << false;
        QTest::newRow("empty text")
            << QJsonValue(QString()) << QVariant(QString()) << QVariant() << false;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true"))
                                   << QVariant(QStringLiteral("true")) << QVariant() << false;
        // The only row where getBool is true; the text "true" and the number 1 both read as false.
        QTest::newRow("boolean true") << QJsonValue(true) << QVariant() << QVariant() << true;
        QTest::newRow("boolean false") << QJsonValue(false) << QVariant() << QVariant() << false;
        QTest::newRow("number") << QJsonValue(1) << QVariant() << QVariant() << false;
        // A default QJsonValue is JSON null, so the key is present in the file here, unlike in
        // "missing", yet all three getters answer the same in both cases.
        QTest::newRow("null") << QJsonValue() << QVariant() << QVariant() << false;
        QTest::newRow("nested object") << QJsonValue(object) << QVariant() << QVariant() << false;
    }
    void storedValuesReadByType()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, asString);
        QFETCH(QVariant, asJson);
        QFETCH(bool, asBool);
        PreferenceFixture f;
        // The unrelated key keeps the file populated, so "missing" tests an absent key and not an
        // empty file.
        QJsonObject file{{QStringLiteral("other"), QStringLiteral("x")}};
        if (!stored.isUndefined())
            file.insert(QStringLiteral("k"), stored);
        auto store = openWith(f, file);
        QCOMPARE(orNull(store->getString(QStringLiteral("k"))), asString);
        QCOMPARE(orNull(store->getJson(QStringLiteral("k"))), asJson);
        QCOMPARE(store->getBool(QStringLiteral("k")), asBool);
    }

    // The marker "-" is needed because an empty token is a case of its own: it is stored, yet must
    // not count as a session.
    void namedAccessorsReadTheirKeys_data()
    {
        QTest::addColumn<QString>("token"); // "-" = none stored
        QTest::addColumn<bool>("hasSession");
        QTest::newRow("no token") << QStringLiteral("-") << false;
        QTest::newRow("empty token") << QString() << false;
        QTest::newRow("token") << QStringLiteral("t-1") << true;
    }
    // Seeds values under their literal key names and reads them through the named accessors, which
    // pins the mapping, such as "client_id" for clientId(). A renamed key would lose data that is
    // already stored.
    void namedAccessorsReadTheirKeys()
    {
        QFETCH(QString, token);
        QFETCH(bool, hasSession);
        PreferenceFixture f;
        // The token is seeded among the secrets and not in the preference file, and before the
        // window opens.
        if (token != u"-")
            f.secrets->values.insert(QStringLiteral("authToken"), token);
        auto store =
            openWith(f, {{QStringLiteral("client_id"), QStringLiteral("c-9")},
                         {QStringLiteral("cid"), QStringLiteral("d-1")},
                         {QStringLiteral("appSetting"), QStringLiteral(R"({"sound":true})")},
                         {QStringLiteral("globalConfig"), QStringLiteral("not json")}});
        QCOMPARE(store->hasSession(), hasSession);
        QCOMPARE(store->clientId(), QStringLiteral("c-9"));
        QCOMPARE(store->cid(), QStringLiteral("d-1"));
        // These three keys were not seeded. Note the differing results for absence: language() and
        // userInfo() give an empty optional, while lastUserId() gives an empty string.
        QCOMPARE(store->language(), std::nullopt);
        QCOMPARE(store->lastUserId(), QString());
        QCOMPARE(store->userInfo(), std::nullopt);
        QCOMPARE(store->appSetting(), (QJsonObject{{QStringLiteral("sound"), true}}));
        // The stored text is not JSON, so the accessor reports no value instead of failing.
        QCOMPARE(store->globalConfig(), std::nullopt);

        // The returned tasks are not waited for. The reads that follow must already see the new
        // values.
        store->saveLanguage(QStringLiteral("zh-Hant"));
        store->saveLastUserId(QStringLiteral("42"));
        QCOMPARE(store->language(), QStringLiteral("zh-Hant"));
        QCOMPARE(store->lastUserId(), QStringLiteral("42"));
        store->saveLanguage(std::nullopt); // back to the system language
        QCOMPARE(store->language(), std::nullopt);
    }

    // Compares the full key list before and after, so removing one key too many fails just as
    // leaving one behind does. A second window after restart() then confirms that the result was
    // kept.
    void clearSessionTouchesOnlyItsKeys()
    {
        PreferenceFixture f;
        // Two entries seeded beside the token among the secrets. They must survive, which rules
        // out clearing the secrets as a whole.
        f.secrets->values.insert(QStringLiteral("savedAccounts"),
                                 QStringLiteral("[{\"id\":\"1\"}]"));
        f.secrets->values.insert(QStringLiteral("LoginAccount"),
                                 QStringLiteral("{\"account\":\"a\"}"));
        {
            auto store = f.openWindow();
            store->saveAuthToken(QStringLiteral("tok"));
            store->saveUserInfo({{QStringLiteral("id"), 1}});
            store->saveClientId(QStringLiteral("client"));
            store->saveLanguage(QStringLiteral("en"));
            store->saveAppSetting({{QStringLiteral("sound"), false}});
            store->saveGlobalConfig({{QStringLiteral("siteName"), QStringLiteral("S")}});
            store->saveLastUserId(QStringLiteral("1"));
            store->setString(QStringLiteral("cid"), QStringLiteral("cid-1"));
            store->saveChatBackground(QStringLiteral("5"), QStringLiteral("/bg.png"));
            store->setBool(QStringLiteral("firstLaunchPermissionsAsked"), true);
            // Lets the saves above finish, so the snapshot of keys taken next includes them.
            f.settle();
            const QStringList before = f.backend().keys();

            TaskProbe<> clearing(store->clearSession());
            f.settle();
            QVERIFY(clearing.succeeded());
            QStringList after = f.backend().keys();
            QStringList expected = before;
            // Exactly these three keys make up the session; language, settings, last user and
            // backgrounds stay.
            expected.removeOne(QStringLiteral("authToken"));
            expected.removeOne(QStringLiteral("userInfo"));
            expected.removeOne(QStringLiteral("client_id"));
            // Both lists are sorted because the order of keys is not part of what is checked.
            after.sort();
            expected.sort();
            QCOMPARE(after, expected);
        }
        // The inner block has ended by now, so the first window is gone before the restart.
        f.restart();
        auto again = f.openWindow();
        QVERIFY(!again->hasSession());
        QCOMPARE(again->userInfo(), std::nullopt);
        QCOMPARE(again->clientId(), std::nullopt);
        QCOMPARE(again->language(), QStringLiteral("en"));
        QCOMPARE(again->lastUserId(), QStringLiteral("1"));
        QCOMPARE(again->getString(QStringLiteral("savedAccounts")),
                 QStringLiteral("[{\"id\":\"1\"}]"));
        QCOMPARE(again->getString(QStringLiteral("LoginAccount")),
                 QStringLiteral("{\"account\":\"a\"}"));
        QCOMPARE(again->chatBackground(QStringLiteral("5")).image, QStringLiteral("/bg.png"));
        QVERIFY(again->getBool(QStringLiteral("firstLaunchPermissionsAsked")));
    }

    // The filter is on for true, 1, 1.0 and the text "1", and off for anything else tried here,
    // including 2 and the text "true". In the expected values the flag comes first and the image
    // second.
    void chatBackgroundReadsItsFlagStrictly_data()
    {
        QTest::addColumn<QString>("storedText"); // the stored JSON text; "-" = nothing
        QTest::addColumn<ChatBackground>("expected");
        const QString p = QStringLiteral("/docs/chat-bg/9.png");
        QTest::newRow("nothing stored") << QStringLiteral("-") << ChatBackground{};
        QTest::newRow("filter true")
            << R"({"image":"/docs/chat-bg/9.png","filter":true})" << ChatBackground{true, p};
        QTest::newRow("filter false")
            << R"({"image":"/docs/chat-bg/9.png","filter":false})" << ChatBackground{false, p};
        QTest::newRow("filter 1") << R"({"image":"/docs/chat-bg/9.png","filter":1})"
                                  << ChatBackground{true, p};
        QTest::newRow("filter 1.0")
            << R"({"image":"/docs/chat-bg/9.png","filter":1.0})" << ChatBackground{true, p};
        QTest::newRow("filter text 1")
            << R"({"image":"/docs/chat-bg/9.png","filter":"1"})" << ChatBackground{true, p};
        QTest::newRow("filter text true")
            << R"({"image":"/docs/chat-bg/9.png","filter":"true"})" << ChatBackground{false, p};
        QTest::newRow("filter 2") << R"({"image":"/docs/chat-bg/9.png","filter":2})"
                                  << ChatBackground{false, p};
        QTest::newRow("filter 0") << R"({"image":"/docs/chat-bg/9.png","filter":0})"
                                  << ChatBackground{false, p};
        QTest::newRow("filter null")
            << R"({"image":"/docs/chat-bg/9.png","filter":null})" << ChatBackground{false, p};
        // The two fields are read independently: without an image the flag is still honoured and
        // the image is empty.
        QTest::newRow("no image") << R"({"filter":true})" << ChatBackground{true, QString()};
        // A numeric image becomes its decimal text, so 12 is read as "12".
        QTest::newRow("image as number")
            << R"({"image":12,"filter":false})" << ChatBackground{false, QStringLiteral("12")};
        // There is no filter key at all, which reads as off, and a web address is returned
        // unchanged.
        QTest::newRow("http image")
            << "{\"image\":\"https://cdn.example/b.jpg\"}"
            << ChatBackground{false, QStringLiteral("https://cdn.example/b.jpg")};
        // Text that cannot be parsed, or that parses to a list, gives the same default as nothing
        // stored.
        QTest::newRow("malformed") << R"({"image":)" << ChatBackground{};
        QTest::newRow("a list") << R"(["/docs/chat-bg/9.png"])" << ChatBackground{};
    }
    void chatBackgroundReadsItsFlagStrictly()
    {
        QFETCH(QString, storedText);
        QFETCH(ChatBackground, expected);
        PreferenceFixture f;
        QJsonObject file;
        // The JSON goes in as a string value, under the prefix "chat-bg-info" followed by the id
        // "9" that is asked for below.
        if (storedText != u"-")
            file.insert(QStringLiteral("chat-bg-info9"), storedText);
        auto store = openWith(f, file);
        QCOMPARE(store->chatBackground(QStringLiteral("9")), expected);
    }

    // Saving replaces the whole entry instead of merging into it: an old filter of true must not
    // carry over to the new image.
    void savedChatBackgroundHasTheFilterOff()
    {
        PreferenceFixture f;
        auto store = f.openWindow();
        // Seeds through chatBackgroundKey() while the check below uses the literal
        // "chat-bg-infog_3", so the helper, the save and the expected key name must all agree.
        store->setString(CredentialStore::chatBackgroundKey(QStringLiteral("g_3")),
                         QStringLiteral(R"({"image":"old","filter":true})"));
        TaskProbe<> save(
            store->saveChatBackground(QStringLiteral("g_3"), QStringLiteral("/docs/x.png")));
        f.settle();
        QVERIFY(save.succeeded());
        QCOMPARE(store->getJson(QStringLiteral("chat-bg-infog_3")),
                 (QJsonObject{{QStringLiteral("image"), QStringLiteral("/docs/x.png")},
                              {QStringLiteral("filter"), false}}));
        QCOMPARE(store->chatBackground(QStringLiteral("g_3")),
                 (ChatBackground{false, QStringLiteral("/docs/x.png")}));
    }

    // Selection is by key prefix alone. The bare prefix "chat-bg-info" and a key holding a boolean
    // are removed too, while "chat-bg" is too short to match and "my-chat-bg-info1" has the prefix
    // in the wrong place.
    void clearChatBackgroundsRemovesEveryBackgroundAndNothingElse()
    {
        PreferenceFixture f;
        auto store = openWith(f, {{QStringLiteral("chat-bg-info12"), QStringLiteral("{}")},
                                  {QStringLiteral("chat-bg-infogroup_7"), QStringLiteral("{}")},
                                  {QStringLiteral("chat-bg-info"), QStringLiteral("{}")},
                                  {QStringLiteral("chat-bg-info-x"), true},
                                  {QStringLiteral("chat-bg"), QStringLiteral("{}")},
                                  {QStringLiteral("my-chat-bg-info1"), QStringLiteral("{}")},
                                  {QStringLiteral("clearedChats"), QStringLiteral("{}")}});
        TaskProbe<> clearing(store->clearChatBackgrounds());
        f.settle();
        QVERIFY(clearing.succeeded());
        // Reads the keys from the file and not from the store, so the removal must have been
        // written out.
        QStringList keys = f.fileObject().keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("chat-bg"), QStringLiteral("clearedChats"),
                                    QStringLiteral("my-chat-bg-info1")}));
    }

    // Writes from two windows alternate, each to different keys. A store that saved its own
    // snapshot of everything would erase what the other window had just written.
    void twoWindowsWritingDifferentKeysLoseNothing()
    {
        PreferenceFixture f;
        {
            // Both windows open before the first write, so neither can have picked up the other's
            // values merely by opening later.
            auto mainWindow = f.openWindow();
            auto childWindow = f.openWindow();
            mainWindow->saveLanguage(QStringLiteral("fr"));
            childWindow->setString(QStringLiteral("melodeck.searchHistory"),
                                   QStringLiteral("[\"a\"]"));
            mainWindow->setJson(QStringLiteral("hiddenConversations"),
                                QJsonObject{{QStringLiteral("1"), true}});
            childWindow->setBool(QStringLiteral("firstLaunchPermissionsAsked"), true);
            mainWindow->saveAuthToken(QStringLiteral("tok"));
            childWindow->setString(QStringLiteral("LoginAccount"), QStringLiteral("{}"));
            // Each window sees the other's writes at once.
            QCOMPARE(childWindow->language(), QStringLiteral("fr"));
            QCOMPARE(mainWindow->getString(QStringLiteral("melodeck.searchHistory")),
                     QStringLiteral("[\"a\"]"));
        }
        f.restart();
        auto reopened = f.openWindow();
        QCOMPARE(reopened->language(), QStringLiteral("fr"));
        QCOMPARE(reopened->getString(QStringLiteral("melodeck.searchHistory")),
                 QStringLiteral("[\"a\"]"));
        QCOMPARE(reopened->getJson(QStringLiteral("hiddenConversations")),
                 (QJsonObject{{QStringLiteral("1"), true}}));
        QVERIFY(reopened->getBool(QStringLiteral("firstLaunchPermissionsAsked")));
        QCOMPARE(reopened->authToken(), QStringLiteral("tok"));
        QCOMPARE(reopened->getString(QStringLiteral("LoginAccount")), QStringLiteral("{}"));
    }

    // setJson replaces the complete value of a key, so the second writer keeps the first one's
    // change only if it starts from the current value. This test shows the pattern that windows
    // sharing such a key have to follow.
    void sameWholeValueUpdatedInTurnKeepsBothChanges()
    {
        PreferenceFixture f;
        const QString key = QStringLiteral("clearedChats");
        {
            auto mainWindow = f.openWindow();
            auto childWindow = f.openWindow();
            // A window that keeps a parsed copy refreshes it on the signal.
            QJsonObject childCopy = childWindow->getJson(key).value_or(QJsonObject{});
            QStringList signalled;
            // The child window is also the context object, so the connection ends with it. The
            // handler reads the value again instead of taking it from the signal, which carries
            // only the key.
            QObject::connect(childWindow.get(), &CredentialStore::changed, childWindow.get(),
                             [&](const QString& changed) {
                                 signalled.append(changed);
                                 if (changed == key)
                                     childCopy = childWindow->getJson(key).value_or(QJsonObject{});
                             });

            // The key does not exist yet, so both windows start from an empty object.
            QJsonObject mainValue = mainWindow->getJson(key).value_or(QJsonObject{});
            mainValue.insert(QStringLiteral("c1"), QStringLiteral("m1"));
            mainWindow->setJson(key, mainValue);
            // Checked without settle(): the other window must hear of the write, once, before
            // setJson returns control here.
            QCOMPARE(signalled, QStringList{key});

            // childCopy is already {c1: m1} thanks to the handler, so adding c2 writes both
            // entries. Without the refresh it would write {c2: m2} and c1 would be lost.
            childCopy.insert(QStringLiteral("c2"), QStringLiteral("m2"));
            childWindow->setJson(key, childCopy);
            f.settle();
        }
        f.restart();
        QCOMPARE(f.openWindow()->getJson(key),
                 (QJsonObject{{QStringLiteral("c1"), QStringLiteral("m1")},
                              {QStringLiteral("c2"), QStringLiteral("m2")}}));
    }

    // Entries already stored under the usual service must still be found;
    // two clients with config folders of their own must never share one.
    void everyConfigFolderHasItsOwnCredentialService()
    {
        // With true the service has the fixed name "tessaro". Changing that name would leave
        // entries saved under it unfound.
        QCOMPARE(keychainServiceFor(QStringLiteral("/home/u/.config/Tessaro/Tessaro"), true),
                 QStringLiteral("tessaro"));
        // The two paths differ only in the middle, "alice" against "bob", and end alike. A name
        // built from the last folders alone would be the same for both.
        const QString first = keychainServiceFor(QStringLiteral("/p/alice/config/Tessaro/Tessaro"),
                                                 false);
        const QString second =
            keychainServiceFor(QStringLiteral("/p/bob/config/Tessaro/Tessaro"), false);
        // Neither separate folder may fall back to the usual name, or it would share entries with
        // the usual client.
        QVERIFY(first != QStringLiteral("tessaro"));
        QVERIFY(second != QStringLiteral("tessaro"));
        QVERIFY(first != second);
    }
};

// Supplies main() with a QCoreApplication, so there is an event loop but no need for a display.
// The moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
