#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "fake_friend_state.h"
#include "fake_group_state.h"
#include "fake_search_state.h"
#include "features/home/home_tab_index.h"
#include "main_window_rig.h"
#include "qml_harness.h"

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
    FakeFriendState friends{server, session, chat};
    FakeSearchState search{server, session, chat};
    FakeGroupState groups{server, session, chat, harness.clock()};
    QString ann;
    QString bob;
    QString cid;
    QString team;

    void seed()
    {
        ann = addAnn();
        bob = session.addUser(QStringLiteral("13912345678"), QStringLiteral("pw"),
                              QStringLiteral("Bob <b>Builder</b>"));
        cid = session.addUser(QStringLiteral("cid"), QStringLiteral("pw"), QStringLiteral("Cid"));
        chat.addFriends(ann, bob);
        team = chat.addGroup(QStringLiteral("Team"), ann, {bob});
        search.setGroupInfoSource(
            [this](const QString& group, const QString& viewer, const QString& viewed) {
                return groups.userGroupInfo(group, viewer, viewed);
            });
    }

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
        QQuickItem* pane = findItem(window()->contentItem(), QStringLiteral("desktopDetailPane"));
        return pane ? findItem(pane, QStringLiteral("userDetailPage")) : nullptr;
    }

    // Presses a button of the sheet or dialog on screen.
    bool press(const QString& name)
    {
        QQuickItem* button = findItem(window()->contentItem(), name);
        return button && QMetaObject::invokeMethod(button, "clicked");
    }
};

bool shown(QObject* model)
{
    return model && model->property("shown").toBool();
}

} // namespace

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

        QVERIFY(rig.runUntil([&] { return rig.path() == u"/contacts/detail"; }));
        QMetaObject::invokeMethod(rig.pageModel(), "sendMessage");
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/chat"; }));
    }

    // Opened from Ann's group, Bob's page shows the group block; the owner
    // makes him manager through the confirmation, and the server agrees.
    void aMembersPageFromTheGroup()
    {
        PeopleScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/detail?id=") + rig.bob +
                          QStringLiteral("&group_id=") + QString::fromLatin1(QUrl::toPercentEncoding(rig.team)));
        QVERIFY(rig.runUntil([&] {
            return shown(rig.pageModel()) && rig.pageModel()->property("hasGroupBlock").toBool();
        }));
        QVERIFY(rig.inTop(QStringLiteral("userGroupBlock"))->isVisible());
        rig.saveShot(QStringLiteral("user-detail-group-500"));
        QMetaObject::invokeMethod(rig.pageModel(), "toggleGroupManager");
        QVERIFY(rig.runUntil([&] {
            return findItem(rig.window()->contentItem(), QStringLiteral("dialogAction1"));
        }));
        rig.saveShot(QStringLiteral("user-detail-confirm-500"));
        QVERIFY(rig.press(QStringLiteral("dialogAction1")));
        QVERIFY(rig.runUntil([&] { return rig.groups.roleOf(rig.team, rig.bob) == 2; }));
        QVERIFY(rig.runUntil([&] { return rig.pageModel()->property("isManager").toBool(); }));
    }

    // In the 1200 px frame the contacts pane embeds the page; deleting the
    // friend there empties the pane.
    void theContactsPane()
    {
        PeopleScreensRig rig;
        rig.seed();
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QQuickItem* contacts = nullptr;
        QVERIFY(rig.runUntil([&] {
            contacts = findItem(rig.window()->contentItem(), QStringLiteral("contactsPage"));
            return contacts && contacts->isVisible();
        }));
        QMetaObject::invokeMethod(contacts, "openFriend", Q_ARG(QVariant, QVariant(rig.bob)));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* page = rig.paneDetail();
            return page && shown(page->property("pageModel").value<QObject*>());
        }));
        rig.saveShot(QStringLiteral("user-detail-pane-1200"));

        QObject* model = rig.paneDetail()->property("pageModel").value<QObject*>();
        QMetaObject::invokeMethod(model, "deleteFriend");
        QVERIFY(rig.runUntil([&] {
            return findItem(rig.window()->contentItem(), QStringLiteral("blacklistOk"));
        }));
        rig.saveShot(QStringLiteral("user-detail-delete-1200"));
        QVERIFY(rig.press(QStringLiteral("blacklistOk")));
        QVERIFY(rig.runUntil([&] { return !rig.chat.areFriends(rig.ann, rig.bob); }));
        QVERIFY(rig.runUntil([&] {
            return rig.paneDetail() == nullptr &&
                   findItem(rig.window()->contentItem(), QStringLiteral("desktopPickContact"));
        }));
    }
};

QTEST_MAIN(TestPeopleScreens)
#include "tst_people_screens.moc"
