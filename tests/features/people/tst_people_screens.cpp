/*
 * Runs the main window against fake server state and checks people screens from both ends: what
 * the window shows, and what the fakes hold afterwards. Each test builds its own rig, seeds it,
 * starts the window, settles on the home route and then pushes a location or switches the tab.
 * Seeding comes before the start, so the first loads already see the users, the friendship and the
 * group. Taps, keys and invoked methods then drive the pages. Waiting takes two forms: runUntil
 * for what the window does by itself and serverAnswers where an answer must arrive in real time.
 */
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "fake_friend_state.h"
#include "fake_group_state.h"
#include "fake_search_state.h"
#include "features/home/home_tab_index.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "window_taps.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The main window over the fake server, signed in as Ann: Bob is her friend
// and a member of her group "Team", whose name carries markup that must
// show as text; Cid is a stranger.
struct PeopleScreensRig : MainWindowRig {
    // The fakes are built on the server, session and chat inherited from the base. Bases are
    // constructed before members and destroyed after them, so the three outlive each fake that
    // refers to them.
    FakeFriendState friends{server, session, chat};
    FakeSearchState search{server, session, chat};
    FakeGroupState groups{server, session, chat, harness.clock()};
    // The ids are empty until seed() has run; a location or a fake lookup built from them earlier
    // would name nobody.
    QString ann;
    QString bob;
    QString cid;
    QString team;

    // Call it once, before start() and before an id is used. Bob's account is an eleven digit
    // mobile number, which is what makes his page offer the phone call that aFriendsPage() looks
    // for.
    void seed()
    {
        ann = addAnn();
        bob = session.addUser(QStringLiteral("13912345678"), QStringLiteral("pw"),
                              QStringLiteral("Bob <b>Builder</b>"));
        cid = session.addUser(QStringLiteral("cid"), QStringLiteral("pw"), QStringLiteral("Cid"));
        chat.addFriends(ann, bob);
        team = chat.addGroup(QStringLiteral("Team"), ann, {bob});
        // Ties the search fake to the group fake: a user's group details are computed from the
        // current roles and mutes, not from a copy made while seeding. The lambda keeps the rig's
        // address, so the rig must stay where it was built.
        search.setGroupInfoSource(
            [this](const QString& group, const QString& viewer, const QString& viewed) {
                return groups.userGroupInfo(group, viewer, viewed);
            });
    }

    // Serves two routes: the detail page is looked up first and the friend data page only when
    // that one is not found. The result is null while neither is there and changes with
    // navigation, so polls call this again each time instead of keeping the pointer.
    [[nodiscard]] QObject* pageModel() const
    {
        QQuickItem* page = inTop(QStringLiteral("userDetailPage"));
        if (!page)
            page = inTop(QStringLiteral("friendDataPage"));
        return page ? page->property("pageModel").value<QObject*>() : nullptr;
    }

    // The embedded page of the desktop frame's contacts pane.
    [[nodiscard]] QQuickItem* paneDetail() const
    {
        // The search goes through the pane first, so a detail page elsewhere in the window cannot
        // be taken for the embedded one. A missing pane and an empty pane both give null.
        QQuickItem* pane = findItem(window()->contentItem(), QStringLiteral("desktopDetailPane"));
        return pane ? findItem(pane, QStringLiteral("userDetailPage")) : nullptr;
    }

    // Searches the whole window from its content item. The tests use it for what they do not look
    // up through inTop(): the prompt's text field and the friend rows of the contacts tab.
    [[nodiscard]] QQuickItem* onScreen(const QString& name) const
    {
        return findItem(window()->contentItem(), name);
    }

    // Key presses into the focused item (Latin-1 text).
    void typeKeys(const QString& text)
    {
        // A character outside Latin-1 turns into 0 in toLatin1() and would not arrive as itself,
        // so callers must keep to Latin-1 text.
        for (QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // Types into a field as a user would: focus, keys, then Enter.
    void typeInto(QQuickItem* field, const QString& text)
    {
        // QVERIFY returns from this helper only. When the tap fails, the test is marked as failed
        // and no keys are sent, but the calling test runs on to its next line.
        QVERIFY(tapItem(field));
        typeKeys(text);
        QTest::keyClick(window(), Qt::Key_Return);
    }

    // Presses a button of the sheet or dialog on screen.
    bool press(const QString& name)
    {
        QQuickItem* button = findItem(window()->contentItem(), name);
        // Invokes the button's clicked signal by name instead of sending a mouse event, so the
        // position on screen plays no part. The result is false when no such button exists or the
        // invocation fails.
        return button && QMetaObject::invokeMethod(button, "clicked");
    }
};

// Waits in real time for what needs the server: the window's fake time
// stands meanwhile, so no request of the window times out.
bool serverAnswers(const std::function<bool()>& done)
{
    // The condition is checked again and again while events are processed, and the wait ends as
    // soon as it holds. The 10000 ms are only the limit for a failing test.
    return QTest::qWaitFor(done, 10000);
}

// A null model counts as not shown, so a poll can begin before the page or its model exists.
bool shown(QObject* model)
{
    return model && model->property("shown").toBool();
}

} // namespace

// Qt Test runs the private slots as separate tests, and a slot with a partner ending in _data once
// per row of that table. With a rig local to each run, no friendship, mute or route carries over
// to the next.
class TestPeopleScreens : public QObject {
    Q_OBJECT

private slots:
    // A friend's page in the phone layout: the name as text, the actions;
    // sending opens the chat.
    void aFriendsPage()
    {
        PeopleScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/detail?id=") + rig.bob);
        QVERIFY(rig.runUntil([&] { return shown(rig.pageModel()); }));
        QCOMPARE(rig.inTop(QStringLiteral("userDetailName"))->property("text").toString(),
                 QStringLiteral("Bob <b>Builder</b>"));
        QVERIFY(rig.inTop(QStringLiteral("userDetailAction_send")));
        QVERIFY(rig.inTop(QStringLiteral("userDetailAction_call")));
        QVERIFY(rig.inTop(QStringLiteral("userDetailFriendData"))->isVisible());
        rig.saveShot(QStringLiteral("user-detail-500"));

        rig.router().push(QStringLiteral("/contacts/detail/friend?id=") + rig.bob);
        QVERIFY(rig.runUntil([&] { return shown(rig.pageModel()); }));
        rig.saveShot(QStringLiteral("friend-data-500"));
        rig.router().pop();

        // Wait for the path before touching the model: pageModel() takes whichever page is on top,
        // and sendMessage has to go to the detail page's model, not to that of the friend data
        // page being popped.
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/contacts/detail"; }));
        QMetaObject::invokeMethod(rig.pageModel(), "sendMessage");
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/chat"; }));
    }

    // A tap on the header's avatar shows it alone, full screen; without an
    // avatar the tap opens nothing.
    void theAvatarOpensAlone_data()
    {
        QTest::addColumn<QString>("avatar");
        // Nothing has to answer at this address, because the test compares the reference handed to
        // the preview and not a picture.
        QTest::newRow("an avatar") << "http://127.0.0.1:9/a/dora.png";
        QTest::newRow("none") << "";
    }
    // Both rows share the way up to the tap. After it, the row without an avatar checks that
    // nothing was pushed and returns early, while the other waits for the preview.
    void theAvatarOpensAlone()
    {
        QFETCH(QString, avatar);
        PeopleScreensRig rig;
        rig.seed();
        // The row without an avatar adds a user whose extra fields are empty, so the key is absent
        // altogether and not present with an empty text.
        const QString dora = rig.session.addUser(
            QStringLiteral("dora"), QStringLiteral("pw"), QStringLiteral("Dora"),
            avatar.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("avatar"), avatar}});
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/detail?id=") + dora);
        QVERIFY(serverAnswers([&] { return shown(rig.pageModel()); }));
        // Taken once the detail page is up, so the depth includes it. A page opened by the tap
        // would make the later value larger.
        const int depth = rig.depth();
        QVERIFY(clickShown(rig, QStringLiteral("userDetailAvatar")));
        if (avatar.isEmpty()) {
            // The condition can never hold, so the call uses up its limit of 300 and gives a late
            // push the chance to appear. Its false result is expected and therefore not checked.
            rig.runUntil([] { return false; }, 300);
            QCOMPARE(rig.depth(), depth);
            QCOMPARE(rig.path(), QStringLiteral("/contacts/detail"));
            return;
        }
        QQuickItem* preview = waitForShown(rig, QStringLiteral("imagePreviewPage"));
        QVERIFY(preview);
        // One reference at index 0 means that the preview received this picture alone, with no
        // neighbours to move to.
        QCOMPARE(preview->property("refs").toStringList(), QStringList{avatar});
        QCOMPARE(preview->property("index").toInt(), 0);
    }

    // Opened from Ann's group, Bob's page shows the group block; the owner
    // makes him manager through the confirmation, and the server agrees.
    void aMembersPageFromTheGroup()
    {
        PeopleScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        // The group id is percent-encoded because it stands in a query beside another parameter: a
        // raw & or # in it would cut the value short.
        rig.router().push(QStringLiteral("/contacts/detail?id=") + rig.bob +
                          QStringLiteral("&group_id=") + QString::fromLatin1(QUrl::toPercentEncoding(rig.team)));
        // Being shown is not enough here, as the page is also shown for users without a group
        // block. The toggle further down needs the block's data.
        QVERIFY(rig.runUntil([&] {
            return shown(rig.pageModel()) && rig.pageModel()->property("hasGroupBlock").toBool();
        }));
        QVERIFY(rig.inTop(QStringLiteral("userGroupBlock"))->isVisible());
        rig.saveShot(QStringLiteral("user-detail-group-500"));
        // The call comes back while the question is still open, so the dialog's button has to be
        // waited for before it can be pressed.
        QMetaObject::invokeMethod(rig.pageModel(), "toggleGroupManager");
        QVERIFY(rig.runUntil([&] {
            return findItem(rig.window()->contentItem(), QStringLiteral("dialogAction1"));
        }));
        rig.saveShot(QStringLiteral("user-detail-confirm-500"));
        QVERIFY(rig.press(QStringLiteral("dialogAction1")));
        // In the group fake, role 1 is the owner, 2 a manager, 3 a plain member and 0 someone
        // outside the group. The server's role is checked first and the page's own flag after it,
        // since the page follows the server.
        QVERIFY(rig.runUntil([&] { return rig.groups.roleOf(rig.team, rig.bob) == 2; }));
        QVERIFY(rig.runUntil([&] { return rig.pageModel()->property("isManager").toBool(); }));
    }

    // The owner's group block on a member's page asks through the group
    // members page's own sheets, tapped as a user would: what the server
    // then holds, and whether the page closes. A cancelled sheet sends
    // nothing.
    void theGroupBlockSheets_data()
    {
        QTest::addColumn<qint64>("mutedBefore");
        QTest::addColumn<QStringList>("taps");
        // The mute the server holds afterwards: days and preset, -1 for none.
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("preset");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("pathAfter");

        const QString detail = QStringLiteral("/contacts/detail");
        // A preset is held as one day plus its number, here 1 and 2. Custom days have preset 0:
        // the field starts at 1, so two taps on plus in the next row give 3.
        QTest::newRow("mute one hour")
            << qint64(0) << QStringList{"userGroupMute", "memberNoSpeakPreset2", "memberNoSpeakOk"}
            << qint64(1) << qint64(2) << true << false << detail;
        QTest::newRow("mute three days")
            << qint64(0) << QStringList{"userGroupMute", "memberNoSpeakPlus", "memberNoSpeakPlus", "memberNoSpeakOk"}
            << qint64(3) << qint64(0) << true << false << detail;
        QTest::newRow("mute cancelled")
            << qint64(0) << QStringList{"userGroupMute", "memberNoSpeakCancel"}
            << qint64(-1) << qint64(-1) << true << false << detail;
        // The member already has a mute of 4 days, so the field starts at 4 and a single tap on
        // minus leaves 3.
        QTest::newRow("muted member: the sheet starts from the days, one less")
            << qint64(4) << QStringList{"userGroupMute", "memberNoSpeakMinus", "memberNoSpeakOk"}
            << qint64(3) << qint64(0) << true << false << detail;
        QTest::newRow("muted member: lift")
            << qint64(4) << QStringList{"userGroupMute", "memberNoSpeakLift"}
            << qint64(-1) << qint64(-1) << true << false << detail;
        // Once the member is removed the page has lost its subject and closes, which leaves the
        // home route beneath it. The cancelled rows stay on the detail path.
        QTest::newRow("remove")
            << qint64(0) << QStringList{"userGroupRemove", "memberRemoveOk"}
            << qint64(-1) << qint64(-1) << false << false << QStringLiteral("/");
        QTest::newRow("remove with the blacklist")
            << qint64(0) << QStringList{"userGroupRemove", "memberRemoveBlacklist", "memberRemoveOk"}
            << qint64(-1) << qint64(-1) << false << true << QStringLiteral("/");
        QTest::newRow("remove cancelled")
            << qint64(0) << QStringList{"userGroupRemove", "memberRemoveCancel"}
            << qint64(-1) << qint64(-1) << true << false << detail;
    }
    // Plays one row's taps on the group block and its sheet, then waits for three things in turn:
    // the sheet gone, the expected path, and the group fake in the row's final state.
    void theGroupBlockSheets()
    {
        QFETCH(qint64, mutedBefore);
        QFETCH(QStringList, taps);
        QFETCH(qint64, days);
        QFETCH(qint64, preset);
        QFETCH(bool, member);
        QFETCH(bool, blocked);
        QFETCH(QString, pathAfter);

        PeopleScreensRig rig;
        rig.seed();
        // The mute is put into the fake before the window starts, so the page's first load already
        // reports it and the sheet can begin from its days.
        if (mutedBefore > 0)
            rig.groups.setMute(rig.team, rig.bob, mutedBefore);
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/detail?id=") + rig.bob +
                          QStringLiteral("&group_id=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(rig.team)));
        QVERIFY(rig.runUntil([&] {
            return shown(rig.pageModel()) && rig.pageModel()->property("hasGroupBlock").toBool();
        }));
        // The number of requests so far serves as the first index that can belong to the taps;
        // asked() skips all entries below it.
        const int before = int(rig.server.requests().size());
        // The first tap of a row decides which of the two sheets is expected; the taps after it
        // are made inside that sheet.
        const QString sheetName = taps.first() == u"userGroupMute"
                                      ? QStringLiteral("memberNoSpeakSheet")
                                      : QStringLiteral("memberRemoveSheet");
        for (const QString& tap : std::as_const(taps)) {
            QVERIFY2(clickShown(rig, tap), qPrintable(tap));
            if (tap == taps.first()) {
                QVERIFY(waitForShown(rig, sheetName));
                if (sheetName == u"memberNoSpeakSheet") {
                    // The field shows the running mute's days but at least 1: 4 gives "4" and 0
                    // gives "1". Lifting is offered only when there is a mute to lift.
                    QCOMPARE(findItem(rig.window(), QStringLiteral("memberNoSpeakDays"))
                                 ->property("text").toString(),
                             QString::number(qMax<qint64>(mutedBefore, 1)));
                    QCOMPARE(shownNow(rig, QStringLiteral("memberNoSpeakLift")), mutedBefore > 0);
                }
                // The tag is a plain C string, and wrapping the other side in a QByteArray makes
                // this compare text and not pointers. One row for each sheet takes the picture.
                if (QTest::currentDataTag() == QByteArray("mute three days") ||
                    QTest::currentDataTag() == QByteArray("remove"))
                    rig.saveShot(QStringLiteral("user-detail-") + sheetName + QStringLiteral("-500"));
            }
        }
        QVERIFY(rig.runUntil([&] { return !shownNow(rig, sheetName); }));
        QVERIFY(rig.runUntil([&] { return rig.path() == pathAfter; }));

        // Looks for either group request, whichever sheet was opened, so a cancelled sheet that
        // triggered the wrong one would be noticed too.
        const auto asked = [&] {
            for (const RecordedRequest& r : rig.server.requests())
                if (r.index >= before && (r.path == u"/enterprise/group/setNoSpeak" ||
                                          r.path == u"/enterprise/group/removeUser"))
                    return true;
            return false;
        };
        // Compares membership, blacklist and mute together. An expected -1 for days means no mute
        // at all: has_value() must then be false, and the last line passes through !mute. With
        // days 3 and preset 0 a mute must exist and match both numbers.
        const auto settled = [&] {
            const auto mute = rig.groups.mute(rig.team, rig.bob);
            return (rig.groups.roleOf(rig.team, rig.bob) != 0) == member &&
                   rig.groups.isBlocked(rig.team, rig.bob) == blocked &&
                   mute.has_value() == (days >= 0) &&
                   (!mute || (mute->days == days && mute->preset == preset));
        };
        // After a cancel the fake still holds what it held before, so settled() would be true at
        // once and prove little. Time is allowed to pass first, and then the request log must show
        // that nothing was sent.
        if (QByteArray(QTest::currentDataTag()).endsWith("cancelled")) {
            rig.runUntil([] { return false; }, 300);
            QVERIFY(!asked());
        } else {
            QVERIFY(rig.runUntil(asked));
        }
        QVERIFY(rig.runUntil(settled));
    }

    // In the 1200 px frame the contacts pane embeds the page; deleting the
    // friend there empties the pane.
    void theContactsPane()
    {
        PeopleScreensRig rig;
        rig.seed();
        // The desktop flag and the width belong together and are both given before or at the
        // start, because the window is created in that layout.
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        // Tab 1 holds the contacts. The page may exist while hidden, so the wait below asks for
        // visibility as well, and it fills the pointer used afterwards.
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QQuickItem* contacts = nullptr;
        QVERIFY(rig.runUntil([&] {
            contacts = findItem(rig.window()->contentItem(), QStringLiteral("contactsPage"));
            return contacts && contacts->isVisible();
        }));
        // An untyped parameter of a QML function is a QVariant to the meta-object system. The id
        // is wrapped accordingly, as a plain QString argument would not match the signature.
        QMetaObject::invokeMethod(contacts, "openFriend", Q_ARG(QVariant, QVariant(rig.bob)));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* page = rig.paneDetail();
            return page && shown(page->property("pageModel").value<QObject*>());
        }));
        rig.saveShot(QStringLiteral("user-detail-pane-1200"));

        QObject* model = rig.paneDetail()->property("pageModel").value<QObject*>();
        QMetaObject::invokeMethod(model, "deleteFriend");
        QQuickItem* message = waitForShown(rig, QStringLiteral("memberRemoveMessage"));
        QVERIFY(message);
        // Deleting a friend uses the same sheet items as removing a group member, so the
        // question's wording is what tells the two apart.
        QCOMPARE(message->property("text").toString(), QStringLiteral("Delete this friend?"));
        rig.saveShot(QStringLiteral("user-detail-delete-1200"));
        QVERIFY(clickShown(rig, QStringLiteral("memberRemoveOk")));
        QVERIFY(rig.runUntil([&] { return !rig.chat.areFriends(rig.ann, rig.bob); }));
        // Two conditions show that the pane is empty: the embedded page is gone and the hint to
        // pick a contact has taken its place.
        QVERIFY(rig.runUntil([&] {
            return rig.paneDetail() == nullptr &&
                   findItem(rig.window()->contentItem(), QStringLiteral("desktopPickContact"));
        }));
    }

    // Searching a stranger and adding them: the application reaches the
    // server with its remark; once they accept there, they are in Ann's
    // stored friends and on the contacts tab.
    void searchAndAddAFriend()
    {
        PeopleScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/search"));
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("userSearchField")); }));
        // The text "ci" occurs in Cid's account and name but not in Ann's or Bob's, so exactly one
        // row is expected: row 0 present and row 1 absent.
        rig.typeInto(rig.inTop(QStringLiteral("userSearchField")), QStringLiteral("ci"));
        QVERIFY(serverAnswers([&] { return rig.inTop(QStringLiteral("userSearchRow_0")); }));
        QVERIFY(!rig.inTop(QStringLiteral("userSearchRow_1")));
        rig.saveShot(QStringLiteral("user-search-500"));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("userSearchAction_0"))));
        QVERIFY(serverAnswers([&] {
            return rig.path() == u"/contacts/detail" && shown(rig.pageModel());
        }));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("userDetailAction_add"))));
        QVERIFY(rig.runUntil([&] { return rig.onScreen(QStringLiteral("promptField")); }));
        // The keys go to whatever has the focus, with no tap beforehand, so this also relies on
        // the prompt focusing its field when it opens.
        rig.typeKeys(QStringLiteral("Ann from work"));
        rig.saveShot(QStringLiteral("user-detail-add-500"));
        QVERIFY(rig.press(QStringLiteral("dialogAction1")));
        QVERIFY(serverAnswers([&] { return rig.friends.applications().size() == 1; }));
        const auto sent = rig.friends.applications().first();
        QCOMPARE(sent.fromUserId, rig.ann);
        QCOMPARE(sent.toUserId, rig.cid);
        // Only the end is compared, which leaves room for text that the field held before the
        // typed words.
        QVERIFY(sent.remark.endsWith(u"Ann from work"));

        // Cid's consent is given directly in the fake, without any action in the window. The new
        // friend row can therefore appear only if the change reaches the client from the server.
        QVERIFY(rig.friends.answer(sent.id, true));
        rig.router().go(QStringLiteral("/"));
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QVERIFY(serverAnswers([&] {
            return rig.onScreen(QStringLiteral("contactsFriend_") + rig.cid) != nullptr;
        }));
    }

    // The group list: tabs by role, the search mode, a row opens the chat.
    void theGroupList()
    {
        PeopleScreensRig rig;
        rig.seed();
        const QString club = rig.chat.addGroup(QStringLiteral("Chess club"), rig.cid, {rig.ann});
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/group"));
        // Reads the rows by their numbered names and stops at the first missing number, so an
        // empty list gives an empty result and the names come in row order.
        const auto rows = [&] {
            QStringList names;
            for (int i = 0;; ++i) {
                QQuickItem* row = rig.inTop(QStringLiteral("groupListRow_%1").arg(i));
                if (!row)
                    return names;
                names.append(row->property("displayName").toString());
            }
        };
        QVERIFY(serverAnswers([&] { return rows().size() == 2; }));
        rig.saveShot(QStringLiteral("group-list-500"));
        // Tab 1 leaves the groups Ann owns and tab 3 those where she is a plain member, so each of
        // her two groups shows under one of them.
        QVERIFY(tapItem(rig.inTop(QStringLiteral("groupListTab_1"))));
        QVERIFY(rig.runUntil([&] { return rows() == QStringList{QStringLiteral("Team")}; }));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("groupListTab_3"))));
        QVERIFY(rig.runUntil([&] { return rows() == QStringList{QStringLiteral("Chess club")}; }));

        QVERIFY(tapItem(rig.inTop(QStringLiteral("groupListSearchToggle"))));
        // Tab 3 was chosen last and showed only the chess club, yet the search finds "Team": it is
        // not limited to that tab, and "tea" matches regardless of case.
        rig.typeInto(rig.inTop(QStringLiteral("groupListField")), QStringLiteral("tea"));
        QVERIFY(rig.runUntil([&] { return rows() == QStringList{QStringLiteral("Team")}; }));
        rig.saveShot(QStringLiteral("group-list-search-500"));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("groupListRow_0"))));
        QVERIFY(serverAnswers([&] { return rig.path() == u"/message/chat"; }));
        Q_UNUSED(club);
    }

    // The group pages with content, in the phone layout and in the 1200 px
    // frame: what they are about is on screen, inside the window.
    void theGroupPagesShowTheirContent_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("content");
        // Two widths and four pages make eight rows. The locations carry placeholders in braces,
        // because the ids exist only after the test body has seeded its rig.
        for (const int width : {500, 1200}) {
            const QByteArray w = QByteArray::number(width);
            QTest::newRow("group list " + w)
                << width << "/contacts/group" << "groupList"
                << QStringList{"groupListRow_0", "groupListRow_1", "groupListTab_3"};
            QTest::newRow("group join " + w)
                << width << "/message/group/info?group_id={club}" << "groupJoin"
                << QStringList{"groupJoinTitle", "groupJoinButton"};
            QTest::newRow("user selection " + w)
                << width << "/index/userSelection?contact_id={cid}" << "userSelection"
                << QStringList{"userSelectionRow_0", "userSelectionBar", "userSelectionComplete"};
            QTest::newRow("group QR code " + w)
                << width << "/index/qrcode?group_id={team}" << "qrCode"
                << QStringList{"qrCodePicture", "qrCodeSave"};
        }
    }
    void theGroupPagesShowTheirContent()
    {
        QFETCH(int, width);
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(QStringList, content);
        PeopleScreensRig rig;
        rig.seed();
        // Ann is a member of the chess club; the hiking group she may join.
        rig.chat.addGroup(QStringLiteral("Chess club"), rig.cid, {rig.ann});
        // This id replaces the {club} placeholder. Ann must not be a member here, or the join page
        // would have nothing to offer her.
        const QString club = rig.chat.addGroup(QStringLiteral("Hiking"), rig.cid, {rig.bob});
        // The limit of 900 lies between the two widths used: 500 gives the phone layout and 1200
        // the desktop frame.
        rig.desktop = width > 900;
        QVERIFY(rig.start(true, width));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const auto encoded = [](const QString& id) {
            return QString::fromLatin1(QUrl::toPercentEncoding(id));
        };
        location.replace(QStringLiteral("{club}"), encoded(club))
            .replace(QStringLiteral("{cid}"), encoded(rig.cid))
            .replace(QStringLiteral("{team}"), encoded(rig.team));
        rig.router().push(location);
        QQuickItem* pageItem = waitForShown(rig, page + QStringLiteral("Page"));
        QVERIFY(pageItem);
        for (const QString& name : std::as_const(content)) {
            QQuickItem* item = nullptr;
            QVERIFY2(rig.runUntil([&] { return (item = shownItem(rig, name)) != nullptr; }),
                     qPrintable(name));
            // The item's own rectangle is turned into window coordinates first. contains() then
            // demands the whole box, so an item cut off at an edge fails as well.
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(QRectF(0, 0, width, rig.window()->height()).contains(box),
                     qPrintable(name + QStringLiteral(" lies outside the window")));
        }
        // Nothing of the page draws beside it, over the frame's other
        // columns.
        rig.window()->grabWindow();
        const QRectF area =
            pageItem->mapRectToScene(QRectF(0, 0, pageItem->width(), pageItem->height()));
        // Direct children only; hidden parts and those without an area draw nothing of their own
        // and are skipped.
        for (QQuickItem* part : pageItem->childItems()) {
            if (!part->isVisible() || part->width() <= 0 || part->height() <= 0)
                continue;
            const QRectF box = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
            // One pixel of slack on each side absorbs rounding: for a page starting at x = 400, a
            // part at 399 still passes and one at 398 does not.
            QVERIFY2(area.adjusted(-1, -1, 1, 1).contains(box),
                     qPrintable(part->objectName() + QStringLiteral(" lies beside the page")));
        }
        rig.saveShot(page + QStringLiteral("-") + QString::number(width));
    }

    // Creating a group from the selection page with a preset stranger and a
    // ticked friend: the server has it with the three of them, the new chat
    // replaces the page, and back leads home.
    void createAGroup()
    {
        PeopleScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/index/userSelection?contact_id=") + rig.cid);
        QQuickItem* bobRow = nullptr;
        QVERIFY(serverAnswers([&] {
            // The assignment in the loop's condition ends the search at the first missing row and
            // leaves the pointer null. Rows may still be arriving, so each poll counts again from
            // 0, and only a match ends the wait with Bob's row set.
            for (int i = 0; (bobRow = rig.inTop(QStringLiteral("userSelectionRow_%1").arg(i))); ++i) {
                if (bobRow->property("contactId").toString() == rig.bob)
                    return true;
            }
            return false;
        }));
        QVERIFY(tapItem(bobRow));
        QVERIFY(rig.runUntil([&] {
            // Cid comes preset through the location and Bob was just ticked, which makes 2. Ann,
            // who creates the group, is not counted although she ends up in it.
            QObject* model = rig.inTop(QStringLiteral("userSelectionPage"))->property("pageModel").value<QObject*>();
            return model->property("pickedCount").toInt() == 2;
        }));
        rig.saveShot(QStringLiteral("user-selection-500"));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("userSelectionComplete"))));
        QVERIFY(serverAnswers([&] { return rig.path() == u"/message/chat"; }));
        // The location has the form /message/chat?id=..., and section() from field 1 returns all
        // that follows the first equals sign, even if the id contains another one. Decoding undoes
        // the percent-encoding: "a%20b" becomes "a b".
        const QString group =
            QUrl::fromPercentEncoding(rig.router().currentLocation().section(u'=', 1).toUtf8());
        QCOMPARE(rig.groups.roleOf(group, rig.ann), 1);
        QCOMPARE(rig.groups.roleOf(group, rig.bob), 3);
        QCOMPARE(rig.groups.roleOf(group, rig.cid), 3);
        rig.router().pop();
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/"; }));
    }
};

// The test class is declared in a .cpp file, so its moc file has to be included below; without it
// the class's meta-object would be undefined at link time.
QTEST_MAIN(TestPeopleScreens)
#include "tst_people_screens.moc"
