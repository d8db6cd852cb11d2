// What a group's call looks like in the real main window when the server's
// word on the room has to hold over time: a member whose client died stops
// being listed a minute later, the call goes on and ends with one record and
// no live mark; a window that starts or signs in while the call runs shows
// it at once and can join it; an SFU that starts again costs the page no
// empty room and the record no time; another device of the account takes
// the call and gives it back; sound that cannot play on this device is said
// once, and the call goes on. The other members are signalling clients of
// their own; everything waits in virtual time.

#include "fake_group_call_frames.h"
#include "fake_group_state.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_scheduler.h"
#include "fake_sfu_state.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "sfu_signalling_rig.h"
#include "task_probe.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "features/group_call/group_call_page_model.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <list>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr qint64 kHeartbeatMs = 20'000;

// A member at another machine: its SFU client, and its heartbeat, which
// stops when its client dies.
struct OtherMember {
    OtherMember(const QString& origin, Scheduler& scheduler, const FakeUser& user,
                const QString& token)
        : client(origin, scheduler, user, token) {}
    SfuClient client;
    QString publishSession;
    bool alive = true;
    Scheduler::TimerId beat = 0;
};

// The real main window of Ann, a member of the "Hiking" group with Bob and
// Carol, whose calls run over the fake server's SFU with scripted
// connections and local media; the SFU drops members whose heartbeats stop
// and tells every member's connections of the group's call.
struct RoomWindow : MainWindowRig {
    // The group's members with their names, as the call page lists them.
    FakeGroupState groups{server, session, chat, harness.clock()};
    // The server's and the other members' time once Ann's machine sleeps
    // apart from them (sleepApart); until then the window's.
    FakeScheduler serverTime{harness.clock()};
    Scheduler* otherTime = &harness.scheduler();
    FakeSfuState sfu{server, session, harness.clock()};
    FakeGroupCallFrames frames{sfu, session, chat};
    FakeSfuLocalMedia media;
    FakeSfuConnections connections{[this](const QString& name) { return media.trackOf(name); },
                                   &harness.scheduler()};
    std::list<OtherMember> others;
    QString group;
    const QString groupName = QStringLiteral("Hiking");

    RoomWindow()
    {
        addPeople();
        group = chat.addGroup(groupName, ann, {bob, carol});
        chat.postMessage(bob, group, QStringLiteral("call later?"));
        sfu.watchHeartbeats(harness.scheduler());
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<SfuLocalMedia>(sfuLocalMediaProvider, media);
            c.override<SfuConnectionFactory>(sfuConnectionFactoryProvider,
                                             [this](WindowContainer&) {
                                                 return std::make_unique<SfuConnectionFactory>(
                                                     connections.factory());
                                             });
        };
    }
    ~RoomWindow()
    {
        for (OtherMember& o : others)
            otherTime->cancel(o.beat);
    }

    [[nodiscard]] QString roomId() const { return group.mid(QStringLiteral("group-").size()); }

    template <typename T> std::optional<T> await(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        if (!runUntil([&] { return probe.done(); }, 20000) || !probe.succeeded())
            return std::nullopt;
        return probe.value();
    }

    // The member comes into the call (publishing its microphone when asked)
    // and beats every 20 s from then on, as the app does.
    OtherMember& joins(const QString& userId, bool withMic)
    {
        OtherMember& o = others.emplace_back(server.origin(), harness.scheduler(),
                                             *session.user(userId), session.issueToken(userId));
        o.publishSession =
            await(o.client.api->createSession(QStringLiteral("publish"), roomId())).value_or(QString());
        if (withMic)
            await(o.client.api->publish(o.publishSession, QStringLiteral("offer"),
                                        {{QStringLiteral("mic"), QStringLiteral("0")}}));
        beatOn(o);
        return o;
    }
    void beatOn(OtherMember& o)
    {
        o.beat = otherTime->schedule(kHeartbeatMs, [this, &o] {
            if (!o.alive)
                return;
            spawn(heartbeat(*o.client.api, roomId()), QStringLiteral("test"));
            beatOn(o);
        });
    }
    static QCoro::Task<> heartbeat(SfuApi& api, QString room) { co_await api.heartbeat(room); }
    // The member's app after the SFU lost everything: a new publish session
    // with its microphone, as its room's rebuild makes.
    bool comesBack(OtherMember& o)
    {
        o.publishSession = await(o.client.api->createSession(QStringLiteral("publish"), roomId()))
                               .value_or(QString());
        return !o.publishSession.isEmpty() &&
               await(o.client.api->publish(o.publishSession, QStringLiteral("offer"),
                                           {{QStringLiteral("mic"), QStringLiteral("0")}}));
    }
    bool hangsUp(OtherMember& o)
    {
        o.alive = false;
        return await(o.client.api->leave(roomId(), {o.publishSession}, true)).has_value();
    }

    // ---- Ann's machine sleeps while the server and the others go on
    // From now on the SFU and the others run on time of their own.
    void sleepApart()
    {
        otherTime = &serverTime;
        sfu.watchHeartbeats(serverTime);
    }
    // Time for everyone, Ann's window included.
    void passAll(qint64 ms)
    {
        for (qint64 passed = 0; passed < ms; passed += 10) {
            serverTime.advance(10);
            harness.scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    // Ann's machine sleeps for ms: her connection to the server breaks and
    // none of her timers runs, while the others beat on (each step waits
    // until the SFU took their latest heartbeats) and the SFU's watch goes.
    bool sleeps(qint64 ms, const std::function<void(qint64 at)>& meanwhile = {})
    {
        for (const int connection : session.connectionsOf(ann))
            server.ws().drop(connection);
        for (qint64 passed = 0; passed < ms; passed += 1000) {
            serverTime.advance(1000);
            if (meanwhile)
                meanwhile(passed + 1000);
            const bool beaten = QTest::qWaitFor(
                [&] {
                    const std::optional<FakeSfuState::Room> r = sfu.room(roomId());
                    for (const OtherMember& o : others) {
                        if (!o.alive || !r)
                            continue;
                        for (const FakeSfuState::Member& m : r->members) {
                            if (m.userId == o.client.userId &&
                                harness.clock().monotonicMs() - m.heartbeatMs > kHeartbeatMs + 1000)
                                return false;
                        }
                    }
                    return true;
                },
                20000);
            if (!beaten)
                return false;
        }
        return true;
    }
    // Ann's room asks the SFU nothing (but heartbeats) for ms: nothing she
    // started is still on its way, to finish while her machine sleeps.
    bool quietFor(qint64 ms)
    {
        const auto work = [&] {
            qsizetype n = 0;
            for (const QStringView path :
                 {FakeSfuState::roomPath, FakeSfuState::subscribePath, FakeSfuState::renegotiatePath,
                  FakeSfuState::closePath, FakeSfuState::publishPath, FakeSfuState::sessionPath})
                n += server.requestsTo(path.toString()).size();
            return n;
        };
        for (int span = 0; span < 60; ++span) {
            const qsizetype before = work();
            passAll(ms);
            if (work() == before)
                return true;
        }
        return false;
    }
    // What was started runs on with everyone's time standing still: on a
    // busy machine its replies come late in real time, and a wait that
    // moved the time meanwhile would count their lateness against it.
    bool settles(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                harness.scheduler().runDue();
                return done();
            },
            20000);
    }
    bool passAllUntil(const std::function<bool()>& done, qint64 maxMs = 60'000)
    {
        for (qint64 passed = 0; passed < maxMs; passed += 10) {
            if (done())
                return true;
            passAll(10);
        }
        return done();
    }
    // The member's publish session as the SFU holds it; empty when none.
    [[nodiscard]] QString publishSessionOf(const QString& userId) const
    {
        if (const std::optional<FakeSfuState::Room> r = sfu.room(roomId())) {
            for (const FakeSfuState::Member& m : r->members) {
                if (m.userId == userId)
                    return m.publishSession;
            }
        }
        return {};
    }

    [[nodiscard]] GroupCallSessionHost& host() const
    {
        return main->container().read(groupCallSessionProvider);
    }
    [[nodiscard]] bool joined() const
    {
        GroupCallSession* s = host().current();
        return s && s->view().phase == SfuRoomPhase::joined;
    }
    // Ann starts the group's call from the chat's group-call entry, as its
    // "more" panel does, and looks at the call's page.
    bool startsCall()
    {
        router().push(QStringLiteral("/message/group/call?id=%1&name=%2").arg(group, groupName));
        return runUntil([&] { return joined() && stage(); }, 20000);
    }
    // The same in a window of that width, on the desktop's layout from 900 px.
    bool startsCallAt(int width)
    {
        desktop = width >= 900;
        return startBound(width) && startsCall();
    }
    [[nodiscard]] QQuickItem* stage() const
    {
        return top() ? findShownItem(top(), QStringLiteral("groupCallStage")) : nullptr;
    }
    // The member's picture on the stage: a tile of the wall or the strip, or
    // the speaker.
    [[nodiscard]] bool shownOnStage(const QString& userId) const
    {
        QQuickItem* s = stage();
        return s && (findShownItem(s, QStringLiteral("group-call-member-") + userId) ||
                     findShownItem(s, QStringLiteral("group-call-speaker-") + userId));
    }
    // The view model of the call page on top.
    [[nodiscard]] GroupCallPageModel* pageModel() const
    {
        QQuickItem* page = top() ? findShownItem(top(), QStringLiteral("groupCallPage")) : nullptr;
        return page ? qobject_cast<GroupCallPageModel*>(page->property("model").value<QObject*>())
                    : nullptr;
    }
    [[nodiscard]] QString shownText(const QString& name) const
    {
        QQuickItem* item = top() ? findShownItem(top(), name) : nullptr;
        return item ? item->property("text").toString() : QString();
    }
    [[nodiscard]] bool allThreeShown() const
    {
        return joined() && shownOnStage(ann) && shownOnStage(bob) && shownOnStage(carol);
    }
    // The toast on screen (over any page) and its text; empty when none.
    [[nodiscard]] QString shownToast() const
    {
        QQuickItem* text = findShownItem(window(), QStringLiteral("toastMessage"));
        return text ? text->property("text").toString() : QString();
    }
    bool hangsUpHerself()
    {
        QQuickItem* button = top() ? findShownItem(top(), QStringLiteral("group-call-hangup")) : nullptr;
        return button && tapItem(button) && runUntil([&] { return !host().current(); }, 20000);
    }

    // ---- the group as the list and the chat show it
    [[nodiscard]] bool liveMark() const
    {
        QQuickItem* tile = inTop(QStringLiteral("conversationTile_") + group);
        return tile && tile->property("live").toBool();
    }
    [[nodiscard]] QString barAction() const
    {
        QQuickItem* bar = top() ? findShownItem(top(), QStringLiteral("group-call-bar")) : nullptr;
        QQuickItem* action = bar ? findShownItem(bar, QStringLiteral("groupCallBarAction")) : nullptr;
        return action ? action->property("text").toString() : QString();
    }
    [[nodiscard]] bool bannerShown() const
    {
        return findShownItem(window(), QStringLiteral("groupCallBanner")) != nullptr;
    }

    // The call records of the group on the server, by their duration.
    [[nodiscard]] QList<qint64> recordDurations() const
    {
        QList<qint64> seconds;
        for (const FakeChatState::Message& m : chat.messages()) {
            if (m.toContactId == group && m.type == u"webrtc")
                seconds.append(m.ext.value(QStringLiteral("callTime")).toInteger());
        }
        return seconds;
    }
};

// Ann's other device in the group's call: her account signed in on a
// client of its own, with its own media and room, on the window's time.
struct OtherDevice {
    explicit OtherDevice(RoomWindow& w)
        : client(w.server.origin(), w.harness.scheduler(), *w.session.user(w.ann),
                 w.session.issueToken(w.ann)),
          connections([this](const QString& name) { return media.trackOf(name); },
                      &w.harness.scheduler())
    {
        SfuRoomParts parts;
        parts.connectionFactory = connections.factory();
        parts.api = client.api.get();
        parts.media = &media;
        parts.scheduler = &w.harness.scheduler();
        parts.clock = &w.harness.clock();
        controller = std::make_unique<GroupCallController>(
            std::make_unique<SfuRoom>(std::move(parts), w.ann, w.roomId()), w.groupName,
            GroupCallControllerParts{});
    }
    [[nodiscard]] const GroupCallView& view() const { return controller->view(); }

    SfuClient client;
    FakeSfuLocalMedia media;
    FakeSfuConnections connections;
    std::unique_ptr<GroupCallController> controller;
};

// The page at the phone's width and at the desktop's.
void addLayoutWidths()
{
    QTest::addColumn<int>("width");
    QTest::newRow("phone layout") << 500;
    QTest::newRow("desktop layout") << 1200;
}

} // namespace

class TestGroupCallRoomTruth : public QObject {
    Q_OBJECT

private slots:
    // Carol's client dies in a call of three. A minute later Ann's page no
    // longer shows her, and the call goes on with Bob; when both hang up
    // there is one record, the list shows no call, and the next call's
    // record counts from its own start.
    void aDeadMemberLeavesTheCall()
    {
        RoomWindow w;
        QVERIFY(w.startBound());
        QVERIFY(w.startsCall());
        OtherMember& bob = w.joins(w.bob, false);
        OtherMember& carol = w.joins(w.carol, true);
        QVERIFY(w.runUntil([&] {
            return w.shownOnStage(w.ann) && w.shownOnStage(w.bob) && w.shownOnStage(w.carol);
        }, 20000));
        w.saveShot(QStringLiteral("group-call-three"));

        carol.alive = false;
        w.pass(FakeSfuState::dropAfterMs);
        QVERIFY(w.runUntil([&] { return !w.shownOnStage(w.carol); }, 300));
        QVERIFY(w.joined());
        QVERIFY(w.shownOnStage(w.ann) && w.shownOnStage(w.bob));
        w.saveShot(QStringLiteral("group-call-dead-member-gone"));

        QVERIFY(w.hangsUp(bob));
        QVERIFY(w.runUntil([&] { return !w.shownOnStage(w.bob); }, 20000));
        w.pass(10'000);
        QVERIFY(w.hangsUpHerself());
        QVERIFY(w.runUntil([&] { return w.recordDurations().size() == 1; }, 20000));
        QVERIFY(!w.sfu.room(w.roomId()));

        // Back in the list: nothing says a call runs, also after the
        // presence check.
        QVERIFY(w.settleOn(QStringLiteral("/")));
        QVERIFY(w.inTop(QStringLiteral("conversationTile_") + w.group));
        w.pass(50'000);
        QVERIFY(!w.liveMark());
        w.saveShot(QStringLiteral("group-call-over-no-live-mark"));

        // The next call: a minute with Bob, counted from its own start.
        QVERIFY(w.startsCall());
        OtherMember& bobAgain = w.joins(w.bob, false);
        QVERIFY(w.runUntil([&] { return w.shownOnStage(w.bob); }, 20000));
        w.pass(60'000);
        QVERIFY(w.hangsUp(bobAgain));
        QVERIFY(w.hangsUpHerself());
        QVERIFY(w.runUntil([&] { return w.recordDurations().size() == 2; }, 20000));
        const qint64 second = w.recordDurations().at(1);
        QVERIFY2(second >= 60 && second < 70, qPrintable(QString::number(second)));
    }

    // Ann's machine sleeps for 70 s in a call with Bob and Carol: the SFU
    // lets her go. When it wakes she is back within one heartbeat on new
    // sessions and her page shows the three of them; when the SFU refuses
    // her way back, her page shows the failure with Retry while the call
    // runs on, and Retry takes her back in; when Bob and Carol hung up while
    // she slept, no new call starts, nobody is invited, and her page leaves
    // the call.
    void aMemberWhoseMachineSleptComesBack_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the others talk on") << "talk";
        QTest::newRow("the way back refused") << "refused";
        QTest::newRow("the way back refused, she hangs up") << "refused, hang up";
        QTest::newRow("the others hang up") << "hang up";
    }
    void aMemberWhoseMachineSleptComesBack()
    {
        QFETCH(QString, meanwhile);
        RoomWindow w;
        w.sleepApart();
        QVERIFY(w.startBound());
        QVERIFY(w.startsCall());
        w.joins(w.bob, true);
        w.joins(w.carol, true);
        const auto allShown = [&] {
            return w.joined() && w.shownOnStage(w.ann) && w.shownOnStage(w.bob) &&
                   w.shownOnStage(w.carol);
        };
        QVERIFY(w.passAllUntil(allShown));
        // Ann's room at rest before her machine sleeps: a sleeping process
        // finishes nothing it had on its way.
        QVERIFY(w.passAllUntil([&] {
            const SfuRoomDiagnostics d = w.host().current()->controller().room()->diagnostics();
            return d.subscriptions.size() == 2;
        }));
        QVERIFY(w.quietFor(1000));
        const QString before = w.publishSessionOf(w.ann);
        QVERIFY(!before.isEmpty());

        const auto hangUpMeanwhile = [&](qint64 at) {
            if (meanwhile != u"hang up" || at != 40'000)
                return;
            for (OtherMember& o : w.others) {
                o.alive = false;
                TaskProbe<SfuLeaveResult> left(
                    o.client.api->leave(w.roomId(), {o.publishSession}, true));
                QVERIFY(QTest::qWaitFor([&] { return left.done(); }, 20000));
            }
        };
        QVERIFY(w.sleeps(meanwhile == u"hang up" ? 100'000 : 70'000, hangUpMeanwhile));
        QVERIFY(w.publishSessionOf(w.ann).isEmpty());
        if (meanwhile.startsWith(u"refused"))
            w.sfu.failNext(FakeSfuState::Operation::session,
                           FakeSfuState::Fault::business(4001, QStringLiteral("no room for you")));
        QList<FakeSfuState::RoomEvent> events;
        connect(&w.sfu, &FakeSfuState::roomChanged, this,
                [&](const FakeSfuState::RoomEvent& e) { events.append(e); });
        const int sessions = w.sfu.callCount(FakeSfuState::Operation::session);

        w.passAll(kHeartbeatMs);
        if (meanwhile == u"talk") {
            // The heartbeat tick found her gone and brought her back.
            QVERIFY(w.settles(allShown));
            const QString after = w.publishSessionOf(w.ann);
            QVERIFY(!after.isEmpty() && after != before);
            const QJsonArray listed = w.sfu.roomData(w.roomId()).value(u"members").toArray();
            QCOMPARE(listed.size(), 3);
            for (const QJsonValue m : listed)
                QCOMPARE(m.toObject().value(u"tracks").toArray().size(), 1);
            w.saveShot(QStringLiteral("group-call-back-after-sleep"));
            const int rebuilt = w.host().current()->controller().room()->trace().tally().rebuilds;
            w.passAll(2 * kHeartbeatMs);
            QCOMPARE(w.host().current()->controller().room()->trace().tally().rebuilds, rebuilt);
            QVERIFY(allShown());
        } else if (meanwhile.startsWith(u"refused")) {
            QVERIFY(w.passAllUntil([&] {
                return w.top() && findShownItem(w.top(), QStringLiteral("groupCallFailure")) &&
                       findShownItem(w.top(), QStringLiteral("groupCallRetry"));
            }));
            if (meanwhile == u"refused, hang up") {
                // No frame tells of a room she was no longer in: once she
                // left it, her list and the group's chat offer the others'
                // call all the same.
                QVERIFY(w.hangsUpHerself());
                // Well before the 45 s check of the live calls could tell.
                QVERIFY(w.passAllUntil([&] { return w.liveMark(); }, 5'000));
                QVERIFY(w.openChat(w.group));
                QVERIFY(w.passAllUntil([&] { return w.barAction() == u"Join"; }, 5'000));
                QVERIFY(!w.bannerShown());
                w.saveShot(QStringLiteral("group-call-left-after-failure"));
                return;
            }
            w.saveShot(QStringLiteral("group-call-way-back-refused"));
            // The call runs on without her, and Retry takes her back in.
            QCOMPARE(w.sfu.room(w.roomId())->members.size(), 2);
            QVERIFY(tapItem(findShownItem(w.top(), QStringLiteral("groupCallRetry"))));
            QVERIFY(w.passAllUntil(allShown));
            QVERIFY(!w.publishSessionOf(w.ann).isEmpty());
        } else {
            QVERIFY(w.passAllUntil([&] {
                return !w.host().current() && !w.stage() && w.top();
            }));
            w.passAll(kHeartbeatMs);
            QVERIFY(!w.sfu.room(w.roomId()));
            QVERIFY(events.isEmpty());
            QCOMPARE(w.sfu.callCount(FakeSfuState::Operation::session), sessions);
            QVERIFY(!w.bannerShown());
            w.saveShot(QStringLiteral("group-call-ended-while-asleep"));
        }
    }

    // Carol's client dies in a call of two, and Ann hangs up before the
    // SFU gave Carol up: Ann's leave still ends the call, and the record is
    // written once.
    void theSurvivorHangsUpBeforeTheDrop()
    {
        RoomWindow w;
        QVERIFY(w.startBound());
        QVERIFY(w.startsCall());
        OtherMember& carol = w.joins(w.carol, true);
        QVERIFY(w.runUntil([&] { return w.shownOnStage(w.carol); }, 20000));
        carol.alive = false;
        w.pass(FakeSfuState::dropAfterMs - 15'000);
        QVERIFY(w.shownOnStage(w.carol));
        QVERIFY(w.hangsUpHerself());
        QVERIFY(w.runUntil([&] { return w.recordDurations().size() == 1; }, 20000));
        QVERIFY(!w.sfu.room(w.roomId()));
        w.pass(2 * FakeSfuState::dropAfterMs);
        QCOMPARE(w.recordDurations().size(), 1);
    }

    // The SFU starts again in a call of three, and Ann's room is the first
    // to find the room empty. Until her room is back her page says that it
    // reconnects and keeps the three it knew: at no moment does it show a
    // call of nobody, an empty stage or her microphone unheard. Then the
    // others come back, and the three are on the stage again.
    void aRestartedServerLeavesNoEmptyRoomOnThePage_data() { addLayoutWidths(); }
    void aRestartedServerLeavesNoEmptyRoomOnThePage()
    {
        QFETCH(int, width);
        RoomWindow w;
        QVERIFY(w.startsCallAt(width));
        OtherMember& bob = w.joins(w.bob, true);
        OtherMember& carol = w.joins(w.carol, true);
        const auto allShown = [&] { return w.allThreeShown(); };
        QVERIFY(w.runUntil(allShown));
        GroupCallPageModel* page = w.pageModel();
        QVERIFY(page);
        // Everything the page published from here on.
        QStringList shown;
        QObject watching;
        connect(page, &GroupCallPageModel::changed, &watching, [&] {
            shown << QStringLiteral("%1 | %2 | %3 %4")
                         .arg(page->subtitle(),
                              page->micWarning() ? QStringLiteral("mic warning") : QString(),
                              page->stage()->kind())
                         .arg(page->stage()->wallMembers()->count());
        });

        // The new publish session of her rebuild is made; its answer waits.
        w.sfu.failNext(FakeSfuState::Operation::session, FakeSfuState::Fault::held());
        w.sfu.forgetEverything();
        // The page says so as the rebuild starts, before its request has
        // reached the server: the answer is held only once it has.
        QVERIFY(w.runUntil([&] {
            return w.shownText(QStringLiteral("groupCallSubtitle")) == u"Reconnecting…" &&
                   w.server.heldCount() > 0;
        }));
        QCOMPARE(w.host().current()->view().phase, SfuRoomPhase::rebuilding);
        QCOMPARE(w.host().current()->memberCount(), 3);
        QVERIFY(w.shownOnStage(w.ann) && w.shownOnStage(w.bob) && w.shownOnStage(w.carol));
        w.saveShot(QStringLiteral("group-call-reconnecting-%1").arg(width));
        w.server.releaseHeld();
        QVERIFY(w.runUntil([&] { return w.joined() && !w.publishSessionOf(w.ann).isEmpty(); }));
        QVERIFY(w.comesBack(bob) && w.comesBack(carol));
        QVERIFY(w.runUntil(allShown));

        QVERIFY(!shown.filter(QStringLiteral("Reconnecting…")).isEmpty());
        for (const QString& line : std::as_const(shown)) {
            QVERIFY2(!line.startsWith(u"0 people") && !line.contains(u"mic warning") &&
                         !line.endsWith(u"wall 0"),
                     qPrintable(shown.join(u'\n')));
        }
    }

    // The SFU starts again ten minutes into a call of three and everyone's
    // app comes back; five minutes later they hang up, Ann last: one record,
    // of the fifteen minutes her page showed, though the SFU's new room
    // counted only five.
    void aRecordSpansARestart()
    {
        RoomWindow w;
        QVERIFY(w.startBound());
        QVERIFY(w.startsCall());
        const qint64 joinedAt = w.host().current()->startedAtMs().value_or(0);
        OtherMember& bob = w.joins(w.bob, true);
        OtherMember& carol = w.joins(w.carol, true);
        QVERIFY(w.runUntil([&] { return w.allThreeShown(); }));
        w.pass(joinedAt + 600'000 - w.harness.clock().nowMs());

        w.sfu.forgetEverything();
        QVERIFY(w.comesBack(bob) && w.comesBack(carol));
        QVERIFY(
            w.runUntil([&] { return w.allThreeShown() && !w.publishSessionOf(w.ann).isEmpty(); }));
        w.pass(joinedAt + 890'000 - w.harness.clock().nowMs());
        QVERIFY(w.hangsUp(bob) && w.hangsUp(carol));
        w.pass(joinedAt + 900'000 - w.harness.clock().nowMs());
        QCOMPARE(w.host().current()->elapsedMs(), qint64(900'000));
        QVERIFY(w.hangsUpHerself());
        QVERIFY(w.runUntil([&] { return !w.recordDurations().isEmpty(); }));
        w.pass(10'000);
        QCOMPARE(w.recordDurations(), QList<qint64>{900});
    }

    // Ann's account joins the call from her other device. Her page says
    // that the call goes on there, neither that it failed nor that it
    // joins, and offers to move it here; moving it brings her back to Bob,
    // and the other device then says the same, and does not take the call
    // back on its own.
    void anotherDeviceTakesTheCall_data() { addLayoutWidths(); }
    void anotherDeviceTakesTheCall()
    {
        QFETCH(int, width);
        RoomWindow w;
        QVERIFY(w.startsCallAt(width));
        w.joins(w.bob, true);
        QVERIFY(w.runUntil([&] { return w.shownOnStage(w.bob); }));

        OtherDevice phone(w);
        spawn(phone.controller->start(), QStringLiteral("test"));
        QVERIFY(w.runUntil([&] {
            return phone.view().phase == SfuRoomPhase::joined && w.top() &&
                   findShownItem(w.top(), QStringLiteral("groupCallFailure"));
        }));
        QCOMPARE(w.shownText(QStringLiteral("groupCallFailedText")),
                 QStringLiteral("The call continues on your other device"));
        QCOMPARE(w.shownText(QStringLiteral("groupCallSubtitle")),
                 QStringLiteral("On your other device"));
        QVERIFY(!findShownItem(w.top(), QStringLiteral("groupCallErrorText")));
        QCOMPARE(w.shownText(QStringLiteral("groupCallRetry")),
                 QStringLiteral("Move the call here"));
        w.saveShot(QStringLiteral("group-call-moved-away-%1").arg(width));
        const QString there = w.publishSessionOf(w.ann);

        QVERIFY(tapItem(findShownItem(w.top(), QStringLiteral("groupCallRetry"))));
        QVERIFY(w.runUntil([&] {
            return w.joined() && w.shownOnStage(w.bob) &&
                   phone.view().phase == SfuRoomPhase::failed;
        }));
        QVERIFY(phone.view().movedAway);
        QVERIFY(phone.view().error.isEmpty());
        const QString here = w.publishSessionOf(w.ann);
        QVERIFY(!here.isEmpty() && here != there);
        // Nothing takes the call back by itself.
        w.pass(3 * kHeartbeatMs);
        QCOMPARE(w.publishSessionOf(w.ann), here);
        QVERIFY(w.joined());
        QCOMPARE(phone.view().phase, SfuRoomPhase::failed);
    }

    // Ann's sound output does not open: every track her receive side takes,
    // Bob's and Carol's, and again those of the sides rebuilt after the SFU
    // started anew, plays nowhere. Her window says once that the others
    // cannot be heard on this device, and the call goes on with all three.
    void nobodyHeardHereIsSaidOnce_data() { addLayoutWidths(); }
    void nobodyHeardHereIsSaidOnce()
    {
        QFETCH(int, width);
        RoomWindow w;
        QVERIFY(w.startsCallAt(width));
        OtherMember& bob = w.joins(w.bob, true);
        OtherMember& carol = w.joins(w.carol, true);
        QVERIFY(w.runUntil([&] { return w.allThreeShown(); }));
        const auto everyTrackFails = [&] {
            for (int i = 0; i < w.connections.count(); ++i) {
                if (FakeSfuPeerConnection* c = w.connections.at(i)) {
                    c->failSoundOutput(); // Bob's microphone
                    c->failSoundOutput(); // Carol's
                }
            }
        };
        const QString notice = QStringLiteral("The others in the call can't be heard on this device");
        everyTrackFails();
        QVERIFY(w.runUntil([&] { return w.shownToast() == notice; }));
        QVERIFY(w.allThreeShown());
        QQuickItem* card = findShownItem(w.window(), QStringLiteral("toastCard"));
        QVERIFY(card);
        if (QObject* fadeIn = findByName(card->parentItem(), QStringLiteral("toastFadeIn")))
            QMetaObject::invokeMethod(fadeIn, "complete");
        w.settle();
        w.saveShot(QStringLiteral("group-call-nobody-heard-%1").arg(width));

        const int made = w.connections.count();
        w.sfu.forgetEverything();
        QVERIFY(w.comesBack(bob) && w.comesBack(carol));
        QVERIFY(w.runUntil([&] {
            return w.allThreeShown() && !w.publishSessionOf(w.ann).isEmpty() &&
                   w.connections.count() >= made + 2;
        }));
        everyTrackFails();
        w.pass(10'000);
        QCOMPARE(w.toasts.count(notice), 1);
        QVERIFY(w.allThreeShown());
    }

    // Bob and Carol are in a call when Ann's window starts, or when she
    // signs in: her list marks the group live, its chat offers the call, no
    // invitation pops up, and she joins; the others see her in the room.
    void aLateWindowSeesTheRunningCall_data()
    {
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("restarted, signed in") << false;
        QTest::newRow("signs in on the login page") << true;
    }
    void aLateWindowSeesTheRunningCall()
    {
        QFETCH(bool, signsIn);
        RoomWindow w;
        QVERIFY(w.server.start());
        w.joins(w.bob, true);
        OtherMember& carol = w.joins(w.carol, false);
        w.pass(5'000);

        if (signsIn) {
            QVERIFY(w.start(false));
            QVERIFY(w.runUntil([&] { return w.inTop(QStringLiteral("loginButton")) != nullptr; }));
            const auto type = [&](const QString& field, const QString& text) {
                QQuickItem* input = findItem(w.inTop(field), QStringLiteral("authInput"));
                QVERIFY(input);
                input->forceActiveFocus();
                for (const QChar c : text)
                    QTest::keyClick(w.window(), c.toLatin1());
            };
            type(QStringLiteral("loginAccountField"), QStringLiteral("ann"));
            type(QStringLiteral("loginPasswordField"), QStringLiteral("pw"));
            QVERIFY(tapItem(w.inTop(QStringLiteral("loginButton"))));
            QVERIFY(w.runUntil([&] {
                return w.path() == u"/" && !w.session.connectionsOf(w.ann).isEmpty();
            }));
        } else {
            QVERIFY(w.startBound());
        }
        QVERIFY(w.runUntil([&] { return w.liveMark(); }, 2000));
        w.saveShot(QStringLiteral("group-call-late-live-mark"));
        QVERIFY(!w.bannerShown());

        QVERIFY(w.openChat(w.group));
        QVERIFY(w.runUntil([&] { return w.barAction() == u"Join"; }, 2000));
        QVERIFY(!w.bannerShown());
        w.saveShot(QStringLiteral("group-call-late-bar"));
        QVERIFY(tapItem(findShownItem(w.top(), QStringLiteral("group-call-bar"))));
        QVERIFY(w.runUntil([&] { return w.joined() && w.shownOnStage(w.bob); }, 20000));
        const std::optional<SfuRoomState> seen = w.await(carol.client.api->roomState(w.roomId()));
        QVERIFY(seen);
        QStringList members;
        for (const SfuRoomMember& m : seen->members)
            members.append(m.userId);
        QCOMPARE(members, (QStringList{w.bob, w.carol, w.ann}));
    }
};

QTEST_MAIN(TestGroupCallRoomTruth)
#include "tst_group_call_room_truth.moc"
