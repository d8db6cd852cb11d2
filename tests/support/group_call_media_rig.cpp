/*
 * Runs group-call members in-process against a fake SFU and records what each one receives.
 * start() has to succeed before members are added, because it builds the session and SFU state
 * that addMember() and addClientOf() use. Each member then enters a room, whose connection factory
 * notes every connection it makes, while signal handlers collect incoming media and count video
 * frames by user. Lookups such as midOf() join that record with the sessions and subscriptions
 * held by the fake SFU.
 */
#include "group_call_media_rig.h"

#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/webrtc/call_media_stream.h"

#include <QJsonArray>
#include <QVideoFrame>
#include <QVideoSink>

namespace tessaro::test {

namespace {

// The frame handler writes under this key and ofSize() reads with it, so both must build it here:
// QSize(320, 240) gives "320x240".
QString sizeKey(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QCoro::Task<QJsonArray> noIceServers()
{
    co_return QJsonArray();
}

} // namespace

// A size that never arrived reads as 0, the default of QHash::value().
qint64 GroupCallMediaRig::Frames::ofSize(QSize s) const
{
    return bySize.value(sizeKey(s));
}

GroupCallMediaRig::GroupCallMediaRig(Scheduler& memberTime_, const Clock& memberClock_,
                                     Scheduler& mediaTime_)
    : memberTime(memberTime_), memberClock(memberClock_), mediaTime(mediaTime_)
{}

GroupCallMediaRig::~GroupCallMediaRig()
{
    // Rooms and their connections first, then the SFU, then the server.
    members.clear();
    // Each member holds a reference to its client, so the clients can only go once the members
    // have.
    clients.clear();
    sfu.reset();
    sessions.reset();
}

bool GroupCallMediaRig::start()
{
    if (!server.start())
        return false;
    sessions = std::make_unique<FakeSessionState>(server);
    sfu = std::make_unique<FakeSfuState>(server, *sessions, memberClock);
    SfuForwarder::Options options;
    options.scheduler = &mediaTime;
    auto plane = std::make_unique<SfuForwarder>(options);
    // The pointer is taken before the move, which leaves `plane` empty; ownership passes to the
    // SFU state and `forwarder` only borrows.
    forwarder = plane.get();
    sfu->setMediaPlane(std::move(plane));
    return true;
}

namespace {

CallMediaSources toneSources(double frequency, double volume, MediaSourceSpec screen)
{
    CallMediaSources sources;
    sources.microphone = MediaSourceSpec::tone(frequency, volume);
    sources.computerSound.reset();
    // The requested id is ignored: whatever screen is asked for, the same source comes back.
    sources.screen = [screen](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return screen;
    };
    return sources;
}

} // namespace

GroupCallMediaRig::Member& GroupCallMediaRig::addMember(const QString& account, double frequency,
                                                        double volume, MediaSourceSpec screen,
                                                        Scheduler* time)
{
    Scheduler& own = time ? *time : memberTime;
    const QString id = sessions->addUser(account, QStringLiteral("pw"), account);
    // A std::list never relocates its elements, so the references kept by members and returned to
    // tests survive later additions.
    SfuClient& client =
        clients.emplace_back(server.origin(), own, *sessions->user(id), sessions->issueToken(id));
    return members.emplace_back(*this, client, toneSources(frequency, volume, screen), own);
}

GroupCallMediaRig::Member& GroupCallMediaRig::addClientOf(const Member& member, double frequency,
                                                          double volume)
{
    // No user is added here: the existing id gets a further token, so both clients share one user
    // id.
    const QString id = member.userId();
    SfuClient& client = clients.emplace_back(server.origin(), memberTime, *sessions->user(id),
                                             sessions->issueToken(id));
    return members.emplace_back(
        *this, client, toneSources(frequency, volume, MediaSourceSpec::picture(320, 240)),
        memberTime);
}

// The first entry with the user id decides, and any purpose other than "publish" yields the
// receive session.
QString GroupCallMediaRig::sessionOf(const QString& roomId, const QString& userId,
                                     const QString& purpose) const
{
    const std::optional<FakeSfuState::Room> room = sfu->room(roomId);
    if (!room)
        return {};
    for (const FakeSfuState::Member& member : room->members) {
        if (member.userId == userId)
            return purpose == u"publish" ? member.publishSession : member.receiveSession;
    }
    return {};
}

GroupCallMediaRig::Member::Member(GroupCallMediaRig& rig, SfuClient& client_,
                                  CallMediaSources sources_, Scheduler& time_)
    : sources(std::move(sources_)), client(client_), time(time_), rig_(rig)
{
    // The lambda reads `sources` through `this` at each call, so the member must stay at its
    // address.
    media = std::make_unique<WebrtcSfuLocalMedia>([this] { return sources; });
}

// The room goes first because it works on a raw pointer to the media. Connections that outlived it
// are closed next, the QPointers of destroyed ones being null, and the media is disposed last.
GroupCallMediaRig::Member::~Member()
{
    room.reset();
    for (const QPointer<WebrtcSfuPeerConnection>& connection : std::as_const(connections)) {
        if (connection)
            connection->close();
    }
    media->dispose();
}

SfuRoom& GroupCallMediaRig::Member::enter(const QString& roomId)
{
    // Disconnecting before the reset keeps anything the old room emits while being destroyed out
    // of the lists. Those lists and the frame counts are not cleared, so they add up across rooms.
    for (const QMetaObject::Connection& c : std::as_const(watching_))
        QObject::disconnect(c);
    watching_.clear();
    room.reset();
    SfuRoomParts parts;
    parts.connectionFactory = [this]() -> std::unique_ptr<SfuPeerConnection> {
        WebrtcSfuConnectionOptions options;
        options.iceServers = noIceServers;
        options.trackOf = [this](const QString& name) { return media->trackOf(name); };
        options.scheduler = &rig_.mediaTime;
        options.localAddresses = {QStringLiteral("127.0.0.1")};
        options.audioOutput = QStringLiteral("fakesink");
        auto connection = std::make_unique<WebrtcSfuPeerConnection>(options);
        // The room's side takes ownership on return; the list keeps a QPointer, which turns null
        // once the connection is destroyed.
        connections.append(connection.get());
        return connection;
    };
    parts.api = client.api.get();
    parts.media = media.get();
    parts.scheduler = &time;
    parts.clock = &rig_.memberClock;
    room = std::make_unique<SfuRoom>(std::move(parts), client.userId, roomId);
    watching_.append(QObject::connect(
        room.get(), &SfuRoom::incomingMedia, room.get(), [this](const SfuIncomingMedia& m) {
            incoming.append(m);
            if (!m.stream || !m.stream->hasVideo())
                return;
            const QString user = m.userId;
            // With the stream as context, the connection ends when the stream does. Several
            // streams of one user add to the same entry: three 320x240 frames, then two of
            // 640x480, give count 5, size 640x480 and ofSize(320x240) 3.
            QObject::connect(m.stream->videoSink(), &QVideoSink::videoFrameChanged,
                             m.stream.data(), [this, user](const QVideoFrame& frame) {
                                 Frames& f = frames_[user];
                                 ++f.count;
                                 f.size = frame.size();
                                 ++f.bySize[sizeKey(frame.size())];
                             });
        }));
    watching_.append(QObject::connect(room.get(), &SfuRoom::droppedMedia, room.get(),
                                      [this](const SfuIncomingMedia& m) { dropped.append(m); }));
    return *room;
}

// Searches from the newest connection back, since a rebuilt one is appended after those it
// replaces. Having no published mids is what marks the receive side: with a closed connection, a
// live one without mids and a live one with mids, this returns the second and publishSide() the
// third.
WebrtcSfuPeerConnection* GroupCallMediaRig::Member::receiveSide() const
{
    for (qsizetype i = connections.size() - 1; i >= 0; --i) {
        WebrtcSfuPeerConnection* c = connections[i];
        if (c && !c->isClosed() && c->publishedMids().isEmpty())
            return c;
    }
    return nullptr;
}

WebrtcSfuPeerConnection* GroupCallMediaRig::Member::publishSide() const
{
    for (qsizetype i = connections.size() - 1; i >= 0; --i) {
        WebrtcSfuPeerConnection* c = connections[i];
        if (c && !c->isClosed() && !c->publishedMids().isEmpty())
            return c;
    }
    return nullptr;
}

QString GroupCallMediaRig::Member::midOf(const QString& userId, const QString& track) const
{
    if (!room)
        return {};
    const QString receive = rig_.sessionOf(room->roomId(), client.userId, QStringLiteral("receive"));
    const QString publisher = rig_.sessionOf(room->roomId(), userId, QStringLiteral("publish"));
    const std::optional<FakeSfuState::Session> session = rig_.sfu->session(receive);
    if (!session || publisher.isEmpty())
        return {};
    // Both the publisher's session and the track name must match, because several publishers can
    // use the same name, such as "mic".
    for (const FakeSfuState::Subscription& s : session->subscriptions) {
        if (s.publisherSession == publisher && s.trackName == track)
            return s.mid;
    }
    return {};
}

// Returns a copy, so a test can compare it with a later one; a user with no frames yet gives a
// count of 0 and an invalid size.
GroupCallMediaRig::Frames GroupCallMediaRig::Member::framesOf(const QString& userId) const
{
    return frames_.value(userId);
}

} // namespace tessaro::test
