/*
 * Checks how raw call statistics and recorded call events become derived figures and readable
 * Chinese text. Report lists go through parseCallMediaSample, which reduces them to one
 * CallMediaSample. A CallDiagnosticsRecorder gathers events, candidates, signal counts and such
 * samples against a FakeClock. Its snapshot carries the derived rates, round trips and hint, and
 * buildCallSummary renders that snapshot as text. A recorder needs begin() before it records
 * anything, and a new begin() starts over.
 */
#include "domain/call/call_diagnostics.h"
#include "fake_scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using tessaro::buildCallSummary;
using tessaro::CallDiagnosticsRecorder;
using tessaro::CallMediaSample;
using tessaro::CallStatsReport;
using tessaro::IceCandidateKind;
using tessaro::parseCallMediaSample;
using tessaro::test::FakeClock;

namespace {

// Text that doesn't parse as a JSON object gives an empty object without an error, so a typo in a
// row's JSON shows up as missing values rather than as a parse failure.
QJsonObject obj(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

CallStatsReport report(const QString& id, const QString& type, const QString& values)
{
    return {id, type, obj(values)};
}

// 2026-03-01 10:00:00 UTC.
constexpr qint64 kStart = 1'772'359'200'000;

} // namespace

// No state is shared between tests: each one that needs a recorder builds its own together with
// its own clock, so the tests can run alone or in any order.
class TestCallDiagnostics : public QObject {
    Q_OBJECT

private slots:
    // The marker "typ" is matched in its exact case while the word after it is not: "typ RELAY" is
    // a relay, but "Typ host" is unknown. An unlisted word and an empty line also give unknown.
    void candidateKinds_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<IceCandidateKind>("kind");
        QTest::newRow("host") << u"candidate:1 1 udp 2122 127.0.0.1 5000 typ host"_s
                              << IceCandidateKind::host;
        QTest::newRow("relay, upper case word") << u"candidate:1 typ RELAY raddr"_s
                                                << IceCandidateKind::relay;
        QTest::newRow("Typ is not typ") << u"candidate:1 Typ host"_s << IceCandidateKind::unknown;
        QTest::newRow("other word") << u"candidate:1 typ foo"_s << IceCandidateKind::unknown;
        QTest::newRow("nothing") << QString() << IceCandidateKind::unknown;
    }

    void candidateKinds()
    {
        QFETCH(QString, line);
        QFETCH(IceCandidateKind, kind);
        QCOMPARE(tessaro::iceCandidateKind(line), kind);
    }

    // A candidate pair holds only the ids of its candidates, so the expected local type has to be
    // looked up in the candidate report with that id. Each row puts the pairs after or without
    // those reports to test which pair is chosen.
    void pairChoice_data()
    {
        QTest::addColumn<QList<CallStatsReport>>("reports");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<std::optional<qint64>>("rtt");
        const QList<CallStatsReport> candidates{
            report(u"L1"_s, u"local-candidate"_s, u"{\"candidateType\":\"host\"}"_s),
            report(u"L2"_s, u"local-candidate"_s, u"{\"candidateType\":\"srflx\"}"_s),
            report(u"R1"_s, u"remote-candidate"_s, u"{\"candidateType\":\"relay\"}"_s)};
        // Being selected outranks having succeeded, even when the selected pair comes second, and
        // the text "TRUE" counts as true. Its time of 0.0125 s is 12.5 ms, which rounds up to 13.
        QTest::newRow("succeeded then selected TRUE")
            << candidates + QList<CallStatsReport>{
                   report(u"P1"_s, u"candidate-pair"_s,
                          uR"({"state":"succeeded","localCandidateId":"L1","protocol":"udp","currentRoundTripTime":0.05})"_s),
                   report(u"P2"_s, u"candidate-pair"_s,
                          uR"({"selected":"TRUE","localCandidateId":"L2","remoteCandidateId":"R1","protocol":"tcp","currentRoundTripTime":0.0125})"_s)}
            << u"srflx"_s << u"tcp"_s << std::optional<qint64>(13);
        // The number 1 also counts as selected, and a later succeeded pair doesn't take the place
        // of a selected one. The chosen pair has no round-trip field, which gives 0 here, not an
        // empty optional.
        QTest::newRow("selected first stays")
            << candidates + QList<CallStatsReport>{
                   report(u"P1"_s, u"candidate-pair"_s,
                          uR"({"selected":1,"localCandidateId":"L1","protocol":"udp"})"_s),
                   report(u"P2"_s, u"candidate-pair"_s,
                          uR"({"state":"succeeded","localCandidateId":"L2"})"_s)}
            << u"host"_s << u"udp"_s << std::optional<qint64>(0);
        // Without a pair the round trip stays empty, which keeps "nothing measured" apart from the
        // 0 of the row above.
        QTest::newRow("no pair") << candidates << QString() << QString()
                                 << std::optional<qint64>();
        // An id that matches no candidate leaves the type empty but doesn't discard the pair: its
        // round trip is still read. The text "150" is parsed as a number and, being too large for
        // seconds, is kept as 150 ms.
        QTest::newRow("pair naming an unknown candidate")
            << QList<CallStatsReport>{report(u"P"_s, u"candidate-pair"_s,
                                             uR"({"selected":true,"localCandidateId":"X","currentRoundTripTime":"150"})"_s)}
            << QString() << QString() << std::optional<qint64>(150);
    }

    void pairChoice()
    {
        QFETCH(QList<CallStatsReport>, reports);
        QFETCH(QString, local);
        QFETCH(QString, protocol);
        QFETCH(std::optional<qint64>, rtt);
        const CallMediaSample sample = parseCallMediaSample(reports);
        QCOMPARE(sample.localCandidateType, local);
        QCOMPARE(sample.protocol, protocol);
        QCOMPARE(sample.roundTripMs, rtt);
    }

    // Jitter may arrive in seconds or in milliseconds, and the size of the value decides: 0.012 is
    // scaled to 12, while 150 stays 150. Numeric text is accepted, so "0.0125" becomes 12.5 and
    // rounds to 13. Negative values, other text and booleans all give 0.
    void jitter_data()
    {
        QTest::addColumn<QString>("jitter");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("seconds") << u"0.012"_s << qint64(12);
        QTest::newRow("milliseconds") << u"150"_s << qint64(150);
        QTest::newRow("text, half rounds up") << u"\"0.0125\""_s << qint64(13);
        QTest::newRow("negative") << u"-0.5"_s << qint64(0);
        QTest::newRow("not a number") << u"\"abc\""_s << qint64(0);
        QTest::newRow("a boolean") << u"true"_s << qint64(0);
    }

    void jitter()
    {
        QFETCH(QString, jitter);
        QFETCH(qint64, ms);
        // The row's text is pasted into the JSON unquoted, so a row picks the JSON type itself:
        // the rows that test strings bring their own escaped quotes, and true arrives as a real
        // boolean.
        const auto sample = parseCallMediaSample(
            {report(u"i"_s, u"inbound-rtp"_s, u"{\"jitter\":"_s + jitter + u"}"_s)});
        QCOMPARE(sample.jitterMs, ms);
    }

    // Mixes audio, video, remote and transport reports in one list, because the totals depend on
    // which report types are counted. The stream kind may come from "kind" or from the older
    // "mediaType", and counters may be numbers or numeric text.
    void countersAddUpOverStreams()
    {
        const auto sample = parseCallMediaSample({
            report(u"a"_s, u"inbound-rtp"_s,
                   uR"({"kind":"audio","bytesReceived":100,"packetsLost":2,"jitter":0.01})"_s),
            report(u"v"_s, u"inbound-rtp"_s,
                   uR"({"mediaType":"video","bytesReceived":"4000","packetsLost":3,"jitter":0.02,
                        "framesPerSecond":29.97,"framesReceived":60,"framesDecoded":58})"_s),
            report(u"o"_s, u"outbound-rtp"_s,
                   uR"({"kind":"video","bytesSent":2048,"framesSent":30,"framesPerSecond":"24.5"})"_s),
            report(u"oa"_s, u"outbound-rtp"_s, uR"({"kind":"audio","bytesSent":"x"})"_s),
            report(u"r"_s, u"remote-inbound-rtp"_s, uR"({"packetsLost":-4})"_s),
            report(u"r2"_s, u"remote-inbound-rtp"_s, uR"({"packetsLost":5})"_s),
            report(u"t"_s, u"transport"_s, uR"({"bytesSent":99999})"_s),
        });
        // 100 from audio plus 4000 from video, the latter given as text.
        QCOMPARE(sample.bytesReceived, 4100);
        // The remote-inbound reports add their losses too, but the negative count of -4 adds
        // nothing instead of lowering the sum to 6.
        QCOMPARE(sample.packetsLost, 2 + 3 + 5);
        // Jitter is summed over the streams, 10 ms + 20 ms, not averaged and not reduced to the
        // worst one.
        QCOMPARE(sample.jitterMs, 30);
        // The received rate of 29.97 is cut to 29, not rounded to 30, and the outbound 24.5 that
        // follows doesn't replace it.
        QCOMPARE(sample.framesPerSecond, 29);
        // The unreadable "x" counts as 0, and the transport report's 99999 is left out, since it
        // isn't an RTP stream.
        QCOMPARE(sample.bytesSent, 2048);
        QCOMPARE(sample.videoBytesSent, 2048);
        QCOMPARE(sample.videoFramesSent, 30);
        QCOMPARE(sample.videoFramesReceived, 60);
        QCOMPARE(sample.videoFramesDecoded, 58);
        QCOMPARE(sample.videoBytesReceived, 4000);
        QCOMPARE(sample.videoFlowSummary(),
                 u"video sent=30 帧/2KB·recv=60 帧/decoded=58 帧/4KB"_s);
        // None of the reports is a candidate pair, so there is no round trip, and the debug text
        // has to cope with the empty optional by printing null.
        QVERIFY(!sample.roundTripMs);
        QVERIFY(sample.toString().startsWith(u"CallMediaSample(rtt=nullms, pair=→/, sent=2048"_s));
    }

    // The servers' "urls" may be one string or a list, which is joined with commas. An entry
    // without usable fields still gets its own line, so the texts stay in step with the configured
    // servers.
    void iceServerTexts()
    {
        const auto servers = QJsonDocument::fromJson(
            R"([{"urls":["stun:a.test","stun:b.test"]},{"urls":"turn:r.test","username":"u","credential":"c"},
                {"urls":5,"credential":""},{}])").array();
        // An empty credential is treated as no account, as in the third entry, whose numeric url
        // is simply printed as text.
        QCOMPARE(tessaro::describeIceServers(servers),
                 (QStringList{u"stun:a.test, stun:b.test（无账号）"_s, u"turn:r.test（带账号）"_s,
                              u"5（无账号）"_s, u"（无账号）"_s}));
    }

    void timelineKeepsTheNewest200()
    {
        FakeClock clock(kStart);
        CallDiagnosticsRecorder recorder(clock);
        // Events and an end that come before begin() belong to no call and are dropped, so they
        // can't turn up at the head of the next timeline.
        recorder.event(u"lost"_s);
        recorder.finish(3);
        QVERIFY(recorder.snapshot().events.isEmpty());

        recorder.begin(true, {}, u"Bo"_s, false);
        // Counting starts at 2 because begin() has already written the first entry. That makes 1 +
        // 200 = 201 entries, one over the limit of 200, so the opening entry is pushed out and "2"
        // becomes the oldest.
        for (int i = 2; i <= 201; ++i)
            recorder.event(QString::number(i));
        const auto events = recorder.snapshot().events;
        QCOMPARE(events.size(), 200);
        QCOMPARE(events.first().text, u"2"_s);
        QCOMPARE(events.last().text, u"201"_s);

        // Ending is recorded once. The second finish() with 70 seconds adds nothing, so the last
        // line still shows 65 seconds as 00:01:05 and the entry before it is still "201".
        recorder.finish(65);
        recorder.finish(70);
        const auto finished = recorder.snapshot().events;
        QCOMPARE(finished.last().text, u"通话结束（时长 00:01:05）"_s);
        QCOMPARE(finished.at(finished.size() - 2).text, u"201"_s);
    }

    // Rates come from the difference between two samples, so the test sets the clock by hand and
    // puts a sample without data between two real ones.
    void ratesAndRoundTrips()
    {
        FakeClock clock(kStart);
        CallDiagnosticsRecorder recorder(clock);
        recorder.begin(true, {}, {}, true);
        CallMediaSample sample;
        sample.bytesSent = 10'000;
        sample.bytesReceived = 5'000;
        sample.roundTripMs = 40;
        recorder.sample(sample);
        // One sample has no earlier one to be compared with, so the rate is empty rather than 0.
        QVERIFY(!recorder.snapshot().sendKbps);

        clock.setNowMs(kStart + 1'500);
        CallMediaSample empty;
        // A sample with all counters at zero is counted but must not become the base of the next
        // rate, and its round trip of 0 must not become the minimum.
        empty.roundTripMs = 0;
        recorder.sample(empty);

        clock.setNowMs(kStart + 3'000);
        sample.bytesSent = 47'500;
        sample.bytesReceived = 5'000;
        sample.roundTripMs = 25;
        recorder.sample(sample);
        const auto snapshot = recorder.snapshot();
        // Measured from the first sample: 37,500 bytes are 300,000 bits over 3,000 ms, which is
        // 100 kbit/s. Had the empty sample been the base, 47,500 bytes over 1,500 ms would give
        // about 253.
        QCOMPARE(snapshot.sendKbps, std::optional<double>(100.0));
        // Unchanged bytes between two real samples are a measured rate of 0, unlike the empty
        // value after the first sample.
        QCOMPARE(snapshot.recvKbps, std::optional<double>(0.0));
        QCOMPARE(snapshot.minRttMs, std::optional<qint64>(25));
        QCOMPARE(snapshot.maxRttMs, std::optional<qint64>(40));
        QCOMPARE(snapshot.sampleCount, 3);
    }

    // The timeline's offsets and the rates are lengths of time: the wall
    // clock set an hour either way during a call moves neither, and the
    // start keeps the time it was shown with.
    void spansIgnoreTheWallClock_data()
    {
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
        QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
    }
    void spansIgnoreTheWallClock()
    {
        QFETCH(qint64, wallSetByMs);
        FakeClock clock(kStart);
        CallDiagnosticsRecorder recorder(clock);
        recorder.begin(true, {}, {}, false);
        CallMediaSample sample;
        sample.bytesSent = 10'000;
        recorder.sample(sample);
        clock.passMs(1'000);
        // The jump falls between the two samples, after 1 of the 3 seconds. A rate or offset taken
        // from the wall clock would be wrong by an hour, while elapsed time gives 37,500 bytes in
        // 3 s, again 100 kbit/s.
        clock.setWallMs(clock.nowMs() + wallSetByMs);
        clock.passMs(2'000);
        recorder.setConnected(true);
        sample.bytesSent = 47'500;
        recorder.sample(sample);

        const auto snapshot = recorder.snapshot();
        QCOMPARE(snapshot.sendKbps, std::optional<double>(100.0));
        // Only the heading and the first timeline lines are compared, as sections 0 to 3 are the
        // first four lines. The heading must still show 10:00:00 although the wall clock was moved
        // afterwards.
        QCOMPARE(buildCallSummary(snapshot).section(u'\n', 0, 3),
                 u"通话诊断 · 2026-03-01 10:00:00 · 语音 / 主叫\n"
                 "时间线（相对开始）：\n"
                 "  +0.00s  开始拨号\n"
                 "  +3.00s  ICE 已连通"_s);
    }

    // Each row gives the connection state, the local candidate lines and the type of the chosen
    // pair. The order in which the conditions are tested matters, because several rows fit more
    // than one hint.
    void hints_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QString>("pairType");
        QTest::addColumn<QString>("hint");
        QTest::newRow("relayed pair") << true << QStringList{u"typ host"_s} << u"relay"_s
                                      << u"已连通，但走的是 TURN 中转（直连没打成功，中转费服务器带宽）"_s;
        // With host and relay candidates but no srflx, a direct pair is reported as a link within
        // the local network.
        QTest::newRow("host 1 relay 2, direct pair")
            << true << QStringList{u"typ host"_s, u"typ relay"_s, u"typ relay"_s} << u"host"_s
            << u"已连通：局域网内直连（没拿到公网地址）"_s;
        // The pair says host, yet the hint follows the candidates gathered: with nothing but relay
        // ones, the call is described as depending on TURN.
        QTest::newRow("only relay, direct pair")
            << true << QStringList{u"typ relay"_s} << u"host"_s
            << u"已连通：本机只有 relay 候选，只能走 TURN 中转"_s;
        QTest::newRow("srflx") << true << QStringList{u"typ srflx"_s, u"typ host"_s} << QString()
                               << u"已连通：点对点直连（P2P）"_s;
        // A prflx candidate doesn't count as a recorded local candidate for the hint, so this row
        // reads as if the list were empty, and so does the unconnected one below.
        QTest::newRow("connected without candidates")
            << true << QStringList{u"typ prflx"_s} << QString()
            << u"已连通（没记录到本机候选，可能是统计被系统裁剪）"_s;
        QTest::newRow("only prflx, not connected")
            << false << QStringList{u"typ prflx"_s} << QString()
            << u"一条本机候选都没有：ICE 服务器配置不合法（地址缺 stun:/turn: 前缀）或麦克风权限没给"_s;
        QTest::newRow("host only") << false << QStringList{u"typ host"_s} << QString()
                                   << u"只拿到本机地址（host）：STUN 没起作用 —— 检查站点那栏 ICE 地址、或当前网络把 STUN 挡了"_s;
        // Both relay and srflx are present, and the relay hint wins over the one for srflx alone.
        QTest::newRow("relay") << false << QStringList{u"typ relay"_s, u"typ srflx"_s} << QString()
                               << u"连 TURN 地址都没连上：检查 TURN 的地址、账号密码与证书"_s;
        QTest::newRow("srflx, not connected")
            << false << QStringList{u"typ srflx"_s} << QString()
            << u"有公网地址（srflx）还是连不上：典型的对称 NAT / 移动网络，这种必须部署 TURN 中转"_s;
    }

    void hints()
    {
        QFETCH(bool, connected);
        QFETCH(QStringList, local);
        QFETCH(QString, pairType);
        QFETCH(QString, hint);
        FakeClock clock(kStart);
        CallDiagnosticsRecorder recorder(clock);
        // Asked before begin(), since the hint for "no call yet" can't be reached again once a
        // call has started.
        QCOMPARE(recorder.snapshot().hint, u"还没有通话记录"_s);
        recorder.begin(false, {}, {}, false);
        for (const QString& line : local)
            recorder.localCandidate(line);
        recorder.setConnected(connected);
        CallMediaSample sample;
        // Only the pair type is set; everything else keeps its defaults, so the hint can depend on
        // nothing but this type, the candidates and the connection state.
        sample.localCandidateType = pairType;
        recorder.sample(sample);
        QCOMPARE(recorder.snapshot().hint, hint);
    }

    void summary()
    {
        FakeClock clock(kStart);
        CallDiagnosticsRecorder recorder(clock);
        QCOMPARE(buildCallSummary(recorder.snapshot()), u"通话诊断：还没有通话记录\n"_s);

        // The first flag makes this the caller and the last one a voice call. With an empty peer
        // name the heading leaves out the peer part, and with no servers that whole section is
        // missing.
        recorder.begin(true, {}, QString(), false);
        const auto bare = buildCallSummary(recorder.snapshot());
        QCOMPARE(bare, u"通话诊断 · 2026-03-01 10:00:00 · 语音 / 主叫\n"
                       "时间线（相对开始）：\n"
                       "  +0.00s  开始拨号\n"
                       "候选：\n"
                       "  本机 0 条：（无）\n"
                       "  对方 0 条：（无）\n"
                       "连接：\n"
                       "  还没有统计采样（没连通时也可能一直没有）\n"
                       "  结论：一条本机候选都没有：ICE 服务器配置不合法（地址缺 stun:/turn: 前缀）或麦克风权限没给\n"
                       "信令：（无）\n"_s);

        // Beginning again on the same recorder discards the earlier call: the text below has no
        // trace of its dialling entry, and the heading switches to a video call received from Bo.
        recorder.begin(false, {u"stun:a.test（无账号）"_s}, u"Bo"_s, true);
        recorder.localCandidate(u"typ relay"_s);
        recorder.localCandidate(u"typ host"_s);
        recorder.localCandidate(u"typ prflx"_s);
        recorder.remoteCandidate(u"typ srflx"_s);
        // Sent signals are only counted by name, giving "acceptRtc 2 / answer 1", and add no
        // timeline entry. A failed one is counted separately and does add an entry.
        recorder.signalSent(u"acceptRtc"_s);
        recorder.signalSent(u"answer"_s);
        recorder.signalSent(u"acceptRtc"_s);
        clock.setNowMs(kStart + 3'050);
        recorder.signalFailed(u"answer"_s, u"超时"_s);
        recorder.setConnected(true);
        CallMediaSample sample;
        // The remote type is left unset on purpose, to show that the pair is then printed with "?"
        // on that side.
        sample.localCandidateType = u"host"_s;
        sample.protocol = u"udp"_s;
        sample.roundTripMs = 12;
        sample.packetsLost = 1;
        sample.jitterMs = 4;
        sample.framesPerSecond = 30;
        recorder.sample(sample);
        // Candidates are listed as host, relay, prflx although relay arrived first. One sample
        // gives equal lowest and highest round trips of 12 and dashes for both rates. The offset
        // of 3,050 ms is printed as +3.05s.
        QCOMPARE(buildCallSummary(recorder.snapshot()),
                 u"通话诊断 · 2026-03-01 10:00:00 · 视频 / 被叫 · 对端=Bo\n"
                 "时间线（相对开始）：\n"
                 "  +0.00s  收到来电\n"
                 "  +3.05s  answer 发送失败：超时\n"
                 "  +3.05s  ICE 已连通\n"
                 "候选：\n"
                 "  本机 3 条：host 1 / relay 1 / prflx 1\n"
                 "  对方 1 条：srflx 1\n"
                 "连接：\n"
                 "  选中候选对：host → ?（udp）\n"
                 "  RTT 12ms（最低 12 / 最高 12）\n"
                 "  上行 — / 下行 —（采样 1 次）\n"
                 "  丢包 1 / 抖动 4ms / 30fps\n"
                 "  结论：已连通：局域网内直连（没拿到公网地址）\n"
                 "ICE 服务器：\n"
                 "  stun:a.test（无账号）\n"
                 "信令：acceptRtc 2 / answer 1；失败 answer 1\n"_s);
        // The three events are the incoming call, the failed answer and the ICE connection.
        QCOMPARE(recorder.snapshot().toString(), u"CallDiagnostics(被叫, events=3, local=3, remote=1)"_s);
    }
};

// The generated main runs without a GUI application. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCallDiagnostics)
#include "tst_call_diagnostics.moc"
