#include "data/db/message_dao.h"
#include "data/db/message_holes.h"
#include "data/db/message_window.h"
#include "data/db/sql_connection.h"
#include "data/db/sql_helpers.h"
#include "db_test_util.h"
#include "temp_app_database.h"
#include "numbered_messages.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <numeric>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr qint64 kT0 = test::kNumberedT0;
const QString kU1 = QStringLiteral("u1");

} // namespace

// The chat's list kept on the store's worker: each step reads only what it
// brings, and the list it delivers (applied step by step by its reader) is
// the store's newest rows at every step.
class TestMessageWindow : public QObject {
    Q_OBJECT

    TempAppDatabase store_;

    AppDatabase& db() { return store_.get(); }

    void barrier() { store_.barrier(); }

    // A reader of the window: the list it holds, applied from each step.
    struct Reader {
        std::shared_ptr<MessageWindow> window;
        SqlWatch<MessageWindowStep> watch;
        QList<Message> list;
        QList<MessageWindowStep> steps;
    };
    std::unique_ptr<Reader> follow(int limit)
    {
        auto reader = std::make_unique<Reader>();
        reader->window = std::make_shared<MessageWindow>(kU1, limit);
        Reader* r = reader.get();
        reader->watch =
            MessageWindow::follow(db(), reader->window, [r](const MessageWindowStep& step) {
                step.applyTo(r->list);
                r->steps.append(step);
            });
        barrier();
        return reader;
    }
    void raise(Reader& reader, int limit)
    {
        reader.window->setLimit(limit);
        reader.watch.rerun();
        barrier();
    }
    // What a whole read of the store gives for the list.
    QList<Message> truth(int limit)
    {
        return awaitTask(MessageDao::messagesFor(db(), kU1, limit));
    }
    qint64 localIdOf(qint64 serverId)
    {
        const std::optional<Message> found =
            awaitTask(MessageDao::findMessage(db(), kU1, MessageIds{serverId, {}, {}}));
        return found ? found->localId.value_or(-1) : -1;
    }

    // A page stored as a paging back towards the stored message
    // olderServerId stores it, with the hole it leaves.
    void storePage(const QList<Message>& page, qint64 olderServerId)
    {
        awaitTask(MessageDao::upsertMessages(db(), page, {}, [page, olderServerId](SqlConnection& c) {
            MessageHoles::afterPage(c, kU1, olderServerId, page, true);
        }));
        barrier();
    }

private slots:
    void init()
    {
        QVERIFY(store_.open());
    }
    void cleanup()
    {
        store_.close();
    }

    // Paging back through 6,000 stored messages: every page reads its 20
    // rows, 5,000 back as 20 back, and the list is the store's newest at
    // each limit; past the oldest a raise reads what is left and then
    // nothing.
    void aPageReadsOnlyItsRowsHoweverFarBack()
    {
        awaitTask(MessageDao::upsertMessages(db(), numberedRange(kU1, 1, 6000)));
        awaitTask(MessageDao::upsertMessages(db(), numberedRange(QStringLiteral("u2"), 7001, 7100)));
        const auto reader = follow(20);
        QCOMPARE(reader->steps.size(), 1);
        QCOMPARE(reader->steps.first().rowsRead, 20);
        for (int limit = 40; limit <= 6000; limit += 20) {
            raise(*reader, limit);
            const MessageWindowStep& page = reader->steps.last();
            QCOMPARE(page.rowsRead, 20);
            QCOMPARE(page.limit, limit);
            QCOMPARE(page.change.inserted.size(), 20);
            QCOMPARE(page.change.inserted.first(), 0);
            QVERIFY(page.change.removed.isEmpty());
            QCOMPARE(reader->list.size(), limit);
            QCOMPARE(reader->list.first().serverId, 6001 - limit);
            QCOMPARE(reader->list.last().serverId, 6000);
        }
        QCOMPARE(reader->list, truth(6000));
        const qsizetype delivered = reader->steps.size();
        raise(*reader, 6020);
        QCOMPARE(reader->steps.size(), delivered + 1); // the raise is answered
        QCOMPARE(reader->steps.last().rowsRead, 0);
        QVERIFY(reader->steps.last().change.isEmpty());
    }

    // A raised limit delivers only its page, at the old end; later steps
    // follow the last one: a new message pushes the oldest out.
    void aRaisedLimitDeliversOnlyItsPage()
    {
        awaitTask(MessageDao::upsertMessages(db(), numberedRange(kU1, 1, 50)));
        const auto reader = follow(20);
        QCOMPARE(reader->steps.size(), 1);
        QCOMPARE(reader->list.size(), 20);
        QCOMPARE(reader->steps.first().change.inserted.size(), 20);
        const QList<Message> first = reader->list;

        raise(*reader, 40);
        QCOMPARE(reader->steps.size(), 2);
        QCOMPARE(reader->list.mid(20), first);
        QList<int> olderPage(20);
        std::iota(olderPage.begin(), olderPage.end(), 0);
        const MessageListChange& page = reader->steps.last().change;
        QCOMPARE(page.inserted, olderPage);
        QVERIFY(page.removed.isEmpty());
        QVERIFY(page.updated.isEmpty());
        QVERIFY(!page.reload);

        const QList<Message> before = reader->list;
        awaitTask(MessageDao::upsertMessages(db(), {numbered(kU1, 51)}));
        barrier();
        QCOMPARE(reader->steps.size(), 3);
        const MessageListChange& pushed = reader->steps.last().change;
        QCOMPARE(pushed.removed, QList<int>{0});
        QCOMPARE(pushed.inserted, QList<int>{39});
        QVERIFY(pushed.updated.isEmpty());
        QCOMPARE(diffMessageLists(before, reader->list), pushed);
    }

    // A write to the list, however far back, reads the rows it named (and
    // as many below the list as it lost) and reaches the reader's list.
    void aWriteReadsOnlyWhatItNamed_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("rowsRead");
        QTest::newRow("a recall 1,050 back") << "recall" << 1;
        QTest::newRow("a read mark 1,050 back") << "read" << 1;
        QTest::newRow("a send's state 1,050 back") << "status" << 1;
        QTest::newRow("a new message pushes the oldest out") << "new" << 1;
        QTest::newRow("a row 1,050 back deleted: the next older comes in") << "delete" << 1;
        QTest::newRow("a row 1,050 back moved to the newest end") << "move" << 1;
        QTest::newRow("the oldest row moved below the list") << "sink" << 1;
        QTest::newRow("a row of another conversation") << "other" << 0;
    }
    void aWriteReadsOnlyWhatItNamed()
    {
        QFETCH(QString, write);
        QFETCH(int, rowsRead);
        awaitTask(MessageDao::upsertMessages(db(), numberedRange(kU1, 1, 2000)));
        awaitTask(MessageDao::upsertMessages(db(), numberedRange(QStringLiteral("u2"), 3001, 3010)));
        const auto reader = follow(20);
        raise(*reader, 1100);
        QCOMPARE(reader->list, truth(1100));
        const qsizetype delivered = reader->steps.size();

        const qint64 far = localIdOf(2000 - 1050);
        DbMessagesCompanion patch;
        if (write == u"recall") {
            patch.isUndo = qint64(1);
            awaitTask(MessageDao::patchMessage(db(), far, patch));
        } else if (write == u"read") {
            patch.isRead = qint64(0);
            awaitTask(MessageDao::patchMessage(db(), far, patch));
        } else if (write == u"status") {
            awaitTask(MessageDao::setStatus(db(), far, QStringLiteral("failed")));
        } else if (write == u"new") {
            awaitTask(MessageDao::upsertMessages(db(), {numbered(kU1, 2001)}));
        } else if (write == u"delete") {
            awaitTask(MessageDao::deleteMessage(db(), far));
        } else if (write == u"move") {
            patch.sendTime = kT0 + 5000 * 1000;
            awaitTask(MessageDao::patchMessage(db(), far, patch));
        } else if (write == u"sink") {
            patch.sendTime = kT0;
            awaitTask(MessageDao::patchMessage(db(), localIdOf(901), patch));
        } else {
            awaitTask(MessageDao::upsertMessages(db(), {numbered(QStringLiteral("u2"), 3011)}));
        }
        barrier();
        QCOMPARE(reader->list, truth(1100));
        if (write == u"other") {
            QCOMPARE(reader->steps.size(), delivered);
            return;
        }
        QCOMPARE(reader->steps.size(), delivered + 1);
        QCOMPARE(reader->steps.last().rowsRead, rowsRead);
        if (write == u"recall" || write == u"read" || write == u"status")
            QCOMPARE(reader->steps.last().change.updated, QList<int>{1100 - 1 - 1050});
    }

    // The list never reaches across a recorded hole: it ends at the newer
    // edge of the conversation's newest hole whatever its limit; a page
    // that moves the hole back brings its rows in, one that closes it lets
    // the list reach the rows stored under it (down to the next hole); a
    // hole recorded above held rows takes them out. Each step reads the
    // rows it brings.
    void theListEndsAtTheNewestHole()
    {
        awaitTask(MessageDao::upsertMessages(db(), pageDown(kU1, 20, 20)));
        storePage(pageDown(kU1, 60, 20), 20);  // a hole over 21..40
        storePage(pageDown(kU1, 100, 20), 60); // a hole over 61..80
        const auto reader = follow(1000);
        const auto small = follow(30);
        QCOMPARE(serverIdsOf(reader->list), range(81, 100));
        QCOMPARE(serverIdsOf(small->list), range(81, 100));

        storePage(pageDown(kU1, 80, 20), 60); // the hole's newer edge moves to 61
        QCOMPARE(serverIdsOf(reader->list), range(61, 100));
        QCOMPARE(reader->steps.last().rowsRead, 20);
        QCOMPARE(serverIdsOf(small->list), range(71, 100));

        storePage(pageDown(kU1, 60, 20), 60); // reaches 60: the hole closes
        QCOMPARE(serverIdsOf(reader->list), range(41, 100));
        QCOMPARE(reader->steps.last().rowsRead, 20);
        QCOMPARE(serverIdsOf(small->list), range(71, 100));
        raise(*small, 100);
        QCOMPARE(serverIdsOf(small->list), range(41, 100));
        QCOMPARE(small->steps.last().rowsRead, 30);

        storePage(pageDown(kU1, 200, 20), 100); // a hole over 101..180, above the list
        QCOMPARE(serverIdsOf(reader->list), range(181, 200));
        QCOMPARE(reader->steps.last().rowsRead, 20);
        QCOMPARE(serverIdsOf(small->list), range(181, 200));
    }

    // A write too large to name its rows one by one (a read mark over a
    // whole chat, a chat deleted) costs a list of another conversation
    // nothing, and its own list the rows it touched there, or the list
    // again when it touched more than the list holds.
    void aLargeWriteCostsOnlyTheListsItTouches_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("rowsRead"); // -1: no step
        QTest::newRow("a read mark over 600 rows of another chat") << "read other" << 1000 << -1;
        QTest::newRow("another chat of 600 rows deleted") << "delete other" << 1000 << -1;
        QTest::newRow("a read mark over 600 of its rows, all in the list")
            << "read own" << 1000 << 600;
        QTest::newRow("a read mark over 600 of its rows, more than the list holds")
            << "read own" << 500 << 500;
        QTest::newRow("one write: 600 rows of another chat and 3 of its own")
            << "mixed" << 1000 << 3;
        QTest::newRow("its own chat deleted") << "delete own" << 1000 << 0;
    }
    void aLargeWriteCostsOnlyTheListsItTouches()
    {
        QFETCH(QString, write);
        QFETCH(int, limit);
        QFETCH(int, rowsRead);
        const QString kU2 = QStringLiteral("u2");
        // The newest 600 of each chat unread.
        QList<Message> own = numberedRange(kU1, 1, 2000);
        QList<Message> other = numberedRange(kU2, 3001, 3600);
        for (qsizetype i = own.size() - 600; i < own.size(); ++i)
            own[i].isRead = 0;
        for (Message& m : other)
            m.isRead = 0;
        awaitTask(MessageDao::upsertMessages(db(), own));
        awaitTask(MessageDao::upsertMessages(db(), other));
        const auto reader = follow(20);
        raise(*reader, limit);
        QCOMPARE(reader->list, truth(limit));
        const qsizetype delivered = reader->steps.size();

        if (write == u"read other") {
            awaitTask(MessageDao::markConversationRead(db(), kU2));
        } else if (write == u"delete other") {
            awaitTask(MessageDao::deleteMessages(db(), kU2));
        } else if (write == u"read own") {
            awaitTask(MessageDao::markConversationRead(db(), kU1));
        } else if (write == u"delete own") {
            awaitTask(MessageDao::deleteMessages(db(), kU1));
        } else {
            const QList<qint64> three{localIdOf(1990), localIdOf(1995), localIdOf(2000)};
            awaitTask(db().run([three, kU2](SqlConnection& c) {
                c.transaction([&](SqlConnection& t) {
                    t.execute(QStringLiteral("UPDATE db_messages SET is_read = 1 WHERE "
                                             "conversation_id = ?"),
                              {kU2});
                    t.execute(QStringLiteral("UPDATE db_messages SET is_read = 1 WHERE local_id "
                                             "IN (SELECT value FROM json_each(?))"),
                              {jsonIdList(three)});
                });
            }));
        }
        barrier();
        QCOMPARE(reader->list, truth(limit));
        if (rowsRead < 0) {
            QCOMPARE(reader->steps.size(), delivered);
            return;
        }
        QCOMPARE(reader->steps.size(), delivered + 1);
        QCOMPARE(reader->steps.last().rowsRead, rowsRead);
    }
};

QTEST_MAIN(TestMessageWindow)
#include "tst_message_window.moc"
