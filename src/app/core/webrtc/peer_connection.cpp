/*
 * Runs one pipeline around a webrtcbin and carries its events from GStreamer's threads to the
 * owner. The C callbacks copy what they need and post to the PeerLink, whose handlers are set in
 * the constructor and pass nothing on once closed_ is set. Requests are numbered: startOperation()
 * lists one, promiseFor() ties its number to a promise, and finishOperation() wakes the coroutine
 * that waits for it. Pictures lie in a slot under the link's mutex, with at most one call posted
 * for each slot. close() stops the pipeline before it ends the waits, and a failed start goes
 * through it too.
 */
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/peer_link.h"
#include "core/webrtc/streaming_threads.h"

#include "core/util/log.h"
#include "core/util/scheduler.h"

#include <QPointer>
#include <QUrl>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

namespace tessaro {

using namespace pc_detail;

namespace {

// Needs the form with "//" after the scheme: without it QUrl takes the rest as a path, the host is
// empty and the address is refused. Only TURN has a second, secure scheme here.
bool validStunOrTurn(const QString& address, bool turn)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return turn ? (scheme == u"turn" || scheme == u"turns") : scheme == u"stun";
}

// Holds a strong reference, so the link outlives the connection for as long as a promise may still
// answer.
struct PromiseTarget {
    std::shared_ptr<PeerLink> link;
    quint64 id;
};

// webrtcbin answers on its own thread: copy the reply and hand it over.
void promiseAnswered(GstPromise* promise, gpointer data)
{
    const auto* target = static_cast<const PromiseTarget*>(data);
    // The change function runs once the promise is no longer pending, so this returns the result
    // at once and does not block.
    const GstPromiseResult result = gst_promise_wait(promise);
    const GstStructure* reply = gst_promise_get_reply(promise);
    // The reply belongs to the promise and ends with it, hence the copy for the later call. The
    // deleter checks for null because there may be no reply to copy.
    GstStructureRef copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure* s) {
        if (s)
            gst_structure_free(s);
    });
    QString error;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("the operation was interrupted");
    } else if (reply && gst_structure_has_field(reply, "error")) {
        // A promise counts as replied even when webrtcbin refused the request; the refusal then
        // sits in this field.
        GError* gerror = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
        error = QString::fromUtf8(gerror ? gerror->message : "failed");
        if (gerror)
            g_error_free(gerror);
    }
    std::shared_ptr<PeerLink> link = target->link;
    const quint64 id = target->id;
    // Captures its own link and id rather than target, which is freed with the promise and may be
    // gone when the call runs.
    link->post([link, id, copy, error] {
        if (link->deliverOperation)
            link->deliverOperation(id, copy, error);
    });
}

void freePromiseTarget(gpointer data)
{
    delete static_cast<PromiseTarget*>(data);
}

} // namespace

namespace pc_detail {

// Makes the promise whose answer ends operation id. The promise owns the PromiseTarget and frees
// it through freePromiseTarget, so callers must not delete it.
GstPromise* promiseFor(const std::shared_ptr<PeerLink>& link, quint64 id)
{
    return gst_promise_new_with_change_func(promiseAnswered, new PromiseTarget{link, id},
                                            freePromiseTarget);
}

} // namespace pc_detail

namespace {

void onIceCandidateSignal(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    // The candidate text is only lent for the length of the signal, so it is copied before the
    // call is posted.
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    link->post([link, index, text] { link->localCandidate(index, text); });
}

void onConnectionStateSignal(GObject* object, GParamSpec*, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    // Read now, on the signalling thread: the posted call then carries the state as it was at this
    // notification, not whatever it has become by the time the owner gets to it.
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

// Which way an appsink's pictures go.
struct FrameTap {
    PeerLink* link;
    PeerLink::FrameSlot* slot;
    // May be null when nobody counts the pictures.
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
    // Counts each call, including pictures that are replaced before the owner sees them or cannot
    // be mapped. Relaxed is enough, as no other data is ordered by this number.
    if (tap->counter)
        tap->counter->fetch_add(1, std::memory_order_relaxed);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // No sample is not a stream error: answering OK keeps the pipeline running.
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame vframe;
    // The buffer is mapped last, only when its format is known, so the unmap at the end of this
    // block always has a mapping to undo.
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
            // Rows are copied one at a time because both sides may pad them differently. A picture
            // 3 pixels wide has 12 bytes a row; with strides of 12 and 16, each copy moves 12
            // bytes, and row 1 is read at 12 and written at 16. The smaller stride keeps the copy
            // inside both rows.
            for (int y = 0; y < h; ++y)
                memcpy(dst + qsizetype(y) * dstStride, src + qsizetype(y) * srcStride,
                       size_t(std::min(srcStride, dstStride)));
            frame.unmap();
            bool post = false;
            {
                std::lock_guard lock(link->mutex);
                slot->latest = frame;
                // Posts only if no call is on its way and there is an owner. The first picture
                // sets posted; a second one before takeFrame has run finds it set and just
                // replaces latest. Without an owner posted stays false.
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

} // namespace

namespace pc_detail {

// Throws instead of returning null, so callers can use the result unchecked but must be ready to
// release what they have already built.
GstElement* makeElement(const char* factory, const char* name)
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
    // A full queue drops its oldest buffer instead of blocking the stream. With sync off pictures
    // are handed on as they arrive, and with async off the sink does not hold up the pipeline's
    // state change until it has one.
    g_object_set(sink, "caps", rgba, "sync", FALSE, "async", FALSE, "max-buffers", 2, "drop", TRUE,
                 nullptr);
    gst_caps_unref(rgba);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The sink copies the callbacks struct, so a local one will do. It also takes over the
    // FrameTap and frees it through freeFrameTap.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new FrameTap{link, slot, counter},
                               freeFrameTap);
    return sink;
}

} // namespace pc_detail

namespace {


// The loudest channel's RMS (dB) of a level message.
std::optional<double> loudestChannel(const GstStructure* s)
{
    const GValue* rms = gst_structure_get_value(s, "rms");
    if (!rms)
        return std::nullopt;
    std::optional<double> loudest;
    const auto take = [&loudest](const GValue* v) {
        if (v && G_VALUE_HOLDS_DOUBLE(v)) {
            // Digital silence reads as minus infinity, which the floor turns into a usable number.
            // For channels at minus infinity and -35.5 dB, loudest goes from empty to -200 and
            // then to -35.5.
            const double db = std::max(g_value_get_double(v), -200.0);
            loudest = loudest ? std::max(*loudest, db) : db;
        }
    };
    // The channel values may come in one of several containers depending on the GStreamer version.
    // With none of them, or no doubles inside, the result stays empty and the caller keeps the old
    // reading.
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
// bin they came from (a missing device) and reported.
void readBusMessage(PeerLink* link, GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        const char* name = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
        if (s && gst_structure_has_name(s, "level") && name &&
            g_str_has_prefix(name, "remote-level-")) {
            if (const std::optional<double> rms = loudestChannel(s)) {
                // The rest of the element's name is the pad it listens to: "remote-level-src_0"
                // gives "src_0". The lookup is under the lock, and a reading for a pad without a
                // branch is dropped.
                const QString pad = QString::fromUtf8(name + std::strlen("remote-level-"));
                std::lock_guard lock(link->mutex);
                if (PeerLink::RemoteBranch* branch = branchOfPad(*link, pad))
                    branch->levelDb = *rms;
            }
        }
        return;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "error");
    if (error)
        g_error_free(error);
    QString bin;
    // The error comes from some inner element, so the walk goes up through its parents to the
    // nearest one named "source-...". If there is none, bin stays empty; the error is still posted
    // but not kept.
    for (GstObject* o = GST_MESSAGE_SRC(message); o; o = GST_OBJECT_PARENT(o)) {
        const QString name = QString::fromUtf8(GST_OBJECT_NAME(o));
        if (name.startsWith(u"source-")) {
            bin = name;
            break;
        }
    }
    {
        std::lock_guard lock(link->mutex);
        // The first error of a bin stands, and later ones do not overwrite it. Each is still
        // posted below.
        if (!bin.isEmpty() && !link->sourceErrors.contains(bin))
            link->sourceErrors.insert(bin, text);
    }
    link->post([link, bin, text] { link->mediaError(bin, text); });
}

// Every message of the bus ends here. A sync handler that drops a message
// owns it: one kept would keep its source, and with it the pipeline, its
// elements and their threads, for good (a level reading every 100 ms per
// sound stream, for the whole call).
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    // A sync handler runs on the thread that posted the message, which goes on only after this
    // returns. Both calls must come before the unref, since they read the message.
    adoptStreamingTask(message);
    readBusMessage(static_cast<PeerLink*>(data), message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Connections whose pipeline runs, in the whole process (made and closed on
// their owners' thread).
std::atomic<int> runningConnections{0};

} // namespace

PeerConnection::PeerConnection(const PeerConnectionConfig& config, QObject* parent)
    : QObject(parent), link_(std::make_shared<PeerLink>()), config_(config)
{
    // These checks come before any pipeline exists, so a throw here has nothing to release.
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
    // The pipeline now owns webrtc. webrtc_ is only a borrowed pointer, valid as long as the
    // pipeline is, which is why close() clears both.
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
            // A constructor that throws gets no destructor call, so the pipeline has to be
            // released by hand here; webrtcbin goes with it.
            gst_object_unref(pipeline);
            throw PeerConnectionError(QStringLiteral("unusable TURN server address"));
        }
    }
    if (!config.localAddresses.isEmpty()) {
        GObject* ice = nullptr;
        // This returns a reference of our own, which is released after the loop. Both uses allow
        // for there being no agent.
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
    // The owner and all handlers are in place before the signals are connected and the pipeline
    // starts, so no event can arrive ahead of them.
    link->owner = this;
    link->audioOutput = config.audioOutput.toLatin1();
    // finishOperation() takes the reply as a plain pointer and becomes its owner. The new
    // reference is therefore made only when the connection is open and there is a reply.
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
    link->remoteStream = [this](QString pad) {
        if (!closed_)
            onRemoteStream(pad);
    };
    link->gatheringState = [this](int state) {
        if (!closed_)
            onGatheringState(state);
    };
    // Takes the picture and clears posted under one lock, so a picture that arrives afterwards
    // posts a call of its own. The result is empty when close() has already cleared the slot.
    const auto takeFrame = [link](PeerLink::FrameSlot& slot) {
        std::optional<QVideoFrame> frame;
        std::lock_guard lock(link->mutex);
        frame.swap(slot.latest);
        slot.posted = false;
        return frame;
    };
    link->remoteFrame = [this, takeFrame](PeerLink::RemoteBranch* branch) {
        const std::optional<QVideoFrame> frame = takeFrame(branch->frames);
        if (closed_ || !frame || branch->forgotten)
            return;
        // A branch's own sink goes before the connection's common one. The signal below is emitted
        // even when there is neither.
        if (QVideoSink* sink = branch->sink ? branch->sink.data() : videoSink_.data())
            sink->setVideoFrame(*frame);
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
        logEvent(config_.logTag, QStringLiteral("媒体出错%1：%2")
                                .arg(bin.isEmpty() ? QString() : QStringLiteral("（") + bin +
                                                                     QStringLiteral("）"),
                                     text));
        emit mediaError(text);
    };
    link->soundOutputFailed = [this] {
        if (!closed_)
            emit soundOutputFailed();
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

    // Counted before the start because close() takes one off even when the start fails. fetch_sub
    // returns the old value, so a 1 there means this was the last running connection.
    runningConnections.fetch_add(1);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Called by hand because the destructor does not run when the constructor throws.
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
    if (levelSweep_)
        config_.scheduler->cancel(std::exchange(levelSweep_, 0));
    if (silenceTimer_)
        config_.scheduler->cancel(std::exchange(silenceTimer_, 0));
    {
        // onNewSample() looks at owner under the same mutex, so once this block is left no further
        // picture posts a call. Clearing the slots frees pictures already waiting.
        std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;
        for (const auto& branch : std::as_const(link_->branches))
            branch->frames.latest.reset();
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
        // Each track holds references to its pads, and any of them may be null. They are given up
        // before the pipeline, so that nothing keeps its pads alive past it.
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
    // The last call's media is gone: what it left may go back too.
    if (pipeline && runningConnections.fetch_sub(1) == 1)
        releaseCallLeftovers();

    // Both lists are emptied into locals first, so a woken coroutine finds no old entries and
    // cannot disturb the loops below.
    const QList<std::shared_ptr<Operation>> operations = std::exchange(operations_, {});
    const QList<std::coroutine_handle<>> capsWaiters = std::exchange(capsWaiters_, {});
    // Every operation is marked before the first is resumed: a coroutine that runs early then sees
    // the others as ended, too.
    for (const auto& op : operations) {
        op->done = true;
        op->error = QStringLiteral("the peer connection was closed");
    }
    // A woken coroutine may end the last owner of this connection (a room's
    // side that was only kept alive by the wait), so after the first resume
    // nothing but locals is touched unless the object is still there.
    QPointer<PeerConnection> self(this);
    for (const auto& op : operations) {
        // An operation may have no waiter yet; done and error then tell whoever looks at it later.
        // The exchange makes sure a handle is resumed once at most.
        if (auto h = std::exchange(op->waiter, nullptr))
            h.resume();
    }
    for (auto h : capsWaiters)
        h.resume();
    // A wait for gathering ends (false) while this object still exists; when
    // it is gone, its barrier ended those waits as it went.
    if (self)
        gatherBarrier_.reset();
}

// Lists a new operation under a number not used before in this connection and shares it with the
// caller. After close() it throws, since nothing would be left to end the wait.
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
    // Ownership is taken first, so the reply is freed on every way out, including when no
    // operation has this id.
    std::unique_ptr<GstStructureRef> held(static_cast<GstStructureRef*>(reply));
    for (qsizetype i = 0; i < operations_.size(); ++i) {
        if (operations_[i]->id != id)
            continue;
        // Removed from the list before the resume, because the woken coroutine may start another
        // operation or end this connection. The local op keeps the entry alive, and the return
        // right after the resume touches no member.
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

} // namespace tessaro
