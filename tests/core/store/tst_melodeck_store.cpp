/*
 * Exercises a store that layers download records, search texts, a cache, an anonymous id and a
 * session over the preference backend. A test seeds the fixture's preference file or its fake
 * credential store first and opens the store afterwards, because the seeded state is picked up
 * while opening. Reads answer directly, whereas most writes return a task that a TaskProbe holds.
 * Values are visible through the store at once but reach the file only after settle(), so tests
 * that inspect the file settle first. The data-driven tests feed in stored text, much of it
 * malformed, and compare what the store makes of it.
 */
#include "core/store/melodeck_store.h"
#include "core/store/state_error.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

using Downloads = MelodeckDownloadRecords;
// Makes the record map known to the meta-type system, through which QTest carries the Downloads
// column from the _data function to QFETCH.
Q_DECLARE_METATYPE(Downloads)

namespace {

// Seeds the file, then builds a store on the fixture's backend and clock and runs init(). Passing
// {} still writes a file holding an empty JSON object, which the backend accepts, unlike a file of
// zero bytes. Callers declare the fixture before the store, so the store is destroyed first.
std::unique_ptr<MelodeckStore> openWith(PreferenceFixture& f, const QJsonObject& stored)
{
    f.writeFile(QJsonDocument(stored).toJson());
    auto store = std::make_unique<MelodeckStore>(f.backend(), f.clock);
    TaskProbe<> init(store->init());
    // QFAIL expands to a bare return, which does not fit a function with a result. The failure is
    // therefore recorded through qFail, and the store is returned all the same.
    if (!init.succeeded())
        QTest::qFail("the music store did not open", __FILE__, __LINE__);
    return store;
}

} // namespace

// QTest runs the private slots and pairs each name with its _data namesake, which builds the rows;
// the slot then runs once for each row. Fixtures are locals, so no row sees the state of another.
class TestMelodeckStore : public QObject {
    Q_OBJECT

private slots:
    // The backend is open here and only init() is left out, so the error can come from nothing but
    // the store's own check.
    void readsBeforeInitFailWithTheFixedText()
    {
        PreferenceFixture f;
        f.openBackend();
        MelodeckStore store(f.backend(), f.clock);
        // The whole message is compared, so a change of wording in the store has to be made here
        // as well.
        const QString text =
            QStringLiteral("MelodeckStore 尚未初始化：请在 main() 中先 await MelodeckStore.init()");
        // Kept as callables so that the loop can give each read its own try block. The casts drop
        // the results, since only the exception counts.
        const std::function<void()> reads[] = {
            [&] { (void)store.token(); },
            [&] { (void)store.hasSession(); },
            [&] { (void)store.downloads(); },
            [&] { (void)store.cacheRead(QStringLiteral("k")); },
            [&] { (void)store.searchHistory(); },
        };
        for (const auto& read : reads) {
            try {
                read();
                // Reached only when the read returned normally; the handler below takes StateError
                // alone and so does not hide this failure.
                QFAIL("no state error");
            } catch (const StateError& e) {
                QCOMPARE(e.message(), text);
            }
        }
    }

    void tokenIsAProtectedKey_data()
    {
        QTest::addColumn<QString>("token"); // "-" = nothing stored
        QTest::addColumn<bool>("hasSession");
        QTest::newRow("none") << QStringLiteral("-") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("token") << QStringLiteral("m-tok") << true;
    }
    // The token goes straight into the fake credential store before opening, because the protected
    // keys are read while the backend opens. The plain file carries a different value, so a read
    // from the wrong place would show up as plain-copy.
    void tokenIsAProtectedKey()
    {
        QFETCH(QString, token);
        QFETCH(bool, hasSession);
        PreferenceFixture f;
        if (token != u"-")
            f.secrets->values.insert(QStringLiteral("melodeck.token"), token);
        // A copy in the plain file is never used.
        auto store =
            openWith(f, {{QStringLiteral("melodeck.token"), QStringLiteral("plain-copy")}});
        QCOMPARE(store->hasSession(), hasSession);
        // A missing token is nullopt while an empty one is a present, empty text. The two stay
        // distinct here, although hasSession() is false for both.
        QCOMPARE(store->token(), token == u"-" ? std::nullopt : std::optional<QString>(token));
    }

    // The records are JSON text held inside a JSON string, so the outer file parses even in rows
    // where the inner text is broken. The row with the ids 9, 3, 12 is chosen because that order
    // differs both from the numeric one, 3, 9, 12, and from the string order 12, 3, 9 in which
    // QJsonObject keeps its keys.
    void downloadsReadLeniently_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<Downloads>("expected");
        // The aggregate's field order is path, url, name, singer, cover; the full record row below
        // spells the same five values under those names.
        const MelodeckDownload full{QStringLiteral("/m/1.mp3"), QStringLiteral("https://a/1"),
                                    QStringLiteral("Song"), QStringLiteral("Singer"),
                                    QStringLiteral("https://c/1")};
        QTest::newRow("nothing") << QStringLiteral("-") << Downloads{};
        QTest::newRow("empty text") << QString() << Downloads{};
        QTest::newRow("broken") << QStringLiteral("{\"1\":") << Downloads{};
        QTest::newRow("a list") << QStringLiteral("[\"/m/1.mp3\"]") << Downloads{};
        // A bare string counts as the path of a record with no other fields. The key abc is no
        // decimal id, so that entry alone is dropped and 101 stays.
        QTest::newRow("bare path and non-numeric key")
            << QStringLiteral(R"({"101":"/m/101.mp3","abc":"/m/x.mp3"})")
            << Downloads{{101, MelodeckDownload{QStringLiteral("/m/101.mp3"), {}, {}, {}, {}}}};
        QTest::newRow("full record")
            << QStringLiteral(
                   "{\"1\":{\"path\":\"/m/1.mp3\",\"url\":\"https://a/"
                   "1\",\"name\":\"Song\",\"singer\":\"Singer\",\"cover\":\"https://c/1\"}}")
            << Downloads{{1, full}};
        // None of the five entries is usable: 1 has no path, 2 and 4 have an empty one, 3 is null
        // and 5 is a number where a text or an object is expected. Each is skipped without an
        // error.
        QTest::newRow("record without path, empty path text, null")
            << QStringLiteral(R"({"1":{"url":"u"},"2":"","3":null,"4":{"path":""},"5":7})")
            << Downloads{};
        // The order of downloading is the text's, not the ids'.
        QTest::newRow("text order")
            << QStringLiteral(R"({"9":"/m/9.mp3","3":"/m/3.mp3","12":"/m/12.mp3"})")
            << Downloads{{9, MelodeckDownload{QStringLiteral("/m/9.mp3"), {}, {}, {}, {}}},
                         {3, MelodeckDownload{QStringLiteral("/m/3.mp3"), {}, {}, {}, {}}},
                         {12, MelodeckDownload{QStringLiteral("/m/12.mp3"), {}, {}, {}, {}}}};
        // Inside a record a numeric path is turned into text, 66 becoming "66", while the bare
        // number 7 in the row before last is dropped.
        QTest::newRow("path as number")
            << QStringLiteral(R"({"6":{"path":66}})")
            << Downloads{{6, MelodeckDownload{QStringLiteral("66"), {}, {}, {}, {}}}};
    }
    void downloadsReadLeniently()
    {
        QFETCH(QString, stored);
        QFETCH(Downloads, expected);
        PreferenceFixture f;
        QJsonObject file;
        // Leaving the key out and storing an empty text are separate cases, hence the marker
        // instead of an empty column.
        if (stored != u"-")
            file.insert(QStringLiteral("melodeck.downloads"), stored);
        auto store = openWith(f, file);
        QCOMPARE(store->downloads(), expected);
    }

    // Written as one object keyed by the decimal ids, in the records' order,
    // and read back in that order.
    void downloadsAreWrittenInTheirOrder()
    {
        PreferenceFixture f;
        auto store = openWith(f, {});
        // The ids 42, 7, 100 follow neither numeric order, 7, 42, 100, nor string order, 100, 42,
        // 7, so a sort anywhere on the way would be noticed.
        const Downloads records{
            {42, MelodeckDownload{QStringLiteral("/m/42.mp3"), QStringLiteral("https://a/42"),
                                  QStringLiteral("Tide"), {}, {}}},
            {7, MelodeckDownload{QStringLiteral("/m/7.mp3"), {}, {}, {}, {}}},
            {100, MelodeckDownload{QStringLiteral("/m/100.mp3"), {}, {}, {}, {}}}};
        TaskProbe<> save(store->saveDownloads(records));
        f.settle();
        // Polls while the event loop runs, which allows the task to finish on a later turn than
        // settle().
        QTRY_VERIFY(save.done());
        QVERIFY(save.succeeded());
        // Compared as raw text, because parsing it into a QJsonObject would lose the outer order.
        // Within a record the fields come out alphabetically as name, path, url, and the empty
        // ones are left out.
        QCOMPARE(f.fileObject().value(QStringLiteral("melodeck.downloads")).toString(),
                 QStringLiteral(R"({"42":{"name":"Tide","path":"/m/42.mp3","url":"https://a/42"},)"
                                R"("7":{"path":"/m/7.mp3"},"100":{"path":"/m/100.mp3"}})"));
        // Comparing a list pins the order itself, besides the equality of the records checked
        // next.
        QCOMPARE(store->downloads().keys(), (QList<qint64>{42, 7, 100}));
        QCOMPARE(store->downloads(), records);
    }

    // Singer and cover are empty, so toJson() omits their keys; fromStore() turns the missing keys
    // back into empty texts, which makes the round trip equal. The debug text shows the name and
    // path but not the url.
    void downloadRecordStoresOnlyFilledFields()
    {
        const MelodeckDownload record{QStringLiteral("/m/2.mp3"), QStringLiteral("https://a/2"),
                                      QStringLiteral("Two"), QString(), QString()};
        const QJsonObject json = record.toJson();
        QCOMPARE(json, (QJsonObject{{QStringLiteral("path"), QStringLiteral("/m/2.mp3")},
                                    {QStringLiteral("url"), QStringLiteral("https://a/2")},
                                    {QStringLiteral("name"), QStringLiteral("Two")}}));
        QCOMPARE(MelodeckDownload::fromStore(json), record);
        QCOMPARE(record.debugText(), QStringLiteral("MelodeckDownload(Two → /m/2.mp3)"));
    }

    void searchHistoryReadsTexts_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << QStringLiteral("-") << QStringList();
        QTest::newRow("newest first") << QStringLiteral(R"(["b","a"])")
                                      << QStringList{QStringLiteral("b"), QStringLiteral("a")};
        // The number 1 becomes the text "1" and the empty text is dropped; the remaining entries
        // keep their places.
        QTest::newRow("number, letter, empty")
            << QStringLiteral(R"([1,"x",""])")
            << QStringList{QStringLiteral("1"), QStringLiteral("x")};
        QTest::newRow("broken") << QStringLiteral(R"(["a",)") << QStringList();
        // Only an array counts as a history. An object gives an empty list even when its keys look
        // like indexes.
        QTest::newRow("an object") << QStringLiteral(R"({"0":"a"})") << QStringList();
    }
    void searchHistoryReadsTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        PreferenceFixture f;
        QJsonObject file;
        if (stored != u"-")
            file.insert(QStringLiteral("melodeck.searchHistory"), stored);
        auto store = openWith(f, file);
        QCOMPARE(store->searchHistory(), expected);
    }

    void cacheReadsTheValueOfAnEntry_data()
    {
        QTest::addColumn<QString>("stored");    // "-" = nothing stored
        QTest::addColumn<QVariant>("expected"); // null = none
        QTest::addColumn<int>("logLines");      // per read
        QTest::newRow("nothing") << QStringLiteral("-") << QVariant() << 0;
        // An entry wraps its value: v is what cacheRead() hands back and at is the time of
        // writing. Here the result is {"id":1} alone, without the wrapper.
        QTest::newRow("entry") << QStringLiteral(R"({"sheet:1":{"at":5,"v":{"id":1}}})")
                               << QVariant(QJsonValue(QJsonObject{{QStringLiteral("id"), 1}})) << 0;
        QTest::newRow("entry is not an object")
            << QStringLiteral(R"({"sheet:1":[1]})") << QVariant() << 0;
        QTest::newRow("other key only")
            << QStringLiteral(R"({"sheet:2":{"v":1}})") << QVariant() << 0;
        QTest::newRow("not an object") << QStringLiteral("[1]") << QVariant() << 0;
        // Only text that does not parse is logged. Well-formed JSON of the wrong shape, as in the
        // rows above, is a silent miss.
        QTest::newRow("corrupt") << QStringLiteral(R"({"sheet:1":{"v")") << QVariant() << 1;
    }
    void cacheReadsTheValueOfAnEntry()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        QFETCH(int, logLines);
        PreferenceFixture f;
        QJsonObject file;
        if (stored != u"-")
            file.insert(QStringLiteral("melodeck.cache"), stored);
        auto store = openWith(f, file);
        // Created after the store is open, so the counts below cover the reads alone.
        LogCapture log;
        // Reading twice shows that a corrupt cache is reported on every read and not remembered:
        // the expected count is 1 * 1 and then 1 * 2, and 0 both times for the other rows.
        for (int read = 1; read <= 2; ++read) {
            const auto value = store->cacheRead(QStringLiteral("sheet:1"));
            // The value is wrapped in the same way as in the rows, a QVariant around a QJsonValue,
            // so both sides have the same type; an empty optional maps to a null QVariant.
            QCOMPARE(value ? QVariant(*value) : QVariant(), expected);
            QCOMPARE(log.linesContaining(QStringLiteral("[曲匣] 缓存坏了，当作没有")).size(),
                     logLines * read);
        }
    }
    void anonymousIdIsMadeOnceAndKept()
    {
        PreferenceFixture f;
        auto store = openWith(f, {});
        // The first call creates the id and also queues its write, which is why the file holds it
        // after settle() without a separate save.
        const QString first = store->anonymousId();
        QCOMPARE(store->anonymousId(), first);
        static const QRegularExpression shape(QStringLiteral("^tessaro-[0-9a-f]+-[0-9a-f]{8}$"));
        QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
        // The middle part is the clock's milliseconds in base 16, so a clock at 255 would give
        // tessaro-ff-. The fixture's clock must still read what it did when the id was made.
        QVERIFY(first.startsWith(QStringLiteral("tessaro-") + QString::number(f.clock.nowMs(), 16)));
        f.settle();
        QCOMPARE(f.fileObject().value(QStringLiteral("melodeck.anonymousId")).toString(), first);
        // Another window, and a restarted process, read the same id.
        store.reset();
        // The store built on the old backend has been released by now, before restart() ends that
        // backend.
        f.restart();
        // openWith() overwrites the file, so it is handed the file's present contents; an empty
        // object would wipe the id that is being checked.
        auto again = openWith(f, f.fileObject());
        QCOMPARE(again->anonymousId(), first);
    }

    void sessionTokenGoesToTheCredentialStoreOnly()
    {
        PreferenceFixture f;
        auto store = openWith(f, {});
        // One call is split over two places: the token goes to the credential store and the member
        // id, as the text "42", to the plain file.
        TaskProbe<> save(store->saveSession(42, QStringLiteral("secret.jwt.token")));
        f.settle();
        QTRY_VERIFY(save.done());
        QVERIFY(save.succeeded());
        QCOMPARE(store->token(), std::optional<QString>(QStringLiteral("secret.jwt.token")));
        QCOMPARE(f.secrets->values.value(QStringLiteral("melodeck.token")),
                 QStringLiteral("secret.jwt.token"));
        // Searches the raw bytes, so the token would be found under any key and at any depth.
        QVERIFY(!f.fileBytes().contains("secret.jwt.token"));
        QCOMPARE(f.fileObject().value(QStringLiteral("melodeck.memberId")).toString(),
                 QStringLiteral("42"));
    }

    void searchHistoryWrites()
    {
        PreferenceFixture f;
        auto store = openWith(f, {});
        // Fills the history to its limit of 20, with k20 as the newest and k1 as the oldest.
        for (int i = 1; i <= 20; ++i)
            store->addSearchHistory(QStringLiteral("k%1").arg(i));
        QCOMPARE(store->searchHistory().size(), 20);
        // Trimmed to "new" and put in front. As the list is full, the size stays at 20 and k1
        // drops out.
        store->addSearchHistory(QStringLiteral("  new  "));
        QStringList history = store->searchHistory();
        QCOMPARE(history.size(), 20);
        QCOMPARE(history.first(), QStringLiteral("new"));
        QVERIFY(!history.contains(QStringLiteral("k1"))); // the oldest went
        // Already present, so it moves to the front instead of appearing twice.
        store->addSearchHistory(QStringLiteral("k5"));
        history = store->searchHistory();
        QCOMPARE(history.first(), QStringLiteral("k5"));
        QCOMPARE(history.count(QStringLiteral("k5")), 1);
        // Nothing is left after trimming, so the history must stay exactly as it was.
        store->addSearchHistory(QStringLiteral("   "));
        QCOMPARE(store->searchHistory(), history);
        // Removing does not trim as adding does, so the leading space keeps this from matching.
        store->removeSearchHistory(QStringLiteral(" new"));
        QCOMPARE(store->searchHistory(), history); // exact match only
        store->removeSearchHistory(QStringLiteral("new"));
        QVERIFY(!store->searchHistory().contains(QStringLiteral("new")));
        TaskProbe<> clear(store->clearSearchHistory());
        f.settle();
        QVERIFY(store->searchHistory().isEmpty());
    }

    void aCorruptCacheIsReplacedByTheNextWrite()
    {
        PreferenceFixture f;
        auto store = openWith(f, {{QStringLiteral("melodeck.cache"), QStringLiteral("{\"a\":")}});
        LogCapture log;
        // The write has to read the old cache before it can add to it, and that alone accounts for
        // the single log line expected next.
        TaskProbe<> write(store->cacheWrite(QStringLiteral("home"), QJsonObject{{QStringLiteral("x"), 1}}));
        QCOMPARE(log.linesContaining(QStringLiteral("[曲匣] 缓存坏了，当作没有")).size(), 1);
        QCOMPARE(store->cacheRead(QStringLiteral("home")),
                 std::optional<QJsonValue>(QJsonObject{{QStringLiteral("x"), 1}}));
        // Taken from the backend's memory, which already has the new text, so no settle() is
        // needed.
        const auto root = QJsonDocument::fromJson(
            f.backend().string(QStringLiteral("melodeck.cache"))->toUtf8()).object();
        // Nothing of the broken text is salvaged; the write starts from an empty object.
        QCOMPARE(root.keys(), QStringList{QStringLiteral("home")});
        QCOMPARE(root.value(QStringLiteral("home")).toObject().value(QStringLiteral("at")).toInteger(),
                 f.clock.nowMs());
    }

    // 301 keys written one after another keep the newest 300; rewriting a key
    // makes it new again.
    void theCacheKeepsTheNewest300()
    {
        PreferenceFixture f;
        auto store = openWith(f, {});
        for (int i = 0; i < 300; ++i) {
            // Each write gets its own millisecond. With equal times nothing would say which entry
            // is the oldest.
            f.clock.setNowMs(f.clock.nowMs() + 1);
            TaskProbe<> w(store->cacheWrite(QStringLiteral("k%1").arg(i), i));
        }
        f.clock.setNowMs(f.clock.nowMs() + 1);
        // At this point there are exactly 300 keys, so rewriting k0 evicts nothing but makes k1
        // the oldest. The write of k300 then brings a 301st key, and k1 has to go.
        TaskProbe<> renew(store->cacheWrite(QStringLiteral("k0"), 1000)); // k0 is new again
        f.clock.setNowMs(f.clock.nowMs() + 1);
        TaskProbe<> extra(store->cacheWrite(QStringLiteral("k300"), 300));
        const auto root = QJsonDocument::fromJson(
            f.backend().string(QStringLiteral("melodeck.cache"))->toUtf8()).object();
        QCOMPARE(root.size(), 300);
        QVERIFY(!root.contains(QStringLiteral("k1")));
        // The value 1000 instead of the original 0 shows that the renewed entry was kept.
        QCOMPARE(store->cacheRead(QStringLiteral("k0")), std::optional<QJsonValue>(1000));
        QCOMPARE(store->cacheRead(QStringLiteral("k300")), std::optional<QJsonValue>(300));
        // The next oldest after k1 is still there, so just one entry was evicted.
        QCOMPARE(store->cacheRead(QStringLiteral("k2")), std::optional<QJsonValue>(2));
    }
};

// Runs on a QCoreApplication: an event loop is needed, a window system is not. The moc file is
// included afterwards because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMelodeckStore)
#include "tst_melodeck_store.moc"
