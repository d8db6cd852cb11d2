#include "main_window_rig.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/db/sql_connection.h"
#include "data/repo/message_repository.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "task_probe.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kStored = 1200;
constexpr int kShown = 1100;
constexpr int kFarBack = 1050;

int messageRows(ChatViewModel* model)
{
    int count = 0;
    for (const ChatRow& row : model->items()->rows())
        count += row.divider ? 0 : 1;
    return count;
}

// Bob's chat of 1,200 stored messages open in Ann's window and paged back
// until 1,100 show, each page's rows read by the store noted.
struct LongChat {
    MainWindowRig rig;
    ChatViewModel* model = nullptr;
    QList<qint64> pageRows;

    bool open()
    {
        rig.addPeople();
        if (!rig.startWithStoredChat(rig.bob, kStored) || !rig.openChat(rig.bob))
            return false;
        model = rig.chatModel();
        if (!rig.runUntil([&] { return model->ready() && !model->loadingHistory(); }))
            return false;
        rig.settle();
        return true;
    }
    bool pageBack()
    {
        while (model->limit() < kShown) {
            const qint64 before = model->messageList().rowsRead();
            const int limit = model->limit();
            auto load = TaskProbe(model->loadHistory());
            if (!rig.runUntil([&] {
                    return load.done() && model->limit() == limit + ChatViewModel::pageStep &&
                           !model->loadingHistory();
                }))
                return false;
            pageRows.append(model->messageList().rowsRead() - before);
        }
        return rig.runUntil([&] { return messageRows(model) == kShown; });
    }
};

// The store's work (SQLite's steps, the same on any machine and under any
// load) from opening a chat until it is ready and quiet, and then leaving it.
quint64 storeStepsOfOpening(MainWindowRig& rig, const QString& peer)
{
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    const auto steps = [&] {
        auto probe = TaskProbe(db.run([](SqlConnection& c) { return c.stepsRun(); }));
        return rig.runUntil([&] { return probe.done(); }) ? probe.value() : 0;
    };
    rig.settle();
    const quint64 before = steps();
    if (!rig.openChat(peer) ||
        !rig.runUntil([&] { return !rig.chatModel()->loadingHistory(); }))
        return 0;
    rig.settle();
    const quint64 spent = steps() - before;
    rig.router().pop();
    rig.runUntil([&] { return rig.chatPage() == nullptr; });
    return spent;
}

// Stores n messages of peer, unread, in one write, as if they came earlier.
bool storeAtOnce(MainWindowRig& rig, const QString& peer, int n)
{
    QList<Message> stored;
    for (const FakeChatState::Message& m : rig.postQuietly(peer, rig.ann, n))
        stored.append(Message::fromServerJson(rig.chat.messageMap(m, rig.ann), peer));
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    auto fill = TaskProbe(MessageDao::upsertMessages(db, stored));
    return rig.runUntil([&] { return fill.done(); }) && fill.value().inserted() == n;
}

} // namespace

// A long chat paged far back: every page costs the store the same however
// far back the list already reaches, and a change to a row far back reaches
// its row on screen.
class TestChatLongList : public QObject {
    Q_OBJECT

private slots:
    // The store reads each page's 20 rows, the 55th page as the first; the
    // rows come in as rows, never as a reset.
    void eachPageReadsOnlyItsRows()
    {
        LongChat chat;
        QVERIFY(chat.open());
        QAbstractItemModelTester tester(chat.model->items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(chat.model->items(), &QAbstractItemModel::modelReset);
        QVERIFY(chat.pageBack());
        QCOMPARE(chat.pageRows.size(), (kShown - 20) / ChatViewModel::pageStep);
        QCOMPARE(chat.pageRows,
                 QList<qint64>(chat.pageRows.size(), qint64(ChatViewModel::pageStep)));
        QCOMPARE(resets.size(), 0);
        chat.rig.stop();
    }

    // A chat's opening costs the store the same whatever the length of its
    // history: a chat of 20,000 stored messages against one of 20, each
    // opened from the same state (the newest page asked of the server and
    // stored, the list, its edge and its holes, the unread senders). A walk
    // over the long history would cost it tens of thousands of steps more.
    void theFirstOpenCostsTheSameWhateverTheHistory()
    {
        MainWindowRig rig;
        rig.addPeople();
        for (const QString& peer : {rig.bob, rig.carol})
            QVERIFY(rig.chat.addFriends(rig.ann, peer) && rig.chat.openConversation(rig.ann, peer));
        QVERIFY(rig.startBound());
        QVERIFY(storeAtOnce(rig, rig.bob, 20000));
        QVERIFY(storeAtOnce(rig, rig.carol, 20));
        // Each once first: what only the first chat page of a window does,
        // and the reading of the unread chat.
        QVERIFY(storeStepsOfOpening(rig, rig.carol) > 0);
        QVERIFY(storeStepsOfOpening(rig, rig.bob) > 0);
        const quint64 shortChat = storeStepsOfOpening(rig, rig.carol);
        const quint64 longChat = storeStepsOfOpening(rig, rig.bob);
        QVERIFY(shortChat > 0);
        QVERIFY2(longChat <= shortChat + shortChat / 10,
                 qPrintable(QStringLiteral("%1 steps against %2").arg(longChat).arg(shortChat)));
        rig.stop();
    }

    // A recall or a deletion of the message 1,050 back reaches the list:
    // its row turns into the recall line, or goes and the next older
    // message comes in below the list.
    void aChangeFarBackReachesItsRow_data()
    {
        QTest::addColumn<bool>("recall");
        QTest::newRow("a recall") << true;
        QTest::newRow("a deletion") << false;
    }
    void aChangeFarBackReachesItsRow()
    {
        QFETCH(bool, recall);
        LongChat chat;
        QVERIFY(chat.open());
        QVERIFY(chat.pageBack());
        ChatViewModel* model = chat.model;
        QAbstractItemModelTester tester(model->items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model->items(), &QAbstractItemModel::modelReset);
        const QList<Message>& held = model->messageList().messages();
        const Message far = held.at(held.size() - 1 - kFarBack);
        const Message oldest = held.first();
        const QString key = ChatItemsModel::keyOf(far);
        QVERIFY(model->items()->indexOfKey(key) >= kFarBack);
        const qint64 before = model->messageList().rowsRead();

        if (recall) {
            auto undo = TaskProbe(chat.rig.messages().applyUndo(std::nullopt, chat.rig.bob,
                                                                far.msgId.value_or(QString()),
                                                                far.serverId));
            QVERIFY(chat.rig.runUntil([&] { return undo.done(); }));
            QVERIFY(chat.rig.runUntil([&] {
                const int at = model->items()->indexOfKey(key);
                return at >= 0 && model->items()->rows().at(at).kind == BubbleKind::System;
            }));
        } else {
            AppDatabase& db = chat.rig.main->container().read(appDatabaseProvider);
            auto gone = TaskProbe(MessageDao::deleteMessage(db, far.localId.value_or(0)));
            QVERIFY(chat.rig.runUntil([&] { return gone.done(); }));
            QVERIFY(chat.rig.runUntil([&] { return model->items()->indexOfKey(key) < 0; }));
            // The next older message took the freed place at the top.
            QVERIFY(chat.rig.runUntil([&] {
                const QList<Message>& now = model->messageList().messages();
                return now.size() == kShown && now.at(1).localId == oldest.localId;
            }));
            QCOMPARE(messageRows(model), kShown);
        }
        // Only the named row (or the one that came in) was read.
        QCOMPARE(model->messageList().rowsRead() - before, 1);
        QCOMPARE(resets.size(), 0);
        chat.rig.stop();
    }
};

QTEST_MAIN(TestChatLongList)
#include "tst_chat_long_list.moc"
