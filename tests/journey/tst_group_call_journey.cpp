// A group call end to end: two whole clients on one fake server whose SFU
// forwards real media (ICE on 127.0.0.1), its "sfuRoom" frames going to the
// group's members. Ann starts a call in the group; Bob's conversation list
// says so without a reload; Bob joins and hears Ann; Ann hangs up, Bob hangs
// up last, and the group gets exactly one call record, on both sides; the
// live line goes away.

#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_room.h"
#include "fake_group_call_frames.h"
#include "fake_scheduler.h"
#include "fake_sfu_state.h"
#include "features/chat/chat_call_entry.h"
#include "group_call_seat_media.h"
#include "journey_driver.h"
#include "sfu_forwarder.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;
using namespace Qt::StringLiterals;

namespace {

// Generous: the suite runs on a busy machine, and media run in real time.
constexpr int kWait = 90'000;

struct GroupCallJourney {
    Journey j;
    FakeClock forwarderClock;
    FakeScheduler forwarderTime{forwarderClock};
    std::unique_ptr<FakeSfuState> sfu;
    std::unique_ptr<FakeGroupCallFrames> frames;
    GroupCallSeatMedia annMedia{MediaSourceSpec::tone(440, 0.5)};
    GroupCallSeatMedia bobMedia{MediaSourceSpec::tone(660, 0.1)};
    Seat* ann = nullptr;
    Seat* bob = nullptr;
    QString group;

    bool start()
    {
        if (!j.startServer())
            return false;
        sfu = std::make_unique<FakeSfuState>(j.net.server, j.net.sessions, *j.net.serverClock);
        SfuForwarder::Options forwarding;
        forwarding.scheduler = &forwarderTime;
        sfu->setMediaPlane(std::make_unique<SfuForwarder>(forwarding));
        frames = std::make_unique<FakeGroupCallFrames>(*sfu, j.net.sessions, j.net.chat);
        ann = &j.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        bob = &j.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        ann->setUp = [this](WindowContext& w) { annMedia.install(w); };
        bob->setUp = [this](WindowContext& w) { bobMedia.install(w); };
        group =
            j.net.chat.addGroup(QStringLiteral("Team"), ann->client->userId, {bob->client->userId});
        j.net.chat.postMessage(ann->client->userId, group, QStringLiteral("call at five?"));
        return !group.isEmpty() && j.open(*ann, true) && j.open(*bob, true) && j.onHome(*ann) &&
               j.onHome(*bob);
    }

    [[nodiscard]] static GroupCallSessionHost& host(const Seat& seat)
    {
        return seat.container().read(groupCallSessionProvider);
    }
    [[nodiscard]] static bool liveShown(const Seat& seat, const QString& conversationId)
    {
        QQuickItem* tile = seat.tile(conversationId);
        return tile && tile->property("live").toBool();
    }
    [[nodiscard]] bool joined(const Seat& seat) const
    {
        GroupCallSession* session = host(seat).sessionFor(group);
        return session && session->view().phase == SfuRoomPhase::joined;
    }
    // The mid Bob receives Ann's microphone under, as the SFU recorded it.
    [[nodiscard]] QString annMidAtBob() const
    {
        const QString roomId = group.mid(QStringLiteral("group-").size());
        const auto room = sfu->room(roomId);
        if (!room)
            return {};
        QString receive;
        QString publish;
        for (const FakeSfuState::Member& m : room->members) {
            if (m.userId == bob->client->userId)
                receive = m.receiveSession;
            if (m.userId == ann->client->userId)
                publish = m.publishSession;
        }
        const auto session = sfu->session(receive);
        if (!session || publish.isEmpty())
            return {};
        for (const FakeSfuState::Subscription& s : session->subscriptions) {
            if (s.publisherSession == publish && s.trackName == u"mic")
                return s.mid;
        }
        return {};
    }
    // Bob's readings of his receive side until one has Ann's tone at 0.5
    // (a linear level of 0.354).
    bool bobHearsAnn()
    {
        std::unique_ptr<TaskProbe<QHash<QString, double>>> reading;
        return j.net.waitFor(
            [&] {
                if (reading && reading->done()) {
                    const double level =
                        reading->succeeded() ? reading->value().value(annMidAtBob(), -1) : -1;
                    if (level > 0.25 && level < 0.45)
                        return true;
                    reading.reset();
                }
                if (!reading) {
                    if (WebrtcSfuPeerConnection* side = bobMedia.receiveSide())
                        reading = std::make_unique<TaskProbe<QHash<QString, double>>>(
                            side->audioLevels());
                }
                return false;
            },
            kWait);
    }
};

} // namespace

class TestGroupCallJourney : public QObject {
    Q_OBJECT

private slots:
    void twoMembersHoldACall()
    {
        GroupCallJourney g;
        QVERIFY(g.start());
        Seat& ann = *g.ann;
        Seat& bob = *g.bob;
        QVERIFY(g.j.until([&] { return bob.tile(g.group) && ann.tile(g.group); }));
        QVERIFY(!g.liveShown(bob, g.group));

        // Ann starts the call.
        TaskProbe<GroupCallSession*> annOpens(
            GroupCallJourney::host(ann).openPage(g.group, QStringLiteral("Team")));
        QVERIFY(g.j.net.waitFor([&] { return g.joined(ann); }, kWait));
        QCOMPARE(g.sfu->room(g.group.mid(6))->members.size(), 1);

        // Bob's list says so, without a reload.
        QVERIFY(g.j.net.waitFor([&] { return g.liveShown(bob, g.group); }, kWait));
        QCOMPARE(bob.tile(g.group)->property("preview").toString(),
                 QStringLiteral("Group call in progress"));
        // Ann's own call is no invitation to herself.
        QVERIFY(!g.liveShown(ann, g.group));
        bob.saveShot(QStringLiteral("group-call-live"));

        // Bob joins and hears Ann; meanwhile his one-to-one calls refuse.
        TaskProbe<GroupCallSession*> bobJoins(
            GroupCallJourney::host(bob).join(g.group, QStringLiteral("Team")));
        QVERIFY(g.j.net.waitFor([&] { return g.joined(bob); }, kWait));
        QVERIFY(bob.container().read(chatCallEntryProvider).groupCallBusy());
        QVERIFY(g.bobHearsAnn());
        QVERIFY(g.j.net.waitFor(
            [&] { return GroupCallJourney::host(ann).current()->memberCount() == 2; }, kWait));

        // Ann hangs up first: no record yet; Bob, the last one out, writes it.
        g.j.advance(3'000);
        TaskProbe<> annEnds(GroupCallJourney::host(ann).end());
        QVERIFY(g.j.net.waitFor([&] { return annEnds.done(); }, kWait));
        QVERIFY(g.j.net.waitFor([&] { return g.liveShown(ann, g.group); }, kWait));
        QCOMPARE(g.j.callRecordsOnServer(g.group), 0);
        TaskProbe<> bobEnds(GroupCallJourney::host(bob).end());
        QVERIFY(g.j.net.waitFor(
            [&] { return bobEnds.done() && g.j.callRecordsOnServer(g.group) == 1; }, kWait));
        QVERIFY(!bob.container().read(chatCallEntryProvider).groupCallBusy());

        // The live line goes on both sides.
        QVERIFY(g.j.net.waitFor(
            [&] { return !g.liveShown(ann, g.group) && !g.liveShown(bob, g.group); }, kWait));
        QVERIFY(!g.sfu->room(g.group.mid(6)));

        // One record in the group, on both sides.
        for (Seat* seat : {&ann, &bob}) {
            QVERIFY(g.j.openConversation(*seat, g.group));
            QVERIFY(g.j.until([&] { return Journey::callRecordsShown(*seat) == 1; }));
            seat->saveShot(QStringLiteral("group-call-record"));
        }
        g.j.pass(1000);
        QCOMPARE(g.j.callRecordsOnServer(g.group), 1);
        QCOMPARE(Journey::callRecordsShown(ann), 1);
        QCOMPARE(Journey::callRecordsShown(bob), 1);
    }
};

QTEST_MAIN(TestGroupCallJourney)
#include "tst_group_call_journey.moc"
