#include "core/net/api_client.h"
#include "core/util/owner_guard.h"
#include "data/db/conversation_dao.h"
#include "data/repo/contact_repository.h"
#include "data/repo/message_sender.h"
#include "domain/chat/live_chat_sync_service.h"
#include "log_capture.h"
#include "signed_in_chat_rig.h"

#include <QSemaphore>
#include <QTest>
#include <memory>
#include <optional>

using namespace tessaro;
using tessaro::test::FakeChatState;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

QString marking(const QString& key, const TranslateParams&)
{
    return u'<' + key + u'>';
}

// Holds the database file's one worker: every call made on any handle of the
// file waits behind it until the gate opens.
class WorkerGate {
public:
    explicit WorkerGate(SqlDatabase& db) : open_(std::make_shared<QSemaphore>())
    {
        (void)db.run([open = open_](SqlConnection&) { open->acquire(); });
    }
    ~WorkerGate() { release(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    void release()
    {
        if (!released_)
            open_->release();
        released_ = true;
    }

private:
    std::shared_ptr<QSemaphore> open_;
    bool released_ = false;
};

// Alice's window, which the test signs in itself. Bob wrote to her and
// Carol wrote in their group while she was away, so her first catch-up has
// two conversations to page. The test keeps a handle of its own on the
// window's database file, which outlives the window.
struct CloseRig : tessaro::test::SignedInChatRig {
    std::unique_ptr<AppDatabase> keeper;
    LogCapture log;

    CloseRig() : SignedInChatRig({.signInAtStart = false}) {}

    [[nodiscard]] bool start()
    {
        if (!SignedInChatRig::start() ||
            !chats->postMessage(bob, alice, QStringLiteral("are you there?")) ||
            !chats->postMessage(carol, group, QStringLiteral("hello all")))
            return false;
        keeper = std::make_unique<AppDatabase>(rig.databaseFolder.path());
        return keeper->sharesWorkerWith(rig.container->read(appDatabaseProvider));
    }

    // The first catch-up has run its course: the group half of the contacts
    // is stored and the message pass is over.
    [[nodiscard]] bool caughtUp()
    {
        const ContactDao::Watch groups =
            rig.container->read(contactRepositoryProvider).watchGroups();
        const QString pages = FakeChatState::messageListPath.toString();
        return rig.waitUntil([&] {
            return groups.latest() != nullptr && !groups.latest()->isEmpty() &&
                   rig.server.requestsTo(pages).size() >= 2 && !sync->isCatchingUp();
        });
    }

    // As a window closes: its container goes, newest object first. The log
    // keeps what comes after.
    void closeWindow()
    {
        log.clear();
        rig.container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every call made on the file so far has run, and its answer has been
    // handled on this thread.
    [[nodiscard]] bool settle()
    {
        QCoreApplication::processEvents();
        TaskProbe<void> barrier(keeper->run([](SqlConnection&) {}));
        const bool done = QTest::qWaitFor([&] { return barrier.done(); }, 5000);
        QCoreApplication::processEvents();
        return done && barrier.succeeded();
    }

    // Reads through the test's own handle, which work after the close too.
    [[nodiscard]] QList<Message> storedInFile(const QString& conversationId)
    {
        TaskProbe<QList<Message>> probe(MessageDao::messagesFor(*keeper, conversationId, 100));
        if (!QTest::qWaitFor([&] { return probe.done(); }, 5000) || !probe.succeeded())
            return {};
        return probe.value();
    }

    [[nodiscard]] std::optional<Conversation> conversationInFile(const QString& id)
    {
        ConversationDao conversations(*keeper, rig.prefs.clock);
        TaskProbe<std::optional<Conversation>> probe(conversations.findConversation(id));
        if (!QTest::qWaitFor([&] { return probe.done(); }, 5000) || !probe.succeeded())
            return std::nullopt;
        return probe.value();
    }

    // Failures logged since the close: a coroutine that went on past it, or
    // took the close for an error.
    [[nodiscard]] QStringList complaints() const
    {
        return log.linesContaining(QStringLiteral("后台任务出错")) +
               log.linesContaining(QStringLiteral("失败："));
    }

    // Asks the client to log each request it sends (its path, before it
    // goes out), so a test can tell when a request began.
    void logRequests() { rig.container->read(apiClientProvider).protocolLog().setEnabled(true); }

    // The paths of the requests the server got after receivedAtClose that
    // the client had not sent before the close (sentLines: its log until
    // then). A request sent before the close may reach the server after it,
    // the more so on a busy machine; only one begun after it is a fault.
    [[nodiscard]] QStringList begunAfterTheClose(const QStringList& sentLines,
                                                 qsizetype receivedAtClose) const
    {
        const QList<test::RecordedRequest> all = rig.server.requests();
        QStringList late;
        for (qsizetype i = receivedAtClose; i < all.size(); ++i) {
            const QString path = all[i].path;
            const QString named = u' ' + path + u' ';
            const auto sent =
                std::count_if(sentLines.begin(), sentLines.end(), [&](const QString& l) {
                    return l.contains(QStringLiteral("POST")) && l.contains(named);
                });
            const auto received =
                std::count_if(all.begin(), all.begin() + i,
                              [&](const test::RecordedRequest& r) { return r.path == path; });
            if (received >= sent)
                late << path;
        }
        return late;
    }
};

} // namespace

class TestWindowCloseMidFlight : public QObject {
    Q_OBJECT

private slots:
    // The window closes while one step of the first catch-up waits: for its
    // server's answer, or (the answer taken) for the store to write it. The
    // step ends there; no later step starts, nothing reaches a freed object.
    void closingMidCatchUpEndsIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("storing");
        const QList<std::pair<const char*, QStringView>> steps = {
            {"conversation list", FakeChatState::contactsPath},
            {"friend half", FakeChatState::friendListPath},
            {"group half", FakeChatState::groupListPath},
            {"history page", FakeChatState::messageListPath},
        };
        for (const auto& [name, path] : steps) {
            QTest::addRow("%s, request in flight", name) << path.toString() << false;
            QTest::addRow("%s, store in flight", name) << path.toString() << true;
        }
    }
    void closingMidCatchUpEndsIt()
    {
        QFETCH(QString, path);
        QFETCH(bool, storing);
        CloseRig r;
        QVERIFY(r.start());
        // Its answer line tells when the client has taken the answer.
        r.logRequests();
        r.chats->holdNextReply(path);
        QVERIFY(r.signIn());
        QVERIFY(r.rig.waitUntil([&] { return r.rig.server.heldCount() == 1; }));

        std::optional<WorkerGate> gate;
        QStringList sentBeforeClose;
        if (storing) {
            gate.emplace(*r.keeper);
            sentBeforeClose = r.log.lines();
            r.log.clear();
            QCOMPARE(r.rig.server.releaseHeld(), 1);
            const QString answered = QStringLiteral("200 ") + path + u' ';
            QVERIFY(
                QTest::qWaitFor([&] { return !r.log.linesContaining(answered).isEmpty(); }, 5000));
        }
        const qsizetype requestsAtClose = r.rig.server.requests().size();
        sentBeforeClose += r.log.lines();
        r.closeWindow();
        if (storing)
            gate->release();
        else
            QCOMPARE(r.rig.server.releaseHeld(), 1);
        QVERIFY(r.settle());

        QCOMPARE(r.begunAfterTheClose(sentBeforeClose, requestsAtClose), QStringList());
        QVERIFY2(r.complaints().isEmpty(), qPrintable(r.complaints().join(u'\n')));
    }

    // The window closes while a text is being sent: while its optimistic row
    // is being written, or while the server's answer is awaited. The send
    // ends there, its row as the window left it ("going", which the next
    // opening of the file turns into "failed").
    void closingMidSendEndsIt_data()
    {
        QTest::addColumn<bool>("storing");
        QTest::newRow("request in flight") << false;
        QTest::newRow("store in flight") << true;
    }
    void closingMidSendEndsIt()
    {
        QFETCH(bool, storing);
        CloseRig r;
        QVERIFY(r.start());
        r.logRequests();
        QVERIFY(r.signIn());
        QVERIFY(r.caughtUp());
        // An echo would settle the row before the close.
        r.sends->setEchoing(false);
        r.sends->setHoldingReplies(true);

        std::optional<WorkerGate> gate;
        if (storing)
            gate.emplace(*r.keeper);
        Conversation chat;
        chat.id = r.bob;
        const UserInfo me = *r.rig.session().state().user;
        const QString text = QStringLiteral("last words");
        TaskProbe<SendResult> send(r.rig.container->read(messageSenderProvider)
                                       .sendText(chat, me, text, {}, std::nullopt, marking));
        if (!storing)
            QVERIFY(QTest::qWaitFor([&] { return r.rig.server.heldCount() == 1; }, 5000));
        const qsizetype requestsAtClose = r.rig.server.requests().size();
        const QStringList sentBeforeClose = r.log.lines();
        r.closeWindow();
        if (storing)
            gate->release();
        QVERIFY(r.settle());
        r.rig.server.releaseHeld();
        QVERIFY(r.settle());

        QVERIFY(send.done());
        QVERIFY(send.failedWith<OwnerGone>());
        QCOMPARE(r.begunAfterTheClose(sentBeforeClose, requestsAtClose), QStringList());
        QList<Message> rows = r.storedInFile(r.bob);
        rows.removeIf([&](const Message& m) { return m.content != text; });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusGoing);
        // The conversation's last message is written in the row's own store
        // job: the list never shows a preview without its row, nor a row
        // without its preview, however the close fell.
        const std::optional<Conversation> stored = r.conversationInFile(r.bob);
        QVERIFY(stored);
        QCOMPARE(stored->lastContent, text);
        QVERIFY2(r.complaints().isEmpty(), qPrintable(r.complaints().join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestWindowCloseMidFlight)
#include "tst_window_close_mid_flight.moc"
