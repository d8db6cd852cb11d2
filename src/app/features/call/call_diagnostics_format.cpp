/*
 * Turns the recorded diagnostics of a call into the short texts and the hint colour that describe
 * it. The functions keep no state: each reads the record it is given and takes its words from the
 * translator passed in, while units and candidate names are fixed. Missing data is written out as
 * a dash, a question mark or a translated text, or its part is left out. The larger lines are
 * built from the rate and candidate-kind helpers, so a change to those shows in several places.
 */
#include "features/call/call_diagnostics_format.h"

#include <cmath>

namespace tessaro {

namespace {

QString kindName(IceCandidateKind kind)
{
    // There is no default case, so a compiler with switch warnings on can point out a new kind.
    // The return after it is for values outside the enumerators.
    switch (kind) {
    case IceCandidateKind::host: return QStringLiteral("host");
    case IceCandidateKind::srflx: return QStringLiteral("srflx");
    case IceCandidateKind::prflx: return QStringLiteral("prflx");
    case IceCandidateKind::relay: return QStringLiteral("relay");
    case IceCandidateKind::unknown: return QStringLiteral("unknown");
    }
    return {};
}

template<typename Key>
QString countsText(const OrderedCounts<Key>& counts)
{
    // Keeps the order of the counts: offer 1 followed by candidate 5 gives "offer 1 / candidate
    // 5".
    QStringList parts;
    for (const auto& [name, count] : counts)
        parts << name + u' ' + QString::number(count);
    return parts.join(QStringLiteral(" / "));
}

} // namespace

QString formatDiagnosticsRate(std::optional<double> kbps)
{
    if (!kbps)
        return QStringLiteral("—");
    // From 1000 up the rate is shown in Mbps with one decimal, below that in whole kbps: 1540
    // gives "1.5Mbps" and 999.4 gives "999kbps". No value gives a dash, which keeps unknown apart
    // from a measured 0.
    if (*kbps >= 1000)
        return QString::number(*kbps / 1000, 'f', 1) + QStringLiteral("Mbps");
    return QString::number(qint64(std::llround(*kbps))) + QStringLiteral("kbps");
}

QString diagnosticsKindsText(const OrderedCounts<IceCandidateKind>& counts, const Translate& translate)
{
    // The text follows this order, not the order in which candidates were counted: relay 2 then
    // host 3 reads "host 3 / relay 2". A kind missing from this list would not be shown.
    static constexpr IceCandidateKind order[] = {IceCandidateKind::host, IceCandidateKind::srflx,
                                                 IceCandidateKind::prflx, IceCandidateKind::relay,
                                                 IceCandidateKind::unknown};
    QStringList parts;
    for (IceCandidateKind kind : order) {
        int count = 0;
        // Entries of the same kind are added up, and kinds that come to zero are skipped.
        for (const auto& [k, n] : counts)
            count += k == kind ? n : 0;
        if (count > 0)
            parts << kindName(kind) + u' ' + QString::number(count);
    }
    return parts.isEmpty() ? translate(QStringLiteral("call.diagNone"), {})
                           : parts.join(QStringLiteral(" / "));
}

QString diagnosticsSubtitle(const CallDiagnostics& d, const Translate& translate)
{
    // No start time means there is no call to describe.
    if (!d.startedAt)
        return {};
    QStringList parts{translate(d.isVideo ? QStringLiteral("call.videoCall") : QStringLiteral("call.voiceCall"), {}),
                      translate(d.isCaller ? QStringLiteral("call.diagCaller") : QStringLiteral("call.diagCallee"), {})};
    if (!d.peerName.isEmpty())
        parts << d.peerName;
    return parts.join(QStringLiteral(" · "));
}

QString diagnosticsCandidatesLine(const CallDiagnostics& d, const Translate& translate)
{
    return translate(QStringLiteral("call.diagLocal"), {}) + u' ' +
           QString::number(d.localCandidateCount()) + u'（' +
           diagnosticsKindsText(d.localCandidates, translate) + QStringLiteral("） / ") +
           translate(QStringLiteral("call.diagRemote"), {}) + u' ' +
           QString::number(d.remoteCandidateCount()) + u'（' +
           diagnosticsKindsText(d.remoteCandidates, translate) + u'）';
}

QStringList diagnosticsConnectionLines(const CallDiagnostics& d, const Translate& translate)
{
    const std::optional<CallMediaSample>& s = d.lastSample;
    // A sample counts as empty when it has no round trip, no bytes either way and no candidate
    // type. Loss, jitter or frame rate alone do not make it worth showing.
    if (!s || (!s->roundTripMs && s->bytesSent == 0 && s->bytesReceived == 0 &&
               s->localCandidateType.isEmpty() && s->remoteCandidateType.isEmpty()))
        return {translate(QStringLiteral("call.diagNoSample"), {})};
    QStringList lines;
    // One known end is enough for a route, with the other shown as a question mark, such as "host
    // → ?（udp）". The protocol appears just as part of this line.
    if (!s->localCandidateType.isEmpty() || !s->remoteCandidateType.isEmpty()) {
        QString route = (s->localCandidateType.isEmpty() ? QStringLiteral("?") : s->localCandidateType) +
                        QStringLiteral(" → ") +
                        (s->remoteCandidateType.isEmpty() ? QStringLiteral("?") : s->remoteCandidateType);
        if (!s->protocol.isEmpty())
            route += u'（' + s->protocol + u'）';
        lines << route;
    }
    if (s->roundTripMs) {
        QString rtt = QStringLiteral("RTT ") + QString::number(*s->roundTripMs) + QStringLiteral("ms");
        // The range needs both bounds: 48 with bounds 40 and 95 gives "RTT 48ms（40~95）".
        if (d.minRttMs && d.maxRttMs)
            rtt += u'（' + QString::number(*d.minRttMs) + u'~' + QString::number(*d.maxRttMs) + u'）';
        lines << rtt;
    }
    // Rates and the sample count come from the whole record, not from the last sample, and a rate
    // not yet known shows as a dash.
    lines << formatDiagnosticsRate(d.sendKbps) + QStringLiteral(" ↑ / ") +
                 formatDiagnosticsRate(d.recvKbps) + QStringLiteral(" ↓ · ") +
                 translate(QStringLiteral("call.diagSamples"), {}) + u' ' + QString::number(d.sampleCount);
    QString loss = translate(QStringLiteral("call.diagLoss"), {}) + u' ' + QString::number(s->packetsLost) +
                   QStringLiteral(" · ") + translate(QStringLiteral("call.diagJitter"), {}) + u' ' +
                   QString::number(s->jitterMs) + QStringLiteral("ms");
    // Below one frame per second the figure is left out, so a call without video frames does not
    // show "0fps".
    if (s->framesPerSecond >= 1)
        loss += QStringLiteral(" · ") + QString::number(s->framesPerSecond) + QStringLiteral("fps");
    lines << loss;
    return lines;
}

QString diagnosticsSignalsLine(const CallDiagnostics& d, const Translate& translate)
{
    QString line = d.signalsSent.isEmpty() ? translate(QStringLiteral("call.diagNone"), {})
                                           : countsText(d.signalsSent);
    // Failures are added even when nothing was sent, so the line can read as the none text
    // followed by the failed counts.
    if (!d.signalsFailed.isEmpty())
        line += QStringLiteral(" ｜ ") + translate(QStringLiteral("call.diagFailed"), {}) + u' ' +
                countsText(d.signalsFailed);
    return line;
}

QStringList diagnosticsTimeline(const CallDiagnostics& d)
{
    QStringList lines;
    if (!d.startedAt)
        return lines;
    // Events are shown relative to the start, which is why a record without one gives no lines. An
    // event 1250 ms in is written as "+1.25s" before its text.
    const qint64 start = d.startedAt->toMSecsSinceEpoch();
    for (const CallDiagnosticsEvent& e : d.events) {
        const qint64 ms = e.at.toMSecsSinceEpoch() - start;
        lines << u'+' + QString::number(double(ms) / 1000.0, 'f', 2) + QStringLiteral("s  ") + e.text;
    }
    return lines;
}

QColor diagnosticsHintColor(const CallDiagnostics& d)
{
    // The order matters: a connected call is green even over a relay. The orange is for a call
    // that is not connected and whose last sample was relayed, and grey is for the rest.
    if (d.connected)
        return QColor(0x39, 0xB5, 0x4A);
    if (d.lastSample && d.lastSample->relayed())
        return QColor(0xF3, 0x7B, 0x1D);
    return QColor(0x66, 0x66, 0x66);
}

} // namespace tessaro
