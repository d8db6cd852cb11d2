#include "../call/call_screen_fixture.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_group_state.h"
#include "fake_sfu_state.h"
#include "group_call_window_rig.h"
#include "main_window_rig.h"
#include "png_fixture.h"
#include "qml_harness.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/webrtc/call_media_stream.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "domain/group_call/sfu_trace.h"
#include "features/group_call/group_call_page_model.h"
#include "features/chat/chat_info_panel_flag.h"
#include "features/group_call/group_call_route.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QSet>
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
    if (!root || !shownHere(root))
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

    // Bob's call in that group (the hiking group by default) is offered:
    // the banner's card once it is fully shown, or null.
    QQuickItem* offeredCall(const QString& room = QStringLiteral("g1"),
                            const QString& name = QStringLiteral("Weekend hiking group"))
    {
        // Somebody is in the room, so the tracker's check keeps the call live.
        sfu.seedPublisher(room,
                          session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob")),
                          {QStringLiteral("mic")});
        main->container().read(groupCallPresenceProvider)
            .onRoomEvent({{QStringLiteral("room_id"), room},
                          {QStringLiteral("live"), true},
                          {QStringLiteral("call_id"), QStringLiteral("c-") + room},
                          {QStringLiteral("started"), true},
                          {QStringLiteral("name"), name},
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

// Ann with Bob and Carol in the "Hiking" group, whose chat is open and
// whose call she runs (its pill over the chat, the chat's group-call bar
// under its title), and in the "Book club", whose call is offered (the
// banner).
struct OverlayWindow : CallWindow {
    QString hiking;
    QString club;
    // Set before openAt(): what Bob publishes in the Hiking call.
    QStringList bobTracks{QStringLiteral("mic")};

    bool openAt(int width)
    {
        desktop = width >= 900;
        addPeople();
        hiking = chat.addGroup(QStringLiteral("Hiking"), ann, {bob, carol});
        club = chat.addGroup(QStringLiteral("Book club"), ann, {bob});
        chat.postMessage(bob, hiking, QStringLiteral("call later?"));
        if (!openBound(width) || !openChat(hiking))
            return false;
        sfu.seedPublisher(roomOf(hiking), bob, bobTracks);
        sfu.seedPublisher(roomOf(hiking), carol, {QStringLiteral("mic")});
        return GroupCallWindowRig::runCall(hiking, QStringLiteral("Hiking")) &&
               runUntil([&] { return findShownItem(top(), QStringLiteral("group-call-bar")) != nullptr; },
                        20000);
    }
    // The receiving side of the running call and the mid it gets that
    // track of that user on; null and empty before both are known.
    std::pair<FakeSfuPeerConnection*, QString> received(const QString& userId, const QString& track)
    {
        GroupCallSession* s = host().current();
        if (!s || !s->controller().room())
            return {};
        const QString key = userId + u'|' + track + QStringLiteral(" → ");
        QString mid;
        for (const QString& line : s->controller().room()->diagnostics().subscriptions)
            if (line.startsWith(key))
                mid = line.mid(key.size()).section(QChar(0xff08), 0, 0);
        FakeSfuPeerConnection* receive = nullptr;
        for (int i = 0; i < connections.count(); ++i)
            if (connections.at(i) && !connections.closed(i) && !connections.at(i)->remoteSdps().isEmpty())
                receive = connections.at(i);
        return {receive, mid};
    }
    [[nodiscard]] static QString roomOf(const QString& group)
    {
        return group.mid(QStringLiteral("group-").size());
    }
    // Laid out as drawn.
    void drawn()
    {
        settle();
        window()->grabWindow();
        settle();
        window()->grabWindow();
    }
};

// Ann in the "Hiking" group of nine, whose chat is open with its side
// panel (on the desktop) and whose call she runs, and in the "Book club",
// whose call is offered.
struct PanelWindow : OverlayWindow {
    FakeGroupState groups{server, session, chat, harness.clock()};

    bool openAt(int width)
    {
        desktop = width >= 900;
        addPeople();
        QStringList members{bob, carol};
        for (const QString& name : kNames.mid(3))
            members << session.addUser(name.toLower(), QStringLiteral("pw"), name);
        hiking = chat.addGroup(QStringLiteral("Hiking"), ann, members);
        club = chat.addGroup(QStringLiteral("Book club"), ann, {bob});
        chat.postMessage(bob, hiking, QStringLiteral("call later?"));
        if (!openBound(width) || !openChat(hiking))
            return false;
        if (desktop) {
            main->container().read(chatInfoPanelProvider).toggle();
            if (!runUntil([&] { return findShownItem(window(), QStringLiteral("chatInfoGroupName")); }, 20000))
                return false;
        }
        for (const QString& other : {bob, carol})
            sfu.seedPublisher(roomOf(hiking), other, {QStringLiteral("mic")});
        return GroupCallWindowRig::runCall(hiking, QStringLiteral("Hiking")) &&
               runUntil([&] { return findShownItem(top(), QStringLiteral("group-call-bar")) != nullptr; },
                        20000) &&
               offeredCall(roomOf(club), QStringLiteral("Book club"));
    }
};

// What of `names` (shown items of the window) the pill or the banner
// covers, said; empty when nothing.
QString coveredOf(QQuickWindow* window, const QStringList& names)
{
    const QRectF pill = sceneRect(findShownItem(window, QStringLiteral("groupCallMiniBar")));
    const QRectF card = sceneRect(findShownItem(window, QStringLiteral("groupCallBanner")));
    QStringList covered;
    for (const QString& name : names) {
        for (QQuickItem* item : shownItems(window->contentItem(), name)) {
            const QRectF at = sceneRect(item);
            if (at.intersects(pill) || at.intersects(card))
                covered << QStringLiteral("%1 (%2, %3 %4 x %5)")
                               .arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
        }
    }
    if (covered.isEmpty())
        return {};
    return covered.join(u", ") +
           QStringLiteral(" under the pill (%1, %2 %3 x %4) or the banner (%5, %6 %7 x %8)")
               .arg(pill.x()).arg(pill.y()).arg(pill.width()).arg(pill.height())
               .arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height());
}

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

    // The speaker changes round and round: a member's picture, once shown
    // in the strip (or as the speaker), is there in every frame after,
    // whether its tile stays, moves, or comes back into the strip; it never
    // shows the name without the picture.
    void picturesStayWhileTheSpeakerChanges_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 500;
        QTest::newRow("wide") << 1200;
    }
    void picturesStayWhileTheSpeakerChanges()
    {
        QFETCH(int, width);
        PageWindow w;
        QVERIFY(w.open(width, joinedCall(4, true)));
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        GroupCallScreenState state = joinedCall(4, true);
        for (int i = 0; i < 4; ++i) {
            const QString path = QStringLiteral("/avatars/u%1.png").arg(i);
            const QByteArray png = pngOf(colours.at(i), QSize(120, 120));
            w.server.addRoute(path, [png](const RecordedRequest&) {
                return FakeReply::raw(200, png, "image/png");
            });
            state.members[i].avatar = w.server.url(path).toString();
        }
        const auto speaks = [&](int who) {
            for (int i = 0; i < 4; ++i)
                state.members[i].speaking = i == who;
            state.activeSpeaker = QStringLiteral("u%1").arg(who);
            w.call = state;
            w.notify();
        };
        speaks(1);

        // The pictures on the stage now: the strip's tiles and the speaker's,
        // each by the member and where it shows.
        struct Shown {
            QString key;
            QQuickItem* picture;
            QString avatar;
        };
        const auto shownPictures = [&] {
            QList<Shown> found;
            QQuickItem* stage = w.shown(QStringLiteral("groupCallStage"));
            for (int i = 0; i < 4; ++i) {
                const QString id = QStringLiteral("u%1").arg(i);
                for (const QString& where : {QStringLiteral("group-call-member-"),
                                             QStringLiteral("group-call-speaker-")}) {
                    for (QQuickItem* item : shownItems(stage, where + id)) {
                        if (QQuickItem* picture = findShownItem(item, QStringLiteral("contactAvatarImage")))
                            found.append({where + id, picture, state.members.at(i).avatar});
                    }
                }
            }
            return found;
        };
        const auto whole = [](const Shown& s) {
            return s.picture->property("ready").toBool() &&
                   s.picture->property("source").toString() == s.avatar;
        };
        QVERIFY(w.runUntil([&] {
            const QList<Shown> now = shownPictures();
            return now.size() == 4 && std::all_of(now.cbegin(), now.cend(), whole);
        }, 20000));

        QSet<QString> hadItsPicture;
        QStringList blanks;
        // Every turn of the event loop draws a frame and looks at it.
        const auto watchFrames = [&](int turns) {
            for (int turn = 0; turn < turns; ++turn) {
                w.window()->grabWindow();
                for (const Shown& s : shownPictures()) {
                    if (whole(s))
                        hadItsPicture.insert(s.key);
                    else if (hadItsPicture.contains(s.key))
                        blanks << s.key;
                }
                QCoreApplication::processEvents();
            }
        };
        watchFrames(3);
        // Each member speaks in turn, twice round: everyone comes into the
        // strip, leaves it and comes back.
        for (const int who : {2, 3, 0, 1, 2, 3, 0, 1}) {
            speaks(who);
            watchFrames(20);
            // Whatever loads for the first time has come before the next change.
            QVERIFY(w.runUntil([&] {
                const QList<Shown> now = shownPictures();
                return now.size() == 4 && std::all_of(now.cbegin(), now.cend(), whole);
            }, 20000));
            watchFrames(3);
        }
        QVERIFY2(blanks.isEmpty(), qPrintable(blanks.join(u", ")));
        QCOMPARE(hadItsPicture.size(), 8);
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

    // The pill of the running call and the invitation to another call
    // cover no control of the chat under them: not its title bar (back
    // arrow, title, buttons), not its group-call bar, not the list's search
    // box beside it, nor each other. On a phone they sit under the bars, on
    // the wide layout at the top right of the chat pane. They keep the
    // phone's height (and the banner its width); from 900 px the pill is as
    // wide as its texts, which show whole. The back arrow goes back, not
    // into the call, and on the home screen the pill leaves its title bar
    // free too.
    void overlaysCoverNoControl_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : {500, 900, 1200})
            QTest::addRow("%d px", width) << width;
    }
    void overlaysCoverNoControl()
    {
        QFETCH(int, width);
        OverlayWindow w;
        QVERIFY(w.openAt(width));
        QVERIFY(w.offeredCall(OverlayWindow::roomOf(w.club), QStringLiteral("Book club")));
        w.pass(3000);
        w.drawn();

        QQuickItem* pill = findShownItem(w.window(), QStringLiteral("groupCallMiniBar"));
        QQuickItem* card = findShownItem(w.window(), QStringLiteral("groupCallBanner"));
        QVERIFY(pill && card);
        const QRectF pillAt = sceneRect(pill);
        const QRectF cardAt = sceneRect(card);
        const auto coversNothing = [&](const QStringList& names) {
            for (const QString& name : names) {
                const QQuickItem* control = findShownItem(w.window(), name);
                if (!control)
                    return QStringLiteral("%1 is not shown").arg(name);
                const QRectF at = sceneRect(control);
                if (at.intersects(pillAt) || at.intersects(cardAt))
                    return QStringLiteral("%1 (%2, %3 %4 x %5) is covered: pill %6, %7 %8 x %9; "
                                          "banner %10, %11 %12 x %13")
                        .arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                        .arg(pillAt.x()).arg(pillAt.y()).arg(pillAt.width()).arg(pillAt.height())
                        .arg(cardAt.x()).arg(cardAt.y()).arg(cardAt.width()).arg(cardAt.height());
            }
            return QString();
        };
        const QStringList bars{QStringLiteral("chatNavBar"), QStringLiteral("chatNavTitle"),
                               QStringLiteral("group-call-bar")};
        const QStringList controls = width >= 900
            ? bars + QStringList{QStringLiteral("chatNavRecord"), QStringLiteral("chatNavMore"),
                                 QStringLiteral("desktopListSearch")}
            : bars + QStringList{QStringLiteral("chatNavBack"), QStringLiteral("chatNavDetail")};
        const QString covered = coversNothing(controls);
        QVERIFY2(covered.isEmpty(), qPrintable(covered));
        QVERIFY(!pillAt.intersects(cardAt));
        QVERIFY(pillAt.bottom() <= w.window()->height() && cardAt.bottom() <= w.window()->height());
        if (width >= 900) {
            const QRectF pane = sceneRect(findShownItem(w.window(), QStringLiteral("desktopDetailPane")));
            QVERIFY(pane.contains(pillAt) && pane.contains(cardAt));
            // At the right of the pane, not at the left where the chat's title is.
            QVERIFY(pillAt.center().x() > pane.center().x());
            QVERIFY(cardAt.center().x() > pane.center().x());
        }

        const qreal rpx = 500.0 / 750;
        QCOMPARE(pill->height(), 104 * rpx);
        QVERIFY(pill->width() >= 640 * rpx - 0.01 || width < 900);
        QCOMPARE(card->width(), (750 - 40) * rpx);
        // "3 people in the call · 00:00:03": whole from 900 px; on a phone
        // the status may give way, the call's time never.
        const QString time = QStringLiteral("00:00:0");
        QVERIFY(w.runUntil([&] {
            return !textsHolding(pill, QStringLiteral("3 people")).isEmpty() &&
                   !textsHolding(pill, time).isEmpty();
        }, 20000));
        w.drawn();
        w.saveShot(QStringLiteral("group-call-overlays-%1").arg(width));
        QList<const QQuickItem*> whole = textsHolding(pill, time);
        if (width >= 900)
            whole << textsHolding(pill, QStringLiteral("3 people"))
                  << textsHolding(pill, QStringLiteral("Hiking"));
        for (const QQuickItem* text : std::as_const(whole))
            QVERIFY2(!text->property("truncated").toBool(),
                     qPrintable(QStringLiteral("%1: %2 of %3 px shown in a pill %4 px wide")
                                    .arg(text->property("text").toString())
                                    .arg(text->width())
                                    .arg(text->implicitWidth())
                                    .arg(pill->width()) + QStringLiteral(" needed %1").arg(pill->property("neededWidth").toReal())));

        if (width < 900) {
            const QQuickItem* back = findShownItem(w.top(), QStringLiteral("chatNavBack"));
            QTest::mouseClick(w.window(), Qt::LeftButton, {},
                              back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
            QVERIFY(w.runUntil([&] { return w.path() == u"/"; }, 20000));
            QVERIFY(!w.host().pageOpen());
            QVERIFY(!findShownItem(w.window(), QStringLiteral("groupCallPage")));
            w.drawn();
            QVERIFY(findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
            const QRectF home = sceneRect(findShownItem(w.window(), QStringLiteral("homeTitleBar")));
            for (const char* name : {"groupCallMiniBar", "groupCallBanner"}) {
                const QQuickItem* overlay = findShownItem(w.window(), QLatin1String(name));
                QVERIFY2(overlay, name);
                QVERIFY2(!home.intersects(sceneRect(overlay)),
                         qPrintable(QStringLiteral("%1 at %2 covers the title bar to %3")
                                        .arg(QLatin1String(name)).arg(sceneRect(overlay).top())
                                        .arg(home.bottom())));
            }
            // The list starts below them: its first conversation is whole
            // and in reach.
            QQuickItem* list = findShownItem(w.window(), QStringLiteral("conversationList"));
            QVERIFY(list);
            QQuickItem* first = nullptr;
            for (const QString& id : {w.hiking, w.club}) {
                QQuickItem* tile = findShownItem(list, QStringLiteral("conversationTile_") + id);
                if (tile && (!first || sceneRect(tile).top() < sceneRect(first).top()))
                    first = tile;
            }
            QVERIFY(first);
            const QString covered =
                coveredOf(w.window(), {QStringLiteral("homeTitleBar"), first->objectName()});
            QVERIFY2(covered.isEmpty(), qPrintable(covered));
            w.saveShot(QStringLiteral("group-call-overlays-%1-home").arg(width));
        }
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // With the chat's side panel open the pill and the invitation leave its
    // rows free, as they leave the bars: beside the panel (1200 px) they
    // sit at the top right of the messages; where the panel lies over the
    // messages (900 px) they keep that place and the panel starts below
    // them. A click on the panel's "Group notice" opens the notice, never
    // the call.
    void overlaysLeaveTheSidePanelFree_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("900 px") << 900;
        QTest::addRow("1200 px") << 1200;
    }
    void overlaysLeaveTheSidePanelFree()
    {
        QFETCH(int, width);
        PanelWindow w;
        QVERIFY(w.openAt(width));
        QVERIFY(w.runUntil([&] { return findShownItem(w.window(), QStringLiteral("chatInfoViewAll")); }, 20000));
        w.pass(3000);
        w.drawn();

        QQuickItem* panel = findShownItem(w.window(), QStringLiteral("chatInfoPanel"));
        QVERIFY(panel);
        const QString bars = coveredOf(w.window(), {QStringLiteral("chatNavBar"), QStringLiteral("chatNavMore"),
                                                     QStringLiteral("group-call-bar"), QStringLiteral("chatInputSlot"),
                                                     QStringLiteral("desktopListSearch"), QStringLiteral("chatInfoPanel")});
        QVERIFY2(bars.isEmpty(), qPrintable(bars));
        for (const char* name : {"chatInfoGroupName", "chatInfoNotice", "chatInfoViewAll", "chatInfoMembersCard"}) {
            const QString covered = coveredOf(w.window(), {QString::fromLatin1(name)});
            QVERIFY2(covered.isEmpty(), qPrintable(covered));
        }
        // Both still at the top right of the messages, under their bars.
        const QRectF pill = sceneRect(findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
        const QRectF messages = sceneRect(findShownItem(w.window(), QStringLiteral("chatList")));
        QVERIFY(messages.contains(pill));
        QVERIFY(pill.center().x() > messages.center().x());
        QVERIFY(pill.width() >= 640 * 500.0 / 750 - 0.01);
        w.saveShot(QStringLiteral("group-call-side-panel-%1").arg(width));

        QVERIFY(tapItem(findShownItem(panel, QStringLiteral("chatInfoNotice"))));
        QVERIFY(w.runUntil([&] { return w.router().currentPath() == u"/message/group/notice"; }, 20000));
        QVERIFY(!w.host().pageOpen());
        QVERIFY(w.host().current());
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // A page pushed under a title bar (the chat's information, the group
    // notice's editor) starts below the pill and the invitation while they
    // show, on a phone and in the chat pane of the wide layout alike: its
    // member tiles and its editor stay whole and in reach.
    void overlaysLeavePushedPagesFree_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("500 px") << 500;
        QTest::addRow("900 px") << 900;
    }
    void overlaysLeavePushedPagesFree()
    {
        QFETCH(int, width);
        PanelWindow w;
        QVERIFY(w.openAt(width));
        w.router().push(QStringLiteral("/message/detail?id=") + w.hiking + QStringLiteral("&is_group=1"));
        QVERIFY(w.runUntil([&] {
            QQuickItem* page = findShownItem(w.top(), QStringLiteral("chatInfoPage"));
            return page && findShownItem(page, QStringLiteral("chatInfoViewAll"));
        }, 20000));
        w.pass(3000);
        w.drawn();
        QVERIFY(findShownItem(w.window(), QStringLiteral("groupCallMiniBar")));
        QVERIFY(findShownItem(w.window(), QStringLiteral("groupCallBanner")));
        QQuickItem* page = findShownItem(w.top(), QStringLiteral("chatInfoPage"));
        // The members' card holds the avatars and the add and remove tiles.
        const QString covered = coveredOf(w.window(), {QStringLiteral("titleBarFace"),
                                                       QStringLiteral("chatInfoMembersCard"),
                                                       QStringLiteral("chatInfoGroupName")});
        QVERIFY2(covered.isEmpty(), qPrintable(covered));
        w.saveShot(QStringLiteral("group-call-chat-info-%1").arg(width));

        QVERIFY(tapItem(findShownItem(page, QStringLiteral("chatInfoNotice"))));
        QVERIFY(w.runUntil([&] { return findShownItem(w.top(), QStringLiteral("group-notice-input")); }, 20000));
        w.drawn();
        const QString editor = coveredOf(w.window(), {QStringLiteral("titleBarFace"),
                                                      QStringLiteral("group-notice-input")});
        QVERIFY2(editor.isEmpty(), qPrintable(editor));
        w.saveShot(QStringLiteral("group-call-notice-editor-%1").arg(width));
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("group-call-mini-hangup"))));
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
    }

    // The window's notices on the call page (a sound that cannot play, a
    // shared screen that stalled and left the stage to the speaker) hide
    // no name: not the speaker's, not "Speaking", not a name in the strip.
    // While the screen showed, its "is sharing" label hid none either.
    void noticesHideNoName_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shareStopped");
        for (const int width : {500, 900, 1200}) {
            QTest::addRow("%d px, no sound", width) << width << false;
            QTest::addRow("%d px, share stopped", width) << width << true;
        }
    }
    void noticesHideNoName()
    {
        QFETCH(int, width);
        QFETCH(bool, shareStopped);
        PageWindow w;
        GroupCallScreenState state = joinedCall(4, true);
        QVERIFY(w.open(width, state));
        const QStringList names{QStringLiteral("groupCallTitle"), QStringLiteral("groupCallSubtitle"),
                                QStringLiteral("groupCallSpeakerName"), QStringLiteral("groupCallSpeakingText")};
        CallMediaStream stream(QStringLiteral("screen-carol"));
        if (shareStopped) {
            stream.setTracks(false, true);
            GroupCallScreenState sharing = state;
            sharing.screenUserId = QStringLiteral("u2");
            sharing.screenStream = &stream;
            w.change(sharing);
            QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallScreen")) != nullptr; }, 20000));
            showPicture(stream, testPattern({320, 240}));
            w.settle();
            w.window()->grabWindow();
            const QRectF chip = sceneRect(w.shown(QStringLiteral("groupCallSharingChip")));
            QList<QQuickItem*> shownNames = shownItems(w.shown(QStringLiteral("groupCallStrip")),
                                                       QStringLiteral("memberName"));
            for (const QString& name : names)
                if (QQuickItem* item = w.shown(name))
                    shownNames << item;
            for (const QQuickItem* name : std::as_const(shownNames))
                QVERIFY2(!chip.intersects(sceneRect(name)), qPrintable(name->property("text").toString()));
            w.saveShot(QStringLiteral("group-call-sharing-%1").arg(width));
            w.change(state);
        }
        QVERIFY(w.runUntil([&] { return w.shown(QStringLiteral("groupCallSpeakerName")) != nullptr; }, 20000));
        w.main->container().read(noticeBusProvider)
            .toast(shareStopped ? QStringLiteral("The screen shared by Carol stopped")
                                : QStringLiteral("The others in the call can't be heard on this device"));
        QQuickItem* card = nullptr;
        QVERIFY(w.runUntil([&] {
            card = findShownItem(w.window(), QStringLiteral("toastCard"));
            return card && card->opacity() == 1.0;
        }, 20000));
        w.settle();
        w.window()->grabWindow();
        const QRectF notice = sceneRect(card);
        QQuickItem* strip = w.shown(QStringLiteral("groupCallStrip"));
        int stripNames = 0;
        for (QQuickItem* name : shownItems(strip, QStringLiteral("memberName"))) {
            ++stripNames;
            QVERIFY2(!notice.intersects(sceneRect(name)), qPrintable(name->property("text").toString()));
        }
        QVERIFY(stripNames > 0 || width < 900);
        for (const QString& name : names) {
            const QQuickItem* item = w.shown(name);
            QVERIFY2(item, qPrintable(name));
            const QRectF at = sceneRect(item);
            QVERIFY2(!notice.intersects(at),
                     qPrintable(QStringLiteral("%1 (%2, %3 %4 x %5) under the notice (%6, %7 %8 x %9)")
                                    .arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                    .arg(notice.x()).arg(notice.y()).arg(notice.width()).arg(notice.height())));
        }
        w.saveShot(QStringLiteral("group-call-notice-%1%2").arg(width).arg(shareStopped ? "-share" : ""));
        const QRectF stage = sceneRect(w.shown(QStringLiteral("groupCallStage")));
        QVERIFY2(stage.contains(notice.center()),
                 qPrintable(QStringLiteral("notice %1, %2 %3 x %4 off the stage %5, %6 %7 x %8")
                                .arg(notice.x()).arg(notice.y()).arg(notice.width()).arg(notice.height())
                                .arg(stage.x()).arg(stage.y()).arg(stage.width()).arg(stage.height())));
        w.close();
    }

    // The same through the real call on the main window: Bob's screen is on
    // the stage while Carol speaks, it stalls, and the controller takes it
    // off the stage (back to the speaker) and tells why on the same turn.
    // The notice shows on the band at the top of the stage, clear of every
    // name.
    void stalledShareNoticeHidesNoName_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : {500, 900, 960, 1200})
            QTest::addRow("%d px", width) << width;
    }
    void stalledShareNoticeHidesNoName()
    {
        QFETCH(int, width);
        struct : OverlayWindow {
            FakeGroupState groups{server, session, chat, harness.clock()};
        } w;
        w.bobTracks = {QStringLiteral("mic"), QStringLiteral("screen")};
        QVERIFY(w.openAt(width));
        FakeSfuPeerConnection* receive = nullptr;
        QString screen;
        QString mic;
        QVERIFY(w.runUntil([&] {
            std::tie(receive, screen) = w.received(w.bob, QStringLiteral("screen"));
            mic = w.received(w.carol, QStringLiteral("mic")).second;
            return receive && !screen.isEmpty() && !mic.isEmpty();
        }, 20000));
        receive->levels = {{mic, 0.3}};
        receive->deliverTrack(screen, QStringLiteral("video"));
        w.pass(3000);
        QVERIFY(tapItem(findShownItem(w.window(), QStringLiteral("groupCallMiniTitle"))));
        QVERIFY(w.runUntil([&] { return findShownItem(w.top(), QStringLiteral("groupCallStage")) != nullptr; }, 20000));
        QVERIFY(w.runUntil([&] { return findShownItem(w.top(), QStringLiteral("groupCallScreen")) != nullptr; }, 20000));
        w.drawn();

        // Its pictures stop: the stall rule drops it, the stage goes back
        // to the speaker, and the notice comes, all on the same turn.
        receive->counters = {{screen, 500}};
        QQuickItem* card = nullptr;
        QVERIFY(w.runUntil([&] {
            card = findShownItem(w.window(), QStringLiteral("toastCard"));
            const QQuickItem* text = card ? findShownItem(card, QStringLiteral("toastMessage")) : nullptr;
            return text && text->property("text").toString() == u"The screen shared by Bob stopped" &&
                   card->opacity() == 1.0;
        }, 40000));
        w.drawn();
        QVERIFY(findShownItem(w.window(), QStringLiteral("toastCard")) == card);
        const QRectF notice = sceneRect(card);
        w.saveShot(QStringLiteral("group-call-share-stalled-%1").arg(width));
        QList<QQuickItem*> names = shownItems(findShownItem(w.top(), QStringLiteral("groupCallStrip")),
                                              QStringLiteral("memberName"));
        for (const char* name : {"groupCallTitle", "groupCallSubtitle", "groupCallSpeakerName",
                                 "groupCallSpeakingText"}) {
            QQuickItem* item = findShownItem(w.top(), QLatin1String(name));
            QVERIFY2(item, name);
            names << item;
        }
        for (const QQuickItem* name : std::as_const(names)) {
            const QRectF at = sceneRect(name);
            QVERIFY2(!notice.intersects(at),
                     qPrintable(QStringLiteral("%1 (%2, %3 %4 x %5) under the notice (%6, %7 %8 x %9)")
                                    .arg(name->property("text").toString())
                                    .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                    .arg(notice.x()).arg(notice.y()).arg(notice.width()).arg(notice.height())));
        }
        const QRectF stage = sceneRect(findShownItem(w.top(), QStringLiteral("groupCallStage")));
        QVERIFY(stage.contains(notice.center()));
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
