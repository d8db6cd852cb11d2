/*
 * Sets up one SfuRoom against a fake server and lets a test drive it on a clock the test moves by
 * hand. start() has to succeed before the other methods are called, because they use the objects
 * it creates. Calls go from the room through an observing API wrapper to the client and the
 * server, while the room's signals are collected in lists. settle() lets replies and due timers
 * run until nothing new starts, and advance() builds on it to move time. The last methods read
 * back the trace and both the room's and the server's view of the subscriptions.
 */
#include "sfu_room_rig.h"

#include "core/config/app_config.h"
#include "core/model/user_info.h"
#include "domain/group_call/sfu_room_diagnostics.h"

#include <QCoreApplication>
#include <QTest>

namespace tessaro::test {

SfuRoomRig::SfuRoomRig() = default;

SfuRoomRig::~SfuRoomRig()
{
    // The room goes first: it was given plain pointers to the API, the media, the scheduler and
    // the clock.
    room.reset();
    // Requests still on their way end once their client is gone; let them
    // end while the scheduler their time limits were set on still exists.
    api.reset();
    // Reverse order of construction: the observing wrapper was built on this object, and this one
    // on the client.
    realApi.reset();
    client.reset();
    QTest::qWait(0);
    // Objects waiting in deleteLater() are destroyed explicitly here; the second wait then
    // delivers whatever their destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(0);
}

bool SfuRoomRig::start(int deadMidLimit)
{
    if (!server.start())
        return false;
    store = prefs.openWindow();
    session = std::make_unique<SessionStore>(*store);
    sessions = std::make_unique<FakeSessionState>(server);
    sfu = std::make_unique<FakeSfuState>(server, *sessions, prefs.clock);
    me = sessions->addUser("me", "pw", "Me");
    UserInfo user;
    user.id = me;
    session->applyLogin(user, sessions->issueToken(me));
    client = std::make_unique<ApiClient>(AppConfig::resolve(server.origin().toUtf8()), *store,
                                         *session, bus, prefs.scheduler);
    realApi = std::make_unique<SfuApi>(*client);
    api = std::make_unique<ObservedSfuApi>(*realApi, prefs.clock);
    connections = std::make_unique<FakeSfuConnections>(
        [this](const QString& name) { return media.trackOf(name); }, &prefs.scheduler);

    SfuRoomParts parts;
    parts.connectionFactory = connections->factory();
    parts.api = api.get();
    parts.media = &media;
    parts.scheduler = &prefs.scheduler;
    parts.clock = &prefs.clock;
    parts.deadMidLimit = deadMidLimit;
    room = std::make_unique<SfuRoom>(std::move(parts), me, roomId.toString());
    // These lambdas capture the rig without a context object, so the connections last until the
    // room is destroyed.
    QObject::connect(room.get(), &SfuRoom::viewChanged,
                     [this](const SfuRoomView& view) { views << view; });
    QObject::connect(room.get(), &SfuRoom::incomingMedia,
                     [this](const SfuIncomingMedia& media) { incoming << media; });
    QObject::connect(room.get(), &SfuRoom::droppedMedia,
                     [this](const SfuIncomingMedia& media) { dropped << media; });
    return true;
}

QString SfuRoomRig::addPublisher(const QString& account, const QStringList& tracks)
{
    const QString id = sessions->addUser(account, "pw", account);
    sfu->seedPublisher(roomId.toString(), id, tracks);
    return id;
}

// Empty when the room does not exist yet as well as when the user is not in it.
QString SfuRoomRig::sessionOf(const QString& userId) const
{
    const auto room = sfu->room(roomId.toString());
    if (!room)
        return {};
    for (const FakeSfuState::Member& member : room->members) {
        if (member.userId == userId)
            return member.publishSession;
    }
    return {};
}

void SfuRoomRig::settle()
{
    // Quiet: nothing on its way but held replies, and a round that started
    // no new call.
    for (int round = 0; round < 200; ++round) {
        // Counted before the wait, so a call started by a reply or a timer forces another round
        // even if it has already finished.
        const auto before = api->calls().size();
        // A call that never ends shows in the test that waits for it.
        (void)QTest::qWaitFor([this] { return api->inFlight() <= server.heldCount(); }, 5000);
        prefs.scheduler.runDue();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (api->calls().size() == before && api->inFlight() <= server.heldCount())
            return;
    }
}

void SfuRoomRig::advance(qint64 ms)
{
    // From one due timer to the next, letting the requests of each finish
    // before time moves on: what a timer restarts counts from its own tick.
    const qint64 target = prefs.clock.monotonicMs() + ms;
    settle();
    // With a timer that restarts every 1000 ms, advance(2500) from 0 stops at 1000 and 2000, then
    // moves the remaining 500 below.
    for (auto next = prefs.scheduler.nextDueMs(); next && *next <= target;
         next = prefs.scheduler.nextDueMs()) {
        // A timer already overdue gives a negative difference; the clamp runs it without moving
        // the clock back.
        prefs.scheduler.advance(std::max<qint64>(*next - prefs.clock.monotonicMs(), 0));
        settle();
    }
    prefs.scheduler.advance(target - prefs.clock.monotonicMs());
    settle();
}

bool SfuRoomRig::joined()
{
    TaskProbe<> probe(room->join());
    return finish(probe) && probe.succeeded();
}

QStringList SfuRoomRig::traceTexts() const
{
    QStringList texts;
    // The mark makes failures searchable: a failed "join" becomes "join ✗", which
    // traceContaining("✗") finds.
    for (const SfuTraceEntry& entry : room->trace().entries())
        texts << entry.text + (entry.failure ? " ✗" : "");
    return texts;
}

QStringList SfuRoomRig::traceContaining(const QString& needle) const
{
    QStringList texts;
    for (const QString& text : traceTexts()) {
        if (text.contains(needle))
            texts << text;
    }
    return texts;
}

QStringList SfuRoomRig::subscriptions() const
{
    return room->diagnostics().subscriptions;
}

// Looks up the client's own receive session on the server, giving lines such as "p1/mic → 0".
// Empty if the client has no such session or the server does not know it.
QStringList SfuRoomRig::serverSubscriptions() const
{
    const auto receive = room->diagnostics().receiveSession;
    if (!receive)
        return {};
    const auto session = sfu->session(*receive);
    if (!session)
        return {};
    QStringList lines;
    for (const FakeSfuState::Subscription& s : session->subscriptions)
        lines << s.publisherSession + "/" + s.trackName + " → " + s.mid;
    return lines;
}

} // namespace tessaro::test
