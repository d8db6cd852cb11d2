#include "core/webrtc/peer_connection.h"

#include "core/util/log.h"
#include "core/util/scheduler.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tessaro {

namespace {

constexpr int kOpusPayloadType = 96;
constexpr int kVp8PayloadType = 97;
constexpr qsizetype kMaxSdpBytes = 64 * 1024;
constexpr qsizetype kMaxCandidateBytes = 2 * 1024;
constexpr qint64 kMediaStartMs = 5000;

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

QJsonValue jsonOf(const GValue* value)
{
    const GType type = G_VALUE_TYPE(value);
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
        GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        const GEnumValue* v = g_enum_get_value(klass, g_value_get_enum(value));
        QJsonValue out = v ? QJsonValue(QString::fromUtf8(v->value_nick)) : QJsonValue();
        g_type_class_unref(klass);
        return out;
    }
    default: return {};
    }
}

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

// The m-lines of an SDP text: kind, mid, ssrcs and the payload types by codec.
struct SdpMedia {
    QString kind;
    QString mid;
    bool sends = true; // not rejected (port 0), not recvonly or inactive
    QList<qint64> ssrcs;
    QHash<QString, int> payloadTypes; // upper-case codec name -> payload type
};

QList<SdpMedia> sdpMediaOf(const QString& sdp)
{
    QList<SdpMedia> media;
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& raw : sdp.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=")) {
            SdpMedia m;
            m.kind = line.mid(2).section(QLatin1Char(' '), 0, 0);
            m.sends = line.mid(2).section(QLatin1Char(' '), 1, 1) != u"0";
            media.append(m);
        } else if (media.isEmpty()) {
            continue;
        } else if (line == u"a=recvonly" || line == u"a=inactive") {
            media.last().sends = false;
        } else if (line.startsWith(u"a=mid:")) {
            media.last().mid = line.mid(6);
        } else if (line.startsWith(u"a=ssrc:")) {
            bool ok = false;
            const qint64 ssrc = line.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
            if (ok && !media.last().ssrcs.contains(ssrc))
                media.last().ssrcs.append(ssrc);
        } else if (line.startsWith(u"a=rtpmap:")) {
            const QString rest = line.mid(9);
            bool ok = false;
            const int pt = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            const QString codec = rest.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0);
            if (ok && !media.last().payloadTypes.contains(codec.toUpper()))
                media.last().payloadTypes.insert(codec.toUpper(), pt);
        }
    }
    return media;
}

// Bundled streams are told apart by their a=ssrc lines alone: without them
// the peer's sound and pictures would land on the wrong tracks.
// The refusal text for the first such m-line, or nothing.
QString sendingLineWithoutSsrc(const QString& sdp)
{
    const QList<SdpMedia> media = sdpMediaOf(sdp);
    for (qsizetype i = 0; i < media.size(); ++i) {
        if (!media[i].sends || !media[i].ssrcs.isEmpty())
            continue;
        logEvent(u"[通话]", QStringLiteral("对方描述的第 %1 路（%2）发送却没有 a=ssrc，不收")
                                .arg(i)
                                .arg(media[i].kind));
        return QStringLiteral("m-line %1 sends without a=ssrc").arg(i);
    }
    return {};
}

bool validStunOrTurn(const QString& address, bool turn)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return turn ? (scheme == u"turn" || scheme == u"turns") : scheme == u"stun";
}

} // namespace

// What the GStreamer threads share with the owner: the owner's address
// (cleared under the lock when it closes), the counters the probes keep and
// the newest decoded frame.
struct PeerLink {
    std::mutex mutex;
    PeerConnection* owner = nullptr;
    QHash<QString, QString> sourceErrors; // bin name -> first error text
    std::atomic<qint64> audioPackets{0};
    std::atomic<qint64> audioBuffers{0};
    std::atomic<qint64> videoPackets{0};
    std::atomic<qint64> videoFrames{0};
    std::atomic<qint64> videoFramesSent{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<qint64> previewFrames{0};
    QHash<QString, double> audioLevels; // level element -> latest RMS in dB
    // Read-only once the owner was built.
    QByteArray audioOutput;
    // The newest picture of each way, replaced while the owner is behind.
    struct FrameSlot {
        std::optional<QVideoFrame> latest;
        bool posted = false;
        std::function<void()> ready;
    };
    FrameSlot remoteFrames;
    FrameSlot localFrames;
    // Set by the owner; only ever called on its thread through post().
    std::function<void(quint64, std::shared_ptr<GstStructure>, QString)> deliverOperation;
    std::function<void(int, QString)> localCandidate;
    std::function<void(int)> connectionState;
    std::function<void(int)> gatheringState;
    std::function<void()> capsReady;
    std::function<void(QString, QString)> remoteTrack;
    std::function<void(QString, QString)> mediaError;

    // Runs `fn` on the owner's thread unless the owner closed meanwhile.
    template<typename Fn>
    void post(Fn fn)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
    }
};

namespace {

// The input a track's selector should pass on. The switch itself happens on
// the current input's streaming thread once it is out of the selector: two
// threads pushing through the selector at once hand the converter and the
// encoder one source's format with the other's buffers.
struct SelectorChoice {
    std::mutex mutex;
    GstPad* wanted = nullptr; // a reference; null until the first choice
    ~SelectorChoice()
    {
        if (wanted)
            gst_object_unref(wanted);
    }
};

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

} // namespace

struct PeerConnection::Track {
    int mline = -1;
    bool video = false;
    bool enabled = true;
    GstElement* selector = nullptr;
    GstElement* volume = nullptr;
    GstPad* standbyPad = nullptr;
    GstPad* sourcePad = nullptr;
    GstElement* source = nullptr;
    GstPad* webrtcPad = nullptr;
    // The last element before the encoder: a tee (video) or audioconvert.
    GstElement* front = nullptr;
    // Every element this track put into the pipeline.
    QList<GstElement*> elements;
    std::shared_ptr<std::atomic<bool>> hasCaps = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SelectorChoice> choice = std::make_shared<SelectorChoice>();
    GstElement* standby = nullptr;

    // Running elements are started from the last one up: a live source that
    // starts before its downstream runs pushes into flushing pads, and
    // activating pads behind a pushing source contends for its locks.
    void syncState() const
    {
        for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
            if (*it != standby)
                gst_element_sync_state_with_parent(*it);
        }
        if (standby)
            gst_element_sync_state_with_parent(standby);
    }
};

namespace {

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

} // namespace

using GstStructureRef = std::shared_ptr<GstStructure>;

struct PeerConnection::Operation {
    quint64 id = 0;
    bool done = false;
    QString error;
    GstStructureRef reply;
    std::coroutine_handle<> waiter;
};

class PeerConnection::OperationAwaiter {
public:
    explicit OperationAwaiter(std::shared_ptr<Operation> op) : op_(std::move(op)) {}
    bool await_ready() const noexcept { return op_->done; }
    void await_suspend(std::coroutine_handle<> h) { op_->waiter = h; }
    GstStructureRef await_resume()
    {
        if (!op_->error.isEmpty())
            throw PeerConnectionError(op_->error);
        return op_->reply;
    }

private:
    std::shared_ptr<Operation> op_;
};

namespace {

struct PromiseTarget {
    std::shared_ptr<PeerLink> link;
    quint64 id;
};

// webrtcbin answers on its own thread: copy the reply and hand it over.
void promiseAnswered(GstPromise* promise, gpointer data)
{
    const auto* target = static_cast<const PromiseTarget*>(data);
    const GstPromiseResult result = gst_promise_wait(promise);
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstStructureRef copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure* s) {
        if (s)
            gst_structure_free(s);
    });
    QString error;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("the operation was interrupted");
    } else if (reply && gst_structure_has_field(reply, "error")) {
        GError* gerror = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
        error = QString::fromUtf8(gerror ? gerror->message : "failed");
        if (gerror)
            g_error_free(gerror);
    }
    std::shared_ptr<PeerLink> link = target->link;
    const quint64 id = target->id;
    link->post([link, id, copy, error] {
        if (link->deliverOperation)
            link->deliverOperation(id, copy, error);
    });
}

void freePromiseTarget(gpointer data)
{
    delete static_cast<PromiseTarget*>(data);
}

GstPromise* promiseFor(const std::shared_ptr<PeerLink>& link, quint64 id)
{
    return gst_promise_new_with_change_func(promiseAnswered, new PromiseTarget{link, id},
                                            freePromiseTarget);
}

void onIceCandidateSignal(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    link->post([link, index, text] { link->localCandidate(index, text); });
}

void onConnectionStateSignal(GObject* object, GParamSpec*, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(object, "connection-state", &state, nullptr);
    const int value = int(state);
    link->post([link, value] { link->connectionState(value); });
}

void onGatheringStateSignal(GObject* object, GParamSpec*, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(object, "ice-gathering-state", &state, nullptr);
    const int value = int(state);
    link->post([link, value] { link->gatheringState(value); });
}

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn watchDecodedVideo(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        link->videoFrames.fetch_add(1, std::memory_order_relaxed);
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0;
        int h = 0;
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            link->width = w;
            link->height = h;
        }
    }
    return GST_PAD_PROBE_OK;
}

// Which way an appsink's pictures go.
struct FrameTap {
    PeerLink* link;
    PeerLink::FrameSlot* slot;
    std::atomic<qint64>* counter;
};

void freeFrameTap(gpointer data)
{
    delete static_cast<FrameTap*>(data);
}

// Copies the newest RGBA frame; when the owner is still busy with the
// previous one, that one is simply replaced (frames are dropped when behind).
GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    const auto* tap = static_cast<const FrameTap*>(data);
    PeerLink* link = tap->link;
    PeerLink::FrameSlot* slot = tap->slot;
    if (tap->counter)
        tap->counter->fetch_add(1, std::memory_order_relaxed);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame vframe;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_video_frame_map(&vframe, &info, buffer, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info);
        const int h = GST_VIDEO_INFO_HEIGHT(&info);
        QVideoFrame frame(QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::Format_RGBA8888));
        if (frame.map(QVideoFrame::WriteOnly)) {
            const auto* src = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&vframe, 0));
            const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&vframe, 0);
            const int dstStride = frame.bytesPerLine(0);
            uchar* dst = frame.bits(0);
            for (int y = 0; y < h; ++y)
                memcpy(dst + qsizetype(y) * dstStride, src + qsizetype(y) * srcStride,
                       size_t(std::min(srcStride, dstStride)));
            frame.unmap();
            bool post = false;
            {
                std::lock_guard lock(link->mutex);
                slot->latest = frame;
                post = !slot->posted && link->owner;
                slot->posted = slot->posted || post;
            }
            if (post)
                link->post([slot] { slot->ready(); });
        }
        gst_video_frame_unmap(&vframe);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstElement* makeElement(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw PeerConnectionError(QStringLiteral("GStreamer element %1 is not installed")
                                      .arg(QString::fromLatin1(factory)));
    return element;
}

// An appsink that hands RGBA pictures to a frame slot.
GstElement* makeFrameSink(PeerLink* link, PeerLink::FrameSlot* slot, std::atomic<qint64>* counter)
{
    GstElement* sink = makeElement("appsink");
    GstCaps* rgba = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    g_object_set(sink, "caps", rgba, "sync", FALSE, "async", FALSE, "max-buffers", 2, "drop", TRUE,
                 nullptr);
    gst_caps_unref(rgba);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new FrameTap{link, slot, counter},
                               freeFrameTap);
    return sink;
}

// The element that plays the peer's sound. One that cannot open (no sound
// server) is reported, and a fakesink takes its place so the call goes on.
GstElement* makeAudioOutput(PeerLink* link)
{
    GstElement* output = gst_element_factory_make(link->audioOutput.constData(), nullptr);
    if (output && gst_element_set_state(output, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        g_object_set(output, "async", FALSE, nullptr);
        return output;
    }
    if (output) {
        gst_element_set_state(output, GST_STATE_NULL);
        gst_object_unref(output);
    }
    const QString text = QStringLiteral("the sound output %1 did not open; the peer is not heard")
                             .arg(QString::fromLatin1(link->audioOutput));
    link->post([link, text] { link->mediaError(QString(), text); });
    GstElement* discard = makeElement("fakesink");
    g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
    return discard;
}

// The receiving branch for one incoming stream, built on its streaming thread.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    const QString encoding =
        QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    if (caps)
        gst_caps_unref(caps);
    QString mid;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar* m = nullptr;
        g_object_get(transceiver, "mid", &m, nullptr);
        mid = QString::fromUtf8(m);
        g_free(m);
        gst_object_unref(transceiver);
    }

    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    QList<GstElement*> chain;
    try {
        chain.append(makeElement("queue"));
        if (media == u"audio" && encoding == u"OPUS") {
            chain.append(makeElement("rtpopusdepay"));
            chain.append(makeElement("opusdec"));
            chain.append(makeElement("audioconvert"));
            // Named after the pad: the bus handler keeps one reading per stream.
            const QByteArray meter = QByteArrayLiteral("remote-level-") + GST_PAD_NAME(pad);
            chain.append(makeElement("level", meter.constData()));
            g_object_set(chain.last(), "post-messages", TRUE, "interval", guint64(100'000'000),
                         nullptr);
            chain.append(makeAudioOutput(link));
        } else if (media == u"video" && encoding == u"VP8") {
            chain.append(makeElement("rtpvp8depay"));
            chain.append(makeElement("vp8dec"));
            chain.append(makeElement("videoconvert"));
            chain.append(makeFrameSink(link, &link->remoteFrames, nullptr));
        } else {
            chain.append(makeElement("fakesink"));
            g_object_set(chain.last(), "async", FALSE, nullptr);
        }
    } catch (const PeerConnectionError& e) {
        for (GstElement* element : chain)
            gst_object_unref(element);
        gst_object_unref(pipeline);
        const QString text = e.message();
        link->post([link, text] { link->mediaError(QString(), text); });
        return;
    }
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (GstElement* element : chain)
        gst_element_sync_state_with_parent(element);
    GstPad* queueSink = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, queueSink);
    gst_object_unref(queueSink);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                      media == u"video" ? &link->videoPackets : &link->audioPackets, nullptr);
    if (chain.size() >= 3 && media == u"audio") {
        GstPad* decoded = gst_element_get_static_pad(chain[2], "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &link->audioBuffers,
                          nullptr);
        gst_object_unref(decoded);
    } else if (chain.size() >= 3 && media == u"video") {
        GstPad* decoded = gst_element_get_static_pad(chain[2], "src");
        gst_pad_add_probe(decoded,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          watchDecodedVideo, link, nullptr);
        gst_object_unref(decoded);
    }
    gst_object_unref(pipeline);
    link->post([link, media, mid] { link->remoteTrack(media, mid); });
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
};

GstPadProbeReturn watchSinkCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* probe = static_cast<CapsProbe*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS && !probe->flag->exchange(true)) {
        PeerLink* link = probe->link;
        link->post([link] { link->capsReady(); });
    }
    return GST_PAD_PROBE_OK;
}

void freeCapsProbe(gpointer data)
{
    delete static_cast<CapsProbe*>(data);
}

// The loudest channel's RMS (dB) of a level message.
std::optional<double> loudestChannel(const GstStructure* s)
{
    const GValue* rms = gst_structure_get_value(s, "rms");
    if (!rms)
        return std::nullopt;
    std::optional<double> loudest;
    const auto take = [&loudest](const GValue* v) {
        if (v && G_VALUE_HOLDS_DOUBLE(v)) {
            const double db = std::max(g_value_get_double(v), -200.0);
            loudest = loudest ? std::max(*loudest, db) : db;
        }
    };
    if (GST_VALUE_HOLDS_ARRAY(rms) || GST_VALUE_HOLDS_LIST(rms)) {
        const guint n = GST_VALUE_HOLDS_ARRAY(rms) ? gst_value_array_get_size(rms)
                                                    : gst_value_list_get_size(rms);
        for (guint i = 0; i < n; ++i)
            take(GST_VALUE_HOLDS_ARRAY(rms) ? gst_value_array_get_value(rms, i)
                                            : gst_value_list_get_value(rms, i));
    } else if (G_VALUE_HOLDS_BOXED(rms) &&
               g_strcmp0(g_type_name(G_VALUE_TYPE(rms)), "GValueArray") == 0) {
        // What level posts in GStreamer 1.22.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const auto* array = static_cast<const GValueArray*>(g_value_get_boxed(rms));
        for (guint i = 0; array && i < array->n_values; ++i)
            take(g_value_array_get_nth(const_cast<GValueArray*>(array), i));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return loudest;
}

// Level readings of the peer's sound are kept; source errors are kept by the
// bin they came from (a missing device) and reported; everything else on the
// bus is dropped here.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        const char* name = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
        if (s && gst_structure_has_name(s, "level") && name &&
            g_str_has_prefix(name, "remote-level-")) {
            if (const std::optional<double> rms = loudestChannel(s)) {
                std::lock_guard lock(link->mutex);
                link->audioLevels.insert(QString::fromUtf8(name), *rms);
            }
        }
        return GST_BUS_DROP;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_DROP;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "error");
    if (error)
        g_error_free(error);
    QString bin;
    for (GstObject* o = GST_MESSAGE_SRC(message); o; o = GST_OBJECT_PARENT(o)) {
        const QString name = QString::fromUtf8(GST_OBJECT_NAME(o));
        if (name.startsWith(u"source-")) {
            bin = name;
            break;
        }
    }
    {
        std::lock_guard lock(link->mutex);
        if (!bin.isEmpty() && !link->sourceErrors.contains(bin))
            link->sourceErrors.insert(bin, text);
    }
    link->post([link, bin, text] { link->mediaError(bin, text); });
    return GST_BUS_DROP;
}

} // namespace

PeerConnection::PeerConnection(const PeerConnectionConfig& config, QObject* parent)
    : QObject(parent), link_(std::make_shared<PeerLink>()), config_(config)
{
    if (!ensureGstreamerReady())
        throw PeerConnectionError(QStringLiteral("GStreamer did not start"));
    if (!config.stunServer.isEmpty() && !validStunOrTurn(config.stunServer, false))
        throw PeerConnectionError(QStringLiteral("unusable STUN server address"));
    for (const QString& turn : config.turnServers) {
        if (!validStunOrTurn(turn, true))
            throw PeerConnectionError(QStringLiteral("unusable TURN server address"));
    }

    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!webrtc) {
        gst_object_unref(pipeline);
        throw PeerConnectionError(QStringLiteral("GStreamer element webrtcbin is not installed"));
    }
    gst_bin_add(GST_BIN(pipeline), webrtc);
    pipeline_ = pipeline;
    webrtc_ = webrtc;
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    if (!config.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", config.stunServer.toUtf8().constData(), nullptr);
    for (const QString& turn : config.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added) {
            gst_object_unref(pipeline);
            throw PeerConnectionError(QStringLiteral("unusable TURN server address"));
        }
    }
    if (!config.localAddresses.isEmpty()) {
        GObject* ice = nullptr;
        g_object_get(webrtc, "ice-agent", &ice, nullptr);
        for (const QString& address : config.localAddresses) {
            gboolean ok = FALSE;
            if (ice)
                g_signal_emit_by_name(ice, "add-local-ip-address",
                                      address.toUtf8().constData(), &ok);
        }
        if (ice)
            g_object_unref(ice);
    }

    PeerLink* link = link_.get();
    link->owner = this;
    link->audioOutput = config.audioOutput.toLatin1();
    link->deliverOperation = [this](quint64 id, GstStructureRef reply, QString error) {
        if (!closed_)
            finishOperation(id, reply.get() ? new GstStructureRef(std::move(reply)) : nullptr,
                            error);
    };
    link->localCandidate = [this](int mline, QString text) {
        if (!closed_)
            onLocalCandidate(mline, text);
    };
    link->connectionState = [this](int state) {
        if (!closed_)
            onConnectionState(state);
    };
    link->capsReady = [this] {
        if (!closed_)
            onCapsReady();
    };
    link->remoteTrack = [this](QString kind, QString mid) {
        if (!closed_)
            emit remoteTrack(kind, mid);
    };
    link->gatheringState = [this](int state) {
        if (!closed_)
            onGatheringState(state);
    };
    const auto takeFrame = [link](PeerLink::FrameSlot& slot) {
        std::optional<QVideoFrame> frame;
        std::lock_guard lock(link->mutex);
        frame.swap(slot.latest);
        slot.posted = false;
        return frame;
    };
    link->remoteFrames.ready = [this, link, takeFrame] {
        const std::optional<QVideoFrame> frame = takeFrame(link->remoteFrames);
        if (closed_ || !frame)
            return;
        if (videoSink_)
            videoSink_->setVideoFrame(*frame);
        emit remoteVideoFrame();
    };
    link->localFrames.ready = [this, link, takeFrame] {
        const std::optional<QVideoFrame> frame = takeFrame(link->localFrames);
        if (closed_ || !frame)
            return;
        if (localVideoSink_)
            localVideoSink_->setVideoFrame(*frame);
        emit localVideoFrame();
    };
    link->mediaError = [this](QString bin, QString text) {
        if (closed_)
            return;
        logEvent(u"[通话]", QStringLiteral("媒体出错%1：%2")
                                .arg(bin.isEmpty() ? QString() : QStringLiteral("（") + bin +
                                                                     QStringLiteral("）"),
                                     text));
        emit mediaError(text);
    };

    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidateSignal), link);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(onConnectionStateSignal),
                     link);
    g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(onGatheringStateSignal),
                     link);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(onPadAdded), link);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, link, nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        close();
        throw PeerConnectionError(QStringLiteral("the peer connection did not start"));
    }
}

void PeerConnection::setRemoteVideoSink(QVideoSink* sink)
{
    videoSink_ = sink;
}

void PeerConnection::setLocalVideoSink(QVideoSink* sink)
{
    localVideoSink_ = sink;
}

PeerConnection::~PeerConnection()
{
    close();
}

void PeerConnection::close()
{
    if (closed_)
        return;
    closed_ = true;
    {
        std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;
        link_->remoteFrames.latest.reset();
        link_->localFrames.latest.reset();
    }
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    if (pipeline) {
        // Joins webrtcbin's and every streaming thread: nothing calls in after this.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        g_signal_handlers_disconnect_by_data(webrtc_, link_.get());
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        for (const auto& track : tracks_) {
            if (track->webrtcPad)
                gst_object_unref(track->webrtcPad);
            if (track->standbyPad)
                gst_object_unref(track->standbyPad);
            if (track->sourcePad)
                gst_object_unref(track->sourcePad);
        }
        gst_object_unref(pipeline);
    }
    pipeline_ = nullptr;
    webrtc_ = nullptr;
    tracks_.clear();
    pendingCandidates_.clear();
    state_ = PeerConnectionState::closed;

    const QList<std::shared_ptr<Operation>> operations = std::exchange(operations_, {});
    const QList<std::coroutine_handle<>> capsWaiters = std::exchange(capsWaiters_, {});
    for (const auto& op : operations) {
        op->done = true;
        op->error = QStringLiteral("the peer connection was closed");
    }
    for (const auto& op : operations) {
        if (auto h = std::exchange(op->waiter, nullptr))
            h.resume();
    }
    for (auto h : capsWaiters)
        h.resume();
    // A wait for gathering ends (false) while this object still exists.
    gatherBarrier_.reset();
}

std::shared_ptr<PeerConnection::Operation> PeerConnection::startOperation()
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    auto op = std::make_shared<Operation>();
    op->id = nextOperation_++;
    operations_.append(op);
    return op;
}

void PeerConnection::finishOperation(quint64 id, void* reply, const QString& error)
{
    std::unique_ptr<GstStructureRef> held(static_cast<GstStructureRef*>(reply));
    for (qsizetype i = 0; i < operations_.size(); ++i) {
        if (operations_[i]->id != id)
            continue;
        std::shared_ptr<Operation> op = operations_.takeAt(i);
        op->done = true;
        op->error = error;
        if (held)
            op->reply = *held;
        if (auto h = std::exchange(op->waiter, nullptr))
            h.resume();
        return;
    }
}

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

void PeerConnection::setTrackEnabled(int mline, bool enabled)
{
    if (closed_)
        return;
    Track& track = trackAt(mline);
    track.enabled = enabled;
    selectInput(track);
}

void PeerConnection::onCapsReady()
{
    const QList<std::coroutine_handle<>> waiters = std::exchange(capsWaiters_, {});
    for (auto h : waiters)
        h.resume();
}

namespace {
struct CapsAwaiter {
    QList<std::coroutine_handle<>>& waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { waiters.append(h); }
    void await_resume() const noexcept {}
};
} // namespace

// Every sending m-line must carry a=ssrc, which webrtcbin writes only once
// caps reached the pad.
QCoro::Task<> PeerConnection::waitForTrackCaps()
{
    const auto ready = [this] {
        for (const auto& track : tracks_) {
            if (track->webrtcPad && !track->hasCaps->load())
                return false;
        }
        return true;
    };
    Scheduler::TimerId timer = 0;
    bool timedOut = false;
    if (!ready() && config_.scheduler) {
        timer = config_.scheduler->schedule(kMediaStartMs, [this, &timedOut] {
            timedOut = true;
            onCapsReady();
        });
    }
    while (!closed_ && !ready() && !timedOut)
        co_await CapsAwaiter{capsWaiters_};
    if (timer && !timedOut && config_.scheduler)
        config_.scheduler->cancel(timer);
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (timedOut)
        throw PeerConnectionError(QStringLiteral("the outgoing media did not start"));
}

QCoro::Task<QString> PeerConnection::describeAndSet(SdpKind kind)
{
    co_await waitForTrackCaps();
    const bool offer = kind == SdpKind::offer;
    auto created = startOperation();
    {
        GstPromise* promise = promiseFor(link_, created->id);
        g_signal_emit_by_name(webrtc_, offer ? "create-offer" : "create-answer", nullptr,
                          promise);
        gst_promise_unref(promise);
    }
    GstStructureRef reply = co_await OperationAwaiter(created);
    GstWebRTCSessionDescription* description = nullptr;
    if (reply)
        gst_structure_get(reply.get(), offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        co_return QString();
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    auto set = startOperation();
    // Gathering for this description has not completed yet.
    gatheringComplete_ = false;
    {
        GstPromise* promise = promiseFor(link_, set->id);
        g_signal_emit_by_name(webrtc_, "set-local-description", description,
                          promise);
        gst_promise_unref(promise);
    }
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(set);
    localSdp_ = sdp;
    co_return sdp;
}

QCoro::Task<QString> PeerConnection::createOffer()
{
    co_return co_await describeAndSet(SdpKind::offer);
}

QCoro::Task<QString> PeerConnection::createAnswer()
{
    if (!hasRemoteDescription())
        throw PeerConnectionError(QStringLiteral("no remote offer to answer"));
    co_return co_await describeAndSet(SdpKind::answer);
}

QCoro::Task<> PeerConnection::setRemoteDescription(SdpKind kind, QString sdp)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    const QByteArray text = sdp.toUtf8();
    if (text.isEmpty() || text.size() > kMaxSdpBytes || !sdp.startsWith(u"v=0") ||
        sdpMediaOf(sdp).isEmpty())
        throw PeerConnectionError(QStringLiteral("not a usable session description"));
    if (const QString refusal = sendingLineWithoutSsrc(sdp); !refusal.isEmpty())
        throw PeerConnectionError(refusal);
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()),
                                     guint(text.size()), message) != GST_SDP_OK ||
        gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        throw PeerConnectionError(QStringLiteral("not a usable session description"));
    }
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        kind == SdpKind::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    auto op = startOperation();
    {
        GstPromise* promise = promiseFor(link_, op->id);
        g_signal_emit_by_name(webrtc_, "set-remote-description", description,
                          promise);
        gst_promise_unref(promise);
    }
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(op);
    remoteSdp_ = sdp;
    flushCandidates();
}

QList<OfferedMedia> PeerConnection::remoteMedia() const
{
    QList<OfferedMedia> out;
    const QList<SdpMedia> media = sdpMediaOf(remoteSdp_);
    for (qsizetype i = 0; i < media.size(); ++i) {
        OfferedMedia m;
        m.mline = int(i);
        m.kind = media[i].kind;
        m.mid = media[i].mid;
        m.payloadType = media[i].payloadTypes.value(
            m.kind == u"video" ? QStringLiteral("VP8") : QStringLiteral("OPUS"), -1);
        out.append(m);
    }
    return out;
}

void PeerConnection::addIceCandidate(const IceCandidateLine& candidate)
{
    if (closed_)
        return;
    QString line = candidate.candidate;
    if (line.startsWith(u"a="))
        line = line.mid(2);
    if (line.size() > kMaxCandidateBytes || line.contains(QLatin1Char('\r')) ||
        line.contains(QLatin1Char('\n')) || !line.startsWith(u"candidate:"))
        throw PeerConnectionError(QStringLiteral("not an ICE candidate line"));
    IceCandidateLine clean = candidate;
    clean.candidate = line;
    if (!hasRemoteDescription()) {
        pendingCandidates_.append(clean);
        return;
    }
    sendCandidate(clean);
}

void PeerConnection::sendCandidate(const IceCandidateLine& candidate)
{
    int mline = candidate.sdpMLineIndex;
    if (!candidate.sdpMid.isEmpty()) {
        const QList<SdpMedia> media = sdpMediaOf(remoteSdp_);
        for (qsizetype i = 0; i < media.size(); ++i) {
            if (media[i].mid == candidate.sdpMid)
                mline = int(i);
        }
    }
    if (mline < 0)
        mline = 0;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mline),
                          candidate.candidate.toUtf8().constData());
}

void PeerConnection::flushCandidates()
{
    const QList<IceCandidateLine> pending = std::exchange(pendingCandidates_, {});
    for (const IceCandidateLine& candidate : pending)
        sendCandidate(candidate);
}

void PeerConnection::onGatheringState(int state)
{
    if (GstWebRTCICEGatheringState(state) != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    gatheringComplete_ = true;
    if (gatherBarrier_)
        gatherBarrier_->complete();
}

QCoro::Task<QString> PeerConnection::gatheredLocalDescription()
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (localSdp_.isEmpty())
        throw PeerConnectionError(QStringLiteral("no local description to send"));
    if (!config_.scheduler)
        throw PeerConnectionError(QStringLiteral("no scheduler to bound the wait for gathering"));
    if (!gatherBarrier_)
        gatherBarrier_ = std::make_unique<IceGatherBarrier>(*config_.scheduler,
                                                            [this] { return gatheringComplete_; });
    const bool complete = co_await gatherBarrier_->wait();
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (!complete)
        logEvent(u"[通话]", QStringLiteral("ICE 收集 5 秒没完成，先发已有的候选"));
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(webrtc_, "local-description", &description, nullptr);
    if (description) {
        gchar* text = gst_sdp_message_as_text(description->sdp);
        localSdp_ = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(description);
    }
    co_return localSdp_;
}

void PeerConnection::onLocalCandidate(int mline, const QString& candidate)
{
    if (candidate.isEmpty())
        return;
    IceCandidateLine line;
    line.candidate = candidate;
    line.sdpMLineIndex = mline;
    const QList<SdpMedia> media = sdpMediaOf(localSdp_);
    if (mline >= 0 && mline < media.size())
        line.sdpMid = media[mline].mid;
    emit iceCandidate(line);
}

void PeerConnection::onConnectionState(int state)
{
    PeerConnectionState next = state_;
    switch (GstWebRTCPeerConnectionState(state)) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: next = PeerConnectionState::fresh; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: next = PeerConnectionState::connecting; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: next = PeerConnectionState::connected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        next = PeerConnectionState::disconnected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: next = PeerConnectionState::failed; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: next = PeerConnectionState::closed; break;
    }
    if (next == state_)
        return;
    state_ = next;
    emit connectionStateChanged(next);
}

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
    for (double db : std::as_const(link_->audioLevels))
        c.remoteAudioLevelDb = std::max(c.remoteAudioLevelDb, db);
    return c;
}

QCoro::Task<QList<PeerStatsEntry>> PeerConnection::getStats()
{
    auto op = startOperation();
    {
        GstPromise* promise = promiseFor(link_, op->id);
        g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
        gst_promise_unref(promise);
    }
    GstStructureRef reply = co_await OperationAwaiter(op);
    QList<PeerStatsEntry> raw;
    if (reply) {
        const int n = gst_structure_n_fields(reply.get());
        for (int i = 0; i < n; ++i) {
            const char* id = gst_structure_nth_field_name(reply.get(), i);
            const GValue* value = gst_structure_get_value(reply.get(), id);
            if (!GST_VALUE_HOLDS_STRUCTURE(value))
                continue;
            const GstStructure* s = gst_value_get_structure(value);
            raw.append({QString::fromUtf8(id), QString::fromUtf8(gst_structure_get_name(s)),
                        jsonOf(s)});
        }
    }

    // The kind of each ssrc from the SDP texts; webrtcbin's own labels are
    // wrong under bundle.
    QHash<qint64, QString> kindOfSsrc;
    for (const QString& sdp : {localSdp_, remoteSdp_}) {
        for (const SdpMedia& m : sdpMediaOf(sdp)) {
            for (qint64 ssrc : m.ssrcs)
                kindOfSsrc.insert(ssrc, m.kind);
        }
    }
    const MediaCounters c = counters();
    std::optional<double> roundTrip;
    QString localCandidate;
    QString remoteCandidate;
    QString protocol;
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
    for (PeerStatsEntry e : raw) {
        QJsonObject& v = e.values;
        if (e.type == u"local-candidate" || e.type == u"remote-candidate") {
            v.insert(QStringLiteral("candidateType"), v.value(u"candidateType"));
        } else if (e.type == u"candidate-pair") {
            v.insert(QStringLiteral("localCandidateId"), localCandidate);
            v.insert(QStringLiteral("remoteCandidateId"), remoteCandidate);
            v.insert(QStringLiteral("selected"), true);
            v.insert(QStringLiteral("state"), QStringLiteral("succeeded"));
            v.insert(QStringLiteral("protocol"), protocol);
            if (roundTrip)
                v.insert(QStringLiteral("currentRoundTripTime"), *roundTrip);
        } else if (e.type == u"inbound-rtp" || e.type == u"outbound-rtp" ||
                   e.type == u"remote-inbound-rtp" || e.type == u"remote-outbound-rtp") {
            const QString kind = kindOfSsrc.value(v.value(u"ssrc").toInteger(), QString());
            if (kind.isEmpty())
                v.remove(QStringLiteral("kind"));
            else
                v.insert(QStringLiteral("kind"), kind);
            if (kind == u"video" && e.type == u"inbound-rtp" && !videoInCounted) {
                videoInCounted = true;
                v.insert(QStringLiteral("framesReceived"), c.videoFramesDecoded);
                v.insert(QStringLiteral("framesDecoded"), c.videoFramesDecoded);
                v.insert(QStringLiteral("frameWidth"), c.videoFrameSize.width());
                v.insert(QStringLiteral("frameHeight"), c.videoFrameSize.height());
            }
            if (kind == u"video" && e.type == u"outbound-rtp" && !videoOutCounted) {
                videoOutCounted = true;
                v.insert(QStringLiteral("framesSent"), c.videoFramesSent);
            }
        }
        out.append(e);
    }
    co_return out;
}

} // namespace tessaro
