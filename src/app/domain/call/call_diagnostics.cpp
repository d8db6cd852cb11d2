/*
 * Condenses WebRTC statistics and the events of one call into a record, a verdict and a readable
 * report. Raw reports become one sample through parseCallMediaSample; the recorder stores the
 * latest sample beside the timeline, the candidate and signal counts and the rates. A snapshot is
 * a copy of that record with a freshly worked out verdict, and buildCallSummary turns such a copy
 * into text. The recorder's begin has to come first: it wipes what was gathered before, and the
 * timeline takes no event until it has run.
 */
#include "domain/call/call_diagnostics.h"

#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/call_format.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

// ---- lenient readings of statistics values

// A number cut to its integer part, a text holding a decimal integer; else 0.
qint64 wholeNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        // The range is tested before the cast, because converting a double that doesn't fit 64
        // bits is undefined; 9.0e18 lies just below the limit of about 9.22e18. The cast cuts
        // towards zero: 2.9 gives 2.
        const double x = value.toDouble();
        return std::isfinite(x) && std::fabs(x) < 9.0e18 ? qint64(x) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        // Only a whole decimal integer counts: " 42 " gives 42, while "12.5" fails to parse and
        // gives 0.
        const qint64 n = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

// Counters never run backwards: a negative reading adds nothing.
qint64 counter(const QJsonValue& value)
{
    return std::max<qint64>(wholeNumber(value), 0);
}

QString textOf(const QJsonValue& value)
{
    // A missing key reads as empty text, so callers can test with isEmpty() alone.
    return value.isUndefined() ? QString() : asText(value);
}

// Below 100 the value is seconds, else already milliseconds.
qint64 msFromSeconds(const QJsonValue& value)
{
    double x = 0;
    if (value.isDouble()) {
        x = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        x = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Text such as "nan" or "inf" can parse as a number, so this test covers both branches above.
    if (!std::isfinite(x))
        return 0;
    // 0.045 is taken as seconds and gives 45 ms; 250 is taken as milliseconds and stays 250.
    if (x < 100)
        x *= 1000;
    const double ms = std::round(x);
    // Negative and oversized values become 0, which also keeps the cast within range.
    return ms < 0 || ms > 9.0e18 ? 0 : qint64(ms);
}

// Accepts the flag as a boolean, a non-zero number, "true" in any case or "1"; a missing or other
// value counts as not selected.
bool isSelected(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString();
        return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
    }
    return false;
}

QString kindOf(const QJsonObject& values)
{
    const QString kind = textOf(values.value(u"kind"));
    // Reports without a kind may carry the same word under mediaType.
    return kind.isEmpty() ? textOf(values.value(u"mediaType")) : kind;
}

QString kb(qint64 bytes)
{
    // Rounded to whole units of 1024 bytes: 1536 bytes is 1.5 and shows as 2KB, 500 bytes as 0KB.
    return QString::number(qint64(std::round(double(bytes) / 1024))) + QStringLiteral("KB");
}

// Raises the count of a key or appends it with 1. A linear search is enough for a handful of keys
// and keeps them in the order they were first seen, which is the order nameCounts prints.
template<typename Key>
void addCount(OrderedCounts<Key>& counts, const Key& key)
{
    for (auto& entry : counts) {
        if (entry.first == key) {
            ++entry.second;
            return;
        }
    }
    counts.append({key, 1});
}

template<typename Key>
int countOf(const OrderedCounts<Key>& counts, const Key& key)
{
    for (const auto& entry : counts) {
        if (entry.first == key)
            return entry.second;
    }
    // A key that was never counted reads as 0 and is not added.
    return 0;
}

template<typename Key>
int total(const OrderedCounts<Key>& counts)
{
    int sum = 0;
    for (const auto& entry : counts)
        sum += entry.second;
    return sum;
}

QString kindName(IceCandidateKind kind)
{
    // Cuts the enum prefix off, so "IceCandidateKind.relay" becomes "relay". The prefix here must
    // stay the same as in iceCandidateKindText.
    return iceCandidateKindText(kind).mid(QStringLiteral("IceCandidateKind.").size());
}

QString kindCounts(const OrderedCounts<IceCandidateKind>& counts)
{
    QStringList parts;
    // Walks a fixed list of kinds, so the order of the output doesn't depend on which candidate
    // came first. Kinds with no candidate are left out: two host and one relay give "host 2 /
    // relay 1".
    for (const IceCandidateKind kind :
         {IceCandidateKind::host, IceCandidateKind::srflx, IceCandidateKind::relay,
          IceCandidateKind::prflx, IceCandidateKind::unknown}) {
        const int n = countOf(counts, kind);
        if (n > 0)
            parts.append(kindName(kind) + u' ' + QString::number(n));
    }
    return parts.isEmpty() ? QStringLiteral("（无）") : parts.join(QStringLiteral(" / "));
}

QString nameCounts(const OrderedCounts<QString>& counts)
{
    QStringList parts;
    for (const auto& [name, n] : counts)
        parts.append(name + u' ' + QString::number(n));
    return parts.isEmpty() ? QStringLiteral("（无）") : parts.join(QStringLiteral(" / "));
}

QString kbps(const std::optional<double>& rate)
{
    // A dash means that no rate could be worked out yet, which differs from a measured 0kbps.
    if (!rate)
        return QStringLiteral("—");
    return QString::number(qint64(std::round(*rate))) + QStringLiteral("kbps");
}

QString stamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString iceCandidateKindText(IceCandidateKind kind)
{
    switch (kind) {
    case IceCandidateKind::host:
        return QStringLiteral("IceCandidateKind.host");
    case IceCandidateKind::srflx:
        return QStringLiteral("IceCandidateKind.srflx");
    case IceCandidateKind::prflx:
        return QStringLiteral("IceCandidateKind.prflx");
    case IceCandidateKind::relay:
        return QStringLiteral("IceCandidateKind.relay");
    case IceCandidateKind::unknown:
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        break;
    }
    return QStringLiteral("IceCandidateKind.unknown");
}

IceCandidateKind iceCandidateKind(const QString& candidateLine)
{
    // Takes the word after "typ" in a candidate line, so "... typ srflx raddr ..." gives srflx.
    // Static, so the pattern is built once.
    static const QRegularExpression typ(QStringLiteral("\\btyp\\s+(\\w+)"));
    // Without a match the captured text is empty and falls through to unknown, as does a type that
    // isn't listed.
    const QString word = typ.match(candidateLine).captured(1).toLower();
    if (word == u"host")
        return IceCandidateKind::host;
    if (word == u"srflx")
        return IceCandidateKind::srflx;
    if (word == u"prflx")
        return IceCandidateKind::prflx;
    if (word == u"relay")
        return IceCandidateKind::relay;
    return IceCandidateKind::unknown;
}

QString CallMediaSample::videoFlowSummary() const
{
    // Chained arg() calls are fine here: the inserted texts are only numbers and sizes, which
    // can't hold a place marker.
    return QStringLiteral("video sent=%1 帧/%2·recv=%3 帧/decoded=%4 帧/%5")
        .arg(videoFramesSent)
        .arg(kb(videoBytesSent))
        .arg(videoFramesReceived)
        .arg(videoFramesDecoded)
        .arg(kb(videoBytesReceived));
}

QString CallMediaSample::logLine() const
{
    const QString rtt = QStringLiteral(" rtt=") +
                        (roundTripMs ? QString::number(*roundTripMs) : QStringLiteral("?")) +
                        QStringLiteral("ms");
    // When the sample didn't count video, its zeros would read as a stalled picture, so a note
    // takes their place.
    return (videoCounted ? videoFlowSummary() : QStringLiteral("video 帧数由通话窗口记录")) + rtt;
}

QString CallMediaSample::toString() const
{
    // Built by concatenation: the statistics' texts may hold "%1".
    return QStringLiteral("CallMediaSample(rtt=") +
           (roundTripMs ? QString::number(*roundTripMs) : QStringLiteral("null")) +
           QStringLiteral("ms, pair=") + localCandidateType + u'→' + remoteCandidateType + u'/' +
           protocol + QStringLiteral(", sent=") + QString::number(bytesSent) +
           QStringLiteral(", recv=") + QString::number(bytesReceived) + QStringLiteral(", lost=") +
           QString::number(packetsLost) + QStringLiteral(", jitter=") + QString::number(jitterMs) +
           QStringLiteral("ms, fps=") + QString::number(framesPerSecond) + QStringLiteral(", ") +
           videoFlowSummary() + u')';
}

// Works in three passes: index the reports by id, choose the candidate pair, then add up the
// streams. Missing fields read as 0 or empty text, so an incomplete list still gives a sample.
CallMediaSample parseCallMediaSample(const QList<CallStatsReport>& reports)
{
    // Holds pointers into reports, which therefore must not change while this runs. If an id
    // occurs twice, the later report wins.
    QHash<QString, const CallStatsReport*> byId;
    for (const CallStatsReport& report : reports) {
        if (!report.id.isEmpty())
            byId.insert(report.id, &report);
    }

    // A pair marked selected wins at once, wherever it stands in the list. Without one, the last
    // succeeded pair is used: with succeeded A and B the choice is B, but a selected C after them
    // replaces it.
    const CallStatsReport* pair = nullptr;
    for (const CallStatsReport& report : reports) {
        if (report.type != u"candidate-pair")
            continue;
        if (isSelected(report.values.value(u"selected"))) {
            pair = &report;
            break;
        }
        if (textOf(report.values.value(u"state")) == u"succeeded")
            pair = &report;
    }

    CallMediaSample sample;
    if (pair) {
        const auto candidateType = [&](QStringView key) {
            // The pair names its candidates only by id. An id that isn't in the index gives a null
            // pointer, and the type stays empty.
            const CallStatsReport* candidate = byId.value(textOf(pair->values.value(key)));
            return candidate ? textOf(candidate->values.value(u"candidateType")) : QString();
        };
        sample.localCandidateType = candidateType(u"localCandidateId");
        sample.remoteCandidateType = candidateType(u"remoteCandidateId");
        // With a pair but no round-trip reading this becomes 0, not unset; the recorder leaves
        // such a 0 out of its minimum and maximum.
        sample.roundTripMs = msFromSeconds(pair->values.value(u"currentRoundTripTime"));
        sample.protocol = textOf(pair->values.value(u"protocol"));
    }

    for (const CallStatsReport& report : reports) {
        const QJsonObject& v = report.values;
        const bool video = kindOf(v) == u"video";
        // The higher rate of all video streams in both directions is kept, not their sum: 30 sent
        // and 24 received give 30.
        if (video && (report.type == u"outbound-rtp" || report.type == u"inbound-rtp"))
            sample.framesPerSecond =
                std::max(sample.framesPerSecond, counter(v.value(u"framesPerSecond")));
        if (report.type == u"outbound-rtp") {
            // The totals take in audio and video alike; the video fields below hold the video
            // share of the same bytes.
            sample.bytesSent += counter(v.value(u"bytesSent"));
            if (video) {
                sample.videoFramesSent += counter(v.value(u"framesSent"));
                sample.videoBytesSent += counter(v.value(u"bytesSent"));
            }
        } else if (report.type == u"inbound-rtp") {
            sample.bytesReceived += counter(v.value(u"bytesReceived"));
            sample.packetsLost += counter(v.value(u"packetsLost"));
            // Jitter is added up over the incoming streams: 0.005 s for audio and 0.012 s for
            // video give 17 ms.
            sample.jitterMs += msFromSeconds(v.value(u"jitter"));
            if (video) {
                sample.videoFramesReceived += counter(v.value(u"framesReceived"));
                sample.videoFramesDecoded += counter(v.value(u"framesDecoded"));
                sample.videoBytesReceived += counter(v.value(u"bytesReceived"));
            }
        } else if (report.type == u"remote-inbound-rtp") {
            // This report type carries what the peer lost of our streams, so packetsLost covers
            // both directions.
            sample.packetsLost += counter(v.value(u"packetsLost"));
        }
    }
    return sample;
}

// Gives one text per server, in the order of the list. The text tells only whether an account is
// set; user name and credential themselves don't enter it.
QStringList describeIceServers(const QJsonArray& iceServers)
{
    QStringList texts;
    for (const QJsonValue& item : iceServers) {
        const QJsonObject server = asMap(item);
        const QJsonValue urls = server.value(u"urls");
        QString text;
        // WebRTC allows urls to be one string or a list of them; a list is joined into one text.
        if (urls.isArray()) {
            QStringList parts;
            for (const QJsonValue& url : urls.toArray())
                parts.append(textOf(url));
            text = parts.join(QStringLiteral(", "));
        } else {
            text = textOf(urls);
        }
        // Either of the two fields is enough to count as an account.
        const bool account = !textOf(server.value(u"username")).isEmpty() ||
                             !textOf(server.value(u"credential")).isEmpty();
        texts.append(text + (account ? QStringLiteral("（带账号）") : QStringLiteral("（无账号）")));
    }
    return texts;
}

int CallDiagnostics::localCandidateCount() const
{
    // Counts candidates, not kinds: two host and one relay make 3.
    return total(localCandidates);
}

int CallDiagnostics::remoteCandidateCount() const
{
    return total(remoteCandidates);
}

QString CallDiagnostics::toString() const
{
    return QStringLiteral("CallDiagnostics(%1, events=%2, local=%3, remote=%4)")
        .arg(isCaller ? QStringLiteral("主叫") : QStringLiteral("被叫"))
        .arg(events.size())
        .arg(localCandidateCount())
        .arg(remoteCandidateCount());
}

// Prints a snapshot section by section, each line closed by a line break. It reads nothing but d,
// so the same snapshot gives the same text; sections without data are left out or replaced by a
// note.
QString buildCallSummary(const CallDiagnostics& d)
{
    // An unset start means that begin never ran, so there is nothing to lay out.
    if (!d.startedAt)
        return QStringLiteral("通话诊断：还没有通话记录\n");
    QString out;
    const auto line = [&out](const QString& text) { out += text + u'\n'; };

    QString head = QStringLiteral("通话诊断 · ") + stamp(*d.startedAt) + QStringLiteral(" · ") +
                   (d.isVideo ? QStringLiteral("视频") : QStringLiteral("语音")) +
                   QStringLiteral(" / ") +
                   (d.isCaller ? QStringLiteral("主叫") : QStringLiteral("被叫"));
    if (!d.peerName.isEmpty())
        head += QStringLiteral(" · 对端=") + d.peerName;
    line(head);

    line(QStringLiteral("时间线（相对开始）："));
    for (const CallDiagnosticsEvent& event : d.events) {
        // Times are shown as the distance from the start: an event 1534 ms in is printed as
        // "+1.53s".
        const qint64 ms = d.startedAt->msecsTo(event.at);
        // Both texts go in with one arg() call, which replaces the markers in a single pass; a
        // "%1" inside the event's text is then left alone.
        line(QStringLiteral("  +%1s  %2").arg(QString::number(double(ms) / 1000, 'f', 2),
                                              event.text));
    }

    line(QStringLiteral("候选："));
    line(QStringLiteral("  本机 %1 条：%2")
             .arg(d.localCandidateCount())
             .arg(kindCounts(d.localCandidates)));
    line(QStringLiteral("  对方 %1 条：%2")
             .arg(d.remoteCandidateCount())
             .arg(kindCounts(d.remoteCandidates)));

    line(QStringLiteral("连接："));
    if (!d.lastSample) {
        line(QStringLiteral("  还没有统计采样（没连通时也可能一直没有）"));
    } else {
        const CallMediaSample& s = *d.lastSample;
        // One known end is enough for this line; the other is shown as "?".
        if (!s.localCandidateType.isEmpty() || !s.remoteCandidateType.isEmpty()) {
            QString pair = QStringLiteral("  选中候选对：") +
                           (s.localCandidateType.isEmpty() ? QStringLiteral("?")
                                                           : s.localCandidateType) +
                           QStringLiteral(" → ") +
                           (s.remoteCandidateType.isEmpty() ? QStringLiteral("?")
                                                            : s.remoteCandidateType);
            if (!s.protocol.isEmpty())
                pair += QStringLiteral("（") + s.protocol + QStringLiteral("）");
            line(pair);
        }
        if (s.roundTripMs) {
            QString rtt = QStringLiteral("  RTT %1ms").arg(*s.roundTripMs);
            // The range exists only after a round trip above 0 has been recorded.
            if (d.minRttMs && d.maxRttMs)
                rtt += QStringLiteral("（最低 %1 / 最高 %2）").arg(*d.minRttMs).arg(*d.maxRttMs);
            line(rtt);
        }
        line(QStringLiteral("  上行 %1 / 下行 %2（采样 %3 次）")
                 .arg(kbps(d.sendKbps), kbps(d.recvKbps))
                 .arg(d.sampleCount));
        QString loss = QStringLiteral("  丢包 %1 / 抖动 %2ms").arg(s.packetsLost).arg(s.jitterMs);
        // Below one frame a second, as in a voice call, the frame rate is left out.
        if (s.framesPerSecond >= 1)
            loss += QStringLiteral(" / %1fps").arg(s.framesPerSecond);
        line(loss);
    }
    // The hint is worked out by snapshot(), so d has to come from there for this line to say
    // anything.
    line(QStringLiteral("  结论：") + d.hint);

    if (!d.iceServers.isEmpty()) {
        line(QStringLiteral("ICE 服务器："));
        for (const QString& server : d.iceServers)
            line(QStringLiteral("  ") + server);
    }

    QString signalLine = QStringLiteral("信令：") + nameCounts(d.signalsSent);
    if (!d.signalsFailed.isEmpty())
        signalLine += QStringLiteral("；失败 ") + nameCounts(d.signalsFailed);
    line(signalLine);
    return out;
}

// ---- recorder

void CallDiagnosticsRecorder::begin(bool isCaller, const QStringList& iceServers,
                                    const QString& peerName, bool isVideo)
{
    // Replaces the whole record, so counts, samples and the connected flag of the previous call
    // can't leak into this one.
    record_ = CallDiagnostics{};
    record_.startedAt = clock_.now();
    // The wall time above is for display, this reading for measuring: event() adds the monotonic
    // distance from here to the start time.
    startedAtMonotonicMs_ = clock_.monotonicMs();
    record_.isCaller = isCaller;
    record_.isVideo = isVideo;
    record_.peerName = peerName;
    record_.iceServers = iceServers;
    // Without this reset the first sample of the new call would be compared with the byte totals
    // of the last one and give a false rate.
    previousBytesAtMs_.reset();
    previousBytesSent_ = 0;
    previousBytesReceived_ = 0;
    finished_ = false;
    // Comes last because event() needs the start time and the monotonic reading set above.
    event(isCaller ? QStringLiteral("开始拨号") : QStringLiteral("收到来电"));
}

void CallDiagnosticsRecorder::event(const QString& text)
{
    if (!record_.startedAt)
        return;
    // The time is the start plus the monotonic time passed, so setting the system clock during a
    // call can't reorder the timeline. With a start at 10:00:00 and 2500 ms passed, the event is
    // stamped 10:00:02.500.
    record_.events.append(
        {text, record_.startedAt->addMSecs(clock_.monotonicMs() - startedAtMonotonicMs_)});
    // Keeps the newest maxEvents entries; in a long call the opening lines are the first to go.
    while (record_.events.size() > maxEvents)
        record_.events.removeFirst();
}

void CallDiagnosticsRecorder::signalSent(const QString& name)
{
    addCount(record_.signalsSent, name);
}

void CallDiagnosticsRecorder::signalFailed(const QString& name, const QString& error)
{
    // A failed signal shows up twice on purpose: as a count in the signal line and with its error
    // in the timeline.
    addCount(record_.signalsFailed, name);
    event(name + QStringLiteral(" 发送失败：") + error);
}

void CallDiagnosticsRecorder::localCandidate(const QString& candidateLine)
{
    // Only the kind is counted; the candidate line itself, which holds an address, is not kept.
    addCount(record_.localCandidates, iceCandidateKind(candidateLine));
}

void CallDiagnosticsRecorder::remoteCandidate(const QString& candidateLine)
{
    addCount(record_.remoteCandidates, iceCandidateKind(candidateLine));
}

void CallDiagnosticsRecorder::updateIceServers(const QStringList& iceServers)
{
    // An empty list doesn't overwrite the servers noted at begin.
    if (!iceServers.isEmpty())
        record_.iceServers = iceServers;
}

void CallDiagnosticsRecorder::setConnected(bool connected)
{
    // Only a change is noted, so repeated reports of the same state don't fill the timeline.
    if (connected == record_.connected)
        return;
    record_.connected = connected;
    event(connected ? QStringLiteral("ICE 已连通") : QStringLiteral("ICE 连接中断"));
}

// Works out the rates from the distance to the previous sample and widens the round-trip range,
// then stores the sample as the latest.
void CallDiagnosticsRecorder::sample(const CallMediaSample& sample)
{
    // A sample without any bytes is no base for a rate. It leaves the previous point standing, so
    // the next rate spans the longer time.
    if (sample.bytesSent > 0 || sample.bytesReceived > 0) {
        const qint64 now = clock_.monotonicMs();
        if (previousBytesAtMs_) {
            const double s = double(now - *previousBytesAtMs_) / 1000;
            // Two samples within the same millisecond would divide by zero; the last rate then
            // stays.
            if (s > 0) {
                // Bytes become kilobits per second: 250000 more bytes in 2 s are 250000 * 8 / 1000
                // / 2 = 1000 kbps.
                record_.sendKbps = double(sample.bytesSent - previousBytesSent_) * 8 / 1000 / s;
                record_.recvKbps =
                    double(sample.bytesReceived - previousBytesReceived_) * 8 / 1000 / s;
            }
        }
        // The first sample with bytes only sets this base, so a rate appears from the second one
        // on.
        previousBytesAtMs_ = now;
        previousBytesSent_ = sample.bytesSent;
        previousBytesReceived_ = sample.bytesReceived;
    }
    // A 0 stands for a missing reading and would otherwise stay as the minimum for the whole call.
    if (sample.roundTripMs && *sample.roundTripMs > 0) {
        const qint64 rtt = *sample.roundTripMs;
        record_.minRttMs = record_.minRttMs ? std::min(*record_.minRttMs, rtt) : rtt;
        record_.maxRttMs = record_.maxRttMs ? std::max(*record_.maxRttMs, rtt) : rtt;
    }
    record_.lastSample = sample;
    ++record_.sampleCount;
}

void CallDiagnosticsRecorder::finish(qint64 durationSeconds)
{
    // Ending twice writes one line only; begin clears the flag for the next call.
    if (!record_.startedAt || finished_)
        return;
    finished_ = true;
    // A call under one second, such as one that was never answered, ends without a duration.
    event(durationSeconds < 1 ? QStringLiteral("通话结束")
                              : QStringLiteral("通话结束（时长 %1）")
                                    .arg(formatCallDuration(durationSeconds)));
}

CallDiagnostics CallDiagnosticsRecorder::snapshot() const
{
    CallDiagnostics copy = record_;
    // The hint is set on the copy alone, so each snapshot carries a verdict that fits its own
    // counts and the record holds no stale one.
    copy.hint = diagnoseHint();
    return copy;
}

// Tests run from the strongest evidence to the weakest and the first match returns, so their order
// is part of the logic.
QString CallDiagnosticsRecorder::diagnoseHint() const
{
    if (!record_.startedAt)
        return QStringLiteral("还没有通话记录");
    const auto& local = record_.localCandidates;
    const int host = countOf(local, IceCandidateKind::host);
    const int srflx = countOf(local, IceCandidateKind::srflx);
    const int relay = countOf(local, IceCandidateKind::relay);
    const int unknown = countOf(local, IceCandidateKind::unknown);
    if (record_.connected) {
        // What the last sample says about the pair in use outranks any guess from the gathered
        // candidates.
        if (record_.lastSample && record_.lastSample->relayed())
            return QStringLiteral("已连通，但走的是 TURN 中转（直连没打成功，中转费服务器带宽）");
        if (host == 0 && srflx == 0 && relay > 0)
            return QStringLiteral("已连通：本机只有 relay 候选，只能走 TURN 中转");
        // Tested before host because both kinds usually occur together: host 2 and srflx 1 count
        // as point to point, host 2 alone as the local network.
        if (srflx > 0)
            return QStringLiteral("已连通：点对点直连（P2P）");
        if (host > 0)
            return QStringLiteral("已连通：局域网内直连（没拿到公网地址）");
        return QStringLiteral("已连通（没记录到本机候选，可能是统计被系统裁剪）");
    }
    // From here on the call isn't connected, and the kinds of candidates gathered tell how far the
    // set-up got.
    if (host + srflx + relay + unknown == 0)
        return QStringLiteral("一条本机候选都没有：ICE 服务器配置不合法（地址缺 stun:/turn: "
                              "前缀）或麦克风权限没给");
    if (srflx == 0 && relay == 0)
        return QStringLiteral("只拿到本机地址（host）：STUN 没起作用 —— 检查站点那栏 ICE "
                              "地址、或当前网络把 STUN 挡了");
    if (relay > 0)
        return QStringLiteral("连 TURN 地址都没连上：检查 TURN 的地址、账号密码与证书");
    // Reached only with srflx above 0 and relay at 0, for example host 3 and srflx 1, since the
    // tests above have returned for the other cases.
    return QStringLiteral("有公网地址（srflx）还是连不上：典型的对称 NAT / 移动网络，这种必须部署 "
                          "TURN 中转");
}

} // namespace tessaro
