/*
 * Runs the conversation list page model against a repository and local stores. A test stores
 * conversations through the DAO, the repository's watch feeds the full list, the filter for hidden
 * ones feeds the page model, and the test reads the rows the page would show. The menu, toasts,
 * navigation and socket are scripted in the fixture and reach the model through one services
 * struct, so setServices() comes before any other use of a model. Writes reach the rows through
 * the event loop, so store() and the checks after a menu action wait for the expected state.
 */
#include "../../data/repo/repo_harness.h"
#include "core/i18n/app_i18n.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/manual_unread_notifier.h"
#include "data/db/conversation_dao.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/visible_conversations.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "features/conversations/conversation_list_page_model.h"
#include "gate.h"
#include "task_probe.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The row menu and the confirmation with scripted answers; a held menu waits
// until the test releases it.
class ScriptedMenuUi final : public ConversationMenuUi {
public:
    // Empty means the menu was closed without a choice. It is read when the menu answers, so a
    // test may still change it while the menu is held.
    std::optional<RowAction> choice;
    bool confirmAnswer = false;
    Gate* hold = nullptr;
    QStringList shownLabels;
    int confirms = 0;

    QCoro::Task<std::optional<RowAction>> menu(QList<AppMenuItem<RowAction>> items,
                                               QPointF) override
    {
        // Cleared on every opening and filled before the wait, so these are the labels of the
        // latest menu and can be read while it is still held.
        shownLabels.clear();
        for (const auto& item : items)
            shownLabels.append(item.label);
        if (hold)
            co_await hold->wait();
        co_return choice;
    }
    QCoro::Task<bool> confirm(QString, ConfirmOptions options) override
    {
        ++confirms;
        lastDanger = options.danger;
        co_return confirmAnswer;
    }
    bool lastDanger = false;
};

// Rows sort newest first with pinned ones on top, so the small times the tests pass only set the
// order: 900 comes before 800. isGroup is 0 for one-to-one, 1 for a group and 2 for a system
// account, whose menu has no delete.
Conversation conversation(const QString& id, qint64 time, qint64 isTop = 0, qint64 isGroup = 0)
{
    Conversation c;
    c.id = id;
    c.displayName = QStringLiteral("Name ") + id;
    c.lastSendTime = time;
    c.isTop = isTop;
    c.isGroup = isGroup;
    return c;
}

} // namespace

class TestConversationListPageModel : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    std::unique_ptr<ConversationRepository> repo_;
    std::unique_ptr<ConversationListModel> all_;
    std::unique_ptr<HiddenConversationsNotifier> hidden_;
    std::unique_ptr<ManualUnreadNotifier> manual_;
    std::unique_ptr<VisibleConversations> visible_;
    ScriptedMenuUi ui_;
    // The listener the model handed to followSocket; calling it plays a socket status. It is set
    // once a model has received services(), and the next model's listener replaces it.
    std::function<void(WsStatus)> socket_;
    QStringList navigated_;
    QStringList toasts_;
    int restarts_ = 0;

    ConversationListServices services()
    {
        ConversationListServices s;
        s.list = visible_.get();
        s.repo = repo_.get();
        s.manualUnread = manual_.get();
        s.hidden = hidden_.get();
        s.session = &h_->session;
        s.clock = &h_->clock;
        s.basics.translate = [](const QString& key, const TranslateParams&) { return key; };
        s.basics.toast = [this](const QString& text) { toasts_.append(text); };
        s.basics.navigate = [this](const QString& location) { navigated_.append(location); };
        s.restartSocket = [this] { ++restarts_; };
        s.followSocket = [this](QObject*, std::function<void(WsStatus)> listener) {
            socket_ = std::move(listener);
        };
        s.menuUi = &ui_;
        return s;
    }

    // Writes each conversation and waits until the watch has carried them into the visible list.
    // The wait only counts rows, so it is already met when enough are there: after adding one to a
    // list of four, a test has to wait for the change itself.
    void store(const QList<Conversation>& list)
    {
        for (const Conversation& c : list)
            awaitTask(ConversationDao(h_->db, h_->clock).upsertConversation(c));
        QVERIFY(QTest::qWaitFor([&] { return visible_->count() >= list.size(); }, 5000));
    }

    // Runs the model's work, letting preference writes flush.
    void run(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Settled on every poll and not once, because the task may reach its preference
                // write only after earlier steps.
                h_->prefs.settle();
                return probe.done();
            },
            5000));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
    }

    static QStringList ids(const QAbstractItemModel& model)
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.index(i, 0).data(ConversationListModel::IdRole).toString());
        return out;
    }

private slots:
    void init()
    {
        // The harness comes first: the objects below take references to its database, chat, store
        // and clock, so those must exist before them and be destroyed after them.
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        repo_ = std::make_unique<ConversationRepository>(h_->db, *h_->chat, h_->cleared, h_->clock);
        all_ = std::make_unique<ConversationListModel>();
        all_->follow(repo_->watch());
        hidden_ = std::make_unique<HiddenConversationsNotifier>(*h_->store);
        manual_ = std::make_unique<ManualUnreadNotifier>(*h_->store);
        visible_ = std::make_unique<VisibleConversations>(*all_, *hidden_);
        // A new object also clears hold, which may still point to a gate on the stack of the
        // previous test.
        ui_ = ScriptedMenuUi{};
        navigated_.clear();
        toasts_.clear();
        restarts_ = 0;
    }
    // QTest calls this after a failed test too, so the next init() does not replace the harness
    // under objects that still refer to it.
    void cleanup()
    {
        visible_.reset();
        manual_.reset();
        hidden_.reset();
        all_.reset();
        repo_.reset();
        h_.reset();
    }

    // A row of 22:12 reads as today's clock time; once the clock passes
    // midnight it reads as yesterday, and the view is told of that row
    // alone: a row dated long ago keeps its date and is not told.
    void timeLabelsFollowTheDay()
    {
        // It runs on the harness clock, so advancing it moves the time the model reads along with
        // the timers.
        FakeScheduler scheduler(h_->clock);
        ConversationListServices s = services();
        s.scheduler = &scheduler;
        const qint64 now = h_->clock.nowMs(); // 22:13:20 UTC
        const qint64 minute = 60'000;
        ConversationListPageModel model;
        model.setServices(s);
        QAbstractItemModelTester tester(model.rowsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The first row is dated 22:12:20 today, the second 400 days back. The LL suffix is needed
        // because 400 times 86,400,000 is 34,560,000,000, more than a 32-bit int holds.
        store({conversation("late", now - minute), conversation("old", now - 400LL * 86'400'000)});
        const auto label = [&](int row) {
            return model.rowsModel()->index(row, 0).data(ConversationRowsModel::TimeLabelRole);
        };
        QCOMPARE(label(0), QVariant(QStringLiteral("time.today")));
        const QVariant oldLabel = label(1);

        QSignalSpy told(model.rowsModel(), &QAbstractItemModel::dataChanged);
        // Two hours take the clock from 22:13:20 to 00:13:20, so the first row belongs to
        // yesterday although it is only about two hours old.
        scheduler.advance(120 * minute);
        QCOMPARE(label(0), QVariant(QStringLiteral("time.yesterday")));
        QCOMPARE(label(1), oldLabel);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(told.at(0).at(1).toModelIndex().row(), 0);
        QCOMPARE(told.at(0).at(2).value<QList<int>>(),
                 QList<int>{ConversationRowsModel::TimeLabelRole});

        // The next midnight is watched too; a look within the day tells nothing.
        told.clear();
        // One day on it is 00:13:20 again, now two calendar days after the row's own, so its label
        // passes from yesterday to its weekday.
        scheduler.advance(86'400'000);
        QCOMPARE(told.size(), 1);
        QCOMPARE(label(0), QVariant(QStringLiteral("time.tue")));
    }

    // The machine sleeps from 22:13 to 06:13 with the window in front: no
    // timer ran meanwhile and none is due sooner for having slept, and no
    // change of focus comes. Within a minute of waking the view, which reads a
    // label again only when told, shows "Yesterday" for the row of 22:12; the
    // looks on one day tell it nothing.
    void timeLabelsFollowTheDayAfterASleep()
    {
        FakeScheduler scheduler(h_->clock);
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        ConversationListServices s = services();
        s.scheduler = &scheduler;
        s.basics.translate = i18n.translator();
        const qint64 now = h_->clock.nowMs(); // 22:13:20 UTC
        const qint64 minute = 60'000;
        ConversationListPageModel model;
        model.setServices(s);
        store({conversation("late", now - minute)});
        QAbstractItemModel* rows = model.rowsModel();
        const auto label = [&] {
            return rows->index(0, 0).data(ConversationRowsModel::TimeLabelRole).toString();
        };
        QString shown = label();
        int told = 0;
        // This plays the view: the text changes only on a signal, so a label that went stale
        // silently would leave the old text and fail the test.
        connect(rows, &QAbstractItemModel::dataChanged, &model, [&] {
            ++told;
            shown = label();
        });
        QCOMPARE(shown, QStringLiteral("10:12 PM"));

        scheduler.advance(30 * minute);
        QCOMPARE(told, 0);
        // The clock stood at 22:43:20 and now reads 06:43:20 of the next day. A timer aimed at
        // midnight would still have over 76 minutes to run, so the one minute that follows is
        // enough only if the model looks at the clock more often.
        scheduler.sleep(8 * 60 * minute);
        scheduler.advance(minute);
        QCOMPARE(shown, QStringLiteral("Yesterday"));
        QCOMPARE(told, 1);
        scheduler.advance(30 * minute);
        QCOMPARE(told, 1);
    }

    // Two pinned stay; with three the pinned rows fold away behind the fold
    // row, two toggles fold them again, and pinning from the menu while
    // folded takes the row out of the list.
    void pinnedRowsFold()
    {
        ConversationListPageModel model;
        model.setServices(services());
        QAbstractItemModelTester tester(model.rowsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store({conversation("p1", 900, 1), conversation("p2", 800, 1), conversation("a", 700),
               conversation("b", 600)});
        QVERIFY(!model.folding());
        QCOMPARE(ids(*model.rowsModel()), (QStringList{"p1", "p2", "a", "b"}));

        // p3 is older than a and b but belongs above them because it is pinned. Four rows are
        // visible already, so the wait in store() proves nothing here and the test waits for the
        // fold.
        store({conversation("p3", 500, 1)});
        QVERIFY(QTest::qWaitFor([&] { return model.folding(); }, 5000));
        QVERIFY(model.foldArrowUp());
        QCOMPARE(ids(*model.rowsModel()), (QStringList{"a", "b"}));
        model.toggleFold();
        QVERIFY(!model.foldArrowUp());
        QCOMPARE(ids(*model.rowsModel()), (QStringList{"p1", "p2", "p3", "a", "b"}));
        model.toggleFold();
        QCOMPARE(ids(*model.rowsModel()), (QStringList{"a", "b"}));

        // b becomes the fourth pinned row while the others are folded, so it goes behind the fold
        // and leaves a alone. The pin comes back through the watch, hence the wait.
        ui_.choice = RowAction::top;
        run(model.runRowMenu(QStringLiteral("b"), {}));
        QVERIFY(QTest::qWaitFor([&] { return ids(*model.rowsModel()) == QStringList{"a"}; }, 5000));
    }

    // Each action changes the row (and only the local state for mark unread
    // and hide); cancelling a delete still clears the manual mark.
    void menuActionsChangeTheRow()
    {
        ConversationListPageModel model;
        model.setServices(services());
        store({conversation("a", 900), conversation("sys", 800, 0, 2)});

        // No choice is set yet, so this menu is closed unanswered and serves to record its labels:
        // four for a system account, five for the one-to-one chat below.
        run(model.runRowMenu(QStringLiteral("sys"), {}));
        QCOMPARE(ui_.shownLabels, (QStringList{"chat.markUnread", "chat.isTop", "chat.hideChat",
                                               "chat.noVoice"}));

        ui_.choice = RowAction::markUnread;
        run(model.runRowMenu(QStringLiteral("a"), {}));
        QCOMPARE(ui_.shownLabels.size(), 5);
        QVERIFY(manual_->contains(QStringLiteral("a")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return model.rowsModel()->index(0, 0).data(ConversationRowsModel::BadgeRole)
                       == QStringLiteral("redDot");
            },
            5000));

        ui_.choice = RowAction::notice;
        run(model.runRowMenu(QStringLiteral("a"), {}));
        QCOMPARE(awaitTask(repo_->find(QStringLiteral("a")))->isNotice, 0);

        // The manual mark from the first action is still set here. Refusing the confirmation has
        // to clear it and yet leave the conversation in the database.
        ui_.choice = RowAction::remove;
        ui_.confirmAnswer = false;
        run(model.runRowMenu(QStringLiteral("a"), {}));
        QCOMPARE(ui_.confirms, 1);
        QVERIFY(ui_.lastDanger);
        QVERIFY(!manual_->contains(QStringLiteral("a")));
        QVERIFY(awaitTask(repo_->find(QStringLiteral("a"))).has_value());

        // Hiding takes the row out of the visible list and deletes nothing: the conversation is
        // still found, and neither this nor the refused delete sent a request to the server.
        ui_.choice = RowAction::hide;
        run(model.runRowMenu(QStringLiteral("a"), {}));
        QVERIFY(hidden_->contains(QStringLiteral("a")));
        QVERIFY(QTest::qWaitFor([&] { return ids(*model.rowsModel()) == QStringList{"sys"}; }, 5000));
        QVERIFY(awaitTask(repo_->find(QStringLiteral("a"))).has_value());
        QVERIFY(h_->server.requestsTo(QStringLiteral("/enterprise/im/delChat")).isEmpty());
    }

    void confirmedDeleteRemovesTheConversation()
    {
        ConversationListPageModel model;
        model.setServices(services());
        store({conversation("a", 900), conversation("b", 800)});
        ui_.choice = RowAction::remove;
        ui_.confirmAnswer = true;
        run(model.runRowMenu(QStringLiteral("a"), {}));
        QVERIFY(!awaitTask(repo_->find(QStringLiteral("a"))).has_value());
        QVERIFY(QTest::qWaitFor([&] { return ids(*model.rowsModel()) == QStringList{"b"}; }, 5000));
    }

    // A menu answered after the page closed, or for a conversation deleted
    // meanwhile, does nothing.
    void aLateMenuAnswerDoesNothing()
    {
        store({conversation("a", 900)});
        Gate gate;
        ui_.hold = &gate;
        ui_.choice = RowAction::hide;
        auto model = std::make_unique<ConversationListPageModel>();
        model->setServices(services());
        TaskProbe<> probe(model->runRowMenu(QStringLiteral("a"), {}));
        QVERIFY(!probe.done());
        // The page goes away while its task is suspended in the menu. Once resumed, the task has
        // to notice that before it uses the model, and it must still finish.
        model.reset();
        gate.release();
        QVERIFY(probe.done());
        QVERIFY(!hidden_->contains(QStringLiteral("a")));

        // Deleted elsewhere while the menu was open.
        Gate second;
        ui_.hold = &second;
        ConversationListPageModel open;
        open.setServices(services());
        TaskProbe<> answered(open.runRowMenu(QStringLiteral("a"), {}));
        QVERIFY(!answered.done());
        awaitTask(repo_->removeLocal(QStringLiteral("a")));
        // The answer is held back until the list has dropped the row, so the model meets a
        // conversation that it can no longer find.
        QVERIFY(QTest::qWaitFor([&] { return visible_->count() == 0; }, 5000));
        second.release();
        QVERIFY(answered.done());
        QVERIFY(!hidden_->contains(QStringLiteral("a")));

        ConversationListPageModel none;
        none.setServices(services());
        // Without a gate an opened menu would answer at once and not hang the test. Clearing the
        // old labels makes the last check show that no menu opened for an unknown id.
        ui_.hold = nullptr;
        ui_.shownLabels.clear();
        run(none.runRowMenu(QStringLiteral("gone"), {}));
        QVERIFY(ui_.shownLabels.isEmpty());
    }

    // A new model shows the connecting row before any status has come. Status changes alone
    // restart nothing: the one restart and the one toast counted at the end come from reconnect().
    void connectionRowFollowsTheSocket()
    {
        ConversationListPageModel model;
        model.setServices(services());
        QCOMPARE(model.connectionRow(), QStringLiteral("connecting"));
        socket_(WsStatus::connected);
        QCOMPARE(model.connectionRow(), QStringLiteral("none"));
        QVERIFY(model.connectionText().isEmpty());
        socket_(WsStatus::reconnecting);
        QCOMPARE(model.connectionRow(), QStringLiteral("disconnected"));
        QCOMPARE(model.connectionText(), QStringLiteral("chat.wsDisconnect"));
        model.reconnect();
        QCOMPARE(toasts_, QStringList{"chat.reConnected"});
        QCOMPARE(restarts_, 1);
    }

    // A group's row says a call runs there while the live calls hold one,
    // and changes with them without a new list.
    void liveGroupCallsShowInTheirRows()
    {
        store({conversation("group-5", 300, 0, 1), conversation("group-6", 200, 0, 1),
               conversation("u1", 100)});
        // Declared before the model, because the hooks below capture it by reference and the model
        // keeps them as long as it lives.
        GroupCallPresenceTracker calls({}, h_->prefs.scheduler);
        ConversationListServices s = services();
        s.liveCallIn = [&calls](const QString& id) { return calls.liveIn(id).has_value(); };
        s.followLiveCalls = [&calls](QObject* context, std::function<void()> listener) {
            connect(&calls, &GroupCallPresenceTracker::changed, context, std::move(listener));
        };
        ConversationListPageModel model;
        model.setServices(s);
        auto* rows = qobject_cast<QAbstractItemModel*>(model.rows());
        QVERIFY(rows);
        // The preview of a row with a live call, "" for the others.
        const auto live = [&] {
            QStringList shown;
            for (int i = 0; i < rows->rowCount(); ++i) {
                const QModelIndex row = rows->index(i, 0);
                shown << (row.data(rows->roleNames().key("live")).toBool()
                              ? row.data(rows->roleNames().key("preview")).toString()
                              : QString());
            }
            return shown;
        };
        QCOMPARE(ids(*rows), QStringList({"group-5", "group-6", "u1"}));
        QCOMPARE(live(), QStringList({"", "", ""}));
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        // Room 6 belongs to the conversation group-6, the middle row, so just that preview
        // changes. Nothing is stored again: the tracker's signal alone has to refresh the rows.
        calls.onRoomEvent(QJsonObject{{"room_id", "6"}, {"live", true}}, {});
        QCOMPARE(live(), QStringList({"", "group.callInProgress", ""}));
        QVERIFY(!changes.isEmpty());
        calls.onRoomEvent(QJsonObject{{"room_id", "6"}, {"live", false}}, {});
        QCOMPARE(live(), QStringList({"", "", ""}));
    }

    // The first frame syncs once; the chat route is encoded.
    void firstFrameSyncsOnceAndTapsNavigate()
    {
        ConversationListPageModel model;
        model.setServices(services());
        model.firstFrameShown();
        model.firstFrameShown();
        // The spy can be set up after both calls because the refresh ends only once the event loop
        // runs. One request for two calls shows that the second was ignored.
        QSignalSpy done(&model, &ConversationListPageModel::refreshFinished);
        QVERIFY(done.wait(5000));
        QCOMPARE(h_->server.requestsTo(QStringLiteral("/enterprise/im/getContacts")).size(), 1);
        // The space becomes %20 and the ampersand %26. A bare ampersand would end the id and start
        // another query parameter.
        model.openChat(QStringLiteral("a b&c"));
        QCOMPARE(navigated_, QStringList{"/message/chat?id=a%20b%26c"});
    }
};

QTEST_GUILESS_MAIN(TestConversationListPageModel)
#include "tst_conversation_list_page_model.moc"
