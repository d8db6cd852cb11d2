#include "../call/call_screen_fixture.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_sfu_state.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/webrtc/call_media_stream.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_media_providers.h"
#include "features/group_call/group_call_page_model.h"

#include <QJsonObject>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kGroup = QStringLiteral("group-g1");

const QStringList kNames{QStringLiteral("Ann"),   QStringLiteral("Bob"),  QStringLiteral("Carol"),
                         QStringLiteral("Dave"),  QStringLiteral("Erin"), QStringLiteral("Frank"),
                         QStringLiteral("Grace"), QStringLiteral("Heidi"), QStringLiteral("Ivan")};

// A joined call of n members, the user first; Bob speaks (and is the
// active speaker when speaker is set), Carol's microphone is off, Dave
// shares a screen; one member of the group stays out.
GroupCallScreenState joinedCall(int n, bool speaker)
{
    GroupCallScreenState s;
    s.phase = SfuRoomPhase::joined;
    s.canShareScreen = true;
    s.micPublished = true;
    s.elapsedSeconds = 65;
    for (int i = 0; i < n; ++i) {
        GroupCallScreenMember m;
        m.id = QStringLiteral("u%1").arg(i);
        m.name = kNames.at(i);
        m.isMe = i == 0;
        m.inCall = true;
        m.micOn = i != 2;
        m.speaking = i == 1;
        m.sharing = i == 3 && n > 3;
        s.members << m;
    }
    GroupCallScreenMember away;
    away.id = QStringLiteral("u-away");
    away.name = QStringLiteral("Judy");
    s.members << away;
    if (speaker && n > 1)
        s.activeSpeaker = QStringLiteral("u1");
    return s;
}

// The real main window with a group-call page whose call is the test's:
// the window's own services, but the call, its notifications and the
// page's exits come from here.
struct PageCall {
    std::optional<GroupCallScreenState> call;
    std::function<void()> notify;
    QStringList journal;
    // Goes after the windows, so the page never reads a deleted model.
    std::unique_ptr<GroupCallPageModel> model;
};

struct PageWindow : PageCall, MainWindowRig {

    bool open(int width, const GroupCallScreenState& state)
    {
        desktop = width >= 900;
        if (!start(true, width) || !settleOn(QStringLiteral("/")))
            return false;
        call = state;
        GroupCallPageServices s = GroupCallPageServices::from(main->container());
        PageCall* c = this;
        s.state = [c](const QString& id) {
            return id == kGroup ? c->call : std::nullopt;
        };
        s.watch = [c](QObject*, std::function<void()> changed) { c->notify = std::move(changed); };
        s.permissions = [c](QQuickItem*) -> QCoro::Task<bool> {
            c->journal << QStringLiteral("permissions");
            co_return true;
        };
        s.openPage = [c](QString, QString) -> QCoro::Task<> {
            c->journal << QStringLiteral("openPage");
            co_return;
        };
        s.closePage = [c] { c->journal << QStringLiteral("closePage"); };
        s.end = [c] { c->journal << QStringLiteral("end"); };
        s.toggleMicrophone = [c](const QString&) { c->journal << QStringLiteral("mic"); };
        s.joinedRoom = [c](const QString&) { c->journal << QStringLiteral("joinedRoom"); };
        model = std::make_unique<GroupCallPageModel>();
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        model->setServices(std::move(s));
        model->setGroupId(kGroup);
        model->setGroupName(QStringLiteral("Weekend hiking group"));
        router().pushPage(QStringLiteral("GroupCallPage"),
                          {{QStringLiteral("groupId"), kGroup},
                           {QStringLiteral("groupName"), QStringLiteral("Weekend hiking group")},
                           {QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        return runUntil([&] { return model->opened() && shown(QStringLiteral("groupCallStage")); }, 20000);
    }

    void change(const GroupCallScreenState& state)
    {
        call = state;
        if (notify)
            notify();
        settle();
    }

    [[nodiscard]] QQuickItem* shown(const QString& name) const
    {
        return top() ? findShownItem(top(), name) : nullptr;
    }

    // Leaving the page by the router never hangs up.
    void close()
    {
        router().pop();
        settle();
        QVERIFY(journal.contains(QStringLiteral("closePage")));
        QVERIFY(!journal.contains(QStringLiteral("end")));
    }
};

// The real main window whose group calls run over the fake server's SFU
// with scripted connections and local media.
struct CallWindow : MainWindowRig {
    FakeSfuState sfu{server, session, harness.clock()};
    FakeSfuLocalMedia media;
    FakeSfuConnections connections{[this](const QString& name) { return media.trackOf(name); },
                                   &harness.scheduler()};

    bool open(int width)
    {
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<SfuLocalMedia>(sfuLocalMediaProvider, media);
            c.override<SfuConnectionFactory>(sfuConnectionFactoryProvider, [this](WindowContainer&) {
                return std::make_unique<SfuConnectionFactory>(connections.factory());
            });
        };
        return start(true, width) && settleOn(QStringLiteral("/"));
    }

    [[nodiscard]] GroupCallSessionHost& host() const
    {
        return main->container().read(groupCallSessionProvider);
    }
};

} // namespace

class TestGroupCallPageWindow : public QObject {
    Q_OBJECT

private slots:
    // The page at the three widths with one, three and nine members: the
    // wall, or the speaker view with its strip, every in-call member keyed
    // on the stage, the controls keyed in their order.
    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<QString>("view");
        for (const int width : {500, 900, 1200}) {
            QTest::addRow("%d px, alone", width) << width << 1 << true << "groupCallWall";
            QTest::addRow("%d px, three, Bob speaks", width) << width << 3 << true << "groupCallSpeaker";
            QTest::addRow("%d px, nine", width) << width << 9 << false << "groupCallWall";
        }
    }
    void layouts()
    {
        QFETCH(int, width);
        QFETCH(int, members);
        QFETCH(bool, speaker);
        QFETCH(QString, view);
        PageWindow w;
        QVERIFY(w.open(width, joinedCall(members, speaker)));
        QVERIFY(w.runUntil([&] { return w.shown(view) != nullptr; }, 20000));
        QVERIFY(w.shown(width >= 900 ? QStringLiteral("groupCallWide")
                                     : QStringLiteral("groupCallNarrow")));
        for (int i = 0; i < members; ++i) {
            if (view == u"groupCallSpeaker" && i == 1)
                continue; // the speaker is the main part, not a tile
            QVERIFY2(w.shown(QStringLiteral("group-call-member-u%1").arg(i)),
                     qPrintable(QStringLiteral("member %1").arg(i)));
        }
        QVERIFY(!w.shown(QStringLiteral("group-call-member-u-away")));
        for (const char* key : {"group-call-members", "group-call-mic", "group-call-screen",
                                "group-call-hangup"})
            QVERIFY2(w.shown(QString::fromLatin1(key)), key);
        const QQuickItem* subtitle = w.shown(QStringLiteral("groupCallSubtitle"));
        QVERIFY(subtitle);
        QVERIFY(subtitle->property("text").toString().endsWith(u" · 00:01:05"));
        w.saveShot(QStringLiteral("group-call-page-%1-%2").arg(width).arg(members));
        w.close();
    }

    // The mouse's back button leaves the page on both layouts: the window
    // goes back to where the page came from, and the call is not hung up.
    void backButtonKeepsTheCall_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("narrow") << 500;
        QTest::addRow("wide") << 1200;
    }
    void backButtonKeepsTheCall()
    {
        QFETCH(int, width);
        PageWindow w;
        QVERIFY(w.open(width, joinedCall(3, false)));
        const QQuickItem* stage = w.shown(QStringLiteral("groupCallStage"));
        QVERIFY(stage);
        const QPoint onStage =
            stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint();
        QTest::mouseClick(w.window(), Qt::BackButton, {}, onStage);
        QVERIFY(w.runUntil([&] { return w.router().currentPath() == u"/"; }, 20000));
        w.settle();
        QVERIFY(!findShownItem(w.window(), QStringLiteral("groupCallPage")));
        QCOMPARE(w.journal.count(QStringLiteral("closePage")), 1);
        QVERIFY(!w.journal.contains(QStringLiteral("end")));
    }

    // Another member's screen fills the stage through the painted video
    // view, labelled with the sharer's name.
    void screenShare()
    {
        PageWindow w;
        GroupCallScreenState state = joinedCall(3, true);
        QVERIFY(w.open(1200, state));
        CallMediaStream stream(QStringLiteral("screen-dave"));
        stream.setTracks(false, true);
        state.screenUserId = QStringLiteral("u2");
        state.screenStream = &stream;
        w.change(state);
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallScreen")) != nullptr; }, 20000));
        showPicture(stream, testPattern({320, 240}));
        w.settle();
        const QQuickItem* label = w.shown(QStringLiteral("groupCallSharingLabel"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("Carol is sharing the screen"));
        w.saveShot(QStringLiteral("group-call-screen-share"));
        w.close();
    }

    // The members control opens the sheet of every member, in the call or
    // not, each row keyed by the member's id.
    void membersSheet()
    {
        PageWindow w;
        QVERIFY(w.open(500, joinedCall(4, false)));
        QVERIFY(tapItem(w.shown(QStringLiteral("group-call-members"))));
        QVERIFY(w.runUntil([&] {
            return findShownItem(w.window(), QStringLiteral("group-call-member-row-u-away")) != nullptr;
        }, 20000));
        QVERIFY(findShownItem(w.window(), QStringLiteral("group-call-member-row-u0")));
        w.saveShot(QStringLiteral("group-call-members-sheet"));
        w.close();
    }

    // A secondary click on the stage opens the diagnostics sheet.
    void diagnosticsSheet()
    {
        PageWindow w;
        QVERIFY(w.open(500, joinedCall(3, false)));
        QVERIFY(tapItem(w.shown(QStringLiteral("groupCallStage")), Qt::RightButton));
        QVERIFY(w.runUntil([&] {
            return findShownItem(w.window(), QStringLiteral("groupCallDiagnosticsSheet")) != nullptr;
        }, 20000));
        w.saveShot(QStringLiteral("group-call-diagnostics"));
        w.close();
    }

    // A live call of one of the user's groups is offered at the top of the
    // window.
    void banner()
    {
        CallWindow w;
        QVERIFY(w.open(500));
        // Somebody is in the room, so the tracker's check keeps the call live.
        w.sfu.seedPublisher(QStringLiteral("g1"),
                            w.session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob")),
                            {QStringLiteral("mic")});
        w.main->container().read(groupCallPresenceProvider)
            .onRoomEvent({{QStringLiteral("room_id"), QStringLiteral("g1")},
                          {QStringLiteral("live"), true},
                          {QStringLiteral("call_id"), QStringLiteral("c1")},
                          {QStringLiteral("started"), true},
                          {QStringLiteral("name"), QStringLiteral("Weekend hiking group")},
                          {QStringLiteral("starter"), QStringLiteral("Bob")},
                          {QStringLiteral("members"), 1},
                          {QStringLiteral("epoch"), 1}},
                         {});
        QVERIFY(w.runUntil([&] {
            QQuickItem* card = findShownItem(w.window(), QStringLiteral("groupCallBanner"));
            return card && card->parentItem()->opacity() == 1.0;
        }, 20000));
        w.saveShot(QStringLiteral("group-call-banner"));
    }

    // The running call without its page: the pill over the window, which
    // leads back to the page and hangs up.
    void miniBar()
    {
        CallWindow w;
        QVERIFY(w.open(500));
        spawn(w.host().join(QStringLiteral("group-g1"), QStringLiteral("Weekend hiking group")),
              QStringLiteral("test"));
        QVERIFY(w.runUntil([&] {
            GroupCallSession* s = w.host().current();
            return s && s->view().phase == SfuRoomPhase::joined &&
                   findShownItem(w.window(), QStringLiteral("groupCallMiniBar"));
        }, 20000));
        w.pass(3000);
        w.saveShot(QStringLiteral("group-call-mini-bar"));
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("groupCallMiniTitle"))));
        QVERIFY(w.runUntil([&] { return findShownItem(w.top(), QStringLiteral("groupCallStage")) != nullptr; }, 20000));
        QVERIFY(w.runUntil([&] { return !findShownItem(w.window(), QStringLiteral("groupCallMiniBar")); }, 20000));
        w.router().pop();
        QVERIFY(w.runUntil([&] { return findShownItem(w.window(), QStringLiteral("groupCallMiniBar")) != nullptr; }, 20000));
        QVERIFY(w.host().current());
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current() && !findShownItem(w.window(), QStringLiteral("groupCallMiniBar")); }, 20000));
    }

    // Rebuilding: the placeholder on the stage, the reconnecting subtitle,
    // every control but the hang-up disabled; failed: the failure view.
    void rebuildingAndFailed()
    {
        PageWindow w;
        GroupCallScreenState state = joinedCall(3, false);
        QVERIFY(w.open(500, state));
        state.phase = SfuRoomPhase::rebuilding;
        w.change(state);
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallJoining")) != nullptr; }, 20000));
        QCOMPARE(w.shown(QStringLiteral("groupCallSubtitle"))->property("text").toString(),
                 QStringLiteral("Reconnecting…"));
        state.phase = SfuRoomPhase::failed;
        state.error = QStringLiteral("SFU unreachable");
        w.change(state);
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallFailure")) != nullptr; }, 20000));
        w.saveShot(QStringLiteral("group-call-failed"));
        w.close();
    }
};

QTEST_MAIN(TestGroupCallPageWindow)
#include "tst_group_call_page_window.moc"
