/*
 * Runs the models of the group list, the group join page, the member selection and the user search
 * against one fake server and local store. The lists of groups and friends are fed from the store,
 * so a test first writes contacts or syncs, then waits for the rows to arrive before it looks at
 * them. What the models do outward is read from the rig: routes pushed, toasts, and the bodies of
 * the requests the server received. Several tests start a task, look at the model while it is
 * still running, and then either press again or drop the reply, to show that the busy state blocks
 * a second request and is cleared in the end.
 */
#include "features/groups/group_join_page_model.h"
#include "features/groups/group_list_page_model.h"
#include "features/groups/user_selection_page_model.h"
#include "features/people/user_search_page_model.h"
#include "dropped_replies.h"
#include "people_rig.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kSearchUser = QStringLiteral("/enterprise/im/searchUser");
const QString kJoin = QStringLiteral("/enterprise/group/joinGroup");
const QString kCreate = QStringLiteral("/enterprise/group/add");

// Keeps the model's row order, so comparing the result checks sorting as well as filtering.
QStringList titles(const ContactListModel& rows)
{
    QStringList out;
    for (const Contact& c : rows.contacts())
        out.append(c.title());
    return out;
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the namespace
// above, and name the type in full.
Q_DECLARE_METATYPE(std::optional<tessaro::GroupJoinInfo>)

// The user search, the group list and the group join page over the fake
// server.
class TestPeopleLists : public QObject {
    Q_OBJECT

    std::unique_ptr<PeopleRig> rig_;

    // Stored groups: Alpha (mine), Beta (I manage), Charlie and "#9" (I
    // joined), Delta (role 1 but no owner named).
    void storeGroups()
    {
        // The owner is the id of the signed-in user, which differs from the account name used to
        // sign in. The rows are out of order on purpose of the check: C, #, A, B, D must come out
        // as A, B, C, D, #.
        const QString me = rig_->g.alice;
        const QList<QJsonObject> rows{
            {{"id", "group-c"}, {"displayName", "Charlie"}, {"index", "C"}, {"role", 3}, {"owner_id", "x"}},
            {{"id", "group-9"}, {"displayName", "9 lives"}, {"index", "#"}, {"role", 3}, {"owner_id", "x"}},
            {{"id", "group-a"}, {"displayName", "Alpha"}, {"index", "A"}, {"role", 1}, {"owner_id", me}},
            {{"id", "group-b"}, {"displayName", "Beta"}, {"index", "B"}, {"role", 2}, {"owner_id", "x"}},
            {{"id", "group-d"}, {"displayName", "Delta"}, {"index", "D"}, {"role", 1}, {"owner_id", ""}},
        };
        // The row is a copy, because the group flag is added to it before it is stored.
        for (QJsonObject row : rows) {
            row.insert(QStringLiteral("is_group"), 1);
            QVERIFY(finish(rig_->g.contacts->upsertFromServer(row)));
        }
        // The stored rows reach groupList through a watch, after the writes have finished. Waiting
        // for all five here lets a test read its model right after setting the services.
        QVERIFY(QTest::qWaitFor([&] { return rig_->groupList.count() == rows.size(); }, 5000));
    }

private slots:
    void init()
    {
        rig_ = std::make_unique<PeopleRig>();
        QVERIFY(rig_->start());
    }
    void cleanup() { rig_.reset(); }

    void groupTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("tabAfter");
        // The order follows the index letter and not the title: "9 lives" has the index "#" and
        // comes after Delta.
        QTest::newRow("all, '#' last") << 0 << "" << false
                                       << QStringList{"Alpha", "Beta", "Charlie", "Delta", "9 lives"} << 0;
        // Delta has role 1 like Alpha, but its owner id is empty, so it does not count as created
        // by the user.
        QTest::newRow("created: an owner must be named") << 1 << "" << false << QStringList{"Alpha"} << 1;
        QTest::newRow("managed") << 2 << "" << false << QStringList{"Beta"} << 2;
        QTest::newRow("joined") << 3 << "" << false << QStringList{"Charlie", "9 lives"} << 3;
        // The keyword is trimmed and matched without regard to case, so " BET " finds Beta. Beta
        // has role 2 and is not on tab 3, yet it is shown, and the tab stays 3.
        QTest::newRow("a keyword ignores the tab") << 3 << " BET " << false << QStringList{"Beta"} << 3;
        // Two blanks are not an empty string, so the search is really applied. It trims to
        // nothing, which shows all five groups and moves the tab from 3 to 0.
        QTest::newRow("a blank keyword selects all") << 3 << "  " << false
                                                     << QStringList{"Alpha", "Beta", "Charlie", "Delta", "9 lives"} << 0;
        QTest::newRow("signed out: nothing is mine") << 1 << "" << true << QStringList{} << 1;
    }
    void groupTabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, keyword);
        storeGroups();
        // The session goes after the rows are stored and before the model sees it. Alpha is still
        // there with its owner id, but there is no user left for it to match.
        if (QTest::currentDataTag() == QByteArray("signed out: nothing is mine"))
            rig_->g.h.session.clearSession();
        GroupListPageModel model;
        // The tester is attached while the model is still empty, so it also checks the signals of
        // the first fill, and not just those of later filtering.
        QAbstractItemModelTester tester(model.rowsModel());
        model.setServices(rig_->services());
        model.selectTab(tab);
        // Rows without a keyword stay out of search mode and test the tab alone.
        if (!keyword.isEmpty()) {
            model.toggleSearch();
            model.applySearch(keyword);
        }
        QTEST(titles(*model.rowsModel()), "shown");
        QTEST(model.tabIndex(), "tabAfter");
    }

    // Typing the field empty shows every group and selects all; closing the
    // search resets keyword and tab.
    void searchModeResets()
    {
        storeGroups();
        GroupListPageModel model;
        model.setServices(rig_->services());
        model.selectTab(2);
        model.toggleSearch();
        model.applySearch(QStringLiteral("al"));
        QCOMPARE(titles(*model.rowsModel()), QStringList{"Alpha"});
        // Typing alone does not search. With "a" applied, Alpha, Beta, Charlie and Delta would all
        // match; the list still shows the result of "al".
        model.fieldEdited(QStringLiteral("a"));
        QCOMPARE(titles(*model.rowsModel()), QStringList{"Alpha"});
        model.fieldEdited(QString());
        QCOMPARE(model.rowsModel()->count(), 5);
        QCOMPARE(model.tab(), GroupTab::all);
        // A tab other than the first and a keyword without a match are set again, so that closing
        // the search has both to reset.
        model.selectTab(2);
        model.applySearch(QStringLiteral("zzz"));
        QCOMPARE(model.rowsModel()->count(), 0);
        model.toggleSearch();
        QVERIFY(!model.searchMode());
        QCOMPARE(model.keyword(), QString());
        QCOMPARE(model.tab(), GroupTab::all);
        QCOMPARE(model.rowsModel()->count(), 5);
    }

    // The list follows the store: a sync that brings the server's groups
    // shows them; opening one stores its conversation and opens its chat.
    void syncAndOpen()
    {
        GroupListPageModel model;
        model.setServices(rig_->services());
        QCOMPARE(model.rowsModel()->count(), 0);
        QVERIFY(finish(model.sync()));
        // sync() ends when its own work is done; the row comes by way of the store, so it is
        // waited for separately.
        QVERIFY(QTest::qWaitFor([&] { return model.rowsModel()->count() == 1; }, 5000));
        QCOMPARE(titles(*model.rowsModel()), QStringList{"Trio"});
        QVERIFY(finish(model.runOpenChat(model.rowsModel()->contacts().constFirst())));
        QCOMPARE(rig_->pushed, QStringList{QStringLiteral("/message/chat?id=") + rig_->g.trio});
        QVERIFY(rig_->g.storedConversation(rig_->g.trio).has_value());
    }

    // A pull whose reply went without any answer ends the pull; the next
    // pull syncs.
    void aPullThatBrokeOffEnds()
    {
        PeopleRig& r = *rig_;
        GroupListPageModel model;
        model.setServices(r.services());
        const QString path = QStringLiteral("/enterprise/im/getFriendList");
        // The server holds the reply back, which keeps the pull running long enough to be looked
        // at and broken off.
        r.g.h.server.holdNext(path);
        model.pullRefresh();
        QVERIFY(model.refreshing());
        // The request must have reached the server before its reply is dropped, or there would be
        // nothing to drop.
        QVERIFY(QTest::qWaitFor([&] { return r.g.h.server.heldCount() == 1; }, 5000));
        QCOMPARE(dropRepliesTo(*r.g.h.client, path), 1);
        QVERIFY(QTest::qWaitFor([&] { return !model.refreshing(); }, 5000));
        QCOMPARE(model.rowsModel()->count(), 0);

        // The hold was for one request, so this pull gets its answer. It also shows that the
        // broken pull left no state that blocks a new one.
        model.pullRefresh();
        QVERIFY(model.refreshing());
        QVERIFY(QTest::qWaitFor([&] { return !model.refreshing(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return model.rowsModel()->count() == 1; }, 5000));
    }

    // Dave reaches Trio by its code: without information the page loads it;
    // a double press joins once and opens the chat.
    void joinAGroup()
    {
        PeopleRig& r = *rig_;
        // The rig starts as Alice, who is in Trio already. Dave has to be signed in before the
        // model gets its services and loads.
        QVERIFY(r.g.signIn(*r.g.sessions->userByAccount(QStringLiteral("dave"))));
        GroupJoinPageModel model;
        model.setServices(r.services());
        model.setGroupId(r.g.trio);
        QVERIFY(finish(model.load()));
        QVERIFY(model.hasInfo());
        // The number is the member count before the join: Alice, Bob and Carol.
        QCOMPARE(model.title(), QStringLiteral("Trio (3)"));
        QVERIFY(!model.joined());
        // The coroutine runs up to its first wait at once, so joining() is already true on the
        // next line and the second join meets a join in progress.
        TaskProbe<> first(model.join());
        QVERIFY(model.joining());
        QVERIFY(finish(model.join()));
        // The second call may end long before the first. Counting requests and routes makes sense
        // only after both are done.
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }, 5000));
        QCOMPARE(r.bodiesTo(kJoin).size(), 1);
        QCOMPARE(r.g.groups->roleOf(r.g.trio, r.g.dave), 3);
        QCOMPARE(r.pushed, QStringList{QStringLiteral("/message/chat?id=") + r.g.trio});
        QVERIFY(!model.joining());
    }

    // With the scan's information: a joined group opens its chat without a
    // request; a closed one toasts on every tap; a failing refresh keeps
    // what is shown without a toast.
    void joinWithScannedInfo_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("inviteOpen");
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("joined: each tap opens the chat") << true << true
                                << QStringList{"/message/chat?id=group-77", "/message/chat?id=group-77"}
                                << QStringList{};
        QTest::newRow("closed") << false << false << QStringList{}
                                << QStringList{"group.closeJoin", "group.closeJoin"};
    }
    void joinWithScannedInfo()
    {
        QFETCH(bool, joined);
        QFETCH(bool, inviteOpen);
        PeopleRig& r = *rig_;
        GroupJoinInfo info;
        info.id = QStringLiteral("group-77");
        info.name = QStringLiteral("<b>Gone</b>");
        info.joined = joined;
        info.inviteOpen = inviteOpen;
        GroupJoinPageModel model;
        model.setServices(r.services());
        model.setGroupId(QStringLiteral("group-77"));
        // The information is given before any load, so the page has something to show and is not
        // loading. The title is the bare name, with its markup characters left as they are.
        model.setJoinInfo(QVariant::fromValue(info));
        QVERIFY(!model.loading());
        QCOMPARE(model.title(), QStringLiteral("<b>Gone</b>"));
        // The server knows no such group: the refresh fails silently.
        QVERIFY(finish(model.load()));
        QVERIFY(model.hasInfo());
        QVERIFY(model.errorText().isEmpty());
        // These are the toasts of the client, not the ones the page shows itself, which are in
        // r.toasts and are checked below.
        QVERIFY(r.g.h.deliveredToasts().isEmpty());
        model.press();
        model.press();
        QVERIFY(QTest::qWaitFor([&] { return !model.joining(); }, 5000));
        QTEST(r.pushed, "pushed");
        QTEST(r.toasts, "toasts");
        // Neither case may send a join: a joined group needs none and a closed one is turned down
        // on the page.
        QVERIFY(r.bodiesTo(kJoin).isEmpty());
    }

    // Without information, a load whose reply went without any answer ends
    // the spinner; the next load shows the group.
    void joinPageLoadThatBrokeOff()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.signIn(*r.g.sessions->userByAccount(QStringLiteral("dave"))));
        GroupJoinPageModel model;
        model.setServices(r.services());
        model.setGroupId(r.g.trio);
        const QString path = QStringLiteral("/enterprise/group/groupInfo");
        r.g.h.server.holdNext(path);
        TaskProbe<> first(model.load());
        QVERIFY(model.loading());
        QVERIFY(QTest::qWaitFor([&] { return r.g.h.server.heldCount() == 1; }, 5000));
        QCOMPARE(dropRepliesTo(*r.g.h.client, path), 1);
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }, 5000));
        QVERIFY(!model.loading());
        QVERIFY(!model.hasInfo());

        // reload() hands back no task to wait for, so the test watches the model's state instead.
        model.reload();
        QVERIFY(QTest::qWaitFor([&] { return model.hasInfo() && !model.loading(); }, 5000));
        QCOMPARE(model.title(), QStringLiteral("Trio (3)"));
    }

    // Without information a failing load shows the server's words.
    void joinPageLoadFailure()
    {
        GroupJoinPageModel model;
        model.setServices(rig_->services());
        model.setGroupId(QStringLiteral("group-77"));
        QVERIFY(finish(model.load()));
        QVERIFY(!model.hasInfo());
        QVERIFY(!model.errorText().isEmpty());
        // A press without information must not send a join for a group the page knows nothing
        // about.
        model.press();
        QVERIFY(rig_->bodiesTo(kJoin).isEmpty());
    }

    // Alice's stored friends Bob and Carol; Dave is preset without being a
    // friend: counted and sent, but without a row or an avatar. Ticks
    // survive filtering; a double press creates one group and the page is
    // replaced by its chat.
    void createAGroup()
    {
        PeopleRig& r = *rig_;
        for (const QString& id : {r.g.bob, r.g.carol}) {
            QVERIFY(finish(r.g.contacts->upsertFromServer(QJsonObject{
                {"id", id}, {"displayName", id == r.g.bob ? "Bob" : "Carol"}, {"is_group", 0}})));
        }
        // The selection takes its rows from friendList, which follows the store and is filled a
        // little later than the writes.
        QVERIFY(QTest::qWaitFor([&] { return r.friendList.count() == 2; }, 5000));
        UserSelectionPageModel model;
        QAbstractItemModelTester tester(model.rowsModel());
        model.setServices(r.services());
        // The same id given twice counts once, hence the count of 1 below.
        model.setPresetIds({r.g.dave, r.g.dave});
        QCOMPARE(model.pickedCount(), 1);
        QVERIFY(model.pickedFriends().isEmpty());
        // The rig's translation puts a count before its key, so a count of 1 with "group.per"
        // reads "1 group.per"; other keys come back unchanged.
        QCOMPARE(model.countText(), QStringLiteral("common.checked 1 group.per"));
        QCOMPARE(titles(*model.rowsModel()), (QStringList{"Bob", "Carol"}));

        model.toggle(r.g.carol);
        model.setKeyword(QStringLiteral("bo"));
        QCOMPARE(titles(*model.rowsModel()), QStringList{"Bob"});
        QVERIFY(model.isPicked(r.g.carol));
        // Two ids are picked by now, Dave and Carol, but only Carol has a row among the friends.
        QCOMPARE(model.pickedFriends().size(), 1);
        model.toggle(r.g.bob);
        model.setKeyword(QStringLiteral("zz"));
        QCOMPARE(model.emptyText(), QStringLiteral("common.searchNone"));
        model.setKeyword(QString());
        // The text depends on the keyword and not on the rows: both friends are listed again here,
        // and it still changes from "searchNone" to "none".
        QCOMPARE(model.emptyText(), QStringLiteral("common.none"));
        // The ids keep the order in which they were picked, not that of the list, where Bob comes
        // before Carol. The request below must carry the same order.
        QCOMPARE(model.picked(), (QStringList{r.g.dave, r.g.carol, r.g.bob}));
        QCOMPARE(model.countText(), QStringLiteral("common.checked 3 group.per"));

        // The first submit is left running while the second is made; busy() must already be true
        // for the second to send nothing.
        TaskProbe<> first(model.runSubmit());
        QVERIFY(model.busy());
        QVERIFY(finish(model.runSubmit()));
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }, 5000));
        QCOMPARE(r.bodiesTo(kCreate).size(), 1);
        const QJsonArray sent = r.bodiesTo(kCreate).constFirst().value(u"user_ids").toArray();
        QCOMPARE(sent, (QJsonArray{r.g.dave, r.g.carol, r.g.bob}));
        QCOMPARE(r.pushed.size(), 1);
        QVERIFY(r.pushed.constFirst().startsWith(u"replace:/message/chat?id="));
        // Everything after the first "=" is the new group's id, which the server chose, so it is
        // read from the route.
        const QString group = r.pushed.constFirst().section(u'=', 1);
        QCOMPARE(r.g.groups->roleOf(group, r.g.dave), 3);
        QCOMPARE(r.g.groups->roleOf(group, r.g.alice), 1);
    }

    // A refusal keeps the ticks, clears busy and shows one toast.
    void aRefusedGroupKeepsTheTicks()
    {
        PeopleRig& r = *rig_;
        // The server is made to refuse the creation, whatever the members are.
        r.g.h.server.setReply(kCreate, refusal(QStringLiteral("人数不够")));
        UserSelectionPageModel model;
        model.setServices(r.services());
        model.setPresetIds({r.g.bob});
        QVERIFY(finish(model.runSubmit()));
        QVERIFY(!model.busy());
        QCOMPARE(model.picked(), QStringList{r.g.bob});
        QVERIFY(r.pushed.isEmpty());
        // The refusal comes through the client's error notice, so it is looked for there and not
        // in r.toasts.
        QCOMPARE(r.g.h.deliveredToasts(), QStringList{"人数不够"});
    }

    // A blank keyword asks nothing; a keyword goes trimmed; the first
    // screen and an empty search say different things.
    void userSearch()
    {
        PeopleRig& r = *rig_;
        // The friendship is made on the server alone; the search result must bring the friend flag
        // from there, as no contact is stored here.
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        UserSearchPageModel model;
        QAbstractItemModelTester tester(model.rowsModel());
        model.setServices(r.services());
        QVERIFY(finish(model.runSearch(QStringLiteral("   "))));
        QCOMPARE(r.toasts, QStringList{"user.seachUser"});
        QVERIFY(r.bodiesTo(kSearchUser).isEmpty());
        QVERIFY(!model.searched());

        QVERIFY(finish(model.runSearch(QStringLiteral("  nobody  "))));
        QCOMPARE(r.bodiesTo(kSearchUser).constLast().value(u"keywords").toString(),
                 QStringLiteral("nobody"));
        // No rows and searched() true is an empty result; no rows and searched() false, as above,
        // is the first screen.
        QVERIFY(model.searched());
        QCOMPARE(model.rowsModel()->rowCount(), 0);

        QVERIFY(finish(model.runSearch(QStringLiteral("bob"))));
        QCOMPARE(model.rowsModel()->rowCount(), 1);
        QVERIFY(model.rowsModel()->rows().constFirst().isFriend);
        QVERIFY(finish(model.runSendMessage(model.rowsModel()->rows().constFirst().userId)));
        QCOMPARE(r.pushed, QStringList{QStringLiteral("/message/chat?id=") + r.g.bob});
        // The argument is a row index, and row 0 is Bob, the one result of the last search.
        model.openDetail(0);
        QCOMPARE(r.pushed.constLast(), QStringLiteral("/contacts/detail?id=") + r.g.bob);

        // Someone the server cannot give a chat for.
        QVERIFY(finish(model.runSendMessage(QStringLiteral("a&b"))));
        QCOMPARE(r.toasts.constLast(), QStringLiteral("group.noContact"));
    }
};

// The class is declared in this source file, so the moc output is included below it; without that
// its Q_OBJECT members would have no definitions.
QTEST_MAIN(TestPeopleLists)
#include "tst_people_lists.moc"
