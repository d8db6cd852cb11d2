#include "core/config/app_config.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "data/model/conversation.h"
#include "data/repo/conversation_repository.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "features/home/home_tab_index.h"
#include "log_capture.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "task_probe.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>


using namespace Qt::StringLiterals;
using namespace tessaro;
using namespace tessaro::test;

namespace {

QString stubScreen(QQuickItem* page)
{
    QQuickItem* stub = page ? findItem(page, QStringLiteral("routeStubPage")) : nullptr;
    return stub ? stub->property("routeScreen").toString() : QString();
}

} // namespace

class TestMainWindowNavigation : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));
    }

    void signedOutLandsOnLoginAfterTheSplash()
    {
        LogCapture log;
        MainWindowRig rig;
        QVERIFY(rig.start(false));
        QVERIFY(rig.settleOn(QStringLiteral("/login")));
        QVERIFY(runEventsUntil([&] { return rig.inTop(QStringLiteral("loginPage")) != nullptr; }));
        QCOMPARE(rig.depth(), 1);
        const QStringList routes = log.linesContaining(QStringLiteral("[路由]"));
        QVERIFY(!routes.isEmpty());
        QVERIFY(routes.first().contains(u"/splash（1 页）"));
        QVERIFY(routes.last().contains(u"/login（1 页）"));
    }

    void aStoredSessionGoesHome()
    {
        MainWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(runEventsUntil([&] { return rig.inTop(QStringLiteral("homeShell")) != nullptr; }));
        QVERIFY(rig.inTop(QStringLiteral("homeTabBar")));
        rig.saveShot(QStringLiteral("home-500"));
    }

    // Every frame from the window's first: the splash until the session is
    // known, then the screen it leads to, never an empty window between.
    void theFirstFrameShowsTheSplashThenTheLanding_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("landing");
        QTest::newRow("stored session, phone layout") << true << false << 500 << "homeShell";
        QTest::newRow("stored session, desktop frame") << true << true << 1200 << "desktopFrame";
        QTest::newRow("signed out") << false << false << 500 << "loginPage";
    }
    void theFirstFrameShowsTheSplashThenTheLanding()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, desktop);
        QFETCH(int, width);
        QFETCH(QString, landing);
        // Declared before the rig: its window may still draw while it goes.
        QStringList frames;
        const auto showing = [landing](QQuickWindow* window) {
            for (const QString& name : {landing, QStringLiteral("splashPage")}) {
                const QQuickItem* item = findItem(window, name);
                if (item && item->isVisible() && item->width() > 0)
                    return name;
            }
            return QStringLiteral("nothing");
        };
        MainWindowRig rig;
        rig.desktop = desktop;
        rig.onShown = [&](QQuickWindow* window) {
            window->resize(width, 800);
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&, window] {
                const QString now = showing(window);
                if (frames.isEmpty() || frames.last() != now)
                    frames.append(now);
            });
        };
        QVERIFY(rig.start(signedIn, width));
        QVERIFY(runEventsUntil([&] { return frames.contains(landing); }, 100000));
        QCOMPARE(frames, (QStringList{QStringLiteral("splashPage"), landing}));
    }

    void signingOutFromADeepStackLeavesOnlyLogin()
    {
        MainWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/mine/setting"));
        rig.router().push(QStringLiteral("/message/chat?id=c1"));
        rig.router().push(QStringLiteral("/nowhere?x=1"));
        QVERIFY(runEventsUntil([&] { return rig.depth() == 4; }));
        QVERIFY(rig.inTop(QStringLiteral("routeNotFoundPage")));
        QCOMPARE(rig.inTop(QStringLiteral("routeNotFoundText"))->property("text").toString(),
                 QStringLiteral("No page for: /nowhere?x=1"));
        rig.saveShot(QStringLiteral("not-found"));

        rig.main->container().read(sessionStoreProvider).clearSession();
        QVERIFY(rig.settleOn(QStringLiteral("/login")));
        QVERIFY(runEventsUntil([&] { return rig.depth() == 1; }));
        QVERIFY(rig.inTop(QStringLiteral("loginPage")));
    }

    // The count-to-text table is tested on its own (tst_shell_tabs); here the
    // badge of the real window: hidden while nothing is unread.
    void theUnreadBadgeIsHiddenAtZero()
    {
        MainWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QQuickItem* badge = nullptr;
        QVERIFY(runEventsUntil([&] {
            badge = rig.inTop(QStringLiteral("homeUnreadBadge_message"));
            return badge != nullptr;
        }));
        QCOMPARE(badge->property("text").toString(), QString());
        QVERIFY(!badge->isVisible());
    }

    // Messages pushed to the signed-in user count on the message tab's badge,
    // which caps its text at "99+". The window's time is fake: the waits let it
    // run, so the preference write that the connection's "init" awaits lands
    // and the socket is bound to the user before anything is posted.
    void theUnreadBadgeCountsIncomingMessages()
    {
        MainWindowRig rig;
        const QString ann = rig.addAnn();
        const QString bob =
            rig.session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        QVERIFY(rig.chat.addFriends(ann, bob));
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(rig.runUntil([&] { return !rig.session.connectionsOf(ann).isEmpty(); }));
        QQuickItem* badge = rig.inTop(QStringLiteral("homeUnreadBadge_message"));
        QVERIFY(badge);
        const auto badgeShows = [&](const QString& text) {
            return rig.runUntil(
                [&] { return badge->property("text").toString() == text && badge->isVisible(); });
        };
        QVERIFY(rig.chat.postMessage(bob, ann, QStringLiteral("m1")));
        QVERIFY(badgeShows(QStringLiteral("1")));
        for (int i = 2; i <= 99; ++i)
            QVERIFY(rig.chat.postMessage(bob, ann, QStringLiteral("m%1").arg(i)));
        QVERIFY(badgeShows(QStringLiteral("99")));
        QVERIFY(rig.chat.postMessage(bob, ann, QStringLiteral("m100")));
        QVERIFY(badgeShows(QStringLiteral("99+")));
    }

    // On the desktop rail the message tab's badge stays whole inside the
    // rail at both widths: the list column beside it is drawn over anything
    // that reaches past, which cut "99+" down to "99-".
    void theRailBadgeStaysWholeInsideTheRail_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("900 px") << 900;
        QTest::newRow("1200 px") << 1200;
    }
    void theRailBadgeStaysWholeInsideTheRail()
    {
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        rig.postQuietly(rig.bob, rig.ann, 120);
        QVERIFY(rig.startBound(width));
        QQuickItem* badge = nullptr;
        QVERIFY(rig.runUntil([&] {
            badge = findShownItem(rig.window(), u"desktopRailBadge_message"_s);
            return badge && badge->property("text").toString() == u"99+";
        }));
        rig.settle();
        const QQuickItem* rail = findShownItem(rig.window(), u"desktopRail"_s);
        QVERIFY(rail);
        const QRectF railArea = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        const QRectF shown = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
        QVERIFY2(railArea.contains(shown),
                 qPrintable(u"badge from %1 to %2, rail to %3"_s.arg(shown.left()).arg(shown.right()).arg(railArea.right())));
        // On screen the red pill reaches its own right end.
        const QImage grab = rig.window()->grabWindow();
        const QColor end = grab.pixelColor(
            (QPointF(shown.right() - 3, shown.center().y()) * grab.devicePixelRatio()).toPoint());
        QVERIFY2(end.red() > 200 && end.green() < 140, qPrintable(end.name()));
        rig.saveShot(u"rail-badge-%1"_s.arg(width));
    }

    void theAddMenuRows_data()
    {
        QTest::addColumn<int>("runMode");
        QTest::addColumn<int>("groupChat");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all") << 2 << 1 << QStringList{"refresh", "addFriend", "createGroup", "scan"};
        QTest::newRow("run mode 1") << 1 << 1 << QStringList{"refresh", "createGroup", "scan"};
        QTest::newRow("groups off") << 2 << 0 << QStringList{"refresh", "addFriend", "scan"};
    }
    void theAddMenuRows()
    {
        QFETCH(int, runMode);
        QFETCH(int, groupChat);
        QFETCH(QStringList, rows);
        MainWindowRig rig;
        const QJsonObject config{
            {QStringLiteral("sysInfo"), QJsonObject{{QStringLiteral("runMode"), runMode}}},
            {QStringLiteral("chatInfo"), QJsonObject{{QStringLiteral("groupChat"), groupChat}}}};
        QVERIFY(rig.start(true, 500, config));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        SessionStore& session = rig.main->container().read(sessionStoreProvider);
        QVERIFY(runEventsUntil(
            [&] {
                const GlobalConfig& config = session.state().config;
                return config.sysInfo.runMode == runMode && config.chatInfo.groupChat == groupChat;
            },
            100000));
        QQuickItem* menu = nullptr;
        QVERIFY(runEventsUntil([&] {
            menu = rig.inTop(QStringLiteral("shellAddMenu"));
            return menu && menu->isVisible();
        }));
        const QVariantList shown = menu->property("rows").toList();
        QStringList names;
        for (const QVariant& row : shown)
            names.append(row.toMap().value(QStringLiteral("name")).toString());
        QCOMPARE(names, rows);
    }

    void aTabSwitchKeepsTheOtherTabsScroll()
    {
        MainWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        // Enough stored conversations for the list to scroll.
        ConversationRepository& repo = rig.main->container().read(conversationRepositoryProvider);
        for (int i = 0; i < 30; ++i) {
            Conversation c;
            c.id = QStringLiteral("c%1").arg(i);
            c.displayName = QStringLiteral("Chat %1").arg(i);
            c.lastSendTime = 1'700'000'000'000 - i * 60'000;
            TaskProbe<> stored(repo.upsert(c));
            QVERIFY(runEventsUntil([&] { return stored.done(); }, 100000));
        }
        QQuickItem* list = nullptr;
        QVERIFY(runEventsUntil([&] {
            list = rig.inTop(QStringLiteral("conversationList"));
            return list != nullptr && list->property("count").toInt() >= 30;
        }, 100000));
        list->setProperty("contentY", 150.0);
        HomeTabIndex& tab = rig.main->container().read(homeTabIndexProvider);
        tab.setIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(!list->isVisible());
        tab.setIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(list->isVisible());
        QCOMPARE(list->property("contentY").toDouble(), 150.0);
    }

    // The home builds only the page it shows; another tab's page is made the
    // first time a user picks its tab, with its content, and stays made.
    void aTabPageIsMadeWhenFirstShown_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("content");
        QTest::newRow("phone contacts") << 500 << u"homeTab_contacts"_s << u"contactsPage"_s
                                        << u"contactsEntry_newFriends"_s;
        QTest::newRow("phone compass") << 500 << u"homeTab_compass"_s << u"compassPage"_s
                                       << u"compassEntry_news"_s;
        QTest::newRow("phone mine") << 500 << u"homeTab_mine"_s << u"minePage"_s
                                    << u"mineProfileCard"_s;
        QTest::newRow("desktop contacts") << 1200 << u"desktopRailTab_contacts"_s
                                          << u"contactsPage"_s << u"contactsEntry_newFriends"_s;
    }

    void aTabPageIsMadeWhenFirstShown()
    {
        QFETCH(int, width);
        QFETCH(QString, tab);
        QFETCH(QString, page);
        QFETCH(QString, content);
        MainWindowRig rig;
        rig.desktop = width >= 900;
        QVERIFY(rig.start(true, width));
        QVERIFY(rig.settleOn(u"/"_s));
        QVERIFY(runEventsUntil([&] { return findShownItem(rig.top(), u"conversationList"_s); }));
        QVERIFY(waitForFirstFrame(rig.window()));
        rig.settle();
        QVERIFY2(!findItem(rig.window(), page), "made before its tab was shown");
        rig.saveShot(u"home-first-%1"_s.arg(width));

        QVERIFY(tapItem(findShownItem(rig.top(), tab)));
        QVERIFY(runEventsUntil([&] { return findShownItem(rig.top(), content) != nullptr; }));
        const QPointer<QQuickItem> made = findShownItem(rig.top(), page);
        QVERIFY(made);
        rig.saveShot(u"home-%1-%2"_s.arg(page).arg(width));
        // Back and forth: the same page, not a new one.
        HomeTabIndex& index = rig.main->container().read(homeTabIndexProvider);
        const int chosen = index.index();
        index.setIndex(0);
        QVERIFY(runEventsUntil([&] { return !made->isVisible(); }));
        index.setIndex(chosen);
        QVERIFY(runEventsUntil([&] { return made->isVisible(); }));
        QCOMPARE(findShownItem(rig.top(), page), made.get());
    }

    void crossing900KeepsTheTab()
    {
        MainWindowRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 600));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.main->container().read(homeTabIndexProvider).setIndex(2);
        QVERIFY(runEventsUntil([&] { return rig.inTop(QStringLiteral("homeNarrow")) != nullptr; }));
        rig.resize(1000);
        QQuickItem* frame = nullptr;
        QVERIFY(runEventsUntil([&] {
            frame = rig.inTop(QStringLiteral("desktopFrame"));
            return frame != nullptr;
        }));
        QCOMPARE(frame->property("tabKey").toString(), QStringLiteral("compass"));
        QVERIFY(rig.inTop(QStringLiteral("desktopTabPanel")));
        // The panel's page is read from its file when the panel first shows.
        QVERIFY(runEventsUntil([&] { return findShownItem(frame, u"compassEntry_news"_s) != nullptr; }));
        rig.resize(899);
        QVERIFY(runEventsUntil([&] { return rig.inTop(QStringLiteral("homeNarrow")) != nullptr; }));
        QCOMPARE(rig.main->container().read(homeTabIndexProvider).index(), 2);
    }

    void wideSelectionRules()
    {
        MainWindowRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 1400));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.saveShot(QStringLiteral("home-1400"));

        rig.router().push(QStringLiteral("/message/chat?id=X"));
        QQuickItem* frame = nullptr;
        QVERIFY(runEventsUntil([&] {
            frame = rig.inTop(QStringLiteral("desktopFrame"));
            return frame != nullptr;
        }));
        QObject* model = frame->property("frameModel").value<QObject*>();
        QVERIFY(model);
        QCOMPARE(model->property("conversationHighlight").toString(), QStringLiteral("X"));
        QQuickItem* chat = rig.inTop(QStringLiteral("chatPage"));
        QVERIFY(chat);
        QCOMPARE(chat->property("conversationId").toString(), QStringLiteral("X"));
        // Picking another row switches the pane without navigating.
        QQuickItem* list = rig.inTop(QStringLiteral("conversationListPage"));
        QVERIFY(list);
        QVERIFY(list->property("selectable").toBool());
        QMetaObject::invokeMethod(list, "conversationPicked", Q_ARG(QString, QStringLiteral("Y")));
        QVERIFY(runEventsUntil([&] {
            QQuickItem* c = rig.inTop(QStringLiteral("chatPage"));
            return c && c->property("conversationId").toString() == u"Y";
        }));
        QCOMPARE(rig.router().currentLocation(), QStringLiteral("/message/chat?id=X"));
        QCOMPARE(rig.depth(), 2);

        rig.router().push(QStringLiteral("/contacts/friend"));
        QVERIFY(runEventsUntil([&] {
            frame = rig.inTop(QStringLiteral("desktopFrame"));
            return frame && frame->property("tabKey").toString() == u"contacts";
        }));
        model = frame->property("frameModel").value<QObject*>();
        QCOMPARE(model->property("contactHighlight").toString(), QStringLiteral("newFriends"));
        QVERIFY(rig.inTop(QStringLiteral("desktopPane"))->isVisible());
        QVERIFY(rig.inTop(QStringLiteral("newFriendsPage")));

        // A route with no section keeps the tab last chosen on the rail.
        rig.main->container().read(homeTabIndexProvider).setIndex(3);
        rig.router().push(QStringLiteral("/mine/webview?title=t&src=https%3A%2F%2Fa.example"));
        QVERIFY(runEventsUntil([&] {
            frame = rig.inTop(QStringLiteral("desktopFrame"));
            return frame && frame->property("tabKey").toString() == u"mine";
        }));
        rig.resize(900);
        rig.saveShot(QStringLiteral("webview-900"));
    }

    // The home frame's pane reads the chat page the first time a row is
    // picked, filling the pane; later picks switch that same page to the new
    // conversation without navigating.
    void homePaneChatFollowsThePick()
    {
        MainWindowRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(u"/"_s));
        QQuickItem* pane = nullptr;
        QVERIFY(runEventsUntil([&] {
            pane = rig.inTop(u"desktopDetailPane"_s);
            return pane && findItem(pane, u"desktopPickChat"_s);
        }));
        QVERIFY(!findItem(pane, u"chatPage"_s));
        QQuickItem* list = nullptr;
        QVERIFY(runEventsUntil([&] { return (list = rig.inTop(u"conversationListPage"_s)) != nullptr; }));

        QMetaObject::invokeMethod(list, "conversationPicked", Q_ARG(QString, u"X"_s));
        QPointer<QQuickItem> chat;
        QVERIFY(runEventsUntil([&] { return (chat = findItem(pane, u"chatPage"_s)) != nullptr; }));
        QCOMPARE(chat->property("conversationId").toString(), u"X"_s);
        QVERIFY(chat->property("embedded").toBool());
        QVERIFY(runEventsUntil([&] { return chat->width() == pane->width() && chat->height() == pane->height(); }));
        rig.saveShot(u"home-pane-chat-1200"_s);

        QMetaObject::invokeMethod(list, "conversationPicked", Q_ARG(QString, u"Y"_s));
        QVERIFY(runEventsUntil([&] { return chat && chat->property("conversationId").toString() == u"Y"; }));
        QCOMPARE(findItem(pane, u"chatPage"_s), chat.get());
        QCOMPARE(rig.router().currentLocation(), u"/"_s);
    }

    void homeAt900()
    {
        MainWindowRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 900));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(runEventsUntil([&] { return rig.inTop(QStringLiteral("desktopFrame")) != nullptr; }));
        // The frame fills the window: the shell's phone column gives way.
        QQuickItem* column = findItem(rig.window(), QStringLiteral("desktopShellColumn"));
        QVERIFY(runEventsUntil([&] { return column->width() == 900; }));
        QVERIFY(rig.inTop(QStringLiteral("desktopPickChat")));
        rig.saveShot(QStringLiteral("home-900"));
    }
};

QTEST_MAIN(TestMainWindowNavigation)
#include "tst_main_window_navigation.moc"
