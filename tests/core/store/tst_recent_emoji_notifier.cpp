/*
 * These tests check a list of recently used emoji that is read from a stored JSON text, capped at
 * 24 entries and kept newest first. Each test prepares the fixture's preference file, opens a
 * window to get a credential store, and builds the notifier on it, which reads the list during
 * construction. Changes go through use() and clearAll(), whose tasks are held in probes while
 * signal spies count publications and store changes. Windows from one fixture see each other's
 * changes, and a restart followed by a new window shows what was really saved.
 */
#include "core/store/recent_emoji_notifier.h"
#include "core/store/state_error.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

// Both the text put into the preference file and the change signals that are counted refer to this
// key.
const QString kKey = QStringLiteral("recentEmojiChars");

// count distinct emoji, the first one first: 😀, 😁, 😂, ...
QStringList emoji(int count, int from = 0)
{
    QStringList out;
    // The offset from picks where the run starts, so emoji(1, 5) is the single character U+1F605
    // and shares nothing with emoji(2).
    for (int i = from; i < from + count; ++i)
        out.append(QString::fromUcs4(std::u32string{char32_t(0x1F600 + i)}.data(), 1));
    return out;
}

// The compact form puts the first item right after the bracket, which lets a row cut off the
// bracket with mid(1) and put other elements in front.
QString listText(const QStringList& items)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact));
}

// The list is stored as a text that itself holds JSON, not as a JSON array in the file. Call this
// before openWindow(), since the notifier takes its list when it is made.
void storeText(PreferenceFixture& f, const QString& text)
{
    f.writeFile(QJsonDocument(QJsonObject{{kKey, text}}).toJson());
}

// The first argument of the changed signal is the key, so changes of other keys in the same store
// are left out of the count.
int writesOfKey(const QSignalSpy& spy)
{
    int n = 0;
    for (const QList<QVariant>& call : spy)
        if (call.at(0).toString() == kKey)
            ++n;
    return n;
}

} // namespace

class TestRecentEmojiNotifier : public QObject {
    Q_OBJECT

private slots:
    void initialStateKeepsTheFirst24_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing stored") << "-" << QStringList{};
        QTest::newRow("not JSON") << "[\"😀\"" << QStringList{};
        QTest::newRow("an object") << R"({"0":"😀"})" << QStringList{};
        QTest::newRow("a text") << "\"😀\"" << QStringList{};
        QTest::newRow("in order") << listText(emoji(3)) << emoji(3);
        QTest::newRow("24") << listText(emoji(24)) << emoji(24);
        QTest::newRow("30 keep the first 24") << listText(emoji(30)) << emoji(24);
        // Cutting the bracket off listText() gives 26 elements: an empty text, a null and 24
        // emoji. All 24 must survive, so unusable elements are dropped before the limit is
        // applied.
        QTest::newRow("empties do not count")
            << QStringLiteral("[\"\",null,") + listText(emoji(24)).mid(1) << emoji(24);
        // The stored order is 0, 1, 0, 1, 5; the first place of each emoji counts, which leaves 0,
        // 1, 5.
        QTest::newRow("repeats once")
            << listText(emoji(2) + emoji(2) + emoji(1, 5)) << emoji(2) + emoji(1, 5);
        QTest::newRow("numbers as texts") << "[1,\"😀\"]" << QStringList{"1", "😀"};
    }
    void initialStateKeepsTheFirst24()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        PreferenceFixture f;
        if (stored != u"-")
            storeText(f, stored);
        auto credentials = f.openWindow();
        RecentEmojiNotifier recent(*credentials);
        QCOMPARE(recent.items(), expected);
    }

    void useMovesTheEmojiToTheFront_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("published");

        const QStringList e = emoji(30);
        QTest::newRow("first one") << QStringList{} << e[0] << QStringList{e[0]} << true;
        QTest::newRow("new one in front")
            << QStringList{e[0], e[1]} << e[2] << QStringList{e[2], e[0], e[1]} << true;
        QTest::newRow("listed one moves, not doubled")
            << QStringList{e[0], e[1], e[2]} << e[2] << QStringList{e[2], e[0], e[1]} << true;
        // The list comes out unchanged here, yet it is still published. Only the store change is
        // missing, as the test body works out from before and after.
        QTest::newRow("front one stays")
            << QStringList{e[0], e[1]} << e[0] << QStringList{e[0], e[1]} << true;
        // e[24] goes in front of 24 entries, which makes 25, so e[23] at the end falls out and
        // e[0] to e[22] follow the new one.
        QTest::newRow("25th pushes the oldest out")
            << emoji(24) << e[24] << QStringList{e[24]} + emoji(23) << true;
        // e[23] is already listed, so taking it out before putting it in front keeps the count at
        // 24 and nobody else has to go.
        QTest::newRow("listed one of 24 drops nothing")
            << emoji(24) << e[23] << QStringList{e[23]} + emoji(23) << true;
        QTest::newRow("an empty text")
            << QStringList{e[0]} << QString() << QStringList{e[0]} << false;
        // A thumb and its skin tone are two code points but one entry; splitting the text by
        // character would break it.
        QTest::newRow("a sequence of several code points")
            << QStringList{e[0]} << QStringLiteral("👍🏽") << QStringList{"👍🏽", e[0]}
            << true;
    }
    void useMovesTheEmojiToTheFront()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, used);
        QFETCH(QStringList, after);
        QFETCH(bool, published);
        PreferenceFixture f;
        if (!before.isEmpty())
            storeText(f, listText(before));
        {
            // The inner block destroys the notifier, the spies and the store before the restart
            // below.
            auto credentials = f.openWindow();
            RecentEmojiNotifier recent(*credentials);
            QSignalSpy publications(&recent, &StoredTextList::itemsChanged);
            QSignalSpy writes(credentials.get(), &CredentialStore::changed);
            // The list, the publication and the store change are checked before settle(), so they
            // have to happen during the call. Only the outcome of the task is left until
            // afterwards.
            TaskProbe<> use(recent.use(used));
            QCOMPARE(recent.items(), after);
            QCOMPARE(publications.size(), published ? 1 : 0);
            if (published)
                QCOMPARE(publications.at(0).at(0).toStringList(), after);
            QCOMPARE(writesOfKey(writes), after != before ? 1 : 0);
            f.settle();
            QVERIFY(use.succeeded());
        }
        // Reading through a new window after the restart proves that the order was saved and not
        // just held in memory.
        f.restart();
        auto credentials = f.openWindow();
        QCOMPARE(RecentEmojiNotifier(*credentials).items(), after);
    }

    void clearAllWritesOnlyWhenThereIsSomething_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("some") << emoji(3);
        QTest::newRow("none") << QStringList{};
    }
    void clearAllWritesOnlyWhenThereIsSomething()
    {
        QFETCH(QStringList, before);
        PreferenceFixture f;
        if (!before.isEmpty())
            storeText(f, listText(before));
        auto credentials = f.openWindow();
        RecentEmojiNotifier recent(*credentials);
        QSignalSpy publications(&recent, &StoredTextList::itemsChanged);
        QSignalSpy writes(credentials.get(), &CredentialStore::changed);
        TaskProbe<> clear(recent.clearAll());
        f.settle();
        QVERIFY(clear.succeeded());
        QCOMPARE(recent.items(), QStringList{});
        QCOMPARE(publications.size(), before.isEmpty() ? 0 : 1);
        QCOMPARE(writesOfKey(writes), before.isEmpty() ? 0 : 1);
        // Clearing leaves the key in the file with an empty list as its text; it does not remove
        // the key.
        if (!before.isEmpty())
            QCOMPARE(f.fileObject().value(kKey).toString(), QStringLiteral("[]"));
    }

    // Nothing settles between the three calls, so each window has to start from the other's latest
    // list: 0, then 1 0, then 2 1 0. A window working from its own old copy would lose an entry.
    void windowsUsingInTurnKeepEveryChange()
    {
        PreferenceFixture f;
        const QStringList e = emoji(3);
        {
            auto firstStore = f.openWindow();
            auto secondStore = f.openWindow();
            RecentEmojiNotifier first(*firstStore);
            RecentEmojiNotifier second(*secondStore);
            (void)first.use(e[0]);
            (void)second.use(e[1]);
            (void)first.use(e[2]);
            QCOMPARE(first.items(), (QStringList{e[2], e[1], e[0]}));
            QCOMPARE(second.items(), (QStringList{e[2], e[1], e[0]}));
            f.settle();
        }
        f.restart();
        auto credentials = f.openWindow();
        QCOMPARE(RecentEmojiNotifier(*credentials).items(), (QStringList{e[2], e[1], e[0]}));
    }

    void makingOneBeforeTheStoreIsOpenFails()
    {
        PreferenceFixture f;
        // Made directly on the backend instead of through openWindow(), this store has not been
        // opened, and the constructor must throw rather than begin with an empty list.
        CredentialStore credentials(f.backend());
        QVERIFY_THROWS_EXCEPTION(StateError, RecentEmojiNotifier recent(credentials));
    }
};

QTEST_GUILESS_MAIN(TestRecentEmojiNotifier)
#include "tst_recent_emoji_notifier.moc"
