#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/db/message_holes.h"
#include "data/db/message_rows.h"
#include "data/db/message_window.h"
#include "db_test_util.h"
#include "temp_app_database.h"
#include "numbered_messages.h"
#include "fake_scheduler.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr qint64 kT0 = test::kNumberedT0;

} // namespace

class TestMessageHoles : public QObject {
    Q_OBJECT

    TempAppDatabase store_;

    AppDatabase& db() { return store_.get(); }

    void store(const QList<Message>& messages)
    {
        awaitTask(MessageDao::upsertMessages(db(), messages));
    }

    // A page stored as a paging towards the stored message olderServerId
    // stores it: the hole it leaves.
    std::optional<MessageHole> storePage(const QList<Message>& page, qint64 olderServerId,
                                         bool full = true)
    {
        auto left = std::make_shared<std::optional<MessageHole>>();
        awaitTask(MessageDao::upsertMessages(
            db(), page, {}, [left, page, olderServerId, full](SqlConnection& c) {
                *left = MessageHoles::afterPage(c, page.isEmpty() ? QStringLiteral("u1")
                                                                  : page.first().conversationId,
                                                olderServerId, page, full);
            }));
        return *left;
    }

    QList<MessageHole> holes(const QString& conversation)
    {
        return awaitTask(db().run(
            [conversation](SqlConnection& c) { return MessageHoles::of(c, conversation); }));
    }

    // What the chat's list of that limit shows, oldest first.
    QList<qint64> listed(const QString& conversation, int limit)
    {
        QList<qint64> shown;
        bool delivered = false;
        QList<Message> list;
        auto watch = MessageWindow::follow(
            db(), std::make_shared<MessageWindow>(conversation, limit),
            [&](const MessageWindowStep& step) {
                step.applyTo(list);
                shown = serverIdsOf(list);
                delivered = true;
            });
        if (!QTest::qWaitFor([&] { return delivered; }, 5000))
            return {-1};
        return shown;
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

    // Pages going back from the newest messages towards the stored message
    // 100: each one that does not reach it leaves the hole below itself; a
    // page that reaches less far than an earlier one (pages by number while
    // new messages came, beside the chat's own) leaves the farther edge; the
    // page that reaches it closes the hole.
    void pagesMoveTheHoleBackUntilTheyReachTheStoredMessages()
    {
        store(pageDown(QStringLiteral("u1"), 100, 20));

        std::optional<MessageHole> hole = storePage(pageDown(QStringLiteral("u1"), 500, 20), 100);
        QVERIFY(hole);
        const MessageHole first{QStringLiteral("u1"), 100, kT0 + 481'000, 481,
                                QStringLiteral("m-481")};
        QCOMPARE(*hole, first);
        QCOMPARE(holes(QStringLiteral("u1")), QList<MessageHole>{first});

        hole = storePage(pageDown(QStringLiteral("u1"), 520, 20), 100);
        QCOMPARE(hole, std::optional<MessageHole>(first));

        hole = storePage(pageDown(QStringLiteral("u1"), 480, 20), 100);
        QVERIFY(hole);
        QCOMPARE(hole->newerServerId, 461);
        QCOMPARE(hole->newerLastId, QStringLiteral("m-461"));

        // Right above the stored message, but not yet at it.
        hole = storePage(pageDown(QStringLiteral("u1"), 120, 20), 100);
        QVERIFY(hole);
        QCOMPARE(hole->newerServerId, 101);

        QCOMPARE(storePage(pageDown(QStringLiteral("u1"), 110, 20), 100), std::nullopt);
        QVERIFY(holes(QStringLiteral("u1")).isEmpty());
    }

    // The server's end closes the hole wherever it is; the edge is the
    // page's oldest message in the server's order for the next request, and
    // in the store's order for where the list ends.
    void theServersEndClosesTheHole_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("full");
        QTest::newRow("a short page") << 10 << false;
        QTest::newRow("an empty page") << 0 << false;
    }
    void theServersEndClosesTheHole()
    {
        QFETCH(int, count);
        QFETCH(bool, full);
        store(pageDown(QStringLiteral("u1"), 10, 10));
        QVERIFY(storePage(pageDown(QStringLiteral("u1"), 500, 20), 10));
        QCOMPARE(storePage(pageDown(QStringLiteral("u1"), 480, count), 10, full), std::nullopt);
        QVERIFY(holes(QStringLiteral("u1")).isEmpty());
    }

    void theEdgesFollowTheirOwnOrders()
    {
        store(pageDown(QStringLiteral("u1"), 10, 10));
        QList<Message> page = pageDown(QStringLiteral("u1"), 500, 20);
        // The oldest by number was sent with a later time (a sender's clock).
        page.last().sendTime = kT0 + 490'500;
        const std::optional<MessageHole> hole = storePage(page, 10);
        QVERIFY(hole);
        QCOMPARE(hole->newerLastId, QStringLiteral("m-481"));
        QCOMPARE(hole->newerServerId, 482);
        QCOMPARE(hole->newerSendTime, kT0 + 482'000);
        // Every row of the page is listed.
        QCOMPARE(listed(QStringLiteral("u1"), 100).size(), 20);
    }

    // The chat's list never shows a stored row below the conversation's
    // newest hole, whatever its limit; a hole that closes lets the list, and
    // a watch of it already running, reach down to the next one.
    void theChatsListEndsAtTheNewestHole()
    {
        const QString u1 = QStringLiteral("u1");
        store(pageDown(u1, 20, 20));
        QVERIFY(storePage(pageDown(u1, 60, 20), 20));  // a hole over 21..40
        QVERIFY(storePage(pageDown(u1, 100, 20), 60)); // a hole over 61..80
        store(pageDown(QStringLiteral("u2"), 1000, 5));

        QCOMPARE(listed(u1, 1000), range(81, 100));
        QCOMPARE(listed(u1, 5), range(96, 100));
        QCOMPARE(listed(QStringLiteral("u2"), 1000), range(996, 1000));
        const MessageDao::NewestEdge edge = awaitTask(MessageDao::newestEdge(db(), u1, 21));
        QCOMPARE(edge.held, 20);
        QVERIFY(edge.oldest);
        QCOMPARE(edge.oldest->serverId, 81);
        QVERIFY(edge.hole);
        QCOMPARE(edge.hole->olderServerId, 60);
        QCOMPARE(edge.hole->newerLastId, QStringLiteral("m-81"));

        QList<qint64> followed;
        QList<Message> list;
        auto watch = MessageWindow::follow(db(), std::make_shared<MessageWindow>(u1, 1000),
                                           [&](const MessageWindowStep& step) {
                                               step.applyTo(list);
                                               followed = serverIdsOf(list);
                                           });
        QVERIFY(QTest::qWaitFor([&] { return !followed.isEmpty(); }, 5000));
        QVERIFY(storePage(pageDown(u1, 80, 20), 60));
        QVERIFY(QTest::qWaitFor([&] { return followed == range(61, 100); }, 5000));
        QCOMPARE(storePage(pageDown(u1, 60, 20), 60), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return followed == range(41, 100); }, 5000));
        QCOMPARE(listed(u1, 1000), range(41, 100));
    }

    // A hole recorded before any page (pending) lies above every stored row:
    // the list shows them all and there is nothing to fill yet. The first
    // message stored on its own above its older edge becomes its newer edge
    // (one below it changes nothing, nor does a later one); a page towards
    // the older rows moves it back as ever, and recording it again keeps it.
    void aPendingHoleTakesTheFirstMessageStoredAboveIt()
    {
        const QString u1 = QStringLiteral("u1");
        store(pageDown(u1, 100, 20));
        const auto expect = [&] {
            awaitTask(db().run([u1](SqlConnection& c) { MessageHoles::expect(c, u1, 100); }));
        };
        const auto storeOne = [&](qint64 id) {
            const Message m = numbered(u1, id);
            awaitTask(MessageDao::upsertMessages(
                db(), {m}, {}, [m](SqlConnection& c) { MessageHoles::afterNewer(c, m); }));
        };
        expect();
        QCOMPARE(holes(u1).size(), 1);
        QVERIFY(holes(u1).first().pending());
        QCOMPARE(listed(u1, 1000), range(81, 100));
        QCOMPARE(awaitTask(MessageDao::newestEdge(db(), u1, 21)).hole, std::nullopt);

        storeOne(50);
        QVERIFY(holes(u1).first().pending());
        storeOne(400);
        storeOne(401);
        const MessageHole taken{u1, 100, kT0 + 400'000, 400, QStringLiteral("m-400")};
        QCOMPARE(holes(u1), QList<MessageHole>{taken});
        QCOMPARE(listed(u1, 1000), (QList<qint64>{400, 401}));

        QVERIFY(storePage(pageDown(u1, 399, 20), 100));
        expect();
        QCOMPARE(holes(u1).size(), 1);
        QCOMPARE(holes(u1).first().newerServerId, 380);
        QCOMPARE(awaitTask(MessageDao::newestEdge(db(), u1, 21)).hole->newerServerId, 380);
    }

    // A hole means nothing without the rows around it: deleting them
    // forgets it, and the conversation's list shows what is stored again.
    void deletingTheRowsForgetsTheHoles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("otherKept");
        QTest::newRow("the conversation's messages") << "messages" << true;
        QTest::newRow("the conversation") << "conversation" << true;
        QTest::newRow("every message") << "all" << false;
    }
    void deletingTheRowsForgetsTheHoles()
    {
        QFETCH(QString, how);
        QFETCH(bool, otherKept);
        for (const QString id : {QStringLiteral("u1"), QStringLiteral("u2")}) {
            store(pageDown(id, 20, 20));
            QVERIFY(storePage(pageDown(id, 100, 20), 20));
        }
        test::FakeClock clock;
        ConversationDao conversations(db(), clock);
        if (how == u"messages")
            awaitTask(MessageDao::deleteMessages(db(), QStringLiteral("u1")));
        else if (how == u"conversation")
            awaitTask(conversations.deleteConversation(QStringLiteral("u1")));
        else
            awaitTask(MessageDao::clearMessages(db()));
        QVERIFY(holes(QStringLiteral("u1")).isEmpty());
        QCOMPARE(holes(QStringLiteral("u2")).size(), otherKept ? 1 : 0);

        // The same conversation begun again lists all it stores.
        store(pageDown(QStringLiteral("u1"), 10, 10));
        QCOMPARE(listed(QStringLiteral("u1"), 100), range(1, 10));
    }
};

QTEST_MAIN(TestMessageHoles)
#include "tst_message_holes.moc"
