// A member's side of a group call against a minimal SFU written here: a bare
// PeerConnection that answers the member's publish offers receive-only and
// offers tones and pictures of its own send-only, as a forwarding SFU does.
// ICE on 127.0.0.1 only; the injected scheduler never moves unless a test
// says so, so every wait below ends on what the connections do.
#include "core/store/state_error.h"
#include "core/util/uuid.h"
#include "core/webrtc/call_media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "domain/group_call/webrtc_sfu_connection_factory.h"
#include "domain/group_call/webrtc_sfu_peer_connection.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"
#include "task_probe.h"
#include "video_frames.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::Gate;
using tessaro::test::LogCapture;
using tessaro::test::meanLuma;
using tessaro::test::TaskProbe;

namespace {

constexpr int kWait = 20'000;
const QString kClosed = QStringLiteral("这条会话已经关掉了");

template <typename T> bool finish(const TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kWait);
}

// Runs a task to its end; the value, or a test failure naming the error.
template <typename T> std::optional<T> await(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!finish(probe) || !probe.succeeded()) {
        qWarning("task failed: %s",
                 qPrintable(probe.done() ? probe.errorText() : QStringLiteral("still running")));
        return std::nullopt;
    }
    return probe.value();
}

bool awaitDone(QCoro::Task<> task)
{
    TaskProbe<> probe(std::move(task));
    if (!finish(probe) || !probe.succeeded()) {
        qWarning("task failed: %s",
                 qPrintable(probe.done() ? probe.errorText() : QStringLiteral("still running")));
        return false;
    }
    return true;
}

int mediaLines(const QString& sdp)
{
    return int(sdp.count(QStringLiteral("\r\nm=")));
}

// The SFU's end of one session: a PeerConnection on 127.0.0.1 with a video
// sink per received mid. Its time is its own: what it receives keeps a
// watch on its sound's level running there.
struct SfuEnd {
    SfuEnd() : pc(config(scheduler))
    {
        QObject::connect(&pc, &PeerConnection::remoteTrack, &pc,
                         [this](const QString& kind, const QString& mid) {
                             if (kind != u"video")
                                 return;
                             auto sink = std::make_shared<QVideoSink>();
                             QObject::connect(
                                 sink.get(), &QVideoSink::videoFrameChanged, sink.get(),
                                 [this, mid](const QVideoFrame& frame) { lastFrame[mid] = frame; });
                             sinks.insert(mid, sink);
                             pc.setRemoteVideoSink(mid, sink.get());
                         });
    }

    static PeerConnectionConfig config(Scheduler& scheduler)
    {
        PeerConnectionConfig c;
        c.localAddresses = {QStringLiteral("127.0.0.1")};
        c.audioOutput = QStringLiteral("fakesink");
        c.scheduler = &scheduler;
        return c;
    }

    // A publish session answers receive-only.
    std::optional<QString> answer(const QString& offer)
    {
        if (!awaitDone(pc.setRemoteDescription(SdpKind::offer, offer)) || !await(pc.createAnswer()))
            return std::nullopt;
        return await(pc.gatheredLocalDescription());
    }

    // A receive session offers what it forwards send-only, each on a line of its own.
    std::optional<QString> offer(const QList<MediaSourceSpec>& sources)
    {
        for (const MediaSourceSpec& source : sources)
            pc.setTrackSendOnly(pc.addSendTrack(source));
        if (!await(pc.createOffer()))
            return std::nullopt;
        return await(pc.gatheredLocalDescription());
    }

    std::optional<RemoteTrackInfo> track(const QString& mid) const
    {
        for (const RemoteTrackInfo& t : pc.remoteTracks()) {
            if (t.mid == mid)
                return t;
        }
        return std::nullopt;
    }

    double levelDb(const QString& mid) const
    {
        const auto t = track(mid);
        return t && t->levelDb ? *t->levelDb : -1000;
    }

    qint64 decoded(const QString& mid) const
    {
        const auto t = track(mid);
        return t ? t->decoded : 0;
    }

    // More pictures of this mid decoded than now, the last of them passing `check`.
    bool picturesArrive(const QString& mid, const std::function<bool(const QVideoFrame&)>& check)
    {
        const qint64 start = decoded(mid);
        return QTest::qWaitFor(
            [&] {
                return decoded(mid) > start + 3 && lastFrame.contains(mid) && check(lastFrame[mid]);
            },
            kWait);
    }

    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    PeerConnection pc;
    QHash<QString, std::shared_ptr<QVideoSink>> sinks;
    QHash<QString, QVideoFrame> lastFrame;
};

// The member: the connection under test and the local tracks it looks up.
struct Member {
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    QHash<QString, SfuMediaTrackPtr> local;
    QJsonArray ice;
    std::unique_ptr<WebrtcSfuPeerConnection> connection = make();

    std::unique_ptr<WebrtcSfuPeerConnection> make()
    {
        WebrtcSfuConnectionOptions options;
        options.iceServers = [this] { return iceList(); };
        options.trackOf = [this](const QString& name) { return local.value(name); };
        options.scheduler = &scheduler;
        options.localAddresses = {QStringLiteral("127.0.0.1")};
        options.audioOutput = QStringLiteral("fakesink");
        return std::make_unique<WebrtcSfuPeerConnection>(std::move(options));
    }

    QCoro::Task<QJsonArray> iceList() { co_return ice; }

    SfuMediaTrackPtr setTrack(const QString& name, const MediaSourceSpec& source)
    {
        auto track = std::make_shared<SfuMediaTrack>(
            uuidV4(), source.isVideo() ? QStringLiteral("video") : QStringLiteral("audio"), source);
        local.insert(name, track);
        return track;
    }

    // preparePublish, the SFU's answer, and the connection up.
    std::optional<SfuPreparedSdp> publish(SfuEnd& sfu, QList<SfuLocalTrack> tracks)
    {
        const std::optional<SfuPreparedSdp> prepared =
            await(connection->preparePublish(std::move(tracks)));
        if (!prepared)
            return std::nullopt;
        const std::optional<QString> answer = sfu.answer(prepared->sdp);
        if (!answer || !awaitDone(connection->applyAnswer(*answer)))
            return std::nullopt;
        const std::optional<bool> up = await(connection->waitConnected(10'000));
        if (!up || !*up)
            return std::nullopt;
        return prepared;
    }

    QString localDescription() const
    {
        return connection->peerConnection() ? connection->peerConnection()->localDescription()
                                            : QString();
    }
};

} // namespace

class TestWebrtcSfuPeerConnection : public QObject {
    Q_OBJECT

private slots:
    // The publish side: one send-only m-line per track, its mid read from the
    // offer, candidates inside (no trickling), a disabled track sent as
    // silence, and a second track added on a line of its own.
    void publishingSendsEachTrackOnItsOwnLine()
    {
        Member member;
        SfuEnd sfu;
        const SfuMediaTrackPtr mic =
            member.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.5));
        LogCapture log;

        // "mic" twice and a screen nobody shares: one line, the screen skipped.
        const std::optional<SfuPreparedSdp> first = member.publish(
            sfu, {SfuLocalTrack::mic(), SfuLocalTrack::mic(), SfuLocalTrack::screen()});
        QVERIFY(first);
        QCOMPARE(first->mids,
                 (QList<SfuTrackMid>{{QStringLiteral("mic"), QStringLiteral("audio0")}}));
        QCOMPARE(mediaLines(first->sdp), 1);
        QVERIFY(first->sdp.contains(u"a=sendonly"));
        QVERIFY(first->sdp.contains(u"a=ssrc:"));
        QVERIFY(first->sdp.contains(u"a=candidate:"));
        QCOMPARE(
            log.linesContaining(QStringLiteral("[群通话] 本机没有 screen 这条轨道，跳过")).size(),
            1);
        QCOMPARE(member.connection->publishedMids(),
                 (QHash<QString, QString>{{QStringLiteral("mic"), QStringLiteral("audio0")}}));

        // The tone at 0.5 reads about -9 dB at the SFU.
        QVERIFY2(
            QTest::qWaitFor([&] { return sfu.levelDb(QStringLiteral("audio0")) > -12; }, kWait),
            qPrintable(QString::number(sfu.levelDb(QStringLiteral("audio0")))));

        // Disabled: silence, and the packets keep coming.
        mic->setEnabled(false);
        QVERIFY(
            QTest::qWaitFor([&] { return sfu.levelDb(QStringLiteral("audio0")) < -60; }, kWait));
        const qint64 packets = sfu.track(QStringLiteral("audio0"))->packetsReceived;
        QVERIFY(QTest::qWaitFor(
            [&] { return sfu.track(QStringLiteral("audio0"))->packetsReceived > packets + 20; },
            kWait));
        mic->setEnabled(true);
        QVERIFY(
            QTest::qWaitFor([&] { return sfu.levelDb(QStringLiteral("audio0")) > -12; }, kWait));

        // The screen on a new line; the gathering of the first offer does
        // not hold up the second one (the scheduler never moved).
        member.setTrack(QStringLiteral("screen"), MediaSourceSpec::picture(320, 240));
        const std::optional<SfuPreparedSdp> second = member.publish(sfu, {SfuLocalTrack::screen()});
        QVERIFY(second);
        QCOMPARE(second->mids,
                 (QList<SfuTrackMid>{{QStringLiteral("screen"), QStringLiteral("video1")}}));
        QCOMPARE(mediaLines(second->sdp), 2);
        QVERIFY(sfu.picturesArrive(QStringLiteral("video1"), [](const QVideoFrame& f) {
            return f.size() == QSize(320, 240);
        }));
        QCOMPARE(member.connection->publishedMids().size(), 2);
        QCOMPARE(member.scheduler.pending(), std::size_t(0));
    }

    // A track swapped on the same line without renegotiation, and a closed
    // track: its mid forgotten, its line kept and fed black, the other
    // tracks flowing on, and a new share on a new line.
    void replacingAndClosingKeepTheOtherTracksFlowing()
    {
        Member member;
        SfuEnd sfu;
        member.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.5));
        const SfuMediaTrackPtr screen =
            member.setTrack(QStringLiteral("screen"), MediaSourceSpec::picture(320, 240));
        const std::optional<SfuPreparedSdp> published =
            member.publish(sfu, {SfuLocalTrack::mic(), SfuLocalTrack::screen()});
        QVERIFY(published);
        QVERIFY(sfu.picturesArrive(QStringLiteral("video1"), [](const QVideoFrame& f) {
            return f.size() == QSize(320, 240);
        }));
        const QString negotiated = member.localDescription();
        LogCapture log;

        // The track it already carries: nothing to do.
        const std::optional<bool> same =
            await(member.connection->replaceTrackByName(QStringLiteral("screen")));
        QVERIFY(same && *same);
        QVERIFY(log.linesContaining(QStringLiteral("已换到")).isEmpty());

        // A rebuilt capture: the same line sends the new picture.
        member.setTrack(QStringLiteral("screen"),
                        MediaSourceSpec::picture(160, 120, QStringLiteral("ball")));
        const std::optional<bool> swapped =
            await(member.connection->replaceTrackByName(QStringLiteral("screen")));
        QVERIFY(swapped && *swapped);
        QCOMPARE(
            log.linesContaining(
                   QStringLiteral("[群通话] screen 已换到重建后的新轨（mid=video1，连接没重谈）"))
                .size(),
            1);
        QVERIFY(sfu.picturesArrive(QStringLiteral("video1"), [](const QVideoFrame& f) {
            return f.size() == QSize(160, 120);
        }));
        QCOMPARE(member.localDescription(), negotiated);
        // The old capture no longer drives the line.
        screen->setEnabled(false);

        // Names without a track or without a published line.
        const std::optional<bool> missing =
            await(member.connection->replaceTrackByName(QStringLiteral("screen-audio")));
        QVERIFY(missing && !*missing);
        QCOMPARE(
            log.linesContaining(QStringLiteral("[群通话] 本机没有 screen-audio 这条轨（换轨跳过）"))
                .size(),
            1);
        member.setTrack(QStringLiteral("screen-audio"), MediaSourceSpec::tone(660, 0.1));
        const std::optional<bool> unpublished =
            await(member.connection->replaceTrackByName(QStringLiteral("screen-audio")));
        QVERIFY(unpublished && !*unpublished);

        // Mids nobody has: nothing changes.
        const auto none = await(member.connection->prepareClose({QStringLiteral("video9")}));
        QVERIFY(none && !none->has_value());
        QCOMPARE(member.connection->publishedMids().size(), 2);

        // The screen closed: no offer (the SFU is told with force), the mid
        // forgotten, the line still there and black, the microphone heard.
        const auto closed = await(member.connection->prepareClose({QStringLiteral("video1")}));
        QVERIFY(closed && !closed->has_value());
        QCOMPARE(member.connection->publishedMids(),
                 (QHash<QString, QString>{{QStringLiteral("mic"), QStringLiteral("audio0")}}));
        QCOMPARE(member.localDescription(), negotiated);
        QVERIFY(sfu.picturesArrive(QStringLiteral("video1"),
                                   [](const QVideoFrame& f) { return meanLuma(f) < 16; }));
        QVERIFY(
            QTest::qWaitFor([&] { return sfu.levelDb(QStringLiteral("audio0")) > -12; }, kWait));
        // Its track no longer drives the closed line.
        member.local.value(QStringLiteral("screen"))->setEnabled(true);
        const std::optional<bool> gone =
            await(member.connection->replaceTrackByName(QStringLiteral("screen")));
        QVERIFY(gone && !*gone);

        // A new share takes a new line.
        member.setTrack(QStringLiteral("screen"), MediaSourceSpec::picture(320, 240));
        const std::optional<SfuPreparedSdp> again = member.publish(sfu, {SfuLocalTrack::screen()});
        QVERIFY(again);
        QCOMPARE(again->mids,
                 (QList<SfuTrackMid>{{QStringLiteral("screen"), QStringLiteral("video2")}}));
        QVERIFY(sfu.picturesArrive(QStringLiteral("video2"), [](const QVideoFrame& f) {
            return f.size() == QSize(320, 240) && meanLuma(f) > 40;
        }));
        QVERIFY(
            QTest::qWaitFor([&] { return sfu.levelDb(QStringLiteral("audio0")) > -12; }, kWait));
    }

    // The receive side: the SFU's offer answered, each forwarded track told
    // apart by its mid: two tones by their levels, a pattern by its frames
    // and its pictures; a renegotiation adds a track; a closed mid is
    // forgotten; nothing is reported after close.
    void receivedTracksReadByMid()
    {
        Member member;
        SfuEnd sfu;
        QList<SfuIncomingTrack> incoming;
        QHash<QString, QVideoFrame> pictures;
        connect(member.connection.get(), &SfuPeerConnection::incomingTrack, this,
                [&](const SfuIncomingTrack& track) {
                    incoming.append(track);
                    if (track.kind == u"video" && track.stream)
                        connect(track.stream->videoSink(), &QVideoSink::videoFrameChanged, this,
                                [&pictures, mid = track.mid](const QVideoFrame& f) {
                                    pictures[mid] = f;
                                });
                });
        QSignalSpy states(member.connection.get(), &SfuPeerConnection::connectionStateChanged);

        const std::optional<QString> offer =
            sfu.offer({MediaSourceSpec::tone(440, 0.5), MediaSourceSpec::tone(660, 0.05),
                       MediaSourceSpec::picture(320, 240)});
        QVERIFY(offer);
        const std::optional<QString> answer = await(member.connection->answerSfuOffer(*offer));
        QVERIFY(answer);
        QVERIFY(answer->contains(u"a=recvonly"));
        QVERIFY(answer->contains(u"a=candidate:"));
        QVERIFY(awaitDone(sfu.pc.setRemoteDescription(SdpKind::answer, *answer)));
        const std::optional<bool> up = await(member.connection->waitConnected(10'000));
        QVERIFY(up && *up);
        QVERIFY(!states.isEmpty());

        QVERIFY(QTest::qWaitFor([&] { return incoming.size() == 3; }, kWait));
        QHash<QString, QString> kinds;
        for (const SfuIncomingTrack& track : incoming) {
            QVERIFY(track.stream);
            kinds.insert(track.mid, track.kind);
        }
        QCOMPARE(kinds,
                 (QHash<QString, QString>{{QStringLiteral("audio0"), QStringLiteral("audio")},
                                          {QStringLiteral("audio1"), QStringLiteral("audio")},
                                          {QStringLiteral("video2"), QStringLiteral("video")}}));

        // 0.5 and 0.05 as RMS: about 0.35 and 0.035.
        QHash<QString, double> levels;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         levels = *await(member.connection->audioLevels());
                         return levels.value(QStringLiteral("audio0")) > 0.25 &&
                                levels.contains(QStringLiteral("audio1")) &&
                                levels.value(QStringLiteral("audio1")) < 0.06 &&
                                levels.value(QStringLiteral("audio1")) > 0.01;
                     },
                     kWait),
                 qPrintable(QStringLiteral("%1 / %2")
                                .arg(levels.value(QStringLiteral("audio0")))
                                .arg(levels.value(QStringLiteral("audio1")))));
        QCOMPARE(levels.size(), 2);

        qint64 frames = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                frames = await(member.connection->inboundVideoCounters())
                             ->value(QStringLiteral("video2"));
                return frames > 5;
            },
            kWait));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return await(member.connection->inboundVideoCounters())
                           ->value(QStringLiteral("video2")) > frames;
            },
            kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return pictures.value(QStringLiteral("video2")).size() == QSize(320, 240); },
            kWait));

        // The SFU adds a track with a new offer.
        const std::optional<QString> more = sfu.offer({MediaSourceSpec::tone(880, 0.2)});
        QVERIFY(more);
        const std::optional<QString> moreAnswer = await(member.connection->answerSfuOffer(*more));
        QVERIFY(moreAnswer);
        QVERIFY(awaitDone(sfu.pc.setRemoteDescription(SdpKind::answer, *moreAnswer)));
        QVERIFY(QTest::qWaitFor([&] { return incoming.size() == 4; }, kWait));
        QCOMPARE(incoming.last().mid, QStringLiteral("audio3"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return await(member.connection->audioLevels())->value(QStringLiteral("audio3")) >
                       0.1;
            },
            kWait));

        // A closed subscription: its mid leaves the readings.
        const auto closed = await(member.connection->prepareClose({QStringLiteral("audio1")}));
        QVERIFY(closed && !closed->has_value());
        levels = *await(member.connection->audioLevels());
        QVERIFY(!levels.contains(QStringLiteral("audio1")));
        QVERIFY(levels.contains(QStringLiteral("audio0")));

        // Closed: nothing more is reported, the streams go with it.
        const QPointer<CallMediaStream> stream = incoming.first().stream;
        const qsizetype stateCount = states.size();
        member.connection->close();
        QVERIFY(member.connection->isClosed());
        QVERIFY(await(member.connection->audioLevels())->isEmpty());
        QVERIFY(await(member.connection->inboundVideoCounters())->isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return stream.isNull(); }, kWait));
        // The SFU goes on sending; once it sent some more pictures, a member
        // still listening would have reported something.
        const qint64 sent = sfu.pc.counters().videoFramesSent;
        QVERIFY(
            QTest::qWaitFor([&] { return sfu.pc.counters().videoFramesSent > sent + 10; }, kWait));
        QCOMPARE(incoming.size(), 4);
        QCOMPARE(states.size(), stateCount);
    }

    // After close every operation that needs the connection fails with the
    // closed error; the readings are empty; waitConnected logs and says false.
    void closedConnectionRefusesEveryOperation()
    {
        Member member;
        member.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.2));
        member.connection->close();
        member.connection->close();
        LogCapture log;

        const auto failsClosed = [](auto task) {
            TaskProbe probe(std::move(task));
            return probe.failed() && probe.errorText() == kClosed;
        };
        QVERIFY(failsClosed(member.connection->preparePublish({SfuLocalTrack::mic()})));
        QVERIFY(failsClosed(member.connection->applyAnswer(QStringLiteral("v=0"))));
        QVERIFY(failsClosed(member.connection->answerSfuOffer(QStringLiteral("v=0"))));
        QVERIFY(failsClosed(member.connection->prepareClose({QStringLiteral("audio0")})));
        QVERIFY(failsClosed(member.connection->replaceTrackByName(QStringLiteral("mic"))));
        QVERIFY(member.connection->peerConnection() == nullptr);

        TaskProbe<bool> connected(member.connection->waitConnected(10'000));
        QVERIFY(connected.succeeded());
        QVERIFY(!connected.value());
        QCOMPARE(
            log.linesContaining(QStringLiteral("[群通话] 等 ICE 连通时出错：") + kClosed).size(),
            1);
        TaskProbe<QHash<QString, double>> levels(member.connection->audioLevels());
        QVERIFY(levels.succeeded() && levels.value().isEmpty());
        TaskProbe<QHash<QString, qint64>> counters(member.connection->inboundVideoCounters());
        QVERIFY(counters.succeeded() && counters.value().isEmpty());
    }

    // Work under way when the connection closes ends at once: a connection
    // still being made (its ICE list not yet there) and a wait for ICE.
    void closeEndsPendingWork()
    {
        Member member;
        member.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.2));
        Gate iceReady;
        member.connection = std::make_unique<WebrtcSfuPeerConnection>([&] {
            WebrtcSfuConnectionOptions options;
            options.iceServers = [&iceReady]() -> QCoro::Task<QJsonArray> {
                co_await iceReady.wait();
                co_return QJsonArray();
            };
            options.trackOf = [&member](const QString& name) { return member.local.value(name); };
            options.scheduler = &member.scheduler;
            options.localAddresses = {QStringLiteral("127.0.0.1")};
            options.audioOutput = QStringLiteral("fakesink");
            return options;
        }());
        TaskProbe<SfuPreparedSdp> publishing(
            member.connection->preparePublish({SfuLocalTrack::mic()}));
        TaskProbe<QString> answering(member.connection->answerSfuOffer(QStringLiteral("v=0")));
        QVERIFY(!publishing.done());
        QVERIFY(!answering.done());
        member.connection->close();
        iceReady.release();
        QVERIFY(finish(publishing));
        QCOMPARE(publishing.errorText(), kClosed);
        QVERIFY(finish(answering));
        QCOMPARE(answering.errorText(), kClosed);
        QVERIFY(member.connection->peerConnection() == nullptr);

        // A wait for a connection that never comes: false once the limit
        // passes on the injected clock, or at once on close.
        Member waiting;
        waiting.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.2));
        QVERIFY(await(waiting.connection->preparePublish({SfuLocalTrack::mic()})));
        TaskProbe<bool> limit(waiting.connection->waitConnected(10'000));
        waiting.scheduler.advance(9'999);
        QVERIFY(!limit.done());
        waiting.scheduler.advance(1);
        QVERIFY(finish(limit));
        QVERIFY(limit.succeeded() && !limit.value());
        TaskProbe<bool> closing(waiting.connection->waitConnected(10'000));
        QVERIFY(!closing.done());
        waiting.connection->close();
        QVERIFY(finish(closing));
        QVERIFY(closing.succeeded() && !closing.value());
    }

    // Descriptions that are no SDP fail without harm; the connection still
    // answers a good offer afterwards.
    void badDescriptionsFailWithoutHarm_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::newRow("empty") << QString();
        QTest::newRow("garbage") << QStringLiteral("hello\r\nworld\r\n");
        QTest::newRow("no media") << QStringLiteral(
            "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        QTest::newRow("a candidate with a bare CR") << QStringLiteral(
            "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:audio0\r\n"
            "a=sendonly\r\na=rtpmap:96 OPUS/48000/2\r\na=ssrc:1 cname:x\r\n"
            "a=candidate:1 1 UDP 1 127.0.0.1 9 typ host\rinjected\r\n");
        QTest::newRow("oversized") << QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\n") +
                                          QString(70'000, QLatin1Char('a'));
    }

    void badDescriptionsFailWithoutHarm()
    {
        QFETCH(QString, sdp);
        Member member;
        TaskProbe<QString> answered(member.connection->answerSfuOffer(sdp));
        QVERIFY(finish(answered));
        QVERIFY(answered.failed());
        TaskProbe<> applied(member.connection->applyAnswer(sdp));
        QVERIFY(finish(applied));
        QVERIFY(applied.failed());

        SfuEnd sfu;
        const std::optional<QString> offer = sfu.offer({MediaSourceSpec::tone(440, 0.2)});
        QVERIFY(offer);
        const std::optional<QString> answer = await(member.connection->answerSfuOffer(*offer));
        QVERIFY(answer);
        QVERIFY(answer->contains(u"a=recvonly"));
    }

    // ICE lists a connection cannot use fail with the connection error and
    // never show an account in a log line.
    void unusableIceServersFailTheConnection_data()
    {
        QTest::addColumn<QJsonArray>("servers");
        const auto entry = [](const QString& url) {
            return QJsonObject{{QStringLiteral("urls"), QJsonArray{url}},
                               {QStringLiteral("username"), QStringLiteral("member")},
                               {QStringLiteral("credential"), QStringLiteral("s3cret-pass")}};
        };
        QTest::newRow("http") << QJsonArray{entry(QStringLiteral("http://turn.example.org"))};
        QTest::newRow("no scheme") << QJsonArray{entry(QStringLiteral("turn.example.org:3478"))};
        QTest::newRow("empty stun") << QJsonArray{entry(QStringLiteral("stun:"))};
        QTest::newRow("empty turn") << QJsonArray{entry(QStringLiteral("turn:"))};
        QTest::newRow("blank in host") << QJsonArray{entry(QStringLiteral("turn:bad host:3478"))};
        QTest::newRow("line break") << QJsonArray{entry(QStringLiteral("turn:host:3478\r\nx"))};
        QTest::newRow("a good one, then a bad one")
            << QJsonArray{entry(QStringLiteral("turn:127.0.0.1:3478?transport=udp")),
                          entry(QStringLiteral("ftp://example.org"))};
    }

    void unusableIceServersFailTheConnection()
    {
        QFETCH(QJsonArray, servers);
        Member member;
        member.ice = servers;
        member.setTrack(QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.2));
        LogCapture log;
        TaskProbe<SfuPreparedSdp> prepared(
            member.connection->preparePublish({SfuLocalTrack::mic()}));
        QVERIFY(finish(prepared));
        QVERIFY(prepared.failed());
        QVERIFY2(prepared.errorText().startsWith(
                     QStringLiteral("建连接失败（ICE 服务器地址可能不合法）：")),
                 qPrintable(prepared.errorText()));
        QVERIFY(!prepared.errorText().contains(u"s3cret-pass"));
        QVERIFY(log.linesContaining(QStringLiteral("s3cret-pass")).isEmpty());
        QVERIFY(member.connection->peerConnection() == nullptr);
    }

    // The connection's ICE list: the site's entries, then the TURN
    // service's; a TURN request that fails leaves the site's list, with one
    // line that names no account.
    void iceServersFromTheSiteThenTurn()
    {
        const QJsonArray site{QJsonObject{
            {QStringLiteral("urls"), QJsonArray{QStringLiteral("stun:127.0.0.1:3478")}}}};
        const QJsonObject turnEntry{
            {QStringLiteral("urls"), QJsonArray{QStringLiteral("turn:127.0.0.1:3478")}},
            {QStringLiteral("username"), QStringLiteral("1700000000:member")},
            {QStringLiteral("credential"), QStringLiteral("s3cret-pass")}};
        LogCapture log;

        std::optional<QJsonArray> both = await(sfuIceServers(
            site, [&]() -> QCoro::Task<QJsonArray> { co_return QJsonArray{turnEntry}; }));
        QCOMPARE(both, std::optional<QJsonArray>(QJsonArray{site.first(), turnEntry}));

        std::optional<QJsonArray> siteOnly =
            await(sfuIceServers(site, []() -> QCoro::Task<QJsonArray> {
                throw std::runtime_error("the TURN request timed out");
                co_return QJsonArray();
            }));
        QCOMPARE(siteOnly, std::optional<QJsonArray>(site));
        QCOMPARE(log
                     .linesContaining(QStringLiteral(
                         "[群通话] 取 TURN 凭据失败（只用 STUN）：the TURN request timed out"))
                     .size(),
                 1);
        QCOMPARE(await(sfuIceServers(site, {})), std::optional<QJsonArray>(site));
        QVERIFY(log.linesContaining(QStringLiteral("s3cret-pass")).isEmpty());
    }
};

QTEST_MAIN(TestWebrtcSfuPeerConnection)
#include "tst_webrtc_sfu_peer_connection.moc"
