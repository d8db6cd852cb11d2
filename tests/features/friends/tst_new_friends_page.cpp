/*
 * Drives the friend applications page model through its real repository against a fake server, and
 * checks the rows, page numbers, toasts and requests that come out. Before each test a new
 * harness, server state and repository are made; the test then builds a model, hands it the
 * services and runs its load or respond coroutine to the end. The server state is read while a
 * request is answered, so a test changes totals and flags between loads. The model gets a bare
 * pointer to the repository, so services() must be called after init().
 */
#include "../../data/repo/repo_harness.h"
#include "data/repo/friend_apply_repository.h"
#include "dropped_replies.h"
#include "features/friends/new_friends_page_model.h"
#include "gate.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The same two paths serve to register answers, to count requests and to drop replies, so a
// changed endpoint needs changing here alone for this test.
const QString kIndex = QStringLiteral("/enterprise/friend/index");
const QString kUpdate = QStringLiteral("/enterprise/friend/update");

// A server with `total` applications in each tab, rows named after their
// tab and page ("r2-5": received, page 2, fifth row). A held tab's answers
// wait until the test releases them.
struct ApplyServer {
    // Both totals count the whole tab, not one page. They can change after install(), because the
    // route reads them anew for each request.
    qint64 receivedTotal = 0;
    qint64 sentTotal = 0;
    bool holdReceived = false;
    // Good for one request: the route clears it as it reads it, so the load after the failed one
    // gets rows again.
    bool failNext = false;

    void install(FakeMessagingServer& server)
    {
        // The handler captures this object by address. The ApplyServer must therefore stay where
        // it is and outlive the server's use of the route.
        server.addRoute(kIndex, [this](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            const bool sent = body.value(u"is_mine").toInt() == 1;
            const int page = body.value(u"page").toInt();
            // Reads and clears the flag in one step. It comes before the rows and the hold, so a
            // failing answer is sent at once even while the received tab is held.
            if (std::exchange(failNext, false))
                return FakeReply::envelope(500, QStringLiteral("列表出错"));
            const qint64 total = sent ? sentTotal : receivedTotal;
            QJsonArray rows;
            // Pages hold ten rows and count from 1. Page 3 of 25 runs from i = 20 to 24 and gives
            // five rows; a page past the end gives an empty array.
            for (qint64 i = (page - 1) * 10; i < total && i < page * 10; ++i) {
                // The number after the dash starts again on each page: on page 3, i = 20 gives 20
                // - 20 + 1, so the name is "r3-1".
                const QString name = QStringLiteral("%1%2-%3")
                                         .arg(QChar(sent ? u's' : u'r'))
                                         .arg(page)
                                         .arg(i - (page - 1) * 10 + 1);
                // The ids run on through the pages, unlike the names. The second row of page 1 has
                // friend_id 2 and user u2, which the answer test relies on.
                rows.append(QJsonObject{
                    {"id", i + 1},
                    {"friend_id", i + 1},
                    {"status", 2},
                    {"create_user_info", QJsonObject{{"user_id", QStringLiteral("u%1").arg(i + 1)},
                                                     {"realname", name}}},
                });
            }
            // The total goes along with the page's rows, since the page count cannot be told from
            // ten rows alone.
            const FakeReply reply = FakeReply::ok(rows, total);
            // Only the received tab is ever held, so a test can keep a received answer back while
            // the sent tab's answer overtakes it.
            return !sent && holdReceived ? reply.heldUntilReleased() : reply;
        });
    }
};

// The titles carry tab, page and position, so comparing them tells which answer the model is
// showing.
QStringList titles(const FriendApplyRows& rows)
{
    QStringList out;
    for (const FriendApply& a : rows.rows())
        out.append(a.title());
    return out;
}

} // namespace

// The data tables carry these two types as columns, which needs them known as metatypes. The macro
// specialises a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

class TestNewFriendsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Built on the harness's friends object, so it must be released before h_. The order of the
    // two members gives the same order on destruction.
    std::unique_ptr<FriendApplyRepository> repo_;
    ApplyServer server_;
    QStringList toasts_;
    QStringList navigated_;
    // What the answer dialog yields: empty for a dismissal, false for refusing, true for agreeing.
    std::optional<bool> answer_;
    int asked_ = 0;

    // Makes services that record instead of act: toasts and locations land in the lists that the
    // tests compare. The repository pointer is borrowed from repo_, so a model must not use it
    // after cleanup().
    NewFriendsServices services()
    {
        NewFriendsServices s;
        s.applies = repo_.get();
        // Texts come back as their keys, so no expectation depends on a language.
        s.basics.translate = [](const QString& key, const TranslateParams&) { return key; };
        s.basics.toast = [this](const QString& t) { toasts_.append(t); };
        s.basics.navigate = [this](const QString& l) { navigated_.append(l); };
        // Stands in for the dialog and answers at once. It reads answer_ when it is asked, so a
        // test may set the answer after the services were made.
        s.askAnswer = [this]() -> QCoro::Task<std::optional<bool>> {
            ++asked_;
            co_return answer_;
        };
        return s;
    }

    // Waits up to five seconds for a coroutine and demands that it ended without an error. A load
    // that the server refuses must therefore still finish normally to pass here.
    void run(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, 5000));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
    }

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        // Put back to defaults before install(), so that totals and flags of the test before do
        // not leak into this one. The new route then reads this same member.
        server_ = ApplyServer{};
        server_.install(h_->server);
        repo_ = std::make_unique<FriendApplyRepository>(*h_->friends);
        toasts_.clear();
        navigated_.clear();
        answer_.reset();
        asked_ = 0;
    }
    void cleanup()
    {
        // The repository refers to an object of the harness and has to go first.
        repo_.reset();
        h_.reset();
    }

    void pager_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rows");
        // An empty tab still counts as one page. The second page starts with the eleventh row: 11
        // rows give two pages of 10 and 1, and 25 rows leave 5 on page 3.
        QTest::newRow("none") << qint64(0) << 1 << 1 << 0;
        QTest::newRow("ten: no pager") << qint64(10) << 1 << 1 << 10;
        QTest::newRow("eleven, page 1") << qint64(11) << 1 << 2 << 10;
        QTest::newRow("eleven, page 2") << qint64(11) << 2 << 2 << 1;
        QTest::newRow("twenty-five, page 3") << qint64(25) << 3 << 3 << 5;
    }
    void pager()
    {
        QFETCH(qint64, total);
        QFETCH(int, page);
        server_.receivedTotal = total;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(page));
        QCOMPARE(model.page(), page);
        QTEST(model.pages(), "pages");
        QTEST(int(model.rowsModel()->rows().size()), "rows");
        // The free function and the model must agree on the page count for the same total.
        QCOMPARE(applyPageCount(total), model.pages());
    }

    // Page 3 of received, then the sent tab: page 1 of sent. A received
    // answer that lands after the switch is dropped.
    void aTabSwitchLoadsPageOneAndDropsTheOlderAnswer()
    {
        server_.receivedTotal = 25;
        server_.sentTotal = 3;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(3));
        QCOMPARE(titles(*model.rowsModel()).first(), QStringLiteral("r3-1"));

        server_.holdReceived = true;
        TaskProbe<> stale(model.load(2));
        // The old request must have reached the server before the switch; otherwise the test would
        // not have an answer that is truly under way.
        QVERIFY(QTest::qWaitFor([&] { return h_->server.heldCount() == 1; }, 5000));
        model.switchTab(1);
        QVERIFY(model.loading());
        // The received rows stay visible until the sent answer arrives.
        QCOMPARE(titles(*model.rowsModel()).first(), QStringLiteral("r3-1"));
        QVERIFY(QTest::qWaitFor([&] { return !model.loading(); }, 5000));
        QCOMPARE(titles(*model.rowsModel()), (QStringList{"s1-1", "s1-2", "s1-3"}));
        QCOMPARE(model.page(), 1);

        // The late answer for page 2 of received goes out now. Waiting for its task to end
        // matters: compared earlier, the rows could look right merely because the answer had not
        // landed yet.
        QCOMPARE(h_->server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return stale.done(); }, 5000));
        QCOMPARE(titles(*model.rowsModel()), (QStringList{"s1-1", "s1-2", "s1-3"}));
        QCOMPARE(model.tab(), ApplyTab::sent);
    }

    void aFailedLoadEmptiesTheList()
    {
        server_.receivedTotal = 25;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(2));
        // Set after the first load has ended, so that the failure hits page 3. The model falls
        // back to page 1 of 1 with no rows, though page 2 was shown and page 3 asked for.
        server_.failNext = true;
        run(model.load(3));
        QVERIFY(model.rowsModel()->rows().isEmpty());
        QCOMPARE(model.page(), 1);
        QCOMPARE(model.pages(), 1);
        QVERIFY(!model.loading());
    }

    // A load whose reply went without any answer ends the spinner over the
    // rows shown before; the next load brings its page.
    void aLoadThatBrokeOffEndsTheSpinner()
    {
        server_.receivedTotal = 25;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(2));
        server_.holdReceived = true;
        TaskProbe<> broken(model.load(3));
        QVERIFY(QTest::qWaitFor([&] { return h_->server.heldCount() == 1; }, 5000));
        QVERIFY(model.loading());
        // Drops the one waiting reply on the client's side. Unlike the answered error in the test
        // above, this leaves the rows of page 2 in place.
        QCOMPARE(dropRepliesTo(*h_->client, kIndex), 1);
        QVERIFY(QTest::qWaitFor([&] { return broken.done(); }, 5000));
        QVERIFY(!model.loading());
        QCOMPARE(titles(*model.rowsModel()).first(), QStringLiteral("r2-1"));

        // With the hold still on, the next received answer would wait as well and run() would time
        // out.
        server_.holdReceived = false;
        run(model.load(3));
        QCOMPARE(titles(*model.rowsModel()).first(), QStringLiteral("r3-1"));
        QCOMPARE(model.page(), 3);
        QVERIFY(!model.loading());
    }

    // Dismissing the dialog sends nothing; refusing sends the answer,
    // toasts the server's message and reloads the current page; a refused
    // answer toasts the server's message and reloads too.
    void answers_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("sentStatus");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<int>("reloads");
        // No update is sent in this row, so the -1 is never compared; it just fills the column.
        QTest::newRow("dismissed") << std::optional<bool>() << FakeReply::ok() << 0 << -1
                                   << QStringList{} << 0;
        // Refusing travels as status 0 and agreeing as status 1. The toast comes from the server's
        // envelope in both cases, whether its code is 0 or 500.
        QTest::newRow("refused")
            << std::optional<bool>(false)
            << FakeReply::envelope(0, QStringLiteral("已拒绝")) << 1 << 0
            << QStringList{"已拒绝"} << 1;
        QTest::newRow("agreed, server refuses")
            << std::optional<bool>(true) << FakeReply::envelope(500, QStringLiteral("申请已失效"))
            << 1 << 1 << QStringList{"申请已失效"} << 1;
    }
    void answers()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(FakeReply, reply);
        QFETCH(int, reloads);
        h_->server.setReply(kUpdate, reply);
        server_.receivedTotal = 3;
        answer_ = answer;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(1));
        // Counted after the first load, so the difference at the end is what runRespond() asked
        // for by itself.
        const int loadsBefore = int(h_->server.requestsTo(kIndex).size());
        run(model.runRespond(model.rowsModel()->rows().at(1)));
        QCOMPARE(asked_, 1);
        const QList<RecordedRequest> updates = h_->server.requestsTo(kUpdate);
        QTEST(int(updates.size()), "updates");
        // A dismissal leaves the list empty, and first() must not be called on an empty list.
        if (!updates.isEmpty()) {
            QTEST(updates.first().jsonObject().value(u"status").toInt(), "sentStatus");
            // Going through a variant makes the check accept the id as a number or as a string.
            // Row 1 is the second row, hence "2".
            QCOMPARE(updates.first().jsonObject().value(u"friend_id").toVariant().toString(),
                     QStringLiteral("2"));
        }
        QTEST(toasts_, "toasts");
        QCOMPARE(int(h_->server.requestsTo(kIndex).size()) - loadsBefore, reloads);
    }

    // The answer dialog closed after the page went: nothing is sent.
    void anAnswerAfterThePageClosedDoesNothing()
    {
        server_.receivedTotal = 1;
        // On the heap, so that the test can destroy the model while its coroutine still waits for
        // the dialog.
        auto model = std::make_unique<NewFriendsPageModel>();
        Gate gate;
        NewFriendsServices s = services();
        // Holds the dialog open until the gate is released. The capture is used before the wait
        // and not after it, as the model and its services are gone by then.
        s.askAnswer = [g = &gate]() -> QCoro::Task<std::optional<bool>> {
            co_await g->wait();
            co_return true;
        };
        model->setServices(s);
        run(model->load(1));
        TaskProbe<> probe(model->runRespond(model->rowsModel()->rows().first()));
        QVERIFY(!probe.done());
        // The model goes first, then the dialog answers "agree". With a living model that answer
        // would send an update; here the task must just end.
        model.reset();
        gate.release();
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, 5000));
        QVERIFY(h_->server.requestsTo(kUpdate).isEmpty());
    }

    void rowsOpenTheirPages()
    {
        server_.receivedTotal = 1;
        NewFriendsPageModel model;
        model.setServices(services());
        run(model.load(1));
        model.openDetail(0);
        // There is one row, so index 5 is out of range and must not navigate: the list below has
        // no entry for it.
        model.openDetail(5);
        model.openUserSearch();
        QCOMPARE(navigated_, (QStringList{"/contacts/detail?id=u1", "/contacts/search"}));
    }
};

// The model needs an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestNewFriendsPage)
#include "tst_new_friends_page.moc"
