#include "../call/call_screen_fixture.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_sfu_state.h"
#include "group_call_window_rig.h"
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
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_trace.h"
#include "features/group_call/group_call_page_model.h"
#include "features/group_call/group_call_route.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QWheelEvent>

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

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Every shown item of that name under root, in tree order.
QList<QQuickItem*> shownItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (!root || !root->isVisible())
        return found;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem* child : root->childItems())
        found << shownItems(child, name);
    return found;
}

// Whether the window shows about that colour at a point of the scene.
bool seesColour(QQuickWindow* window, QPointF at, const QColor& expected)
{
    const QImage shot = window->grabWindow();
    const QColor seen = shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    return std::abs(seen.red() - expected.red()) <= 24 &&
           std::abs(seen.green() - expected.green()) <= 24 &&
           std::abs(seen.blue() - expected.blue()) <= 24;
}

// One notch of the mouse wheel, down, over a point of the window.
void wheelDown(QQuickWindow* window, QPointF at)
{
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &wheel);
}

// A drag with the left button from `from` by `by`, in steps, as a hand moves.
void drag(QWindow* window, QPoint from, QPoint by)
{
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
        QTest::mouseMove(window, from + by * i / kSteps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + by);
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
        s.closePage = [c](const QString&) { c->journal << QStringLiteral("closePage"); };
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

// The user's call in the hiking group, joined, its page not shown.
struct CallWindow : GroupCallWindowRig {
    bool runCall() { return GroupCallWindowRig::runCall(kGroup, QStringLiteral("Weekend hiking group")); }

    // Bob's call in the hiking group is offered: the banner's card once it
    // is fully shown, or null.
    QQuickItem* offeredCall()
    {
        // Somebody is in the room, so the tracker's check keeps the call live.
        sfu.seedPublisher(QStringLiteral("g1"),
                          session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob")),
                          {QStringLiteral("mic")});
        main->container().read(groupCallPresenceProvider)
            .onRoomEvent({{QStringLiteral("room_id"), QStringLiteral("g1")},
                          {QStringLiteral("live"), true},
                          {QStringLiteral("call_id"), QStringLiteral("c1")},
                          {QStringLiteral("started"), true},
                          {QStringLiteral("name"), QStringLiteral("Weekend hiking group")},
                          {QStringLiteral("starter"), QStringLiteral("Bob")},
                          {QStringLiteral("members"), 1},
                          {QStringLiteral("epoch"), 1}},
                         {});
        QQuickItem* card = nullptr;
        runUntil([&] {
            card = findShownItem(window(), QStringLiteral("groupCallBanner"));
            return card && card->parentItem()->opacity() == 1.0;
        }, 20000);
        return card && card->parentItem()->opacity() == 1.0 ? card : nullptr;
    }
};

// The shown texts under root that hold `part`.
QList<const QQuickItem*> textsHolding(QQuickItem* root, const QString& part)
{
    QList<const QQuickItem*> found;
    if (!root || !root->isVisible())
        return found;
    if (root->property("text").toString().contains(part) && root->property("truncated").isValid())
        found << root;
    for (QQuickItem* child : root->childItems())
        found << textsHolding(child, part);
    return found;
}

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

    // A call of two becomes three while its page is open on the wide
    // layout: Bob takes the stage as the speaker, and the other two show in
    // the strip under him.
    void theStripShowsWhoJoins()
    {
        PageWindow w;
        QVERIFY(w.open(1200, joinedCall(2, false)));
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallWall")) != nullptr; }, 20000));
        // The page laid out as drawn before anybody joins.
        w.settle();
        w.window()->grabWindow();
        w.settle();
        w.change(joinedCall(3, true));
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallSpeaker")) != nullptr; }, 20000));
        w.settle();
        const QQuickItem* strip = w.shown(QStringLiteral("groupCallStrip"));
        QVERIFY(strip && strip->height() > 0);
        for (const char* id : {"u0", "u2"})
            QVERIFY2(w.shown(QStringLiteral("group-call-member-") + QLatin1String(id)), id);
        w.saveShot(QStringLiteral("group-call-strip-joined"));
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
        QVERIFY(w.offeredCall());
        w.saveShot(QStringLiteral("group-call-banner"));
    }

    // On a desktop window the invitation keeps the size and place it has on
    // a 500 px wide screen, over the conversation list rather than across
    // the chat's title.
    void theBannerKeepsItsPhoneSizeOnTheDesktop()
    {
        QRectF onPhone;
        for (const int width : {500, 900, 1200}) {
            CallWindow w;
            w.desktop = width >= 900;
            QVERIFY(w.open(width));
            const QQuickItem* card = w.offeredCall();
            QVERIFY(card);
            const QRectF at = sceneRect(card);
            if (width == 500)
                onPhone = at;
            QCOMPARE(at.height(), onPhone.height());
            QCOMPARE(at.width(), onPhone.width());
            QCOMPARE(at.topLeft(), onPhone.topLeft());
            w.saveShot(QStringLiteral("group-call-banner-%1").arg(width));
        }
    }

    // The running call without its page: the pill over the window, which
    // leads back to the page and hangs up.
    void miniBar()
    {
        CallWindow w;
        QVERIFY(w.open(500));
        QVERIFY(w.runCall());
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

    // On a desktop window the pill keeps the size and the first place it has
    // on a phone: 640 by 104 and 16 in from the left, of a 500 px wide
    // screen, over the conversation list and the chat rather than across them.
    void thePillKeepsItsPhoneSizeOnTheDesktop_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("900 px") << 900;
        QTest::newRow("1200 px") << 1200;
    }
    void thePillKeepsItsPhoneSizeOnTheDesktop()
    {
        QFETCH(int, width);
        CallWindow w;
        w.desktop = true;
        QVERIFY(w.open(width));
        for (const QString& name : {QStringLiteral("bob"), QStringLiteral("carol")})
            w.sfu.seedPublisher(QStringLiteral("g1"), w.session.addUser(name, QStringLiteral("pw"), name),
                                {QStringLiteral("mic")});
        QVERIFY(w.runCall());
        w.pass(3000);
        QQuickItem* pill = findShownItem(w.window(), QStringLiteral("groupCallMiniBar"));
        QVERIFY(pill);
        const qreal rpx = 500.0 / 750;
        QCOMPARE(pill->width(), 640 * rpx);
        QCOMPARE(pill->height(), 104 * rpx);
        QCOMPARE(pill->mapToScene(QPointF(0, 0)).x(), 16 * rpx);
        // "3 people in the call · 00:00:03": the status may give way, the
        // call's time is shown whole.
        const QString time = QStringLiteral("00:00:0");
        QVERIFY(w.runUntil([&] {
            return !textsHolding(pill, QStringLiteral("3 people")).isEmpty() &&
                   !textsHolding(pill, time).isEmpty();
        }, 20000));
        const QList<const QQuickItem*> times = textsHolding(pill, time);
        QCOMPARE(times.size(), 1);
        QVERIFY2(!times.first()->property("truncated").toBool(),
                 qPrintable(times.first()->property("text").toString()));
        w.saveShot(QStringLiteral("group-call-mini-bar-%1").arg(width));
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // A route whose id names no group, pushed as any surface would: the
    // page joins nothing and ends nothing (no session, not a request to the
    // SFU, a running call goes on), says that the call failed and goes back.
    void aBadRouteJoinsNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("no id") << "/message/group/call?id&name";
        QTest::newRow("empty id") << "/message/group/call?id=&name=Team";
        QTest::newRow("a one-to-one id") << "/message/group/call?id=17&name=Bob";
        QTest::newRow("garbage") << "/message/group/call?id=group-%2F..%2Fx&name=Team";
    }
    void aBadRouteJoinsNothing()
    {
        QFETCH(QString, route);
        CallWindow w;
        QVERIFY(w.open(500));
        const QString failed = QStringLiteral("Couldn't connect to the group call");
        const auto sfuRequests = [&] {
            return std::count_if(w.server.requests().cbegin(), w.server.requests().cend(),
                                 [](const RecordedRequest& r) {
                                     return r.path.startsWith(u"/enterprise/sfu/");
                                 });
        };
        const auto refusedAndBack = [&] {
            return w.runUntil([&] { return w.toasts.contains(failed) && w.path() == u"/"; }, 20000);
        };

        w.router().push(route);
        QVERIFY(refusedAndBack());
        QCOMPARE(w.host().current(), nullptr);
        QVERIFY(!w.host().pageOpen());
        QCOMPARE(sfuRequests(), 0);

        // With a call running: it goes on, untouched.
        QVERIFY(w.runCall());
        GroupCallSession* running = w.host().current();
        const int sessions = w.sfu.callCount(FakeSfuState::Operation::session);
        w.toasts.clear();
        w.router().push(route);
        QVERIFY(refusedAndBack());
        QCOMPARE(w.host().current(), running);
        QVERIFY(!running->ended());
        QCOMPARE(w.sfu.callCount(FakeSfuState::Operation::session), sessions);
        QCOMPARE(w.sfu.callCount(FakeSfuState::Operation::leave), 0);
        QVERIFY(findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // Nine members on a short window: the wall scrolls inside the stage,
    // with its bar, and never reaches over the controls; the last tile is
    // reached with the wheel.
    void wallStaysAboveTheControls()
    {
        PageWindow w;
        QVERIFY(w.open(500, joinedCall(9, false)));
        QQuickItem* wall = nullptr;
        QVERIFY(w.runUntil([&] { return (wall = w.shown(QStringLiteral("groupCallWall"))) != nullptr; }, 20000));
        // Laid out as drawn.
        w.settle();
        w.window()->grabWindow();
        qreal controlsTop = w.window()->height();
        for (const char* key : {"group-call-members", "group-call-mic", "group-call-screen",
                                "group-call-hangup"})
            controlsTop = std::min(controlsTop, sceneRect(w.shown(QString::fromLatin1(key))).top());
        const QRectF seen = sceneRect(wall);
        QVERIFY2(seen.bottom() <= controlsTop,
                 qPrintable(QStringLiteral("wall ends at %1, controls start at %2")
                                .arg(seen.bottom()).arg(controlsTop)));
        QVERIFY(w.shown(QStringLiteral("groupCallWallScrollBar")));

        QQuickItem* last = w.shown(QStringLiteral("group-call-member-u8"));
        QVERIFY(last);
        const auto lastInView = [&] {
            const QRectF tile = sceneRect(last);
            return tile.top() >= seen.top() && tile.bottom() <= seen.bottom();
        };
        QVERIFY(!lastInView());
        QVERIFY(w.runUntil([&] {
            if (lastInView())
                return true;
            wheelDown(w.window(), seen.center());
            return false;
        }, 20000));
        QVERIFY(sceneRect(last).bottom() <= controlsTop);
        w.saveShot(QStringLiteral("group-call-wall-scrolled"));
        w.close();
    }

    // The badges sit in the corners of the member's picture as the user sees
    // them: a red microphone-off one at the bottom right of a muted member,
    // a green screen-share one at the top left of a sharer; the green ring
    // around the speaker.
    void checkBadges_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 500;
        QTest::newRow("wide") << 1200;
    }
    void checkBadges()
    {
        QFETCH(int, width);
        PageWindow w;
        QVERIFY(w.open(width, joinedCall(4, false)));
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("group-call-member-u3")) != nullptr; }, 20000));
        w.settle();
        w.window()->grabWindow();
        const auto avatarOf = [&](const char* id) {
            QQuickItem* tile = w.shown(QStringLiteral("group-call-member-") + QLatin1String(id));
            return tile ? findShownItem(tile, QStringLiteral("memberAvatar")) : nullptr;
        };
        const auto badgeOf = [&](const char* id, const char* badge) {
            QQuickItem* avatar = avatarOf(id);
            return avatar ? findShownItem(avatar, QLatin1String(badge)) : nullptr;
        };
        // A point of the badge's disc beside its icon.
        const auto discPoint = [](const QQuickItem* avatar, const QQuickItem* badge) {
            const qreal icon = avatar->property("badgeIcon").toReal();
            const qreal edge = avatar->property("badgeEdge").toReal();
            return sceneRect(badge).center() + QPointF(0, (icon + edge) / 4);
        };

        QQuickItem* carol = avatarOf("u2");
        QQuickItem* muted = badgeOf("u2", "mutedBadge");
        QVERIFY(carol && muted);
        QVERIFY(sceneRect(muted).contains(sceneRect(carol).bottomRight()));
        QVERIFY(sceneRect(muted).center().x() > sceneRect(carol).center().x());
        QVERIFY(sceneRect(muted).center().y() > sceneRect(carol).center().y());
        QVERIFY(seesColour(w.window(), discPoint(carol, muted), QColor("#FA5151")));
        QVERIFY(!badgeOf("u2", "sharingBadge"));

        QQuickItem* dave = avatarOf("u3");
        QQuickItem* sharing = badgeOf("u3", "sharingBadge");
        QVERIFY(dave && sharing);
        QVERIFY(sceneRect(sharing).contains(sceneRect(dave).topLeft()));
        QVERIFY(sceneRect(sharing).center().x() < sceneRect(dave).center().x());
        QVERIFY(sceneRect(sharing).center().y() < sceneRect(dave).center().y());
        QVERIFY(seesColour(w.window(), discPoint(dave, sharing), QColor("#39B54A")));

        QQuickItem* bob = avatarOf("u1");
        QQuickItem* ring = bob ? findShownItem(bob, QStringLiteral("speakingRing")) : nullptr;
        QVERIFY(ring);
        QVERIFY(sceneRect(ring).contains(sceneRect(bob)));
        QVERIFY(!badgeOf("u1", "mutedBadge") && !badgeOf("u1", "sharingBadge"));
        QVERIFY(!badgeOf("u0", "mutedBadge") && !badgeOf("u0", "sharingBadge"));
        QVERIFY(!findShownItem(avatarOf("u0"), QStringLiteral("speakingRing")));
        w.close();
    }

    // The pill follows the mouse that drags it, never leaves the window,
    // and a drag back from an edge moves it at once; a drag is no tap.
    void miniBarDrag()
    {
        CallWindow w;
        QVERIFY(w.open(500));
        QVERIFY(w.runCall());
        QQuickItem* pill = findShownItem(w.window(), QStringLiteral("groupCallMiniBar"));
        const auto at = [&] { return pill->mapToScene(QPointF(0, 0)); };
        // Over the title, away from the chip and the hang-up button.
        const auto grip = [&] { return (at() + QPointF(pill->width() * 0.3, pill->height() / 2)).toPoint(); };
        const QPointF start = at();

        drag(w.window(), grip(), QPoint(40, 200));
        w.settle();
        QCOMPARE(at(), start + QPointF(40, 200));

        drag(w.window(), grip(), QPoint(2000, 2000));
        w.settle();
        const QPointF corner(w.window()->width() - pill->width(), w.window()->height() - pill->height());
        QCOMPARE(at(), corner);

        drag(w.window(), grip(), QPoint(-50, -60));
        w.settle();
        QCOMPARE(at(), corner - QPointF(50, 60));

        drag(w.window(), grip(), QPoint(-2000, -2000));
        w.settle();
        QCOMPARE(at(), QPointF(0, 0));
        // None of it opened the page.
        QCOMPARE(w.path(), QStringLiteral("/"));
        QVERIFY(w.host().current());
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // On the page of the user's call in one group, the page of another
    // group's call opens, as the banner's join opens it: the first call ends
    // and its page goes from under the new one, which stays on top with no
    // pill over it. The new call fails: its failure and retry stay, however
    // long, until its page goes by the mouse's back button, which takes the
    // user back where they were and ends the failed call.
    void anotherGroupsCallTakesThePageOver()
    {
        CallWindow w;
        w.desktop = true;
        QVERIFY(w.open(1200));
        w.router().push(groupCallRoute(kGroup, QStringLiteral("Weekend hiking group")));
        QVERIFY(w.runUntil([&] {
            GroupCallSession* s = w.host().current();
            return s && s->view().phase == SfuRoomPhase::joined && w.inRoom(QStringLiteral("g1"));
        }, 20000));
        QCOMPARE(w.depth(), 2);

        w.sfu.failNext(FakeSfuState::Operation::session,
                       FakeSfuState::Fault::business(4001, QStringLiteral("no room for you")));
        w.router().push(groupCallRoute(QStringLiteral("group-g2"), QStringLiteral("Book club")));
        QVERIFY(w.runUntil([&] { return findShownItem(w.top(), QStringLiteral("groupCallFailure")) != nullptr; }, 20000));
        w.pass(30'000);
        QVERIFY(findShownItem(w.top(), QStringLiteral("groupCallRetry")));
        QVERIFY(!w.inRoom(QStringLiteral("g1")));
        QCOMPARE(w.host().current()->conversationId(), QStringLiteral("group-g2"));
        QVERIFY(w.host().pageOpen());
        QVERIFY(!findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
        QCOMPARE(w.depth(), 2);
        QCOMPARE(w.router().currentLocation(), groupCallRoute(QStringLiteral("group-g2"), QStringLiteral("Book club")));
        QCOMPARE(shownItems(w.window()->contentItem(), QStringLiteral("groupCallPage")).size(), 1);
        w.saveShot(QStringLiteral("group-call-taken-over-failed"));

        const QQuickItem* stage = findShownItem(w.top(), QStringLiteral("groupCallStage"));
        QTest::mouseClick(w.window(), Qt::BackButton, {},
                          stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
        QVERIFY(w.runUntil([&] { return w.path() == u"/" && !w.host().current(); }, 20000));
        QCOMPARE(w.depth(), 1);
        QVERIFY(!findShownItem(w.window(), QStringLiteral("groupCallPage")));
        QVERIFY(!findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
    }

    // The diagnostics sheet over the page of a running call: the room's
    // timeline follows its trace live, failure lines in red as the user
    // sees them, the others grey.
    void diagnosticsOfTheRunningCall()
    {
        CallWindow w;
        QVERIFY(w.open(500));
        QVERIFY(w.runCall());
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("groupCallMiniTitle"))));
        QQuickItem* stage = nullptr;
        QVERIFY(w.runUntil([&] {
            return (stage = findShownItem(w.top(), QStringLiteral("groupCallStage"))) != nullptr;
        }, 20000));
        QVERIFY(tapItem(stage, Qt::RightButton));
        QQuickItem* sheet = nullptr;
        QVERIFY(w.runUntil([&] {
            return (sheet = findShownItem(w.window(), QStringLiteral("groupCallDiagnosticsSheet"))) != nullptr;
        }, 20000));
        const SfuTrace& trace = w.host().current()->controller().room()->trace();
        const auto lines = [&] { return shownItems(sheet, QStringLiteral("groupCallDiagnosticsLine")); };
        QVERIFY(w.runUntil([&] { return lines().size() == trace.entries().size(); }, 20000));
        for (QQuickItem* line : lines())
            QCOMPARE(line->property("color").value<QColor>(), QColor("#999999"));

        // Bob comes in, and his microphone cannot be subscribed: the failure
        // shows at once on the open sheet, in red.
        w.sfu.failNext(FakeSfuState::Operation::subscribe, FakeSfuState::Fault::trackError(QStringLiteral("mic")));
        w.sfu.seedPublisher(QStringLiteral("g1"),
                            w.session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob")),
                            {QStringLiteral("mic")});
        QQuickItem* failure = nullptr;
        QVERIFY(w.runUntil([&] {
            for (QQuickItem* line : lines())
                if (line->property("text").toString().endsWith(u"← 失败"))
                    failure = line;
            return failure != nullptr;
        }, 40000));
        QCOMPARE(failure->property("color").value<QColor>(), QColor("#FA5151"));
        w.saveShot(QStringLiteral("group-call-diagnostics-running"));
        QVERIFY(tapItem(findShownItem(sheet, QStringLiteral("groupCallDiagnosticsClose"))));
        QVERIFY(w.runUntil([&] { return !findShownItem(w.window(), QStringLiteral("groupCallDiagnosticsSheet")); }, 20000));
        QVERIFY(tapItem(findShownItem(w.top(), QStringLiteral("group-call-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // Rebuilding: the members it knew stay on the stage under the
    // reconnecting subtitle, every control but the hang-up disabled;
    // failed: the failure view.
    void rebuildingAndFailed()
    {
        PageWindow w;
        GroupCallScreenState state = joinedCall(3, false);
        QVERIFY(w.open(500, state));
        state.phase = SfuRoomPhase::rebuilding;
        w.change(state);
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallWall")) != nullptr; }, 20000));
        QCOMPARE(shownItems(w.shown(QStringLiteral("groupCallWall")), QStringLiteral("group-call-member-u2")).size(), 1);
        QVERIFY(!w.shown(QStringLiteral("groupCallJoining")));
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
