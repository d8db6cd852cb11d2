/*
 * Turns a session description into one record per m-line and decides whether a client's
 * description can be used. sfuSdpMedia() only parses and refuses nothing; sfuSdpRefusal() checks
 * the raw text first, then the parsed records, and returns the first reason it meets. No state is
 * shared, so sfuSdpMidAt() parses the whole text again on each call.
 */
#include "sfu_sdp.h"

#include <QSet>
#include <QStringList>

namespace tessaro::test {

namespace {

constexpr qsizetype kMaxSdpChars = 64 * 1024;

// Splits at CRLF only, so a lone CR or LF stays inside its line, where sfuSdpRefusal() looks for
// it. The empty piece after the final CRLF is dropped: "v=0\r\n" gives one line, not two.
QStringList linesOf(const QString& sdp)
{
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QList<SfuSdpMedia> sfuSdpMedia(const QString& sdp)
{
    QList<SfuSdpMedia> media;
    for (const QString& line : linesOf(sdp)) {
        if (line.startsWith(u"m=")) {
            SfuSdpMedia m;
            const QStringList fields = line.mid(2).split(QLatin1Char(' '));
            m.kind = fields.value(0);
            m.portZero = fields.value(1) == u"0";
            media.append(m);
            continue;
        }
        // Session-level lines come before the first m-line and are skipped, so a direction given
        // there does not reach the records.
        if (media.isEmpty())
            continue;
        SfuSdpMedia& m = media.last();
        if (line == u"a=recvonly" || line == u"a=inactive") {
            m.direction = line.mid(2);
        } else if (line == u"a=sendonly" || line == u"a=sendrecv") {
            m.direction = line.mid(2);
        } else if (line == u"a=bundle-only") {
            m.bundleOnly = true;
        } else if (line.startsWith(u"a=mid:")) {
            m.mid = line.mid(6);
        } else if (line.startsWith(u"a=ssrc:")) {
            m.hasSsrc = true;
        } else if (line.startsWith(u"a=rtpmap:") && m.payloadType < 0) {
            // On a video m-line "a=rtpmap:96 VP8/90000" leaves "96 VP8/90000" here, which gives
            // payload type 96 and codec "VP8". The first match stays, because the condition above
            // needs payloadType to be negative still.
            const QString rest = line.mid(9);
            bool ok = false;
            const int pt = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            const QString codec =
                rest.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0).toUpper();
            const bool ours = (m.kind == u"audio" && codec == u"OPUS") ||
                              (m.kind == u"video" && codec == u"VP8");
            if (ok && ours)
                m.payloadType = pt;
        }
    }
    // Direction and a=bundle-only may follow the m= line in either order, so this waits until all
    // lines are read.
    for (SfuSdpMedia& m : media) {
        // Under max-bundle every m-line after the first has port 0 and
        // a=bundle-only: it rides on the first one's transport.
        const bool rejected = m.portZero && !m.bundleOnly;
        m.sends = !rejected && m.direction != u"recvonly" && m.direction != u"inactive";
    }
    return media;
}

QString sfuSdpRefusal(const QString& sdp)
{
    if (sdp.trimmed().isEmpty())
        return QStringLiteral("empty description");
    // Comes before the text is split, so an oversized description is never parsed.
    if (sdp.size() > kMaxSdpChars)
        return QStringLiteral("description of %1 characters").arg(sdp.size());
    if (!sdp.startsWith(u"v=0\r\n"))
        return QStringLiteral("not a session description");
    const QStringList lines = linesOf(sdp);
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            return QStringLiteral("a line broken by a lone CR or LF");
        if (line.size() < 2 || line.at(1) != QLatin1Char('='))
            return QStringLiteral("a line that is not type=value");
    }
    const QList<SfuSdpMedia> media = sfuSdpMedia(sdp);
    if (media.isEmpty())
        return QStringLiteral("no m-line");
    QSet<QString> mids;
    for (qsizetype i = 0; i < media.size(); ++i) {
        const SfuSdpMedia& m = media.at(i);
        if (m.kind != u"audio" && m.kind != u"video")
            return QStringLiteral("m-line %1 is %2").arg(i).arg(m.kind.left(16));
        if (m.mid.isEmpty())
            return QStringLiteral("m-line %1 has no mid").arg(i);
        if (mids.contains(m.mid))
            return QStringLiteral("mid %1 twice").arg(m.mid.left(16));
        mids.insert(m.mid);
        // An m-line that does not send passes without a known codec, and below without a=ssrc.
        if (m.payloadType < 0 && m.sends)
            return QStringLiteral("m-line %1 offers neither Opus nor VP8").arg(i);
        if (m.sends && !m.hasSsrc)
            return QStringLiteral("m-line %1 sends without a=ssrc").arg(i);
    }
    return {};
}

QString sfuSdpMidAt(const QString& sdp, int index)
{
    const QList<SfuSdpMedia> media = sfuSdpMedia(sdp);
    return index >= 0 && index < media.size() ? media.at(index).mid : QString();
}

} // namespace tessaro::test
