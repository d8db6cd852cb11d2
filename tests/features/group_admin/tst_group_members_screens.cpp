/*
 * Drives the real members page in a window against the fake servers: tests click items by their
 * object names and then check the screen, the page model, the request sent and the server's own
 * state. A test seeds a group, signs in, opens the page and waits for its first list. It then
 * notes the number of requests so far and acts, so that later checks see only what the action
 * caused. Clicks and answers are asynchronous, hence the waits before most checks.
 */
#include "../chat_info/chat_info_rig.h"
#include "dropped_replies.h"
#include "features/group_admin/group_members_page_model.h"

#include "features/chat_info/group_settings_draft.h"

#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The chat information rig on the members page of its group.
struct MembersRig : ChatInfoRig {
    // Opens the members page and waits for its list.
    GroupMembersPageModel* openMembers()
    {
        // The page is reached by its route, as in the app, with the group's id in the query.
        router().push(QStringLiteral("/message/group/groupUser?group_id=") + group);
        GroupMembersPageModel* model = nullptr;
        // The page item and its model may not exist yet during the first polls, so both steps
        // allow for null. The wait ends once the model has finished loading.
        runUntil([&] {
            QQuickItem* page = inTop(QStringLiteral("groupMembersPage"));
            model = page ? qobject_cast<GroupMembersPageModel*>(
                               page->property("pageModel").value<QObject*>())
                         : nullptr;
            return model && !model->loading();
        });
        // After a timeout this is whatever the last poll found, perhaps null, so callers check it
        // before use.
        return model;
    }

    // The next list after an action: the page passes through loading again.
    bool reloaded(GroupMembersPageModel* model, int requestsBefore)
    {
        // Not loading is also true before the reload has begun. Asking for a list request as well,
        // at or after the given count, rules that moment out.
        return runUntil([&] {
            int lists = 0;
            for (const RecordedRequest& r : server.requests())
                lists += r.index >= requestsBefore && r.path == u"/enterprise/group/groupUserList";
            return lists > 0 && !model->loading();
        });
    }

    [[nodiscard]] QString userNamed(const QString& name) const
    {
        // The group is a copy: its members must outlive the loop.
        const auto found = chat.group(group);
        // Compares the account name and returns the user's id, since object names and requests use
        // ids. An unknown name gives an empty string.
        for (const QString& id : found->members)
            if (session.user(id) && session.user(id)->account == name)
                return id;
        return {};
    }
};

// The ids as the page lists them, after the keyword filter, so the size is the number of rows on
// offer and not the size of the group.
QStringList rowIds(GroupMembersPageModel* model)
{
    QStringList ids;
    for (const GroupMemberRow& row : model->rows()->rows())
        ids.append(row.member.id);
    return ids;
}

} // namespace

class TestGroupMembersScreens : public QObject {
    Q_OBJECT

    FreshFolders folders_;

private slots:
    // Runs before each table row too, so no row finds files that an earlier one left behind.
    void init() { QVERIFY(folders_.next()); }

    // The owner mutes a member for 3 days through the sheet: the server gets
    // 3 days, and the reloaded list shows the member's expiry line. Grabs of
    // the list, the action sheet and the mute sheet at 500 and 1200 px.
    void theOwnerMutesForThreeDays_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("500") << 500;
        QTest::newRow("1200") << 1200;
    }
    void theOwnerMutesForThreeDays()
    {
        QFETCH(int, width);
        MembersRig rig;
        // The first argument makes the signed-in user the owner. The list has two rows more than
        // the number given: 4 here, 6 in the check below.
        rig.seed(true, 4);
        // Of the two widths, 1200 gets the desktop form and 500 does not. This is set before the
        // start, with the window not yet made.
        rig.desktop = width > 900;
        QVERIFY(rig.startSignedIn(width));
        const QString target = rig.userNamed(QStringLiteral("user02"));
        // Done on the server before the page opens, so the first list already carries the manager.
        rig.groups.setManager(rig.group, rig.userNamed(QStringLiteral("user01")), true);
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        QVERIFY(model->permissions().owner);
        QCOMPARE(rowIds(model).size(), 6);
        QVERIFY(rig.waitFor(QStringLiteral("groupMember_") + target));
        QVERIFY(rig.shown(QStringLiteral("groupMemberMine_") + rig.ann));
        QVERIFY(!rig.shown(QStringLiteral("groupMemberMore_") + rig.ann));
        // Keeps the pictures of the two widths apart.
        const QString suffix = QStringLiteral("-") + QString::number(width);
        rig.saveShot(QStringLiteral("group-members") + suffix);

        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + target));
        QVERIFY(rig.waitFor(QStringLiteral("memberActionSheet")));
        // The owner is offered every action on a member; the manager's test below expects three of
        // these to be absent.
        for (const char* row : {"memberActionOwner", "memberActionManager", "memberActionMute",
                                "memberActionRemove", "memberActionCancel"})
            QVERIFY2(rig.shown(QString::fromLatin1(row)), row);
        rig.saveShot(QStringLiteral("group-member-actions") + suffix);
        QVERIFY(rig.click(QStringLiteral("memberActionMute")));
        QQuickItem* days = rig.waitFor(QStringLiteral("memberNoSpeakDays"));
        QVERIFY(days);
        // A member who was never muted starts at one day, and there is nothing to lift.
        QCOMPARE(days->property("text").toString(), QStringLiteral("1"));
        QVERIFY(!rig.shown(QStringLiteral("memberNoSpeakLift")));
        QVERIFY(rig.click(QStringLiteral("memberNoSpeakPlus")));
        QVERIFY(rig.click(QStringLiteral("memberNoSpeakPlus")));
        // Two taps on plus take the days from 1 to 3. The text follows through a binding, so it is
        // waited for.
        QVERIFY(rig.runUntil([&] { return days->property("text").toString() == u"3"; }));
        QVERIFY(rig.shown(QStringLiteral("memberNoSpeakCustomMark")));
        rig.saveShot(QStringLiteral("group-member-mute-sheet") + suffix);
        // Taken right before OK: the reload and the request looked for below must both come after
        // this point.
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("memberNoSpeakOk")));
        QVERIFY(rig.reloaded(model, before));
        // The whole body is compared, so an extra or missing field fails as well. Custom days go
        // with a timer of 0.
        QCOMPARE(rig.sent(QStringLiteral("/enterprise/group/setNoSpeak"), before),
                 (QJsonObject{{QStringLiteral("id"), rig.group},
                              {QStringLiteral("user_id"), target},
                              {QStringLiteral("noSpeakDay"), 3},
                              {QStringLiteral("noSpeakTimer"), 0}}));
        QCOMPARE(rig.groups.mute(rig.group, target)->days, 3);

        QQuickItem* line = rig.waitFor(QStringLiteral("groupMemberMute_") + target);
        QVERIFY(line);
        // The fake server keeps the end in seconds, while the date below is made from
        // milliseconds.
        const qint64 until = rig.groups.mute(rig.group, target)->until * 1000;
        // The line shows local time, so the expected text uses the zone of the machine that runs
        // the test.
        const QString expected = QDateTime::fromMSecsSinceEpoch(until, QTimeZone::systemTimeZone())
                                     .toString(QStringLiteral("M-d HH:mm"));
        QCOMPARE(line->property("text").toString(), QStringLiteral("Muted until：") + expected);
        rig.saveShot(QStringLiteral("group-members-muted") + suffix);

        // Opened again, the sheet starts from the member's 3 days and offers
        // the lift, which sends 0 and 0 and takes the line away.
        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + target));
        QVERIFY(rig.click(QStringLiteral("memberActionMute")));
        // Looked up again, because the item found during the first opening need not be the one now
        // on screen.
        days = rig.waitFor(QStringLiteral("memberNoSpeakDays"));
        QCOMPARE(days->property("text").toString(), QStringLiteral("3"));
        const int liftBefore = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("memberNoSpeakLift")));
        QVERIFY(rig.reloaded(model, liftBefore));
        QCOMPARE(rig.sent(QStringLiteral("/enterprise/group/setNoSpeak"), liftBefore)
                     .value(QStringLiteral("noSpeakDay")),
                 QJsonValue(0));
        // The server holds no mute at all after the lift, rather than one of zero days.
        QVERIFY(!rig.groups.mute(rig.group, target).has_value());
        QVERIFY(rig.runUntil([&] { return !rig.shown(QStringLiteral("groupMemberMute_") + target); }));
    }

    // Each action of the owner's sheet: what is asked, what the server
    // gets, and what the page does afterwards.
    void theOwnersActions_data()
    {
        QTest::addColumn<QString>("target");
        // Taps after the more icon, in order.
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("path");
        // The fields of the body besides the group's and the user's id, which the test adds
        // itself.
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("after");

        // The same taps serve both directions: user02 is a plain member and becomes role 2, while
        // user01 was made a manager beforehand and goes back to role 3.
        QTest::newRow("make manager")
            << "user02" << QStringList{"memberActionManager", "dialogAction1"}
            << "/enterprise/group/setManager" << QJsonObject{{"role", 2}} << "manager";
        QTest::newRow("unset manager")
            << "user01" << QStringList{"memberActionManager", "dialogAction1"}
            << "/enterprise/group/setManager" << QJsonObject{{"role", 3}} << "member";
        // Preset 2 sends one day and timer 2, the two values the sheet state gives for it.
        QTest::newRow("mute one hour")
            << "user02" << QStringList{"memberActionMute", "memberNoSpeakPreset2", "memberNoSpeakOk"}
            << "/enterprise/group/setNoSpeak"
            << QJsonObject{{"noSpeakDay", 1}, {"noSpeakTimer", 2}} << "muted";
        // Minus takes the opening 1 to 0 on screen, and the closing brings it back to 1 before it
        // is sent.
        QTest::newRow("mute 0 custom days sends 1")
            << "user02" << QStringList{"memberActionMute", "memberNoSpeakMinus", "memberNoSpeakOk"}
            << "/enterprise/group/setNoSpeak"
            << QJsonObject{{"noSpeakDay", 1}, {"noSpeakTimer", 0}} << "muted";
        QTest::newRow("remove")
            << "user02" << QStringList{"memberActionRemove", "memberRemoveOk"}
            << "/enterprise/group/removeUser" << QJsonObject{{"is_black", 0}} << "gone";
        QTest::newRow("remove and blacklist")
            << "user02"
            << QStringList{"memberActionRemove", "memberRemoveBlacklist", "memberRemoveOk"}
            << "/enterprise/group/removeUser" << QJsonObject{{"is_black", 1}} << "blocked";
        // The body has nothing beyond the two ids. Handing the group over leaves the page instead
        // of reloading it, hence "home".
        QTest::newRow("transfer ownership")
            << "user01" << QStringList{"memberActionOwner", "dialogAction1"}
            << "/enterprise/group/changeOwner" << QJsonObject{} << "home";
    }
    void theOwnersActions()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, taps);
        QFETCH(QString, path);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, after);

        MembersRig rig;
        rig.seed(true, 3);
        QVERIFY(rig.startSignedIn());
        // Gives user01 the role that two of the table's rows start from; it happens before the
        // list is first loaded.
        rig.groups.setManager(rig.group, rig.userNamed(QStringLiteral("user01")), true);
        const QString id = rig.userNamed(target);
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);

        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + id));
        const int before = int(rig.server.requests().size());
        for (const QString& tap : std::as_const(taps))
            QVERIFY2(rig.click(tap), qPrintable(tap));
        // The request goes out some time after the last tap. Until then sent() has nothing for the
        // path and returns an empty object.
        QVERIFY(rig.runUntil([&] { return !rig.sent(path, before).isEmpty(); }));
        QJsonObject expected{{QStringLiteral("id"), rig.group}, {QStringLiteral("user_id"), id}};
        // Merges the row's own fields in. For "remove" the expected body is the two ids and
        // is_black 0.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(rig.sent(path, before), expected);

        if (after == u"home") {
            QVERIFY(rig.runUntil([&] { return rig.path() == u"/"; }));
            QCOMPARE(rig.groups.roleOf(rig.group, id), 1);
            // No list may be requested on the way out. The return below also skips the wait for a
            // reload, which would not come in this case.
            int lists = 0;
            for (const RecordedRequest& r : rig.server.requests())
                lists += r.index >= before && r.path == u"/enterprise/group/groupUserList";
            QCOMPARE(lists, 0);
            return;
        }
        QVERIFY(rig.reloaded(model, before));
        if (after == u"manager" || after == u"member") {
            QCOMPARE(rig.groups.roleOf(rig.group, id), after == u"manager" ? 2 : 3);
            // The row is waited for first, since a missing role tag means nothing while the row
            // itself is not there.
            QQuickItem* tag = rig.waitFor(QStringLiteral("groupMember_") + id);
            QVERIFY(tag);
            QCOMPARE(rig.shown(QStringLiteral("groupMemberRole_") + id), after == u"manager");
        } else if (after == u"muted") {
            QVERIFY(rig.groups.mute(rig.group, id).has_value());
            QVERIFY(rig.waitFor(QStringLiteral("groupMemberMute_") + id));
        } else {
            // A removal has to show in three places: the page's rows, the group's members on the
            // server, and the block list, which changes only when the blacklist box was ticked.
            QVERIFY(!rowIds(model).contains(id));
            QVERIFY(!rig.chat.group(rig.group)->members.contains(id));
            QCOMPARE(rig.groups.isBlocked(rig.group, id), after == u"blocked");
        }
    }

    // Cancelling the sheet, the confirmation or the removal sends nothing.
    void cancellingChangesNothing_data()
    {
        QTest::addColumn<QStringList>("taps");
        QTest::newRow("sheet") << QStringList{"memberActionCancel"};
        // In the confirmation, action 0 is the way out and action 1 the one that goes ahead.
        QTest::newRow("manager confirmation") << QStringList{"memberActionManager", "dialogAction0"};
        QTest::newRow("mute sheet") << QStringList{"memberActionMute", "memberNoSpeakCancel"};
        QTest::newRow("remove sheet") << QStringList{"memberActionRemove", "memberRemoveCancel"};
    }
    void cancellingChangesNothing()
    {
        QFETCH(QStringList, taps);
        MembersRig rig;
        rig.seed(true, 2);
        QVERIFY(rig.startSignedIn());
        const QString id = rig.userNamed(QStringLiteral("user01"));
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        // Counted after the list has loaded, so its own request is not taken for one that the
        // cancelling caused.
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + id));
        for (const QString& tap : std::as_const(taps))
            QVERIFY2(rig.click(tap), qPrintable(tap));
        // The model's sheet member is empty once the whole sequence is over, also when a second
        // sheet or a dialog was open on top.
        QVERIFY(rig.runUntil([&] { return model->sheetMember().isEmpty(); }));
        // The sheet can open again: nothing was left half done.
        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + id));
        QVERIFY(rig.click(QStringLiteral("memberActionCancel")));
        QVERIFY(rig.runUntil([&] { return model->sheetMember().isEmpty(); }));
        // Looks at every group request after the opening, so an unexpected list reload fails here
        // just as a change would.
        for (const RecordedRequest& r : rig.server.requests())
            QVERIFY2(r.index < before || !r.path.startsWith(u"/enterprise/group/"),
                     qPrintable(r.path));
    }

    // A manager acts on other managers and members by removal only; the
    // owner's and their own rows have no more icon.
    void aManagerOnlyRemoves()
    {
        MembersRig rig;
        // Here the signed-in user is not the owner; bob is, and the line after makes ann a
        // manager.
        rig.seed(false, 2);
        rig.groups.setManager(rig.group, rig.ann, true);
        QVERIFY(rig.startSignedIn());
        const QString other = rig.userNamed(QStringLiteral("user01"));
        rig.groups.setManager(rig.group, other, true);
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        QVERIFY(model->permissions().manager && !model->permissions().owner);
        // Waits for the list to be drawn. Otherwise the checks that icons are absent would pass on
        // an empty page.
        QVERIFY(rig.waitFor(QStringLiteral("groupMember_") + rig.bob));
        QVERIFY(!rig.shown(QStringLiteral("groupMemberMore_") + rig.bob));
        QVERIFY(!rig.shown(QStringLiteral("groupMemberMore_") + rig.ann));
        QVERIFY(rig.shown(QStringLiteral("groupMemberMore_") +
                          rig.userNamed(QStringLiteral("user02"))));
        QVERIFY(rig.click(QStringLiteral("groupMemberMore_") + other));
        QVERIFY(rig.waitFor(QStringLiteral("memberActionSheet")));
        QVERIFY(rig.shown(QStringLiteral("memberActionRemove")));
        // A manager gets the same sheet with the owner's three rows left out.
        for (const char* row : {"memberActionOwner", "memberActionManager", "memberActionMute"})
            QVERIFY2(!rig.shown(QString::fromLatin1(row)), row);
        rig.saveShot(QStringLiteral("group-member-actions-manager-500"));
        QVERIFY(rig.click(QStringLiteral("memberActionCancel")));
    }

    // Whose profile a member may open: the group's setting, friendship and
    // the viewer's role decide; a refusal is a toast, one's own row nothing.
    void openingProfiles_data()
    {
        // "0" and "1" are stored as the group's profile setting. "[]" is a mark for the test,
        // which then stores a list where a map belongs.
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opens");

        QTest::newRow("closed, a stranger") << "0" << false << "user01" << false;
        // Friendship opens a profile even where the group keeps profiles closed; the row after
        // shows the same for a manager.
        QTest::newRow("closed, a friend") << "0" << false << "bob" << true;
        QTest::newRow("closed, as manager") << "0" << true << "user01" << true;
        QTest::newRow("open") << "1" << false << "user01" << true;
        // With a list in place of the map no setting can be read, and the profile counts as open.
        QTest::newRow("not a map: open") << "[]" << false << "user01" << true;
        QTest::newRow("own row") << "1" << false << "ann" << false;
    }
    void openingProfiles()
    {
        QFETCH(QString, profile);
        QFETCH(bool, manager);
        QFETCH(QString, target);
        QFETCH(bool, opens);

        MembersRig rig;
        rig.seed(false, 2);
        if (manager)
            rig.groups.setManager(rig.group, rig.ann, true);
        QVERIFY(rig.startSignedIn());
        // Stored before the page opens, so that the page starts out with this setting.
        QVERIFY(rig.storeExtra(
            rig.group, profile == u"[]"
                           ? QJsonObject{{QStringLiteral("setting"), QJsonArray{1}}}
                           : QJsonObject{{QStringLiteral("setting"),
                                          QJsonObject{{QStringLiteral("profile"), profile}}}}));
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        // ann and bob are known to the rig by id; the seeded users have to be looked up by account
        // name.
        const QString id = target == u"ann" ? rig.ann
                           : target == u"bob" ? rig.bob
                                              : rig.userNamed(target);
        const qsizetype toastsBefore = rig.toasts.size();
        QVERIFY(rig.click(QStringLiteral("groupMemberAvatar_") + id));
        if (opens) {
            QVERIFY(rig.runUntil([&] { return rig.path() == u"/contacts/detail"; }));
            // The group's id goes along to the detail page.
            QVERIFY(rig.router().currentLocation().contains(QStringLiteral("group_id=")));
            return;
        }
        // The outcome is not checked, because on one's own row no toast should come. That row
        // spends the full two seconds, which gives an unwanted toast or page change time to
        // appear.
        rig.runUntil([&] { return rig.toasts.size() > toastsBefore; }, 2000);
        QCOMPARE(rig.path(), QStringLiteral("/message/group/groupUser"));
        // Takes the toasts added since the click, so a second, unexpected one fails too.
        QCOMPARE(rig.toasts.mid(toastsBefore), target == u"ann"
                                 ? QStringList{}
                                 : QStringList{QStringLiteral(
                                       "Profiles of members are not open in this group")});
    }

    // The keyword filters on the device: a keyword matching nobody shows the
    // empty state; clearing it brings the list back without a request.
    void theKeywordFiltersLocally()
    {
        MembersRig rig;
        rig.seed(true, 3);
        QVERIFY(rig.startSignedIn());
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        const int before = int(rig.server.requests().size());
        QQuickItem* field = rig.waitFor(QStringLiteral("groupMembersSearch"));
        // Without the focus the typed keys would not reach the field.
        field->forceActiveFocus();
        // The space in front and the capitals are there on purpose: the keyword must still match
        // the three seeded users, user01 to user03, out of five rows.
        rig.type(QStringLiteral(" USER0"));
        QVERIFY(rig.runUntil([&] { return rowIds(model).size() == 3; }));
        field->setProperty("text", QStringLiteral("nobody"));
        QVERIFY(rig.runUntil([&] { return rig.shown(QStringLiteral("groupMembersEmpty")); }));
        rig.saveShot(QStringLiteral("group-members-empty-500"));
        // Clearing brings back all five rows from what the page already holds; the loop below
        // proves that no group request was made.
        field->setProperty("text", QString());
        QVERIFY(rig.runUntil([&] { return rowIds(model).size() == 5; }));
        QVERIFY(rig.shown(QStringLiteral("groupMembersList")));
        for (const RecordedRequest& r : rig.server.requests())
            QVERIFY2(r.index < before || !r.path.startsWith(u"/enterprise/group/"),
                     qPrintable(r.path));
    }

    // A reload whose reply went without any answer ends the spinner over
    // the list shown before; the next pull asks again.
    void aReloadThatBrokeOffEndsTheSpinner()
    {
        MembersRig rig;
        rig.seed(true, 2);
        QVERIFY(rig.startSignedIn());
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        QCOMPARE(rowIds(model).size(), 4);
        const QString path = QStringLiteral("/enterprise/group/groupUserList");
        // Set before the refresh, so that it is this reload's reply that waits.
        rig.server.holdNext(path);
        model->refresh();
        // The reply must be waiting at the server before it is dropped, or there would be nothing
        // to drop and the count below would not be 1.
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(rig.waitFor(QStringLiteral("groupMembersProgress")));
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.runUntil([&] { return !model->loading(); }));
        // A broken-off reload is not a failure to the page: the old list stays instead of the
        // empty state, unlike the case of the missing group below.
        QVERIFY(!model->failed());
        QVERIFY(rig.waitFor(QStringLiteral("groupMembersList")));
        QVERIFY(!rig.shown(QStringLiteral("groupMembersProgress")));

        const int before = int(rig.server.requests().size());
        model->refresh();
        // Shows that the broken reload did not leave the model stuck: a new request goes out and
        // the list loads again.
        QVERIFY(rig.reloaded(model, before));
        QCOMPARE(rowIds(model).size(), 4);
        QVERIFY(rig.shown(QStringLiteral("groupMembersList")));
    }

    // A group that the server no longer has: the reload fails, the page
    // shows the empty state, and nothing breaks.
    void aGroupGoneOnTheServer()
    {
        MembersRig rig;
        rig.seed(false, 2);
        QVERIFY(rig.startSignedIn());
        GroupMembersPageModel* model = rig.openMembers();
        QVERIFY(model);
        QVERIFY(!model->failed());
        // Removed after the first list has loaded, so the page does have rows at the moment the
        // reload fails.
        QVERIFY(rig.chat.removeGroup(rig.group));
        model->refresh();
        // Both conditions are needed, so that the check neither runs before the answer nor during
        // the loading.
        QVERIFY(rig.runUntil([&] { return model->failed() && !model->loading(); }));
        QVERIFY(rig.shown(QStringLiteral("groupMembersEmpty")));
        QVERIFY(!rig.shown(QStringLiteral("groupMembersList")));
    }
};

// These tests draw real items and take pictures, so they need the full GUI application and not the
// core one.
QTEST_MAIN(TestGroupMembersScreens)
#include "tst_group_members_screens.moc"
