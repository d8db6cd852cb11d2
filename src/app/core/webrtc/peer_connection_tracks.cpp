// The sending side: each outgoing track's selector, its stand-in and its
// source, the encoder branch that feeds webrtcbin, and the swaps between
// sources that never renegotiate.
#include "core/webrtc/peer_link.h"

#include <gst/video/video.h>

#include <algorithm>
#include <array>

namespace tessaro {

using namespace pc_detail;

namespace {

constexpr int kOpusPayloadType = 96;
constexpr int kVp8PayloadType = 97;

struct PendingSwitch {
    std::shared_ptr<SelectorChoice> choice;
    GstElement* selector; // a reference
};

void freePendingSwitch(gpointer data)
{
    auto* pending = static_cast<PendingSwitch*>(data);
    gst_object_unref(pending->selector);
    delete pending;
}

GstPadProbeReturn switchWhenIdle(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* pending = static_cast<PendingSwitch*>(data);
    std::lock_guard lock(pending->choice->mutex);
    GstPad* wanted = pending->choice->wanted;
    // A pad released since it was chosen is no input any more.
    if (wanted && GST_OBJECT_PARENT(wanted) == GST_OBJECT(pending->selector))
        g_object_set(pending->selector, "active-pad", wanted, nullptr);
    return GST_PAD_PROBE_REMOVE;
}

// A source leaving a running track: its pad is unlinked from the selector
// only while its streaming thread is outside, and the bin is stopped off the
// owner's thread afterwards. Stopping it while that thread is inside the
// selector waits on it, and the thread may itself wait, through stream locks
// it shares with the track's other inputs, on a queue that drains only once
// the owner's thread has moved the negotiation on.
struct RetiringSource {
    GstElement* selector;  // a reference
    GstPad* selectorPad;   // the reference the track held
};

void freeRetiringSource(gpointer data)
{
    auto* retiring = static_cast<RetiringSource*>(data);
    if (retiring->selectorPad)
        gst_object_unref(retiring->selectorPad);
    if (retiring->selector)
        gst_object_unref(retiring->selector);
    delete retiring;
}

GstPadProbeReturn dropOutgoing(GstPad*, GstPadProbeInfo*, gpointer)
{
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn retireWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data);

// Until webrtcbin negotiated a line, the thread behind the encoder's queue
// waits inside webrtcbin, and a serialized query (a source's allocation
// query) would wait in the queue with it, holding the stream locks of the
// selector and everything after it. Raw audio and pictures need no
// allocation agreed downstream, so the queue answers them at once.
GstPadProbeReturn answerSerializedQuery(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    return query && GST_QUERY_IS_SERIALIZED(query) ? GST_PAD_PROBE_HANDLED : GST_PAD_PROBE_OK;
}


GstPadProbeReturn retireWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* retiring = static_cast<RetiringSource*>(data);
    if (GstPad* peer = gst_pad_get_peer(pad)) {
        gst_pad_unlink(pad, peer);
        gst_object_unref(peer);
    }
    struct Held {
        GstElement* bin;
        GstElement* selector;
        GstPad* selectorPad;
        ~Held()
        {
            if (bin)
                gst_object_unref(bin);
            gst_object_unref(selectorPad);
            gst_object_unref(selector);
        }
    };
    std::shared_ptr<Held> held(new Held{gst_pad_get_parent_element(pad),
                                        std::exchange(retiring->selector, nullptr),
                                        std::exchange(retiring->selectorPad, nullptr)});
    // Stopped on GStreamer's own thread pool, not the owner's thread: a push
    // that was under way may still sit in the encoder's queue until the
    // negotiation, which the owner's thread has to move on.
    auto* job = new std::shared_ptr<Held>(std::move(held));
    GstElement* target = (*job)->bin ? (*job)->bin : (*job)->selector;
    gst_element_call_async(
        target,
        [](GstElement*, gpointer data) {
            const std::shared_ptr<Held>& held = *static_cast<std::shared_ptr<Held>*>(data);
            if (held->bin)
                gst_element_set_state(held->bin, GST_STATE_NULL);
            gst_element_release_request_pad(held->selector, held->selectorPad);
            if (!held->bin)
                return;
            if (GstObject* parent = gst_object_get_parent(GST_OBJECT(held->bin))) {
                gst_bin_remove(GST_BIN(parent), held->bin);
                gst_object_unref(parent);
            }
        },
        job, [](gpointer data) { delete static_cast<std::shared_ptr<Held>*>(data); });
    return GST_PAD_PROBE_REMOVE;
}

// Never waits for the source's streaming thread: it drops what the source
// still sends and leaves the unlinking to the moment that thread is idle.
void retireSource(GstElement* selector, GstElement* bin, GstPad* selectorPad)
{
    GstPad* out = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(out,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER
                                                   | GST_PAD_PROBE_TYPE_BUFFER_LIST
                                                   | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      dropOutgoing, nullptr, nullptr);
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_IDLE, retireWhenIdle,
                      new RetiringSource{GST_ELEMENT(gst_object_ref(selector)), selectorPad},
                      freeRetiringSource);
    gst_object_unref(out);
}


// The picture format in force on the pad right behind a video track's
// selector, read again whenever the pad's caps change.
struct FitGuard {
    GstCaps* caps = nullptr;
    GstVideoInfo info;
    bool known = false;
};

void freeFitGuard(gpointer data)
{
    auto* guard = static_cast<FitGuard*>(data);
    if (guard->caps)
        gst_caps_unref(guard->caps);
    delete guard;
}

bool fitsPicture(GstBuffer* buffer, const GstVideoInfo& info)
{
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer))
        return meta->format == GST_VIDEO_INFO_FORMAT(&info) &&
               int(meta->width) == GST_VIDEO_INFO_WIDTH(&info) &&
               int(meta->height) == GST_VIDEO_INFO_HEIGHT(&info);
    return gst_buffer_get_size(buffer) >= GST_VIDEO_INFO_SIZE(&info);
}

// input-selector (GStreamer 1.22) lets a buffer of the pad it switches away
// from overtake the caps of the pad it switches to: two streaming threads
// push into its one source pad, and the old one may still be between its
// check and its push. Such a picture has the old size under the new caps; a
// converter in passthrough hands it on, and vp8enc, which does not check
// that the picture maps, reads past it and crashes. The probe runs under
// this pad's stream lock, so caps and buffers reach it in the order they are
// handled, and a picture that does not fit the caps in force is dropped.
GstPadProbeReturn dropMisfitPicture(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* guard = static_cast<FitGuard*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    if (caps != guard->caps) {
        if (guard->caps)
            gst_caps_unref(guard->caps);
        guard->caps = gst_caps_ref(caps);
        guard->known = gst_video_info_from_caps(&guard->info, caps);
    }
    gst_caps_unref(caps);
    if (!guard->known || fitsPicture(buffer, guard->info))
        return GST_PAD_PROBE_OK;
    return GST_PAD_PROBE_DROP;
}

struct CapsProbe {
    std::shared_ptr<std::atomic<bool>> flag;
    PeerLink* link;
    // Only touched by the pad's streaming thread.
    bool capsSeen = false;
};

// A probe runs before the pad's own handler: seeing the caps event here,
// webrtcbin has not taken them yet, and an offer made at that moment would
// lack the m-line's a=ssrc. The caps count once the event after them (the
// segment, always next) arrives: the pad handles its events in order, so
// webrtcbin has taken the caps by then.
GstPadProbeReturn watchSinkCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* probe = static_cast<CapsProbe*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event)
        return GST_PAD_PROBE_OK;
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        probe->capsSeen = true;
    } else if (probe->capsSeen && GST_EVENT_IS_SERIALIZED(event) && !probe->flag->exchange(true)) {
        PeerLink* link = probe->link;
        link->post([link] { link->capsReady(); });
    }
    return GST_PAD_PROBE_OK;
}

void freeCapsProbe(gpointer data)
{
    delete static_cast<CapsProbe*>(data);
}

// Notes the newest RTP packet a track hands webrtcbin. The payloader numbers
// them in order; a step back (none is expected) is not counted.
GstPadProbeReturn noteSentPacket(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = nullptr;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        if (const guint n = gst_buffer_list_length(list))
            buffer = gst_buffer_list_get(list, n - 1);
    } else {
        buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    }
    std::array<guint8, 12> header{};
    if (!buffer || gst_buffer_extract(buffer, 0, header.data(), header.size()) != header.size() ||
        header[0] >> 6 != 2)
        return GST_PAD_PROBE_OK;
    const auto seq = quint16(header[2] << 8 | header[3]);
    const quint32 ssrc = quint32(header[8]) << 24 | quint32(header[9]) << 16 |
                         quint32(header[10]) << 8 | header[11];
    SentPackets& sent = **static_cast<std::shared_ptr<SentPackets>*>(data);
    if (!sent.started || ssrc != sent.ssrc) {
        // A stream numbered afresh is counted afresh.
        sent.started = true;
        sent.ssrc = ssrc;
        sent.counted = seq;
        sent.lastSeq = seq;
    } else if (const auto step = qint16(quint16(seq - sent.lastSeq)); step > 0) {
        sent.counted += quint32(step);
        sent.lastSeq = seq;
    }
    sent.newest.store(quint64(ssrc) << 32 | sent.counted, std::memory_order_relaxed);
    sent.any.store(true, std::memory_order_release);
    return GST_PAD_PROBE_OK;
}

void freeSentProbe(gpointer data)
{
    delete static_cast<std::shared_ptr<SentPackets>*>(data);
}

} // namespace

PeerConnection::Track& PeerConnection::trackAt(int mline)
{
    for (const auto& track : tracks_) {
        if (track->mline == mline)
            return *track;
    }
    throw PeerConnectionError(QStringLiteral("no outgoing track %1").arg(mline));
}

QList<int> PeerConnection::sendTracks() const
{
    QList<int> out;
    for (const auto& track : tracks_) {
        if (track->webrtcPad)
            out.append(track->mline);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool PeerConnection::trackIsVideo(int mline) const
{
    for (const auto& track : tracks_) {
        if (track->mline == mline)
            return track->video;
    }
    return false;
}

bool PeerConnection::trackHasSource(int mline) const
{
    for (const auto& track : tracks_) {
        if (track->mline == mline)
            return track->source != nullptr;
    }
    return false;
}

QString PeerConnection::sourceFailure(const QString& binName, const QString& fallback)
{
    std::lock_guard lock(link_->mutex);
    return link_->sourceErrors.value(binName, fallback);
}

void PeerConnection::selectInput(Track& track)
{
    GstPad* active = track.enabled || !track.video ? track.sourcePad : nullptr;
    if (!active)
        active = track.standbyPad;
    if (track.volume)
        g_object_set(track.volume, "mute", track.enabled ? FALSE : TRUE, nullptr);
    {
        std::lock_guard lock(track.choice->mutex);
        if (track.choice->wanted != active) {
            if (track.choice->wanted)
                gst_object_unref(track.choice->wanted);
            track.choice->wanted = active ? GST_PAD(gst_object_ref(active)) : nullptr;
        }
    }
    GstPad* current = nullptr;
    g_object_get(track.selector, "active-pad", &current, nullptr);
    if (current == active) {
        if (current)
            gst_object_unref(current);
        return;
    }
    GstPad* upstream = current ? gst_pad_get_peer(current) : nullptr;
    if (current)
        gst_object_unref(current);
    if (!upstream) {
        // Nothing pushes through the current input: switch right away.
        g_object_set(track.selector, "active-pad", active, nullptr);
        return;
    }
    gst_pad_add_probe(upstream, GST_PAD_PROBE_TYPE_IDLE, switchWhenIdle,
                      new PendingSwitch{track.choice,
                                        GST_ELEMENT(gst_object_ref(track.selector))},
                      freePendingSwitch);
    gst_object_unref(upstream);
}

void PeerConnection::linkSource(Track& track, const MediaSourceSpec& source)
{
    if (source.isVideo() != track.video)
        throw PeerConnectionError(QStringLiteral("a source of the wrong kind"));
    const QString name = QStringLiteral("source-%1").arg(++sourceSerial_);
    QString error;
    GstElement* bin = makeMediaSourceBin(source, name, &error);
    if (!bin)
        throw PeerConnectionError(error);
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    gst_bin_add(GST_BIN(pipeline), bin);
    GstPad* selectorPad = gst_element_request_pad_simple(track.selector, "sink_%u");
    GstPad* binPad = gst_element_get_static_pad(bin, "src");
    gst_pad_link(binPad, selectorPad);
    gst_object_unref(binPad);
    if (gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_element_release_request_pad(track.selector, selectorPad);
        gst_object_unref(selectorPad);
        gst_bin_remove(GST_BIN(pipeline), bin);
        throw PeerConnectionError(
            sourceFailure(name, QStringLiteral("the %1 did not start").arg(source.describe())));
    }
    GstElement* old = std::exchange(track.source, bin);
    GstPad* oldPad = std::exchange(track.sourcePad, selectorPad);
    selectInput(track);
    if (old)
        retireSource(track.selector, old, oldPad);
}

// The old source is stopped off the owner's thread once its streaming thread
// left the selector, never on that thread itself.
void PeerConnection::dropSource(Track& track)
{
    if (!track.source)
        return;
    GstElement* old = std::exchange(track.source, nullptr);
    GstPad* oldPad = std::exchange(track.sourcePad, nullptr);
    selectInput(track);
    retireSource(track.selector, old, oldPad);
}

int PeerConnection::addSendTrack(const MediaSourceSpec& source, int payloadType, int mline)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    const int handle = startTrack(source.isVideo());
    try {
        mline = bindTrack(handle, payloadType, mline);
    } catch (...) {
        removeTrack(handle);
        throw;
    }
    linkSource(trackAt(mline), source);
    return mline;
}

int PeerConnection::addPreviewTrack(const MediaSourceSpec& source)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (!source.isVideo())
        throw PeerConnectionError(QStringLiteral("only a video track shows a preview"));
    const int handle = startTrack(true);
    try {
        linkSource(trackAt(handle), source);
    } catch (...) {
        removeTrack(handle);
        throw;
    }
    return handle;
}

// The sending side up to what the encoder gets: the selector with its
// stand-in; for video also the preview branch. It has a handle below -1
// until bindTrack gives it an m-line. Only video runs before that: its tee
// always feeds the preview, while an audio front would push into nothing.
int PeerConnection::startTrack(bool video)
{
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    auto track = std::make_shared<Track>();
    track->mline = nextHandle_--;
    track->video = video;
    QList<GstElement*> chain;
    GstElement* standby = nullptr;
    try {
        chain.append(makeElement("input-selector"));
        if (video) {
            chain.append(makeElement("videoconvert"));
            chain.append(makeElement("tee"));
        } else {
            chain.append(makeElement("volume"));
            chain.append(makeElement("audioconvert"));
        }
        QString error;
        standby = makeMediaSourceBin(MediaSourceSpec::of(video ? MediaSourceKind::black
                                                               : MediaSourceKind::silence),
                                     QStringLiteral("standby%1").arg(track->mline), &error);
        if (!standby)
            throw PeerConnectionError(error);
    } catch (...) {
        for (GstElement* element : chain)
            gst_object_unref(element);
        throw;
    }
    track->selector = chain.first();
    track->front = chain.last();
    g_object_set(track->selector, "sync-streams", FALSE, nullptr);
    if (!video)
        track->volume = chain[1];
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    if (video) {
        GstPad* behindSelector = gst_element_get_static_pad(chain[1], "sink");
        gst_pad_add_probe(behindSelector, GST_PAD_PROBE_TYPE_BUFFER, dropMisfitPicture,
                          new FitGuard, freeFitGuard);
        gst_object_unref(behindSelector);
    }
    gst_bin_add(GST_BIN(pipeline), standby);
    track->standbyPad = gst_element_request_pad_simple(track->selector, "sink_%u");
    GstPad* standbyOut = gst_element_get_static_pad(standby, "src");
    gst_pad_link(standbyOut, track->standbyPad);
    gst_object_unref(standbyOut);
    track->elements = chain;
    track->elements.append(standby);
    track->standby = standby;

    if (video) {
        // The preview: what the encoder gets, never holding it up.
        QList<GstElement*> preview;
        preview.append(makeElement("queue"));
        g_object_set(preview.first(), "leaky", 2, "max-size-buffers", 1u, "max-size-bytes", 0u,
                     "max-size-time", guint64(0), nullptr);
        preview.append(makeElement("videoconvert"));
        preview.append(makeFrameSink(link_.get(), &link_->localFrames, &link_->previewFrames));
        for (GstElement* element : preview)
            gst_bin_add(GST_BIN(pipeline), element);
        gst_element_link(track->front, preview[0]);
        gst_element_link(preview[0], preview[1]);
        gst_element_link(preview[1], preview[2]);
        track->elements.append(preview);
    }
    tracks_.append(track);
    selectInput(*track);
    if (video)
        track->syncState();
    return track->mline;
}

int PeerConnection::bindTrack(int handle, int payloadType, int mline)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    Track& track = trackAt(handle);
    if (track.webrtcPad)
        throw PeerConnectionError(QStringLiteral("m-line %1 already sends").arg(track.mline));
    if (mline < 0) {
        mline = 0;
        for (const auto& other : tracks_)
            mline = std::max(mline, other->mline + 1);
    }
    for (const auto& other : tracks_) {
        if (other->mline == mline)
            throw PeerConnectionError(QStringLiteral("m-line %1 already sends").arg(mline));
    }
    const bool video = track.video;
    if (payloadType < 0)
        payloadType = video ? kVp8PayloadType : kOpusPayloadType;

    QList<GstElement*> chain;
    GstPad* webrtcPad = nullptr;
    try {
        chain.append(makeElement("queue"));
        if (video) {
            // Old pictures go when the encoder falls behind or webrtcbin
            // holds its pad until the call is negotiated: the tee, and the
            // source switches waiting for it, never block on a full queue.
            g_object_set(chain.last(), "leaky", 2, nullptr);
            chain.append(makeElement("vp8enc"));
            g_object_set(chain.last(), "deadline", gint64(1), "keyframe-max-dist", 30,
                         "cpu-used", 8, nullptr);
            chain.append(makeElement("rtpvp8pay"));
        } else {
            chain.append(makeElement("opusenc"));
            chain.append(makeElement("rtpopuspay"));
        }
        g_object_set(chain.last(), "pt", guint(payloadType), nullptr);
        const QByteArray padName = QStringLiteral("sink_%1").arg(mline).toLatin1();
        webrtcPad = gst_element_request_pad_simple(static_cast<GstElement*>(webrtc_),
                                                   padName.constData());
        if (!webrtcPad)
            throw PeerConnectionError(QStringLiteral("webrtcbin refused m-line %1").arg(mline));
    } catch (...) {
        for (GstElement* element : chain)
            gst_object_unref(element);
        throw;
    }
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    GstPad* queued = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_add_probe(queued, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answerSerializedQuery, nullptr,
                      nullptr);
    gst_object_unref(queued);
    if (video) {
        GstPad* encoded = gst_element_get_static_pad(chain[1], "src");
        gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                          &link_->videoFramesSent, nullptr);
        gst_object_unref(encoded);
    }
    track.webrtcPad = webrtcPad;
    gst_pad_add_probe(webrtcPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchSinkCaps,
                      new CapsProbe{track.hasCaps, link_.get()}, freeCapsProbe);
    gst_pad_add_probe(webrtcPad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      noteSentPacket, new std::shared_ptr<SentPackets>(track.sent), freeSentProbe);
    GstPad* payOut = gst_element_get_static_pad(chain.last(), "src");
    gst_pad_link(payOut, webrtcPad);
    gst_object_unref(payOut);
    // Running before the front feeds it: a preview's tee is already
    // pushing pictures.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        gst_element_sync_state_with_parent(*it);
    gst_element_link(track.front, chain.first());
    track.elements.append(chain);
    track.syncState();
    track.mline = mline;
    return mline;
}

// Takes a track that never reached webrtcbin out of the pipeline again.
void PeerConnection::removeTrack(int handle)
{
    for (qsizetype i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i]->mline != handle || tracks_[i]->webrtcPad)
            continue;
        std::shared_ptr<Track> track = tracks_.takeAt(i);
        dropSource(*track);
        auto* pipeline = static_cast<GstElement*>(pipeline_);
        for (GstElement* element : track->elements)
            gst_element_set_state(element, GST_STATE_NULL);
        if (track->standbyPad) {
            gst_element_release_request_pad(track->selector, track->standbyPad);
            gst_object_unref(std::exchange(track->standbyPad, nullptr));
        }
        for (GstElement* element : track->elements)
            gst_bin_remove(GST_BIN(pipeline), element);
        return;
    }
}

void PeerConnection::setTrackSource(int mline, const MediaSourceSpec& source)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    linkSource(trackAt(mline), source);
}

void PeerConnection::clearTrackSource(int mline)
{
    if (closed_)
        return;
    dropSource(trackAt(mline));
}

void PeerConnection::setTrackSendOnly(int mline)
{
    if (closed_)
        return;
    Track& track = trackAt(mline);
    if (!track.webrtcPad)
        throw PeerConnectionError(QStringLiteral("m-line %1 does not send").arg(mline));
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(track.webrtcPad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return;
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    gst_object_unref(transceiver);
}

void PeerConnection::setTrackEnabled(int mline, bool enabled)
{
    if (closed_)
        return;
    Track& track = trackAt(mline);
    track.enabled = enabled;
    selectInput(track);
}

} // namespace tessaro
