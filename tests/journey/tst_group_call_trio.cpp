// Three users in one group call, each at a whole client's main window,
// against one fake server whose SFU forwards real media on 127.0.0.1. Demo
// starts the call from the group chat; Alice gets the banner and joins from
// the chat's bar; Bob sees the live line in his list and joins from the bar
// too. Every page shows the three of them, and the speaker's mark follows
// whichever tone is loud. Demo shares a screen that the others' stages show
// as decoded pictures; Alice's microphone goes off and on; Bob steps off the
// page with the mouse's back button and comes back through the mini bar.
// Everyone hangs up: one call record in the group, on all three screens, and
// nothing of the call is left running.

#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_room.h"
#include "fake_group_call_frames.h"
#include "fake_scheduler.h"
#include "fake_sfu_state.h"
#include "group_call_seat_media.h"
#include "journey_driver.h"
#include "live_tone.h"
#include "sfu_forwarder.h"

#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;

namespace {

// Generous: the suite runs on a busy machine, and media run in real time.
constexpr int kWait = 90'000;
constexpr double kLoud = 0.5;
// What the stage shows of the shared screen: one colour, small and slow.
const QString kScreenPattern = QStringLiteral("green");

struct GroupCallTrio {
    // Before the clients: their microphones read these tones until they close.
    LiveTone demoTone{QStringLiteral("trio-demo"), 440, 0};
    LiveTone aliceTone{QStringLiteral("trio-alice"), 550, 0};
    LiveTone bobTone{QStringLiteral("trio-bob"), 660, 0};
    GroupCallSeatMedia demoMedia;
    GroupCallSeatMedia aliceMedia;
    GroupCallSeatMedia bobMedia;
    FakeClock forwarderClock;
    FakeScheduler forwarderTime{forwarderClock};
    Journey j;
    std::unique_ptr<FakeSfuState> sfu;
    std::unique_ptr<FakeGroupCallFrames> frames;
    SfuForwarder* forwarder = nullptr;
    Seat* demo = nullptr;
    Seat* alice = nullptr;
    Seat* bob = nullptr;
    QString group;

    bool start()
    {
        if (!demoTone.playing() || !aliceTone.playing() || !bobTone.playing() || !j.startServer())
            return false;
        sfu = std::make_unique<FakeSfuState>(j.net.server, j.net.sessions, *j.net.serverClock);
        SfuForwarder::Options forwarding;
        forwarding.scheduler = &forwarderTime;
        auto plane = std::make_unique<SfuForwarder>(forwarding);
        forwarder = plane.get();
        sfu->setMediaPlane(std::move(plane));
        frames = std::make_unique<FakeGroupCallFrames>(*sfu, j.net.sessions, j.net.chat);

        demoMedia.microphone = demoTone.microphone();
        aliceMedia.microphone = aliceTone.microphone();
        bobMedia.microphone = bobTone.microphone();
        MediaSourceSpec screen = MediaSourceSpec::picture(320, 240, kScreenPattern);
        screen.fps = 15;
        demoMedia.screen = screen;

        demo = &j.add(QStringLiteral("demo"), QStringLiteral("Demo"));
        alice = &j.add(QStringLiteral("alice"), QStringLiteral("Alice"));
        bob = &j.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        demo->setUp = [this](WindowContext& w) { demoMedia.install(w); };
        alice->setUp = [this](WindowContext& w) { aliceMedia.install(w); };
        bob->setUp = [this](WindowContext& w) { bobMedia.install(w); };
        group = j.net.chat.addGroup(QStringLiteral("Team"), demo->client->userId,
                                    {alice->client->userId, bob->client->userId});
        j.net.chat.postMessage(demo->client->userId, group, QStringLiteral("call now?"));
        for (Seat* seat : seats()) {
            if (!j.open(*seat, true, 500) || !j.onHome(*seat))
                return false;
        }
        return !group.isEmpty();
    }

    [[nodiscard]] QList<Seat*> seats() const { return {demo, alice, bob}; }
    [[nodiscard]] static QString idOf(const Seat& seat) { return seat.client->userId; }

    bool waitFor(const std::function<bool()>& done) { return j.net.waitFor(done, kWait); }

    [[nodiscard]] static GroupCallSessionHost& host(const Seat& seat)
    {
        return seat.container().read(groupCallSessionProvider);
    }
    [[nodiscard]] bool joined(const Seat& seat) const
    {
        GroupCallSession* session = host(seat).sessionFor(group);
        return session && session->view().phase == SfuRoomPhase::joined;
    }

    // ---- what a seat's group-call page shows
    [[nodiscard]] static QQuickItem* callPage(const Seat& seat)
    {
        return seat.onPage(QStringLiteral("groupCallPage"));
    }
    [[nodiscard]] static QQuickItem* stage(const Seat& seat)
    {
        QQuickItem* page = callPage(seat);
        return page ? shownUnder(page, QStringLiteral("groupCallStage")) : nullptr;
    }
    // The members on the stage: the tiles of the wall or the strip, and the
    // speaker.
    [[nodiscard]] static QSet<QString> membersShown(const Seat& seat)
    {
        QSet<QString> ids;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            const QString name = item->objectName();
            if (name.startsWith(u"group-call-member-") &&
                !name.startsWith(u"group-call-member-row-"))
                ids.insert(name.mid(QStringLiteral("group-call-member-").size()));
            else if (name.startsWith(u"group-call-speaker-") && name.size() > 19)
                ids.insert(name.mid(QStringLiteral("group-call-speaker-").size()));
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        if (QQuickItem* s = stage(seat))
            walk(s);
        return ids;
    }
    [[nodiscard]] QSet<QString> everyone() const { return {idOf(*demo), idOf(*alice), idOf(*bob)}; }
    // The seat's publish session as the SFU holds it; empty when not a member.
    [[nodiscard]] QString publishSessionOf(const Seat& seat) const
    {
        const auto room = sfu->room(group.mid(6));
        if (!room)
            return {};
        for (const FakeSfuState::Member& member : room->members) {
            if (member.userId == idOf(seat))
                return member.publishSession;
        }
        return {};
    }
    // The member the stage marks as speaking.
    [[nodiscard]] static bool speakerShown(const Seat& seat, const Seat& speaker)
    {
        QQuickItem* s = stage(seat);
        QQuickItem* view = s ? shownUnder(s, QStringLiteral("groupCallSpeaker")) : nullptr;
        return view && shownUnder(view, QStringLiteral("group-call-speaker-") + idOf(speaker));
    }
    // The red badge on the member's picture, wherever the stage shows them.
    [[nodiscard]] static bool mutedShown(const Seat& seat, const Seat& member)
    {
        QQuickItem* s = stage(seat);
        if (!s)
            return false;
        QQuickItem* picture = shownUnder(s, QStringLiteral("group-call-member-") + idOf(member));
        if (!picture)
            picture = shownUnder(s, QStringLiteral("group-call-speaker-") + idOf(member));
        return picture && shownUnder(picture, QStringLiteral("mutedBadge"));
    }
    [[nodiscard]] static QQuickItem* control(const Seat& seat, const QString& key)
    {
        QQuickItem* page = callPage(seat);
        return page ? shownUnder(page, key) : nullptr;
    }
    // The shared screen on the stage once a picture of that size arrived.
    [[nodiscard]] static QQuickItem* screenShown(const Seat& seat, QSize size)
    {
        QQuickItem* s = stage(seat);
        QQuickItem* video = s ? shownUnder(s, QStringLiteral("groupCallScreenVideo")) : nullptr;
        return video && video->property("frameSize").toSize() == size ? video : nullptr;
    }

    // Makes one seat's tone loud and the others' silent, and waits until the
    // stages of the others mark it as the speaker.
    bool speaks(Seat& speaker)
    {
        demoTone.setVolume(&speaker == demo ? kLoud : 0);
        aliceTone.setVolume(&speaker == alice ? kLoud : 0);
        bobTone.setVolume(&speaker == bob ? kLoud : 0);
        return waitFor([&] {
            for (Seat* seat : seats()) {
                if (seat != &speaker && !speakerShown(*seat, speaker))
                    return false;
            }
            return true;
        });
    }
    [[nodiscard]] bool bannerShown(const Seat& seat) const
    {
        QQuickItem* card = seat.shown(QStringLiteral("groupCallBanner"));
        return card && card->parentItem()->opacity() == 1.0;
    }
    // Opens the group chat and joins from its bar. On the phone layout the
    // banner lies below the title bar, over the list's first row: it is
    // ignored first, so the tap on the chat's row cannot reach the banner.
    bool joinFromBar(Seat& seat)
    {
        if (bannerShown(seat) &&
            (!seat.tap(QStringLiteral("groupCallBannerIgnore")) ||
             !waitFor([&] { return !seat.shown(QStringLiteral("groupCallBanner")); })))
            return false;
        if (!j.openConversation(seat, group))
            return false;
        QQuickItem* bar = nullptr;
        if (!waitFor([&] {
                bar = seat.onPage(QStringLiteral("group-call-bar"));
                QQuickItem* action =
                    bar ? shownUnder(bar, QStringLiteral("groupCallBarAction")) : nullptr;
                return action && action->property("text").toString() == u"Join";
            }))
            return false;
        seat.saveShot(QStringLiteral("group-call-bar"));
        return seat.tap(bar) && waitFor([&] { return callPage(seat) && joined(seat); });
    }
};

} // namespace

class TestGroupCallTrio : public QObject {
    Q_OBJECT

private slots:
    void threeMembersHoldACallThroughTheirWindows()
    {
        {
            GroupCallTrio g;
            QVERIFY(g.start());
            Seat& demo = *g.demo;
            Seat& alice = *g.alice;
            Seat& bob = *g.bob;

            // Demo starts the call from the chat's "more" panel.
            QVERIFY(g.j.openConversation(demo, g.group));
            QVERIFY(demo.tap(demo.onPage(QStringLiteral("chatMoreButton"))));
            QVERIFY(g.j.until(
                [&] { return demo.onPage(QStringLiteral("moreTile_groupCall")) != nullptr; }));
            QVERIFY(demo.tap(demo.onPage(QStringLiteral("moreTile_groupCall"))));
            QVERIFY(g.waitFor([&] { return GroupCallTrio::callPage(demo) && g.joined(demo); }));
            QCOMPARE(GroupCallTrio::membersShown(demo), QSet<QString>{GroupCallTrio::idOf(demo)});

            // Alice is offered the call at the top of her window, and the
            // group chat's bar offers it too: she joins from the bar.
            QVERIFY(g.waitFor([&] { return g.bannerShown(alice); }));
            alice.saveShot(QStringLiteral("group-call-banner"));
            QVERIFY(!g.bannerShown(demo));
            QVERIFY(g.joinFromBar(alice));

            // Bob's list says a call is on; he opens the chat and joins.
            QVERIFY(g.waitFor([&] {
                QQuickItem* tile = bob.tile(g.group);
                return tile && tile->property("live").toBool();
            }));
            bob.saveShot(QStringLiteral("group-call-live"));
            QVERIFY(g.joinFromBar(bob));

            // Every page shows the three of them.
            QVERIFY(g.waitFor([&] {
                for (Seat* seat : g.seats()) {
                    if (GroupCallTrio::membersShown(*seat) != g.everyone())
                        return false;
                }
                return true;
            }));

            // The speaker's mark goes to whoever is loud, on the others' pages.
            QVERIFY(g.speaks(demo));
            alice.saveShot(QStringLiteral("group-call-demo-speaks"));
            QVERIFY(g.speaks(alice));
            QVERIFY(g.speaks(bob));
            demo.saveShot(QStringLiteral("group-call-bob-speaks"));

            // Demo shares a screen: the picker lists it, the others' stages
            // show its pictures, demo's own stage says it is shared.
            QVERIFY(demo.tap(GroupCallTrio::control(demo, QStringLiteral("group-call-screen"))));
            QVERIFY(g.j.until(
                [&] { return demo.shown(QStringLiteral("screenShareRow_0")) != nullptr; }));
            QVERIFY(demo.tap(QStringLiteral("screenShareRow_0")));
            const QSize shared(320, 240);
            QVERIFY(g.waitFor([&] {
                return GroupCallTrio::screenShown(alice, shared) &&
                       GroupCallTrio::screenShown(bob, shared) && GroupCallTrio::stage(demo) &&
                       shownUnder(GroupCallTrio::stage(demo), QStringLiteral("groupCallOwnScreen"));
            }));
            for (Seat* seat : {&alice, &bob}) {
                QQuickItem* video = GroupCallTrio::screenShown(*seat, shared);
                QVERIFY(video);
                const QImage picture = seat->window()->grabWindow();
                const QPoint middle =
                    video->mapToScene(QPointF(video->width() / 2, video->height() / 2)).toPoint();
                const QColor pixel = picture.pixelColor(middle);
                QVERIFY2(pixel.green() > 180 && pixel.red() < 90 && pixel.blue() < 90,
                         qPrintable(pixel.name()));
                seat->saveShot(QStringLiteral("group-call-screen"));
            }
            // Sharing again stops it, and the stages go back to the members.
            QVERIFY(demo.tap(GroupCallTrio::control(demo, QStringLiteral("group-call-screen"))));
            QVERIFY(g.waitFor([&] {
                for (Seat* seat : g.seats()) {
                    if (GroupCallTrio::membersShown(*seat) != g.everyone())
                        return false;
                }
                return true;
            }));

            // Alice's microphone goes off: her picture carries the red badge
            // on every page; on again, it goes.
            QVERIFY(alice.tap(GroupCallTrio::control(alice, QStringLiteral("group-call-mic"))));
            QVERIFY(g.waitFor([&] {
                for (Seat* seat : g.seats()) {
                    if (!GroupCallTrio::mutedShown(*seat, alice))
                        return false;
                }
                return true;
            }));
            bob.saveShot(QStringLiteral("group-call-alice-muted"));
            QVERIFY(alice.tap(GroupCallTrio::control(alice, QStringLiteral("group-call-mic"))));
            QVERIFY(g.waitFor([&] {
                for (Seat* seat : g.seats()) {
                    if (GroupCallTrio::mutedShown(*seat, alice))
                        return false;
                }
                return true;
            }));

            // Bob steps off the page with the mouse's back button: he is back
            // in the chat, still in the call, with the mini bar over it.
            QQuickItem* bobStage = GroupCallTrio::stage(bob);
            QVERIFY(bobStage);
            const QString bobPublishing = g.publishSessionOf(bob);
            QVERIFY(!bobPublishing.isEmpty());
            QTest::mouseClick(
                bob.window(), Qt::BackButton, {},
                bobStage->mapToScene(QPointF(bobStage->width() / 2, bobStage->height() / 2))
                    .toPoint());
            QVERIFY(g.waitFor([&] {
                return !GroupCallTrio::callPage(bob) && bob.onPage(QStringLiteral("chatPage")) &&
                       bob.shown(QStringLiteral("groupCallMiniBar"));
            }));
            bob.saveShot(QStringLiteral("group-call-mini-bar"));
            g.j.pass(2000);
            QVERIFY(g.joined(bob));
            // He never left: the SFU holds the session he published on.
            QCOMPARE(g.publishSessionOf(bob), bobPublishing);
            // Demo's stage follows the levels of real-time media on the
            // seats' fake clock: a short gap in Bob's sound on a loaded
            // machine outlasts the speaker's hold there and the stage goes
            // to the wall and back, its strip filled at the next polish.
            QVERIFY(g.waitFor([&] { return GroupCallTrio::membersShown(demo) == g.everyone(); }));
            // The mini bar leads back to the page.
            QVERIFY(bob.tap(QStringLiteral("groupCallMiniTitle")));
            QVERIFY(g.waitFor([&] {
                return GroupCallTrio::membersShown(bob) == g.everyone() &&
                       !bob.shown(QStringLiteral("groupCallMiniBar"));
            }));

            // Everyone hangs up, Bob last.
            for (Seat* seat : g.seats()) {
                QVERIFY(
                    seat->tap(GroupCallTrio::control(*seat, QStringLiteral("group-call-hangup"))));
                QVERIFY(g.waitFor([&] {
                    return !GroupCallTrio::host(*seat).current() &&
                           seat->onPage(QStringLiteral("chatPage"));
                }));
            }
            QVERIFY(g.waitFor([&] {
                return g.j.callRecordsOnServer(g.group) == 1 && !g.sfu->room(g.group.mid(6));
            }));

            // One record, on all three screens, and no more after a while.
            for (Seat* seat : g.seats())
                QVERIFY(g.j.until([&] { return Journey::callRecordsShown(*seat) == 1; }));
            g.j.pass(1000);
            QCOMPARE(g.j.callRecordsOnServer(g.group), 1);
            for (Seat* seat : g.seats()) {
                QCOMPARE(Journey::callRecordsShown(*seat), 1);
                QVERIFY(!seat->shown(QStringLiteral("groupCallMiniBar")));
                seat->saveShot(QStringLiteral("group-call-record"));
            }

            // Nothing of the call runs on: no session, no connection, nothing
            // forwarded.
            QVERIFY(g.waitFor([&] {
                return g.forwarder->sessionCount() == 0 && g.demoMedia.openConnections() == 0 &&
                       g.aliceMedia.openConnections() == 0 && g.bobMedia.openConnections() == 0;
            }));
        }
        // The clients and the server gone: no window and no pipeline remain.
        QVERIFY(runEventsUntil(
            [] {
                return QGuiApplication::topLevelWindows().isEmpty() &&
                       SfuForwarder::livePipelines() == 0;
            },
            1'000'000));
    }
};

QTEST_MAIN(TestGroupCallTrio)
#include "tst_group_call_trio.moc"
