// The receiving side: a decode branch for each stream the peer sends, built
// on webrtcbin's streaming thread as the stream arrives.
#include "core/webrtc/peer_link.h"

#include "core/util/scheduler.h"
#include "core/webrtc/sdp_media.h"
#include "core/webrtc/video_receive_chain.h"

namespace tessaro {

using namespace pc_detail;

namespace {

// How often the level readings are checked against the packets. A meter
// reads only while sound reaches it, so a stream that stopped (its sender
// killed or frozen) would keep its last reading for good; well above the
// 20 ms between two packets, so a stream that flows never loses it.
constexpr qint64 kLevelSweepMs = 300;

// The decoded pictures of one stream: counted for it and for the whole
// connection, their size taken from each caps event.
struct DecodedVideo {
    PeerLink* link;
    PeerLink::RemoteBranch* branch;
};

// Runs when the probe goes away and frees the small record alone; the link and the branch it
// points to are borrowed.
void freeDecodedVideo(gpointer data)
{
    delete static_cast<DecodedVideo*>(data);
}

// Sits behind the video decoder and takes two cases by probe type. A buffer is one decoded picture
// and raises both counts; a caps event, which precedes the pictures it describes, updates the
// size. Everything is passed on unchanged.
GstPadProbeReturn watchDecodedVideo(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto* watch = static_cast<const DecodedVideo*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        watch->link->videoFrames.fetch_add(1, std::memory_order_relaxed);
        watch->branch->decoded.fetch_add(1, std::memory_order_relaxed);
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        // The caps still belong to the event, so they are not released here.
        gst_event_parse_caps(event, &caps);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0;
        int h = 0;
        // Both numbers must be present, otherwise the last known size stays. The link's pair
        // therefore holds the size of whichever stream announced one last, the branch's pair only
        // its own.
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            watch->link->width = w;
            watch->link->height = h;
            watch->branch->width = w;
            watch->branch->height = h;
        }
    }
    return GST_PAD_PROBE_OK;
}

// Puts two probes on one pad, so each buffer counts once for the connection and once for its
// stream. The probes own neither counter, hence no free function; both must outlive the pad.
void countInto(GstPad* pad, std::atomic<qint64>* total, std::atomic<qint64>* own)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, total, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, own, nullptr);
}

// The element that plays the peer's sound. One that cannot open (no sound
// server) is reported, and a fakesink takes its place so the call goes on.
GstElement* makeAudioOutput(PeerLink* link)
{
    GstElement* output = gst_element_factory_make(link->audioOutput.constData(), nullptr);
    // A sink opens its device on the way to READY, so trying that here finds a missing sound
    // server before the element joins the pipeline.
    if (output && gst_element_set_state(output, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        // With async off the sink does not hold up the pipeline's state change until its first
        // buffer arrives.
        g_object_set(output, "async", FALSE, nullptr);
        return output;
    }
    if (output) {
        // An element has to be back in NULL before its last reference goes.
        gst_element_set_state(output, GST_STATE_NULL);
        gst_object_unref(output);
    }
    const QString text = QStringLiteral("the sound output %1 did not open; the peer is not heard")
                             .arg(QString::fromLatin1(link->audioOutput));
    // The text is captured by value, because the posted call may run after this function has
    // returned.
    link->post([link, text] {
        link->mediaError(QString(), text);
        link->soundOutputFailed();
    });
    GstElement* discard = makeElement("fakesink");
    // Without sync the sound is discarded as it comes instead of being timed against the clock.
    g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
    return discard;
}

} // namespace

namespace pc_detail {

// Counts for any pad whose probe data is an atomic qint64; bindTrack uses it for encoded pictures
// too. Relaxed order is enough, since nothing else is published through the number.
GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}


// The receiving branch for one incoming stream, built on its streaming thread.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    // webrtcbin announces its sink pads here as well, the ones bindTrack requests for sending.
    // Only source pads carry what the peer sends.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // A pad that has no caps event yet has no current caps; the query then tells what it can
    // produce.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    // The strings belong to the caps and are copied before those are released. A missing field
    // gives an empty string, which ends in the discarding branch below.
    const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    const QString encoding =
        QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    if (caps)
        gst_caps_unref(caps);
    auto branch = std::make_shared<PeerLink::RemoteBranch>();
    branch->pad = QString::fromUtf8(GST_PAD_NAME(pad));
    branch->kind = media;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar* m = nullptr;
        guint mline = G_MAXUINT;
        g_object_get(transceiver, "mid", &m, "mlineindex", &mline, nullptr);
        branch->mid = QString::fromUtf8(m);
        branch->mline = mline == G_MAXUINT ? -1 : int(mline);
        g_free(m);
        gst_object_unref(transceiver);
    }
    PeerLink::RemoteBranch* own = branch.get();
    // Set before the frame sink exists, so no picture can arrive without it. It captures the plain
    // pointer: a shared one, stored inside the branch itself, would keep the branch alive for
    // good.
    own->frames.ready = [link, own] {
        if (link->remoteFrame)
            link->remoteFrame(own);
    };

    // This is a new reference, given back on the error path and at the end.
    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    QList<GstElement*> chain;
    GstElement* videoDecoder = nullptr;
    try {
        if (media == u"audio" && encoding == u"OPUS") {
            // The queue moves decoding to a thread of its own, so it does not hold up webrtcbin's.
            // The order matters further down: the decoder must stay third, because its output pad
            // is fetched by position.
            chain.append(makeElement("queue"));
            chain.append(makeElement("rtpopusdepay"));
            chain.append(makeElement("opusdec"));
            chain.append(makeElement("audioconvert"));
            // Named after the pad: the bus handler keeps one reading per stream.
            const QByteArray meter = QByteArrayLiteral("remote-level-") + GST_PAD_NAME(pad);
            chain.append(makeElement("level", meter.constData()));
            // The interval is in nanoseconds: 100'000'000 is 100 ms, so about three readings fall
            // between two sweeps of kLevelSweepMs.
            g_object_set(chain.last(), "post-messages", TRUE, "interval", guint64(100'000'000),
                         nullptr);
            chain.append(makeAudioOutput(link));
        } else if (media == u"video" && encoding == u"VP8") {
            const VideoReceiveChain decode = makeVideoReceiveChain();
            chain.append(decode.elements);
            videoDecoder = decode.decoder;
            chain.append(makeElement("videoconvert"));
            // No counter is passed, unlike for the preview; these pictures are counted by the
            // probe behind the decoder.
            chain.append(makeFrameSink(link, &own->frames, nullptr));
        } else {
            // Any other encoding is still drained. A source pad left unlinked would answer
            // webrtcbin's pushes with a not-linked error.
            chain.append(makeElement("queue"));
            chain.append(makeElement("fakesink"));
            g_object_set(chain.last(), "async", FALSE, nullptr);
        }
    } catch (const PeerConnectionError& e) {
        // None of these has joined the pipeline yet, so they are released one by one. The branch
        // was not listed either and goes with this call, and the stream is not announced.
        for (GstElement* element : chain)
            gst_object_unref(element);
        gst_object_unref(pipeline);
        const QString text = e.message();
        link->post([link, text] { link->mediaError(QString(), text); });
        return;
    }
    {
        // Known before its first level reading can arrive.
        std::lock_guard lock(link->mutex);
        link->branches.append(branch);
    }
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    // Linking needs a common parent, so all elements are added to the pipeline first.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    // New elements start in NULL. They are brought to the pipeline's state before the pad is
    // linked, so the first packet meets elements that accept data.
    for (GstElement* element : chain)
        gst_element_sync_state_with_parent(element);
    GstPad* queueSink = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, queueSink);
    gst_object_unref(queueSink);
    // Counted before decoding: a stream in a discarded encoding still shows packets while its
    // decoded count stays 0.
    countInto(pad, media == u"video" ? &link->videoPackets : &link->audioPackets, &own->packets);
    // The Opus chain has six elements and the discarding one two, so the size tells whether there
    // is a decoder to count behind.
    if (chain.size() >= 3 && media == u"audio") {
        GstPad* decoded = gst_element_get_static_pad(chain[2], "src");
        countInto(decoded, &link->audioBuffers, &own->decoded);
        gst_object_unref(decoded);
    } else if (videoDecoder) {
        // Packets may come singly or in lists, so the probe asks for both. Its count becomes
        // picturesReceived in remoteTracks.
        gst_pad_add_probe(pad,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          countPictureEnds, &own->received, nullptr);
        GstPad* decoded = gst_element_get_static_pad(videoDecoder, "src");
        // Asks for exactly what watchDecodedVideo handles, buffers and downstream events. The
        // record passes to the probe, which frees it.
        gst_pad_add_probe(decoded,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          watchDecodedVideo, new DecodedVideo{link, own}, freeDecodedVideo);
        gst_object_unref(decoded);
    }
    gst_object_unref(pipeline);
    const QString padName = branch->pad;
    // The pad's name is handed over instead of the branch pointer; the receiver finds the branch
    // again under the lock.
    link->post([link, padName] { link->remoteStream(padName); });
}

// Call with link.mutex held. Returns null when no branch has that pad.
PeerLink::RemoteBranch* branchOfPad(PeerLink& link, const QString& pad)
{
    for (const auto& branch : std::as_const(link.branches)) {
        if (branch->pad == pad)
            return branch.get();
    }
    return nullptr;
}

} // namespace pc_detail

// Copies what it needs under the lock, then parses the SDP and emits without it, so a handler may
// call remoteTracks or setRemoteVideoSink, which lock the same mutex.
void PeerConnection::onRemoteStream(const QString& pad)
{
    QString kind;
    QString mid;
    int mline = -1;
    {
        std::lock_guard lock(link_->mutex);
        const PeerLink::RemoteBranch* branch = branchOfPad(*link_, pad);
        if (!branch)
            return;
        kind = branch->kind;
        mid = branch->mid;
        mline = branch->mline;
    }
    // A transceiver without a mid yet: the remote description names its line.
    if (mid.isEmpty() && mline >= 0) {
        const QList<SdpMedia> media = sdpMediaOf(remoteSdp_);
        mid = mline < media.size() ? media[mline].mid : QString();
        std::lock_guard lock(link_->mutex);
        // Looked up afresh, since the lock was released in between.
        if (PeerLink::RemoteBranch* branch = branchOfPad(*link_, pad))
            branch->mid = mid;
    }
    // The first audio stream starts the sweep; one timer serves them all.
    if (kind == u"audio" && !levelSweep_ && config_.scheduler)
        levelSweep_ = config_.scheduler->schedule(kLevelSweepMs, [this] { sweepLevels(); });
    emit remoteTrack(kind, mid);
}

// A level reading counts only while its stream's packets still advance.
void PeerConnection::sweepLevels()
{
    // Zero means no sweep is pending. Clearing it first leaves it right when a closed connection
    // returns without scheduling another.
    levelSweep_ = 0;
    if (closed_)
        return;
    {
        std::lock_guard lock(link_->mutex);
        for (const auto& branch : std::as_const(link_->branches)) {
            if (branch->kind != u"audio")
                continue;
            const qint64 packets = branch->packets.load();
            // At 20 ms a packet, a flowing stream gains about 15 between sweeps. A count of 500
            // seen twice means it stopped, and the reading is cleared, which leaves audioLevel out
            // of the statistics.
            if (packets == branch->packetsAtSweep)
                branch->levelDb.reset();
            branch->packetsAtSweep = packets;
        }
    }
    levelSweep_ = config_.scheduler->schedule(kLevelSweepMs, [this] { sweepLevels(); });
}

// Reaches only branches that exist now and are not forgotten; an unknown mid changes nothing.
void PeerConnection::setRemoteVideoSink(const QString& mid, QVideoSink* sink)
{
    std::lock_guard lock(link_->mutex);
    for (const auto& branch : std::as_const(link_->branches)) {
        if (branch->mid == mid && !branch->forgotten)
            branch->sink = sink;
    }
}

// Returns copies, so callers need no lock afterwards. The mid may still be empty for a stream
// whose line has not been named.
QList<RemoteTrackInfo> PeerConnection::remoteTracks() const
{
    QList<RemoteTrackInfo> out;
    std::lock_guard lock(link_->mutex);
    for (const auto& branch : std::as_const(link_->branches)) {
        if (branch->forgotten)
            continue;
        RemoteTrackInfo info;
        info.mid = branch->mid;
        info.kind = branch->kind;
        info.packetsReceived = branch->packets.load();
        info.decoded = branch->decoded.load();
        info.picturesReceived = branch->received.load();
        info.frameSize = QSize(branch->width.load(), branch->height.load());
        info.levelDb = branch->levelDb;
        out.append(info);
    }
    return out;
}

// Marks the branch instead of removing it, because the pad probes and the frame callback keep
// plain pointers to it. Returns whether anything was newly marked, so a second call for the same
// mid gives false.
bool PeerConnection::forgetRemoteTrack(const QString& mid)
{
    // Streams still waiting for their mid all have an empty one and would match together.
    if (mid.isEmpty())
        return false;
    bool found = false;
    std::lock_guard lock(link_->mutex);
    for (const auto& branch : std::as_const(link_->branches)) {
        // Skipping forgotten branches lets a later stream reuse the mid.
        if (branch->mid != mid || branch->forgotten)
            continue;
        branch->forgotten = true;
        branch->sink = nullptr;
        found = true;
    }
    return found;
}

} // namespace tessaro
