// Statistics: webrtcbin's report adapted to the W3C shape, and the counters
// the probes keep.
#include "core/webrtc/peer_link.h"

#include "core/webrtc/sdp_media.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tessaro {

using namespace pc_detail;

namespace {

// Drops each '-' or '_' and raises the letter after it: "packets-received" becomes
// "packetsReceived", "ssrc" stays as it is. Several separators in a row act as one. The name must
// not be null.
QString camelCase(const char* name)
{
    QString out;
    bool upper = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '-' || *c == '_') {
            upper = true;
            continue;
        }
        const QChar ch = QLatin1Char(*c);
        out.append(upper ? ch.toUpper() : ch);
        upper = false;
    }
    return out;
}

// Turns one GLib value into JSON, or null for a type it does not handle. The 32-bit unsigned case
// is widened to 64 bits because an ssrc such as 4000000000 does not fit an int.
QJsonValue jsonOf(const GValue* value)
{
    const GType type = G_VALUE_TYPE(value);
    // Each enum has its own registered type, so the switch goes by the fundamental type, which
    // they share.
    switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(value));
    case G_TYPE_INT: return g_value_get_int(value);
    case G_TYPE_UINT: return qint64(g_value_get_uint(value));
    case G_TYPE_INT64: return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64: return qint64(g_value_get_uint64(value));
    case G_TYPE_LONG: return qint64(g_value_get_long(value));
    case G_TYPE_ULONG: return qint64(g_value_get_ulong(value));
    case G_TYPE_DOUBLE: return g_value_get_double(value);
    case G_TYPE_FLOAT: return double(g_value_get_float(value));
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(value));
    case G_TYPE_ENUM: {
        // The class must stay referenced while its value is read; the nick is copied into a
        // QString before the release.
        GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        const GEnumValue* v = g_enum_get_value(klass, g_value_get_enum(value));
        QJsonValue out = v ? QJsonValue(QString::fromUtf8(v->value_nick)) : QJsonValue();
        g_type_class_unref(klass);
        return out;
    }
    default: return {};
    }
}

// Converts field by field with the overload above. Fields without a usable value are left out, so
// a reader sees a missing key, not a null.
QJsonObject jsonOf(const GstStructure* structure)
{
    QJsonObject out;
    const int n = gst_structure_n_fields(structure);
    for (int i = 0; i < n; ++i) {
        const char* name = gst_structure_nth_field_name(structure, i);
        const QJsonValue value = jsonOf(gst_structure_get_value(structure, name));
        if (!value.isUndefined() && !value.isNull())
            out.insert(camelCase(name), value);
    }
    return out;
}


// The mid of an inbound entry and what the probes of its stream counted:
// the level as a linear 0..1 value (webrtcbin reports none), the pictures
// received (counted as they come from the network) and decoded, and their size.
void addStreamReading(QJsonObject& v, const RemoteTrackInfo& stream)
{
    v.insert(QStringLiteral("mid"), stream.mid);
    // A stream with no reading, for instance after sweepLevels cleared it, gets no audioLevel at
    // all, which differs from a level of 0.
    if (stream.kind == u"audio" && stream.levelDb) {
        const double db = *stream.levelDb;
        // Decibels to amplitude is 10^(dB/20): -20 gives 0.1 and 0 gives 1. Anything at or below
        // -200 counts as silence, and readings above 0 are held at 1.
        v.insert(QStringLiteral("audioLevel"),
                 db <= -200 ? 0.0 : std::clamp(std::pow(10.0, db / 20), 0.0, 1.0));
    } else if (stream.kind == u"video") {
        v.insert(QStringLiteral("framesReceived"), stream.picturesReceived);
        v.insert(QStringLiteral("framesDecoded"), stream.decoded);
        v.insert(QStringLiteral("frameWidth"), stream.frameSize.width());
        v.insert(QStringLiteral("frameHeight"), stream.frameSize.height());
    }
}

} // namespace

// The totals are atomics and are read without the lock; only the branches' levels need it. The
// reads are separate, so the numbers may lie a few packets apart.
MediaCounters PeerConnection::counters() const
{
    MediaCounters c;
    c.audioPacketsReceived = link_->audioPackets.load();
    c.audioBuffersDecoded = link_->audioBuffers.load();
    c.videoPacketsReceived = link_->videoPackets.load();
    c.videoFramesDecoded = link_->videoFrames.load();
    c.videoFramesSent = link_->videoFramesSent.load();
    c.videoFrameSize = QSize(link_->width.load(), link_->height.load());
    c.previewFrames = link_->previewFrames.load();
    std::lock_guard lock(link_->mutex);
    for (const auto& branch : std::as_const(link_->branches)) {
        // Reports the loudest stream. With no reading at all the field keeps its initial value.
        if (branch->levelDb)
            c.remoteAudioLevelDb = std::max(c.remoteAudioLevelDb, *branch->levelDb);
    }
    return c;
}

// Asks webrtcbin for its report, waits, then makes two passes over it: one to collect what entries
// borrow from each other, one to correct and complete them. The SDP texts and probe counters are
// read after the wait, so they show the state at that moment and not at the call.
QCoro::Task<QList<PeerStatsEntry>> PeerConnection::getStats()
{
    auto op = startOperation();
    {
        GstPromise* promise = promiseFor(link_, op->id);
        // The null pad asks for the whole connection instead of one stream.
        g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
        gst_promise_unref(promise);
    }
    GstStructureRef reply = co_await OperationAwaiter(op);
    QList<PeerStatsEntry> raw;
    // Without a reply the raw list stays empty, but the streams known to the probes are still
    // reported at the end.
    if (reply) {
        const int n = gst_structure_n_fields(reply.get());
        for (int i = 0; i < n; ++i) {
            const char* id = gst_structure_nth_field_name(reply.get(), i);
            const GValue* value = gst_structure_get_value(reply.get(), id);
            // Only nested structures are statistics entries; other fields of the reply are
            // skipped.
            if (!GST_VALUE_HOLDS_STRUCTURE(value))
                continue;
            const GstStructure* s = gst_value_get_structure(value);
            // The field's name serves as the entry's id, the nested structure's name as its type.
            raw.append({QString::fromUtf8(id), QString::fromUtf8(gst_structure_get_name(s)),
                        jsonOf(s)});
        }
    }

    // The kind of each ssrc from the SDP texts; webrtcbin's own labels are
    // wrong under bundle.
    QHash<qint64, QString> kindOfSsrc;
    // Both descriptions are needed: ours names the ssrcs we send, the peer's those it sends.
    for (const QString& sdp : {localSdp_, remoteSdp_}) {
        for (const SdpMedia& m : sdpMediaOf(sdp)) {
            for (qint64 ssrc : m.ssrcs)
                kindOfSsrc.insert(ssrc, m.kind);
        }
    }
    // The mid of each stream the peer sends, from its a=ssrc lines, and what
    // our own probes know of each.
    QHash<qint64, QString> midOfRemoteSsrc;
    for (const SdpMedia& m : sdpMediaOf(remoteSdp_)) {
        for (qint64 ssrc : m.ssrcs)
            midOfRemoteSsrc.insert(ssrc, m.mid);
    }
    QHash<QString, RemoteTrackInfo> streams;
    for (const RemoteTrackInfo& stream : remoteTracks()) {
        // Streams without a mid are left out, so an empty mid never matches in this table.
        if (!stream.mid.isEmpty())
            streams.insert(stream.mid, stream);
    }
    QSet<QString> midsReported;
    const MediaCounters c = counters();
    std::optional<double> roundTrip;
    QString localCandidate;
    QString remoteCandidate;
    QString protocol;
    // A pass of its own, because a candidate pair may come before the entries whose values it
    // takes. The first candidate on each side is kept, while a later round trip time replaces an
    // earlier one.
    for (const PeerStatsEntry& e : raw) {
        if (e.type == u"remote-inbound-rtp" && e.values.contains(u"roundTripTime"))
            roundTrip = e.values.value(u"roundTripTime").toDouble();
        if (e.type == u"local-candidate" && localCandidate.isEmpty()) {
            localCandidate = e.id;
            protocol = e.values.value(u"protocol").toString();
        }
        if (e.type == u"remote-candidate" && remoteCandidate.isEmpty())
            remoteCandidate = e.id;
    }
    QList<PeerStatsEntry> out;
    bool videoInCounted = false;
    bool videoOutCounted = false;
    // Each entry is a copy, and v refers into it, so changes to v reach the list through the
    // append at the end of the loop.
    for (PeerStatsEntry e : raw) {
        QJsonObject& v = e.values;
        if (e.type == u"local-candidate" || e.type == u"remote-candidate") {
            v.insert(QStringLiteral("candidateType"), v.value(u"candidateType"));
        } else if (e.type == u"candidate-pair") {
            // The pair gets the ids and protocol collected above. The round trip time is added
            // only if some remote report carried one.
            v.insert(QStringLiteral("localCandidateId"), localCandidate);
            v.insert(QStringLiteral("remoteCandidateId"), remoteCandidate);
            v.insert(QStringLiteral("selected"), true);
            v.insert(QStringLiteral("state"), QStringLiteral("succeeded"));
            v.insert(QStringLiteral("protocol"), protocol);
            if (roundTrip)
                v.insert(QStringLiteral("currentRoundTripTime"), *roundTrip);
        } else if (e.type == u"inbound-rtp" || e.type == u"outbound-rtp" ||
                   e.type == u"remote-inbound-rtp" || e.type == u"remote-outbound-rtp") {
            // An entry with no ssrc, or one that neither SDP names, gives an empty kind. Its label
            // is then removed, since a missing kind misleads less than a wrong one.
            const QString kind = kindOfSsrc.value(v.value(u"ssrc").toInteger(), QString());
            if (kind.isEmpty())
                v.remove(QStringLiteral("kind"));
            else
                v.insert(QStringLiteral("kind"), kind);
            // Only inbound entries get a mid; for the rest it stays empty and the lookup below
            // fails.
            const QString mid = e.type == u"inbound-rtp"
                                    ? midOfRemoteSsrc.value(v.value(u"ssrc").toInteger())
                                    : QString();
            // One mid can cover several ssrcs. Only the first entry gets the probes' reading, so a
            // reader adding up the entries does not count a stream twice.
            if (streams.contains(mid) && !midsReported.contains(mid)) {
                midsReported.insert(mid);
                addStreamReading(v, streams.value(mid));
                if (kind == u"video")
                    videoInCounted = true;
            } else if (kind == u"video" && e.type == u"inbound-rtp" && !videoInCounted) {
                videoInCounted = true;
                // Used when the entry's ssrc leads to no known stream. The connection's totals
                // stand in, once at most, and only if no video stream was filled before.
                // MediaCounters has no count of pictures received, so the decoded count serves for
                // both.
                v.insert(QStringLiteral("framesReceived"), c.videoFramesDecoded);
                v.insert(QStringLiteral("framesDecoded"), c.videoFramesDecoded);
                v.insert(QStringLiteral("frameWidth"), c.videoFrameSize.width());
                v.insert(QStringLiteral("frameHeight"), c.videoFrameSize.height());
            }
            // Pictures sent are counted for the whole connection, so the total goes to the first
            // outgoing video entry alone.
            if (kind == u"video" && e.type == u"outbound-rtp" && !videoOutCounted) {
                videoOutCounted = true;
                v.insert(QStringLiteral("framesSent"), c.videoFramesSent);
            }
        }
        out.append(e);
    }
    // A stream webrtcbin has no entry for yet still reads by its mid.
    for (const RemoteTrackInfo& stream : std::as_const(streams)) {
        if (midsReported.contains(stream.mid))
            continue;
        // Built from the probes alone, with an id made from the mid: mid "1" gives
        // "inbound-rtp-1". Their order follows the hash and is not fixed.
        QJsonObject v{{QStringLiteral("kind"), stream.kind},
                      {QStringLiteral("packetsReceived"), stream.packetsReceived}};
        addStreamReading(v, stream);
        out.append({QStringLiteral("inbound-rtp-") + stream.mid, QStringLiteral("inbound-rtp"), v});
    }
    co_return out;
}


} // namespace tessaro
