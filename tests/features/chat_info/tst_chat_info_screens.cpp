/*
 * Drives a group's information page, with its settings sheet, notice page, member picker and
 * desktop side panel, in a window against a fake server. The tests share one shape: build a
 * ChatInfoRig, seed people and a group, sign in, open the page, then act through items found by
 * object name. Results are read back from the page model, the drawn items, the requests the server
 * recorded and the fake's own state. Seeding comes before signing in, so the client starts from
 * the finished scene. Tests of a lost reply hold it, wait until the server reports one held, drop
 * it on the client's side and then check that the page can go on.
 */
#include "chat_info_rig.h"
#include "dropped_replies.h"
#include "features/chat/chat_info_panel_flag.h"
#include "features/chat_info/group_settings_draft.h"
#include "features/group_admin/group_notice_page_model.h"

#include <QFontMetricsF>
#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Takes the item's own box, from its origin to its size, into scene coordinates, so that items
// with different parents can be compared edge by edge. The item is dereferenced at once and must
// not be null.
QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Reads the kinds in grid order, so a comparison checks order as well as counts. For a plain
// member who may invite, in a group of 30, the result is "member" 19 times and then "add".
QStringList tileKeys(ChatInfoPageModel* model)
{
    QStringList keys;
    for (const ChatInfoTile& tile : model->tiles()->tiles())
        keys.append(tile.kind);
    return keys;
}

} // namespace

// Qt Test calls the private slots by itself. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestChatInfoScreens : public QObject {
    Q_OBJECT

    FreshFolders folders_;

private slots:
    // Runs before every test function and again before every data row. If the folders cannot be
    // prepared, the check fails here and Qt Test does not enter the test's body.
    void init() { QVERIFY(folders_.next()); }

    // A group of 30 as its owner, a manager and a member (with inviting open
    // and closed) sees it: the grid, the view-all total, the rows.
    void theGridFollowsTheRole_data()
    {
        // The column names must match the QFETCH names in the test, and each row must give its
        // values in this order. "members" counts the person tiles only; "tail" lists the action
        // tiles that follow them.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("invite");
        QTest::addColumn<int>("members");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<bool>("management");
        QTest::addColumn<QString>("danger");

        // The grid has 20 places and the action tiles use up some of them: 18 people and 2 actions
        // here, 19 and 1 for a member who may invite, 20 and none for one who may not. With 30
        // people the grid is full in each row.
        QTest::newRow("owner") << "owner" << false << 18 << QStringList{"add", "remove"} << true
                               << "Disband group";
        QTest::newRow("manager") << "manager" << false << 18 << QStringList{"add", "remove"}
                                 << true << "Leave group";
        QTest::newRow("member, invite") << "member" << true << 19 << QStringList{"add"} << false
                                        << "Leave group";
        QTest::newRow("member") << "member" << false << 20 << QStringList{} << false
                                << "Leave group";
    }
    void theGridFollowsTheRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, invite);
        QFETCH(int, members);
        QFETCH(QStringList, tail);
        QFETCH(bool, management);
        QFETCH(QString, danger);

        ChatInfoRig rig;
        // The number leaves out two people: 28 gives the total of 30 checked below, as 1 gives 3
        // in the picker's test. The first argument decides whether Ann, who signs in, owns the
        // group.
        rig.seed(role == u"owner", 28);
        // A manager starts as an ordinary member and is promoted before the sign-in, so the role
        // is already there when the page first loads.
        if (role == u"manager")
            rig.groups.setManager(rig.group, rig.ann, true);
        QVERIFY(rig.startSignedIn());
        // The switch is kept as the text "1" or "0", not as a boolean. It is stored before the
        // page opens, because the first grid already depends on it.
        QVERIFY(rig.storeExtra(rig.group,
                               {{QStringLiteral("setting"),
                                 QJsonObject{{QStringLiteral("invite"), invite ? "1" : "0"}}}}));
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        // The total counts the whole group, although the grid holds at most 20 tiles; the view-all
        // text below is made from the same 30.
        QCOMPARE(model->total(), 30);
        QStringList expected(members, QStringLiteral("member"));
        // Compares the complete list, so a missing tile, one too many or an action placed before
        // the people would all keep the wait from ending well.
        QVERIFY(rig.runUntil([&] { return tileKeys(model) == expected + tail; }));
        QCOMPARE(rig.waitFor(QStringLiteral("chatInfoViewAllText"))->property("text").toString(),
                 QStringLiteral("View all 30 people"));
        // The view draws what the model holds: the dashed tiles, and names.
        QCOMPARE(rig.shown(QStringLiteral("chatInfo-addMember")), tail.contains(u"add"));
        QCOMPARE(rig.shown(QStringLiteral("chatInfo-removeMember")), tail.contains(u"remove"));
        // The object name ends with the user's id, so this finds the very item drawn for the
        // model's first tile, and its name can be compared with the model's.
        QQuickItem* first = findItem(rig.window(), QStringLiteral("chatInfo-member-") +
                                                       model->tiles()->tiles().at(0).userId);
        QVERIFY(first);
        QCOMPARE(first->property("name").toString(), model->tiles()->tiles().at(0).name);
        QCOMPARE(rig.shown(QStringLiteral("chatInfoManagement")), management);
        // The QR code row follows the invite setting and not the role: in the owner's and the
        // manager's rows inviting is off, and the row must be missing for them too.
        QCOMPARE(rig.shown(QStringLiteral("chatInfoQrCode")), invite);
        // Both sides are booleans, so this also checks that a manager and a member do not get the
        // key for disbanding.
        QCOMPARE(model->dangerKey() == u"group.delGroup", role == u"owner");
        QQuickItem* dangerRow = rig.waitFor(QStringLiteral("chatInfoDanger"));
        QCOMPARE(dangerRow->property("label").toString(), danger);
        // The suffix keeps the two member rows from writing the same picture: one is named
        // chat-info-member-invite-500, the other chat-info-member-500.
        rig.saveShot(QStringLiteral("chat-info-") + role + (invite ? QStringLiteral("-invite") : QString()) +
                     QStringLiteral("-500"));
    }

    // The owner renames the group, edits its notice, changes its settings
    // and disbands it; each goes through the server and shows on the page.
    void theOwnerRunsTheGroup()
    {
        ChatInfoRig rig;
        rig.seed(true, 3);
        QVERIFY(rig.startSignedIn());
        // Gives the group two settings that the test never touches. Both must come back unchanged
        // in the request sent by the sheet further down; "theme" is the key that the sheet does
        // not know.
        QVERIFY(rig.storeExtra(rig.group,
                               {{QStringLiteral("setting"),
                                 QJsonObject{{QStringLiteral("history"), QStringLiteral("1")},
                                             {QStringLiteral("theme"), QStringLiteral("dark")}}}}));
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        QVERIFY(model->permissions().owner);

        // A name of blanks only changes nothing; a real one is trimmed.
        QVERIFY(rig.click(QStringLiteral("chatInfoGroupName")));
        QVERIFY(rig.answerPrompt(QStringLiteral("   ")));
        // Opens the prompt a second time, which also shows that the answer of blanks closed the
        // first one and left the row usable.
        QVERIFY(rig.click(QStringLiteral("chatInfoGroupName")));
        QVERIFY(rig.answerPrompt(QStringLiteral("  Night Owls ")));
        QVERIFY(rig.runUntil([&] { return model->displayName() == u"Night Owls"; }));
        // The page's name alone could be a local change. The fake server's group must carry the
        // trimmed name as well.
        QCOMPARE(rig.chat.group(rig.group)->name, QStringLiteral("Night Owls"));

        // The notice opens editable; a saved notice is trimmed and shows.
        QVERIFY(rig.click(QStringLiteral("chatInfoNotice")));
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/group/notice"; }));
        QQuickItem* notice = rig.waitFor(QStringLiteral("groupNoticePage"));
        // The pointer is tested first because a wait that runs out may leave nothing to read a
        // property from; the second half is then skipped and the check fails without a crash.
        QVERIFY(notice && notice->property("editable").toBool());
        QQuickItem* editor = rig.waitFor(QStringLiteral("group-notice-input"));
        QVERIFY(editor && !editor->property("readOnly").toBool());
        // Sets the text directly instead of typing it, with line breaks and blanks at both ends,
        // so that trimming has something to remove.
        editor->setProperty("text", QStringLiteral("\n  Meet at nine.\n  "));
        rig.saveShot(QStringLiteral("group-notice-500"));
        QVERIFY(rig.click(QStringLiteral("group-notice-save")));
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/detail"; }));
        // Read without a further wait: once the page has closed, the server must already hold the
        // notice. The information page behind it may catch up later, so the next line does wait.
        QCOMPARE(rig.groups.notice(rig.group), QStringLiteral("Meet at nine."));
        QVERIFY(rig.runUntil([&] { return model->notice() == u"Meet at nine."; }));

        // The sheet edits a copy; save sends it with the unknown key kept.
        QVERIFY(rig.click(QStringLiteral("chatInfoManagement")));
        // The draft exists only once the sheet is being opened, so it has to be there before
        // anything below dereferences it.
        QVERIFY(rig.runUntil([&] { return model->draft() != nullptr; }));
        QVERIFY(rig.waitFor(QStringLiteral("groupManageSheet")));
        // Choosing this mode is what puts "nospeak" with the value "2" into the request compared
        // below.
        QVERIFY(rig.click(QStringLiteral("groupManageMode_2")));
        model->draft()->setFlag(QStringLiteral("invite"), true);
        rig.saveShot(QStringLiteral("group-manage-sheet-500"));
        // Remembers how many requests there were. Those whose index is at least this number came
        // later, which keeps earlier traffic out of the search below.
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("groupManageSave")));
        // The key was not among the stored settings, so its arrival in the server's copy marks the
        // moment the save was taken. Reading the requests before that could find none.
        QVERIFY(rig.runUntil([&] { return rig.groups.setting(rig.group).contains(u"nospeak"); }));
        QJsonObject sent;
        for (const RecordedRequest& r : rig.server.requests())
            if (r.index >= before && r.path == u"/enterprise/group/groupSetting")
                sent = r.json.toObject().value(QStringLiteral("setting")).toObject();
        // Compares whole objects: a lost "theme", a changed "history" or an additional key would
        // fail. The outer parentheses are needed because the macro would otherwise split its
        // arguments at the commas inside the braces.
        QCOMPARE(sent, (QJsonObject{{QStringLiteral("history"), QStringLiteral("1")},
                                    {QStringLiteral("theme"), QStringLiteral("dark")},
                                    {QStringLiteral("invite"), QStringLiteral("1")},
                                    {QStringLiteral("nospeak"), QStringLiteral("2")}}));

        // Disbanding: confirmed, the server forgets the group, so does the
        // store, and the home page shows.
        QVERIFY(rig.click(QStringLiteral("chatInfoDanger")));
        QVERIFY(rig.confirm());
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/"; }));
        QVERIFY(!rig.chat.group(rig.group).has_value());
        // The local row is waited for separately, since it may go a little later than the change
        // of page.
        QVERIFY(rig.runUntil([&] { return !rig.stored(rig.group).has_value(); }));
    }

    // The add tile opens the picker: friends who are members are not
    // offered, a choice hidden by the keyword still counts, and the added
    // friends show in the grid once the server took them.
    void addingMembersThroughThePicker()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        const QString dan =
            rig.session.addUser(QStringLiteral("dan"), QStringLiteral("pw"), QStringLiteral("Dan"));
        const QString eve =
            rig.session.addUser(QStringLiteral("eve"), QStringLiteral("pw"), QStringLiteral("Eve"));
        // Both friendships are made before the sign-in. Neither friend is in the group yet, so
        // both can be offered by the picker.
        rig.chat.addFriends(rig.ann, dan);
        rig.chat.addFriends(rig.ann, eve);
        QVERIFY(rig.startSignedIn());
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        QCOMPARE(model->total(), 3);

        QVERIFY(rig.click(QStringLiteral("chatInfo-addMember")));
        QVERIFY(rig.waitFor(QStringLiteral("pickerRow_") + eve));
        // Means something only after the wait for Eve's row: by then the list is drawn, so Bob's
        // absence is a choice of the picker and not a list still loading.
        QVERIFY(!rig.shown(QStringLiteral("pickerRow_") + rig.bob));
        // Eve is chosen before Dan on purpose. The request is expected to keep this order, which
        // is not the alphabetical one.
        QVERIFY(rig.click(QStringLiteral("pickerRow_") + eve));
        QVERIFY(rig.click(QStringLiteral("pickerRow_") + dan));
        QQuickItem* search = rig.waitFor(QStringLiteral("pickerSearch"));
        // The blanks and the capitals must not matter: "  DA " has to match "Dan" and leave out
        // "Eve".
        search->setProperty("text", QStringLiteral("  DA "));
        // A filtered row may either be gone or still exist unseen, so both count as hidden.
        QVERIFY(rig.runUntil([&] {
            QQuickItem* row = findItem(rig.window(), QStringLiteral("pickerRow_") + eve);
            return !row || !row->isVisible();
        }));
        // Eve's row is out of sight now, yet the count stays at 2, because the choice is kept
        // apart from the rows shown.
        QCOMPARE(rig.waitFor(QStringLiteral("pickerChecked"))->property("text").toString(),
                 QStringLiteral("Selected 2"));
        rig.saveShot(QStringLiteral("group-member-picker-500"));
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("pickerComplete")));
        // Waits for the route and for the page item, as the item can outlive the change of route
        // for a while.
        QVERIFY(rig.runUntil([&] {
            return rig.path() == u"/message/detail" &&
                   !findItem(rig.window(), QStringLiteral("groupMemberPickerPage"));
        }));
        // Three members before and two added make 5.
        QVERIFY(rig.runUntil([&] { return model->total() == 5; }));
        QStringList sent;
        // Gathers the ids over all matching requests in the order sent. A request sent twice would
        // give four ids and fail the comparison, as would Dan before Eve.
        for (const RecordedRequest& r : rig.server.requests())
            if (r.index >= before && r.path == u"/enterprise/group/addGroupUser")
                for (const QJsonValue& id : r.json.toObject().value(QStringLiteral("user_ids")).toArray())
                    sent.append(id.toString());
        QCOMPARE(sent, QStringList({eve, dan}));
        QVERIFY(rig.waitFor(QStringLiteral("chatInfo-member-") + dan));
    }

    // An addition that ends without any answer of the server (its reply
    // went) leaves the picker open and usable: the next press sends again.
    void aPickerWhoseAddingBrokeOffTakesTheNextPress()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        const QString eve =
            rig.session.addUser(QStringLiteral("eve"), QStringLiteral("pw"), QStringLiteral("Eve"));
        rig.chat.addFriends(rig.ann, eve);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.openInfo(rig.group, 1));
        QVERIFY(rig.click(QStringLiteral("chatInfo-addMember")));
        QVERIFY(rig.click(QStringLiteral("pickerRow_") + eve));
        const QString path = QStringLiteral("/enterprise/group/addGroupUser");
        // Holds the answers to this path until they are released, so the addition stays under way
        // while its reply is taken from the client.
        rig.server.setReply(path, FakeReply::ok().heldUntilReleased());
        QVERIFY(rig.click(QStringLiteral("pickerComplete")));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        // Exactly one reply must be dropped. Zero would mean that the request had not been
        // waiting, and the rest of the test would prove nothing.
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        // Gives the page time to react to the loss, so that a picker which closes a moment later
        // is still noticed.
        rig.settle();
        QVERIFY(rig.shown(QStringLiteral("groupMemberPickerPage")));

        QVERIFY(rig.click(QStringLiteral("pickerComplete")));
        // The count includes the first, broken attempt. Reaching 2 shows that the second press was
        // not swallowed by a busy state left behind.
        QVERIFY(rig.runUntil([&] { return rig.server.requestsTo(path).size() == 2; }));
        // Released only after the second request has arrived, since its answer is held too;
        // without this the picker could not close.
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] {
            return rig.path() == u"/message/detail" &&
                   !findItem(rig.window(), QStringLiteral("groupMemberPickerPage"));
        }));
    }

    // The picker's member list whose reply went without any answer ends its
    // spinner: every friend is offered, as after a failure, and the addition
    // goes through.
    void aPickerWhoseMemberListBrokeOffOffersEveryFriend()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        const QString eve =
            rig.session.addUser(QStringLiteral("eve"), QStringLiteral("pw"), QStringLiteral("Eve"));
        rig.chat.addFriends(rig.ann, eve);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.openInfo(rig.group, 1));
        const QString path = QStringLiteral("/enterprise/group/groupUserList");
        // Set only after the information page has loaded, because that page reads its members from
        // the same path and would otherwise take the hold meant for the picker.
        rig.server.holdNext(path);
        QVERIFY(rig.click(QStringLiteral("chatInfo-addMember")));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.waitFor(QStringLiteral("pickerRow_") + eve));
        // Bob is already in the group and is offered all the same: with no member list there is
        // nothing to leave him out by.
        QVERIFY(rig.shown(QStringLiteral("pickerRow_") + rig.bob));

        QVERIFY(rig.click(QStringLiteral("pickerRow_") + eve));
        QVERIFY(rig.click(QStringLiteral("pickerComplete")));
        QVERIFY(rig.runUntil([&] {
            return rig.path() == u"/message/detail" &&
                   !findItem(rig.window(), QStringLiteral("groupMemberPickerPage"));
        }));
        QVERIFY(rig.waitFor(QStringLiteral("chatInfo-member-") + eve));
    }

    // A member list whose reply went without any answer ends the spinner
    // under the grid; the next load (after an addition) shows the members.
    void aMemberLoadThatBrokeOffEndsTheSpinner()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        QVERIFY(rig.startSignedIn());
        const QString path = QStringLiteral("/enterprise/group/groupUserList");
        rig.server.holdNext(path);
        // Pushes the route by hand, because the test has to look at the model while its first load
        // is still waiting.
        rig.router().push(QStringLiteral("/message/detail?id=") + rig.group +
                          QStringLiteral("&is_group=1"));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QQuickItem* page = rig.inTop(QStringLiteral("chatInfoPage"));
        QVERIFY(page);
        // The page hands out its model as a plain QObject. The cast gives null if the type is
        // another one, which the next check catches.
        auto* model = qobject_cast<ChatInfoPageModel*>(page->property("pageModel").value<QObject*>());
        QVERIFY(model);
        // Shows that the spinner was really on; without it the later wait for the end of loading
        // could pass on a load that never began.
        QVERIFY(model->loading());
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.runUntil([&] { return !model->loading(); }));
        QVERIFY(rig.waitFor(QStringLiteral("chatInfoViewAll")));

        // Tells the model that members were added, only to make it load again. Nobody new joined,
        // so the total expected is still 3.
        model->membersAdded();
        QVERIFY(rig.waitFor(QStringLiteral("chatInfo-member-") + rig.bob));
        QVERIFY(rig.runUntil([&] { return !model->loading() && model->total() == 3; }));
        // The dropped load and the one after membersAdded make 2, so the model did not repeat the
        // broken one by itself.
        QCOMPARE(rig.server.requestsTo(path).size(), 2);
    }

    // The notice's save whose reply breaks off without an answer: the page
    // stays with its text and its save action comes back; the next press
    // reaches the server and closes the page.
    void aNoticeSaveThatBrokeOffTakesTheNextPress()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        QVERIFY(rig.startSignedIn());
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        QVERIFY(rig.click(QStringLiteral("chatInfoNotice")));
        QQuickItem* page = rig.waitFor(QStringLiteral("groupNoticePage"));
        QVERIFY(page);
        auto* notice = qobject_cast<GroupNoticePageModel*>(
            page->property("pageModel").value<QObject*>());
        QVERIFY(notice);
        // The editor is filled only after the page's own load has ended; text arriving later could
        // otherwise replace what the test puts in.
        QVERIFY(rig.runUntil([&] { return !notice->loading(); }));
        QQuickItem* editor = rig.waitFor(QStringLiteral("group-notice-input"));
        QVERIFY(editor);
        editor->setProperty("text", QStringLiteral("Meet at ten."));

        const QString path = QStringLiteral("/enterprise/group/setNotice");
        rig.server.holdNext(path);
        QVERIFY(rig.click(QStringLiteral("group-notice-save")));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        // While the save is out, the state is checked in the model and on the button, so the
        // return of both after the drop is a real change.
        QVERIFY(notice->saving());
        QVERIFY(!rig.inTop(QStringLiteral("group-notice-save"))->isEnabled());
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.runUntil([&] { return !notice->saving(); }));
        QVERIFY(rig.inTop(QStringLiteral("group-notice-save"))->isEnabled());
        QCOMPARE(rig.path(), QStringLiteral("/message/group/notice"));
        // The text must survive the broken save, because the second press sends what is still in
        // the editor.
        QCOMPARE(editor->property("text").toString(), QStringLiteral("Meet at ten."));

        QVERIFY(rig.click(QStringLiteral("group-notice-save")));
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/detail"; }));
        // One request for the broken attempt and one for the repeated press: the page sends
        // nothing between them.
        QCOMPARE(rig.server.requestsTo(path).size(), 2);
        QCOMPARE(rig.groups.notice(rig.group), QStringLiteral("Meet at ten."));
    }

    // A member tile's picture is a rounded square of 10 rpx on its 100, as
    // every avatar of its size: its corners are not scaled twice.
    void memberTilesHaveTheirOwnCorners()
    {
        ChatInfoRig rig;
        rig.seed(true, 1);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.openInfo(rig.group, 1));
        QQuickItem* tile = rig.waitFor(QStringLiteral("chatInfo-member-") + rig.bob);
        QVERIFY(tile);
        QQuickItem* picture = findItem(tile, QStringLiteral("contactAvatarImage"));
        // A width of zero is ruled out first, since a radius of 0 would then equal a tenth of the
        // width and the comparison would pass on an empty picture.
        QVERIFY(picture && picture->width() > 0);
        // Comparing with the drawn width makes the check independent of the scale. At 0.4 px per
        // rpx the picture is 40 px wide with a radius of 4; a radius scaled twice would be 1.6 and
        // fail.
        QCOMPARE(picture->property("radius").toReal(), picture->width() / 10);
    }

    // A member sees the notice read-only and leaves the group.
    void aMemberLeaves()
    {
        ChatInfoRig rig;
        rig.seed(false, 2);
        QVERIFY(rig.startSignedIn());
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        QVERIFY(!model->permissions().owner && !model->permissions().manager);

        // Opens the notice through the model instead of its row; the checks that follow are about
        // the notice page itself.
        model->openNotice();
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/group/notice"; }));
        QQuickItem* editor = rig.waitFor(QStringLiteral("group-notice-input"));
        QVERIFY(editor && editor->property("readOnly").toBool());
        QVERIFY(!rig.shown(QStringLiteral("group-notice-save")));
        // The row for leaving is on the information page, so the notice must be closed first.
        QVERIFY(rig.router().pop());

        QVERIFY(rig.click(QStringLiteral("chatInfoDanger")));
        QVERIFY(rig.confirm());
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/"; }));
        // Unlike disbanding, leaving keeps the group on the server and takes just Ann out of its
        // members; the local row goes in both cases.
        QVERIFY(!rig.chat.group(rig.group)->members.contains(rig.ann));
        QVERIFY(rig.runUntil([&] { return !rig.stored(rig.group).has_value(); }));
    }

    // Clearing the history: the owner's clears the server's copy too, a
    // member's only this device.
    void clearingHistory_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << true;
        QTest::newRow("member") << false;
    }
    void clearingHistory()
    {
        QFETCH(bool, owner);
        ChatInfoRig rig;
        rig.seed(owner, 2);
        QVERIFY(rig.startSignedIn());
        ChatInfoPageModel* model = rig.openInfo(rig.group, 1);
        QVERIFY(model);
        QVERIFY(rig.click(QStringLiteral("chatInfoClear")));
        QQuickItem* message = rig.waitFor(QStringLiteral("velicDialogContent"));
        QVERIFY(message);
        QVERIFY(rig.confirm());
        // Clearing keeps the conversation's row and empties its last message, in contrast to
        // leaving, where the row itself disappears.
        QVERIFY(rig.runUntil([&] {
            const auto row = rig.stored(rig.group);
            return row && row->lastContent.isEmpty();
        }));
        // The result is ignored on purpose, as the next line decides. For the owner the wait ends
        // with the server's clearing; for a member the condition should stay false until the time
        // runs out, which leaves room for an unwanted request to show up.
        rig.runUntil([&] { return rig.groups.clearCount(rig.group) > 0; }, 20000);
        QCOMPARE(rig.groups.clearCount(rig.group), owner ? 1 : 0);
    }

    // The desktop side panel: 300 px beside the chat in the 1200 px frame,
    // laid out as a 300 px wide window; two toggles close it again.
    void theSidePanel()
    {
        ChatInfoRig rig;
        rig.seed(true, 6);
        // Must be set before the sign-in, which builds the window with the width given there.
        rig.desktop = true;
        QVERIFY(rig.startSignedIn(1200));
        // Keeps a reference to the provider's own flag, so each later call of open() reads the
        // current state without fetching it again.
        ChatInfoPanelFlag& flag = rig.main->container().read(chatInfoPanelProvider);
        QVERIFY(!flag.open());
        rig.router().push(QStringLiteral("/message/chat?id=") + rig.group);
        QVERIFY(rig.waitFor(QStringLiteral("chatNavMore")));
        QVERIFY(rig.click(QStringLiteral("chatNavMore")));
        QVERIFY(flag.open());
        QQuickItem* panel = rig.waitFor(QStringLiteral("chatInfoPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->width(), 300.0);
        QQuickItem* scope = findItem(panel, QStringLiteral("chatInfoPanelScope"));
        // The panel's 300 px divided by the 750 units of a full layout width give 0.4. The
        // window's 1200 px would give 1.6.
        QCOMPARE(scope->property("unit").toReal(), 0.4);
        QVERIFY(rig.runUntil([&] { return findItem(panel, QStringLiteral("chatInfo-removeMember")); }));
        // The panel reuses the page but not its title bar, which stays hidden; the chat beside it
        // has a bar of its own.
        QVERIFY(!findItem(panel, QStringLiteral("titleBar"))->isVisible());
        rig.saveShot(QStringLiteral("chat-info-panel-1200"));
        rig.resize(1400);
        // The window is 200 px wider now and the unit has not moved, because it comes from the
        // panel's fixed width.
        QCOMPARE(scope->property("unit").toReal(), 0.4);
        QVERIFY(rig.click(QStringLiteral("chatNavMore")));
        QVERIFY(!flag.open());
    }

    // With the panel open the messages keep a readable width: at 1200 px the
    // panel stands beside them; at 900 px, where beside it they would keep
    // about 240 px, it lies over their right part, under the bars and above
    // the input, and the messages keep the pane's width. A group call's
    // record breaks between its words only. Closed, the messages take the
    // whole pane again.
    void theSidePanelLeavesTheMessagesReadable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("over");
        QTest::newRow("900 px, over the messages") << 900 << true;
        QTest::newRow("1200 px, beside them") << 1200 << false;
    }
    void theSidePanelLeavesTheMessagesReadable()
    {
        QFETCH(int, width);
        QFETCH(bool, over);
        ChatInfoRig rig;
        rig.seed(true, 6);
        // The call's record is posted before the sign-in, so that it is part of the history when
        // the chat opens. It is the long text that the narrowest layout has to wrap.
        FakeChatState::Post record;
        record.push = false;
        record.type = QStringLiteral("webrtc");
        record.ext = {{QStringLiteral("type"), 0}};
        const QString said = QStringLiteral("Group voice call ended, duration 01:02:03");
        rig.chat.postMessage(rig.ann, rig.group, said, record);
        rig.desktop = true;
        QVERIFY(rig.startSignedIn(width));
        rig.router().push(QStringLiteral("/message/chat?id=") + rig.group);
        QVERIFY(rig.waitFor(QStringLiteral("chatNavMore")));
        QVERIFY(rig.click(QStringLiteral("chatNavMore")));
        QQuickItem* panel = rig.waitFor(QStringLiteral("chatInfoPanel"));
        QQuickItem* text = rig.waitFor(QStringLiteral("callText"));
        QVERIFY(panel && text);
        // Lets the layout come to rest, since the rectangles below are read once and not waited
        // for.
        rig.settle();

        const QRectF pane = sceneRect(rig.waitFor(QStringLiteral("desktopDetailPane")));
        const QRectF messages = sceneRect(rig.waitFor(QStringLiteral("chatList")));
        const QRectF beside = sceneRect(panel);
        QCOMPARE(beside.width(), 300.0);
        QCOMPARE(beside.right(), pane.right());
        // A floor for both widths. At 900 px a panel beside the messages would leave them about
        // 240 px and fail here.
        QVERIFY2(messages.width() >= 400, qPrintable(QString::number(messages.width())));
        if (over) {
            // Lying over the messages, the panel takes no width from them. Its top and bottom must
            // also stay clear of the bar and the input, which remain usable.
            QCOMPARE(messages.width(), pane.width());
            QVERIFY(beside.top() >= sceneRect(rig.waitFor(QStringLiteral("chatNavBar"))).bottom());
            QVERIFY(beside.bottom() <= sceneRect(rig.waitFor(QStringLiteral("chatInputSlot"))).top());
            // The panel's rows take the clicks that land on it.
            QVERIFY(rig.click(QStringLiteral("chatInfoNotice")));
            QVERIFY(rig.runUntil([&] { return rig.router().currentPath() == u"/message/group/notice"; }));
            // Returns to the chat, because the bubble is measured and the panel closed there.
            rig.router().pop();
            rig.settle();
        } else {
            // Beside the messages, the panel takes its 300 px out of the pane, and the two must
            // meet without a gap or an overlap.
            QCOMPARE(messages.width(), pane.width() - 300);
            QCOMPARE(beside.left(), messages.right());
        }

        // Every word of the record fits on a line of its own bubble.
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // A word wider than the line would have to be broken inside, so each one is measured in
        // the bubble's own font. The half pixel allows for rounding; a failure names the word and
        // both widths.
        for (const QString& word : said.split(u' '))
            QVERIFY2(metrics.horizontalAdvance(word) <= text->width() + 0.5,
                     qPrintable(QStringLiteral("\"%1\" is %2 px in a line of %3")
                                    .arg(word).arg(metrics.horizontalAdvance(word)).arg(text->width())));
        QVERIFY(text->property("lineCount").toInt() <= 2);
        rig.saveShot(QStringLiteral("chat-info-panel-messages-%1").arg(width));

        QVERIFY(rig.click(QStringLiteral("chatNavMore")));
        // Looks for a shown item, so a panel that is kept but hidden counts as closed.
        QVERIFY(rig.runUntil([&] { return !findShownItem(rig.window(), QStringLiteral("chatInfoPanel")); }));
        rig.settle();
        QCOMPARE(sceneRect(rig.waitFor(QStringLiteral("chatList"))).width(), pane.width());
    }
};

// Supplies the program's main function, which runs the slots above. The moc file is included after
// it because a class with Q_OBJECT that is declared in a source file needs its generated code in
// that same file.
QTEST_MAIN(TestChatInfoScreens)
#include "tst_chat_info_screens.moc"
