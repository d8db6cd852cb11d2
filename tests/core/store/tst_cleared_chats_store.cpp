/*
 * Checks a store that remembers, per conversation, which message ids were cleared and the latest
 * send time given with them, and keeps that map as JSON text under one preference key. Tests open
 * one or more Windows, pairs of CredentialStore and ClearedChatsStore, on one fixture. reload
 * reads the stored text, mark and clearAll change it, and chat, hides and hidesPreview answer from
 * memory. changes() counts reloads and effective changes, while WriteCount counts changes of the
 * stored value. Tests that read back after a restart settle first, then reopen.
 */
#include "core/store/cleared_chats_store.h"
#include "core/store/state_error.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tessaro;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

const QString kKey = QStringLiteral("clearedChats");

// Ids "m<from>" to "m<to>" in order.
QStringList range(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(QStringLiteral("m") + QString::number(i));
    return out;
}

// A record in short: "id,id,...@lastSendTime", or "-" for none.
QString describe(const std::optional<ClearedChat>& chat)
{
    if (!chat)
        return QStringLiteral("-");
    // A record that exists but is empty reads "@0", which keeps it apart from "-": with {"c1":{}}
    // stored there is a record for c1 and none for c2.
    return chat->ids().join(u',') + u'@' + QString::number(chat->lastSendTime());
}

// cleared is built on *credentials and declared after it, so it is destroyed first. Moving a
// Window moves the two pointers and not the objects, so cleared goes on working with the same
// CredentialStore.
struct Window {
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<ClearedChatsStore> cleared;
};

// The reload already counts as one change, so a window opened this way starts with changes() at 1.
// With reload false it starts at 0 and with an empty map.
Window openWindow(PreferenceFixture& f, bool reload = true)
{
    Window w;
    w.credentials = f.openWindow();
    w.cleared = std::make_unique<ClearedChatsStore>(*w.credentials);
    if (reload)
        w.cleared->reload();
    return w;
}

Window openWith(PreferenceFixture& f, const QString& stored)
{
    // Written before the window opens, so that the reload finds it. The map is stored as a text
    // inside the preference JSON, not as a nested object.
    f.writeFile(QJsonDocument(QJsonObject{{kKey, stored}}).toJson());
    return openWindow(f);
}

// How often the stored value changed while it lives.
struct WriteCount {
    // Listens from construction on. Tests make it after the window is open, so what happened
    // during opening is not counted.
    explicit WriteCount(CredentialStore& store) : spy(&store, &CredentialStore::changed) {}
    [[nodiscard]] int count() const
    {
        int n = 0;
        for (const QList<QVariant>& call : spy)
            if (call.at(0).toString() == kKey)
                ++n;
        return n;
    }
    QSignalSpy spy;
};

} // namespace

class TestClearedChatsStore : public QObject {
    Q_OBJECT

private slots:
    // Reading is lenient entry by entry: text that is not a JSON object gives no records, an entry
    // that is not an object is skipped, and an unusable field falls back to no ids or to time 0.
    void reloadReadsWhatIsUsable_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("expected"); // describe() of its record

        QTest::newRow("nothing stored") << "-"
                                        << "c1"
                                        << "-";
        QTest::newRow("empty text") << ""
                                    << "c1"
                                    << "-";
        QTest::newRow("not JSON") << R"({"c1":{"ids":["a"])"
                                  << "c1"
                                  << "-";
        // Asks for "0" so that a list index mistaken for a conversation id would show.
        QTest::newRow("a list") << R"([{"ids":["a"],"lastSendTime":5}])"
                                << "0"
                                << "-";
        QTest::newRow("a record") << R"({"c1":{"ids":["a","b"],"lastSendTime":5}})"
                                  << "c1"
                                  << "a,b@5";
        QTest::newRow("other conversation") << R"({"c1":{"ids":["a"],"lastSendTime":5}})"
                                            << "c2"
                                            << "-";
        QTest::newRow("value not an object")
            << R"({"c1":["a"],"c2":{"ids":["b"],"lastSendTime":5}})"
            << "c1"
            << "-";
        QTest::newRow("next to one that is not an object")
            << R"({"c1":["a"],"c2":{"ids":["b"],"lastSendTime":5}})"
            << "c2"
            << "b@5";
        // Elements become texts before repeats are dropped: 12, a, 12, "12", true, a leaves 12, a,
        // true, since the number 12 and the text "12" are the same id.
        QTest::newRow("ids as texts, repeats once")
            << R"({"c1":{"ids":[12,"a",12,"12",true,"a"],"lastSendTime":5}})"
            << "c1"
            << "12,a,true@5";
        QTest::newRow("ids not a list") << R"({"c1":{"ids":"a,b","lastSendTime":5}})"
                                        << "c1"
                                        << "@5";
        QTest::newRow("no ids, no time") << R"({"c1":{}})"
                                         << "c1"
                                         << "@0";
        QTest::newRow("time as digits") << R"({"c1":{"ids":[],"lastSendTime":"1700"}})"
                                        << "c1"
                                        << "@1700";
        QTest::newRow("time a fraction") << R"({"c1":{"ids":[],"lastSendTime":1.5}})"
                                         << "c1"
                                         << "@0";
        QTest::newRow("time a word") << R"({"c1":{"ids":[],"lastSendTime":"late"}})"
                                     << "c1"
                                     << "@0";
    }
    void reloadReadsWhatIsUsable()
    {
        QFETCH(QString, stored);
        QFETCH(QString, conversation);
        QFETCH(QString, expected);
        PreferenceFixture f;
        if (stored != u"-")
            f.writeFile(QJsonDocument(QJsonObject{{kKey, stored}}).toJson());
        // Opened without a reload to show the state before it: no records and a count of 0, even
        // in rows where the file holds some.
        Window w = openWindow(f, false);
        QCOMPARE(describe(w.cleared->chat(conversation)), QStringLiteral("-"));
        QCOMPARE(w.cleared->changes(), 0);
        w.cleared->reload();
        QCOMPARE(describe(w.cleared->chat(conversation)), expected);
        // A reload counts even when nothing was stored, and the second one below counts again
        // although the content is the same.
        QCOMPARE(w.cleared->changes(), 1);
        w.cleared->reload();
        QCOMPARE(w.cleared->changes(), 2);
    }

    // batches and times run in parallel: batches[i] is marked with times[i]. ids and lastSendTime
    // describe the record after the last batch.
    void markKeepsTheNewestIdsAndTheLatestTime_data()
    {
        QTest::addColumn<QList<QStringList>>("batches");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<qint64>("lastSendTime");

        QTest::newRow("one batch") << QList<QStringList>{{"a", "b"}} << QList<qint64>{5}
                                   << QStringList{"a", "b"} << qint64(5);
        QTest::newRow("repeats in a batch once")
            << QList<QStringList>{{"a", "b", "a", "", "c"}} << QList<qint64>{5}
            << QStringList{"a", "b", "c"} << qint64(5);
        QTest::newRow("second batch appends what is new")
            << QList<QStringList>{{"a", "b"}, {"c", "a", "d"}} << QList<qint64>{5, 9}
            << QStringList{"a", "b", "c", "d"} << qint64(9);
        // The time kept is the greatest seen, not the last given: 9, then 5, stays 9.
        QTest::newRow("older time keeps the newer")
            << QList<QStringList>{{"a"}, {"b"}} << QList<qint64>{9, 5} << QStringList{"a", "b"}
            << qint64(9);
        QTest::newRow("time 0 first")
            << QList<QStringList>{{"a"}} << QList<qint64>{0} << QStringList{"a"} << qint64(0);
        // m1500 to m1999 are repeats, so 1500 ids of the second batch are new and 2000 + 1500 =
        // 3500 result. The limit of 3000 removes the 500 oldest, m0 to m499.
        QTest::newRow("2000, then 1500 new of 2000")
            << QList<QStringList>{range(0, 1999), range(1500, 3499)} << QList<qint64>{5, 9}
            << range(500, 3499) << qint64(9);
        // The limit holds within one batch as well: of 3001 ids the first, m1, goes.
        QTest::newRow("one batch over the limit")
            << QList<QStringList>{range(1, 3001)} << QList<qint64>{5} << range(2, 3001)
            << qint64(5);
        QTest::newRow("exactly the limit") << QList<QStringList>{range(1, 2999), {"m3000"}}
                                           << QList<qint64>{5, 5} << range(1, 3000) << qint64(5);
    }
    void markKeepsTheNewestIdsAndTheLatestTime()
    {
        QFETCH(QList<QStringList>, batches);
        QFETCH(QList<qint64>, times);
        QFETCH(QStringList, ids);
        QFETCH(qint64, lastSendTime);
        PreferenceFixture f;
        {
            Window w = openWindow(f);
            WriteCount writes(*w.credentials);
            for (qsizetype i = 0; i < batches.size(); ++i) {
                TaskProbe<> mark(w.cleared->mark(QStringLiteral("c1"), batches[i], times[i]));
                f.settle();
                QVERIFY(mark.succeeded());
            }
            const auto chat = w.cleared->chat(QStringLiteral("c1"));
            QVERIFY(chat);
            QCOMPARE(chat->ids(), ids);
            QCOMPARE(chat->lastSendTime(), lastSendTime);
            // One change from the reload in openWindow, then one per batch.
            QCOMPARE(w.cleared->changes(), 1 + int(batches.size()));
            QCOMPARE(writes.count(), int(batches.size()));
            // m0 to m3500 covers the ids of the long rows and those the limit removed, which must
            // no longer be hidden. In rows with letter ids none of these may be hidden.
            for (const QString& id : range(0, 3500))
                if (w.cleared->hides(QStringLiteral("c1"), id) != ids.contains(id))
                    QFAIL(qPrintable(QStringLiteral("hides is wrong for ") + id));
        }
        // Reopening gives the same record.
        f.restart();
        Window reopened = openWindow(f);
        const auto chat = reopened.cleared->chat(QStringLiteral("c1"));
        QVERIFY(chat);
        QCOMPARE(chat->ids(), ids);
        QCOMPARE(chat->lastSendTime(), lastSendTime);
    }

    // mark must update memory, announce the change and then store it, all before it returns. The
    // connected lambda takes its samples from inside the signal.
    void markedChangeIsCountedBeforeItIsWritten()
    {
        PreferenceFixture f;
        Window w = openWindow(f);
        bool hiddenWhenCounted = false;
        QString storedWhenCounted;
        connect(w.cleared.get(), &ClearedChatsStore::changesChanged, this, [&] {
            hiddenWhenCounted = w.cleared->hides(QStringLiteral("c1"), QStringLiteral("a"));
            storedWhenCounted = w.credentials->getString(kKey).value_or(QString());
        });
        (void)w.cleared->mark(QStringLiteral("c1"), {QStringLiteral("a")}, 5);
        QVERIFY(hiddenWhenCounted);
        QCOMPARE(storedWhenCounted, QString());
        // Read without a settle: once mark has returned, the CredentialStore already gives the new
        // value.
        QCOMPARE(w.credentials->getJson(kKey),
                 (QJsonObject{{QStringLiteral("c1"),
                               QJsonObject{{QStringLiteral("ids"), QJsonArray{QStringLiteral("a")}},
                                           {QStringLiteral("lastSendTime"), 5}}}}));
    }

    // An empty conversation id counts as done and is not an error, but it leaves no record, causes
    // no write and keeps the count at the 1 from openWindow.
    void emptyConversationIdChangesNothing()
    {
        PreferenceFixture f;
        Window w = openWindow(f);
        WriteCount writes(*w.credentials);
        TaskProbe<> mark(w.cleared->mark(QString(), {QStringLiteral("a")}, 5));
        QVERIFY(mark.succeeded());
        QCOMPARE(describe(w.cleared->chat(QString())), QStringLiteral("-"));
        QVERIFY(!w.cleared->hides(QString(), QStringLiteral("a")));
        QCOMPARE(w.cleared->changes(), 1);
        QCOMPARE(writes.count(), 0);
    }

    // The rows run against the three records written below. hidesPreview wants the exact stored
    // time: with 500 stored, neither 499 nor 501 is hidden.
    void hidesAndHidesPreview_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<qint64>("sendTime");
        QTest::addColumn<bool>("hides");
        QTest::addColumn<bool>("hidesPreview");

        QTest::newRow("cleared message, its time") << "c1"
                                                   << "a" << qint64(500) << true << true;
        QTest::newRow("server id") << "c1"
                                   << "9001" << qint64(499) << true << false;
        QTest::newRow("other message, later time") << "c1"
                                                   << "z" << qint64(501) << false << false;
        QTest::newRow("empty id, time 0") << "c1"
                                          << "" << qint64(0) << false << false;
        QTest::newRow("other conversation") << "c2"
                                            << "a" << qint64(500) << false << false;
        // Equal times are not enough when both are 0: the preview stays visible although the
        // message itself is hidden. Time 1 does match, as the c3 row shows.
        QTest::newRow("time 0 equal to a stored 0") << "c0"
                                                    << "x" << qint64(0) << true << false;
        QTest::newRow("empty id, time below 1") << "c0"
                                                << "" << qint64(-1) << false << false;
        QTest::newRow("stored time 1") << "c3"
                                       << "y" << qint64(1) << true << true;
    }
    void hidesAndHidesPreview()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, messageId);
        QFETCH(qint64, sendTime);
        QFETCH(bool, hides);
        QFETCH(bool, hidesPreview);
        PreferenceFixture f;
        Window w = openWith(f, QStringLiteral(R"({"c1":{"ids":["a","b",9001],"lastSendTime":500},)"
                                              R"("c0":{"ids":["x"],"lastSendTime":0},)"
                                              R"("c3":{"ids":["y"],"lastSendTime":"1"}})"));
        QCOMPARE(w.cleared->hides(conversation, messageId), hides);
        QCOMPARE(w.cleared->hidesPreview(conversation, sendTime), hidesPreview);
    }

    // A record without ids still counts as something to clear, while a text that yields no
    // records, even a broken one, is left as it is.
    void clearAllWritesOnlyWhenSomethingIsStored_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<bool>("writes");
        QTest::newRow("records") << R"({"c1":{"ids":["a"],"lastSendTime":5}})" << true;
        QTest::newRow("a record without ids") << R"({"c1":{}})" << true;
        QTest::newRow("nothing stored") << "-" << false;
        QTest::newRow("empty object") << "{}" << false;
        QTest::newRow("not JSON") << "{" << false;
    }
    void clearAllWritesOnlyWhenSomethingIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(bool, writes);
        PreferenceFixture f;
        if (stored != u"-")
            f.writeFile(QJsonDocument(QJsonObject{{kKey, stored}}).toJson());
        Window w = openWindow(f);
        WriteCount count(*w.credentials);
        TaskProbe<> clear(w.cleared->clearAll());
        f.settle();
        QVERIFY(clear.succeeded());
        QCOMPARE(describe(w.cleared->chat(QStringLiteral("c1"))), QStringLiteral("-"));
        // 2 is the reload plus the clearing. With nothing to clear, the count stays at the
        // reload's 1.
        QCOMPARE(w.cleared->changes(), writes ? 2 : 1);
        QCOMPARE(count.count(), writes ? 1 : 0);
        if (writes)
            QCOMPARE(f.fileObject().value(kKey).toString(), QStringLiteral("{}"));
    }

    void malformedValueIsReplacedByTheNextMark()
    {
        PreferenceFixture f;
        // The text is cut off and reads as no records. The mark that follows starts from an empty
        // map and overwrites it instead of failing.
        Window w = openWith(f, QStringLiteral("{\"c1\":"));
        (void)w.cleared->mark(QStringLiteral("c2"), {QStringLiteral("a")}, 3);
        f.settle();
        f.restart();
        Window reopened = openWindow(f);
        QCOMPARE(describe(reopened.cleared->chat(QStringLiteral("c2"))), QStringLiteral("a@3"));
    }

    void useBeforeTheStoreIsOpenFails_data()
    {
        QTest::addColumn<int>("operation");
        // The position in this list selects the entry of operations in the test, so both must keep
        // the same order.
        const QStringList names{"reload", "chat", "mark", "hides", "hidesPreview", "clearAll"};
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
    }
    void useBeforeTheStoreIsOpenFails()
    {
        QFETCH(int, operation);
        const std::function<void(ClearedChatsStore&)> operations[] = {
            [](ClearedChatsStore& s) { s.reload(); },
            [](ClearedChatsStore& s) { (void)s.chat(QStringLiteral("c")); },
            [](ClearedChatsStore& s) {
                (void)s.mark(QStringLiteral("c"), {QStringLiteral("a")}, 1);
            },
            [](ClearedChatsStore& s) { (void)s.hides(QStringLiteral("c"), QStringLiteral("a")); },
            [](ClearedChatsStore& s) { (void)s.hidesPreview(QStringLiteral("c"), 1); },
            [](ClearedChatsStore& s) { (void)s.clearAll(); },
        };
        PreferenceFixture f;
        // Opens the backend alone. The CredentialStore below is built directly on it and is not
        // initialised, unlike the one that f.openWindow() gives.
        f.openBackend();
        CredentialStore credentials(f.backend());
        ClearedChatsStore store(credentials);
        try {
            // Building the store stays outside the try, so that alone may not throw. mark and
            // clearAll return tasks that are discarded here, so their error has to come straight
            // from the call and not wait inside the task.
            operations[operation](store);
            QFAIL("no state error");
        } catch (const StateError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral(
                    "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()"));
        }
    }

    // Two windows on one fixture change the map in turn. Each must build on the other's last
    // change, or its write would bring back an older map.
    void windowsMarkingInTurnKeepEveryChange()
    {
        PreferenceFixture f;
        {
            Window first = openWindow(f);
            Window second = openWindow(f);
            (void)first.cleared->mark(QStringLiteral("c1"), {QStringLiteral("a")}, 5);
            // The other window follows at once and counts it.
            QVERIFY(second.cleared->hides(QStringLiteral("c1"), QStringLiteral("a")));
            QCOMPARE(second.cleared->changes(), 2);
            (void)second.cleared->mark(QStringLiteral("c1"), {QStringLiteral("b")}, 7);
            (void)second.cleared->mark(QStringLiteral("c2"), {QStringLiteral("x")}, 1);
            (void)first.cleared->mark(QStringLiteral("c2"), {QStringLiteral("y")}, 2);
            QCOMPARE(describe(first.cleared->chat(QStringLiteral("c1"))), QStringLiteral("a,b@7"));
            QCOMPARE(describe(second.cleared->chat(QStringLiteral("c2"))), QStringLiteral("x,y@2"));
            // Its own writes are counted once, not read back as well.
            QCOMPARE(first.cleared->changes(), 1 + 4);
            // The checks above ran without a settle, so the windows see each other's changes
            // without waiting for it. It is needed now because the restart below reads back what
            // was saved.
            f.settle();
        }
        f.restart();
        Window reopened = openWindow(f);
        QCOMPARE(describe(reopened.cleared->chat(QStringLiteral("c1"))), QStringLiteral("a,b@7"));
        QCOMPARE(describe(reopened.cleared->chat(QStringLiteral("c2"))), QStringLiteral("x,y@2"));
    }

    void windowThatNeverReloadedStillKeepsTheStoredRecords()
    {
        PreferenceFixture f;
        Window main = openWith(f, QStringLiteral(R"({"c1":{"ids":["a"],"lastSendTime":5}})"));
        Window child = openWindow(f, false);
        (void)main.cleared->mark(QStringLiteral("c2"), {QStringLiteral("b")}, 6);
        // Only the main window reads the map; elsewhere it stays empty...
        QVERIFY(!child.cleared->hides(QStringLiteral("c1"), QStringLiteral("a")));
        // Still 0 although main has just marked: a window that has not reloaded does not follow
        // the changes of others either.
        QCOMPARE(child.cleared->changes(), 0);
        // ...but a change made there starts from what is stored.
        (void)child.cleared->mark(QStringLiteral("c3"), {QStringLiteral("c")}, 7);
        // c1 came from the file, c2 from main and c3 from child. Finding all three in main proves
        // that child's write did not replace the map with c3 alone.
        for (const auto& [conversation, expected] :
             {std::pair{"c1", "a@5"}, std::pair{"c2", "b@6"}, std::pair{"c3", "c@7"}})
            QCOMPARE(describe(main.cleared->chat(QString::fromLatin1(conversation))),
                     QString::fromLatin1(expected));
    }
};

QTEST_GUILESS_MAIN(TestClearedChatsStore)
#include "tst_cleared_chats_store.moc"
