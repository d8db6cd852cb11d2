#include "core/store/melodeck_store.h"
#include "core/store/state_error.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

using Downloads = QMap<qint64, MelodeckDownload>;
Q_DECLARE_METATYPE(Downloads)

namespace {

std::unique_ptr<MelodeckStore> openWith(PreferenceFixture& f, const QJsonObject& stored)
{
    f.writeFile(QJsonDocument(stored).toJson());
    auto store = std::make_unique<MelodeckStore>(f.backend());
    TaskProbe<> init(store->init());
    if (!init.succeeded())
        QTest::qFail("the music store did not open", __FILE__, __LINE__);
    return store;
}

} // namespace

class TestMelodeckStore : public QObject {
    Q_OBJECT

private slots:
    void readsBeforeInitFailWithTheFixedText()
    {
        PreferenceFixture f;
        f.openBackend();
        MelodeckStore store(f.backend());
        const QString text =
            QStringLiteral("MelodeckStore 尚未初始化：请在 main() 中先 await MelodeckStore.init()");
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
        QCOMPARE(store->token(), token == u"-" ? std::nullopt : std::optional<QString>(token));
    }

    void downloadsReadLeniently_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<Downloads>("expected");
        const MelodeckDownload full{QStringLiteral("/m/1.mp3"), QStringLiteral("https://a/1"),
                                    QStringLiteral("Song"), QStringLiteral("Singer"),
                                    QStringLiteral("https://c/1")};
        QTest::newRow("nothing") << QStringLiteral("-") << Downloads{};
        QTest::newRow("empty text") << QString() << Downloads{};
        QTest::newRow("broken") << QStringLiteral("{\"1\":") << Downloads{};
        QTest::newRow("a list") << QStringLiteral("[\"/m/1.mp3\"]") << Downloads{};
        QTest::newRow("bare path and non-numeric key")
            << QStringLiteral(R"({"101":"/m/101.mp3","abc":"/m/x.mp3"})")
            << Downloads{{101, MelodeckDownload{QStringLiteral("/m/101.mp3"), {}, {}, {}, {}}}};
        QTest::newRow("full record")
            << QStringLiteral(
                   "{\"1\":{\"path\":\"/m/1.mp3\",\"url\":\"https://a/"
                   "1\",\"name\":\"Song\",\"singer\":\"Singer\",\"cover\":\"https://c/1\"}}")
            << Downloads{{1, full}};
        QTest::newRow("record without path, empty path text, null")
            << QStringLiteral(R"({"1":{"url":"u"},"2":"","3":null,"4":{"path":""},"5":7})")
            << Downloads{};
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
        if (stored != u"-")
            file.insert(QStringLiteral("melodeck.downloads"), stored);
        auto store = openWith(f, file);
        QCOMPARE(store->downloads(), expected);
    }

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
        QTest::newRow("number, letter, empty")
            << QStringLiteral(R"([1,"x",""])")
            << QStringList{QStringLiteral("1"), QStringLiteral("x")};
        QTest::newRow("broken") << QStringLiteral(R"(["a",)") << QStringList();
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
        QTest::newRow("entry") << QStringLiteral(R"({"sheet:1":{"at":5,"v":{"id":1}}})")
                               << QVariant(QJsonValue(QJsonObject{{QStringLiteral("id"), 1}})) << 0;
        QTest::newRow("entry is not an object")
            << QStringLiteral(R"({"sheet:1":[1]})") << QVariant() << 0;
        QTest::newRow("other key only")
            << QStringLiteral(R"({"sheet:2":{"v":1}})") << QVariant() << 0;
        QTest::newRow("not an object") << QStringLiteral("[1]") << QVariant() << 0;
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
        LogCapture log;
        for (int read = 1; read <= 2; ++read) {
            const auto value = store->cacheRead(QStringLiteral("sheet:1"));
            QCOMPARE(value ? QVariant(*value) : QVariant(), expected);
            QCOMPARE(log.linesContaining(QStringLiteral("[曲匣] 缓存坏了，当作没有")).size(),
                     logLines * read);
        }
    }
};

QTEST_GUILESS_MAIN(TestMelodeckStore)
#include "tst_melodeck_store.moc"
