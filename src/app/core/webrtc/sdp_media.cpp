/*
 * Reads an SDP text in one pass: each m= line opens a new entry, and the attribute lines below it
 * fill in the newest one.
 */
#include "core/webrtc/sdp_media.h"

#include <QRegularExpression>

namespace tessaro {

QList<SdpMedia> sdpMediaOf(const QString& sdp)
{
    QList<SdpMedia> media;
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& raw : sdp.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=")) {
            SdpMedia m;
            m.kind = line.mid(2).section(QLatin1Char(' '), 0, 0);
            // "m=video 9 UDP/TLS/RTP/SAVPF 96" gives kind "video" and port "9", so it sends until
            // a later direction line says otherwise.
            m.sends = line.mid(2).section(QLatin1Char(' '), 1, 1) != u"0";
            media.append(m);
        } else if (media.isEmpty()) {
            // Lines above the first m= line belong to no entry; the branches below rely on this
            // check when they call last().
            continue;
        } else if (line == u"a=recvonly" || line == u"a=inactive") {
            media.last().sends = false;
        } else if (line.startsWith(u"a=mid:")) {
            media.last().mid = line.mid(6);
        } else if (line.startsWith(u"a=ssrc:")) {
            bool ok = false;
            const qint64 ssrc = line.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
            // One ssrc may span several lines (cname, msid), so it is kept once.
            if (ok && !media.last().ssrcs.contains(ssrc))
                media.last().ssrcs.append(ssrc);
        } else if (line.startsWith(u"a=rtpmap:")) {
            const QString rest = line.mid(9);
            bool ok = false;
            const int pt = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            const QString codec = rest.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0);
            // "96 VP8/90000" is stored as VP8 -> 96; a codec listed again under another number
            // keeps its first.
            if (ok && !media.last().payloadTypes.contains(codec.toUpper()))
                media.last().payloadTypes.insert(codec.toUpper(), pt);
        }
    }
    return media;
}

} // namespace tessaro
