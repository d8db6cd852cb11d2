/*
 * Runs one GStreamer pipeline in which each endpoint is a webrtcbin, with a tee behind each stream
 * a publisher sends so that branches can carry it to other endpoints. Signals, promise replies and
 * bus messages arrive on GStreamer's threads and go through a shared link, whose owner pointer is
 * cleared on closing. Descriptions are set and made by coroutines: each step registers an
 * operation, gives webrtcbin a promise tagged with the operation's id, and waits until the reply
 * or a failure resumes it. Closing cuts the link, stops the pipeline, drops the references and
 * only then resumes whoever still waits.
 */
#include "sfu_forward_media.h"

#include "core/webrtc/media_source.h"
#include "core/webrtc/streaming_threads.h"
#include "sfu_forward_media_parts.h"

namespace tessaro::test {

using namespace sfu_forward;

namespace {

// Goes down when a pipeline's last reference is dropped, not when close() runs, so a reference
// left behind keeps the count up. Atomic, because that last reference can go on any thread.
std::atomic<int> g_livePipelines{0};

void pipelineFinalised(gpointer, GObject*)
{
    g_livePipelines.fetch_sub(1);
}

// User data of webrtcbin's signals. It names the endpoint by id and not by pointer, so news that
// arrives after a removal finds no endpoint instead of a freed one.
struct EndpointTag {
    std::shared_ptr<SfuMediaLink> link;
    int endpoint;
};

void freeEndpointTag(gpointer data)
{
    delete static_cast<EndpointTag*>(data);
}

// Belongs to its promise, which frees it. The shared link keeps a late reply from reaching for
// memory that went with the forwarder.
struct PromiseTarget {
    std::shared_ptr<SfuMediaLink> link;
    quint64 id;
};

void freePromiseTarget(gpointer data)
{
    delete static_cast<PromiseTarget*>(data);
}

// Runs on webrtcbin's own thread: copy the reply and hand it over.
void promiseReplied(GstPromise* promise, gpointer data)
{
    const auto* target = static_cast<const PromiseTarget*>(data);
    // Does not block: the promise calls this function only once it has left the pending state.
    const GstPromiseResult result = gst_promise_wait(promise);
    QString error;
    StructureRef copy;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("webrtcbin dropped the operation");
    } else if (const GstStructure* reply = gst_promise_get_reply(promise)) {
        // A refused operation also counts as replied; only this field tells it from a success. A
        // reply without any structure is passed on with neither copy nor error.
        if (gst_structure_has_field(reply, "error")) {
            GError* gerror = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = QString::fromUtf8(gerror ? gerror->message : "failed");
            if (gerror)
                g_error_free(gerror);
        } else {
            // The structure belongs to the promise and goes with it, while the coroutine reads the
            // reply later.
            copy = StructureRef(gst_structure_copy(reply), gst_structure_free);
        }
    }
    target->link->operationDone(target->id, copy, error);
}

void onGatheringSignal(GObject* object, GParamSpec*, gpointer data)
{
    const auto* tag = static_cast<const EndpointTag*>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(object, "ice-gathering-state", &state, nullptr);
    tag->link->gathering(state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE);
}

void onConnectionSignal(GObject* object, GParamSpec*, gpointer data)
{
    const auto* tag = static_cast<const EndpointTag*>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(object, "connection-state", &state, nullptr);
    GEnumClass* klass =
        static_cast<GEnumClass*>(g_type_class_ref(GST_TYPE_WEBRTC_PEER_CONNECTION_STATE));
    const GEnumValue* value = g_enum_get_value(klass, int(state));
    // The value points into the enum class, so its text is copied before the class is released.
    const QString nick = QString::fromUtf8(value ? value->value_nick : "unknown");
    g_type_class_unref(klass);
    tag->link->connection(tag->endpoint, nick);
}

// One per video pad, shared by the requests of all the stream's subscribers. GST_CLOCK_TIME_NONE
// means that no request has passed yet.
struct KeyframeGate {
    std::atomic<GstClockTime> last{GST_CLOCK_TIME_NONE};
};

void freeKeyframeGate(gpointer data)
{
    delete static_cast<KeyframeGate*>(data);
}

// A subscriber's request for a keyframe arrives here carrying the SSRC of
// the subscriber's own session, which the publisher's session does not
// know, so it would be dropped there. It goes on without one (the session
// then asks for every stream of the pad, which is one), rate-limited.
GstPadProbeReturn relayKeyframeRequest(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_UPSTREAM ||
        !gst_video_event_is_force_key_unit(event))
        return GST_PAD_PROBE_OK;
    auto* gate = static_cast<KeyframeGate*>(data);
    const GstClockTime now = gst_util_get_timestamp();
    const GstClockTime last = gate->last.load();
    if (last != GST_CLOCK_TIME_NONE && now - last < kKeyframeGap)
        return GST_PAD_PROBE_DROP;
    // Only a request that passes moves the time. Dropped ones do not, so a subscriber that keeps
    // asking cannot put off the next keyframe forever.
    gate->last = now;
    // A probe that swaps the event must release the old one itself; the new one then belongs to
    // the pad.
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) =
        gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0);
    return GST_PAD_PROBE_OK;
}

// Runs on the stream's streaming thread for every packet.
GstPadProbeReturn notePacket(GstPad*, GstPadProbeInfo*, gpointer data)
{
    (*static_cast<PacketTime*>(data))->store(quint64(gst_util_get_timestamp()));
    return GST_PAD_PROBE_OK;
}

// Deletes the probe's own handle only. The time itself is shared with the Stream and lives on
// while that holds it.
void freePacketTime(gpointer data)
{
    delete static_cast<PacketTime*>(data);
}

// A stream from a publisher: a tee right behind the pad, and nothing more
// on this (streaming) thread.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    const auto* tag = static_cast<const EndpointTag*>(data);
    // The signal also comes for the sink pads that branches request on a receiver; only source
    // pads bring a publisher's stream.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Without current caps the pad is asked what it could carry. If that gives no media name
    // either, the kind stays empty and onStreamAdded turns the stream down.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0)
                                                              : nullptr;
    const QString kind = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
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
    GstObject* parent = gst_element_get_parent(webrtc);
    GstElement* tee = gst_element_factory_make("tee", nullptr);
    if (!parent || !tee) {
        if (parent)
            gst_object_unref(parent);
        if (tee)
            gst_object_unref(tee);
        tag->link->error(QStringLiteral("no tee for a stream of mid %1").arg(mid));
        return;
    }
    // With no subscriber linked, a tee would otherwise report not-linked upstream and the stream
    // would stop with an error.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    // The new element's floating reference is taken over by the bin, so the handle passed to the
    // link below needs this second one.
    gst_object_ref(tee);
    gst_bin_add(GST_BIN(parent), tee);
    // The tee has to be running before the pad is linked, or it would refuse the first packet.
    gst_element_sync_state_with_parent(tee);
    gst_object_unref(parent);
    if (kind == u"video")
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, relayKeyframeRequest,
                          new KeyframeGate, freeKeyframeGate);
    // webrtcbin makes the pad for the stream's first packet.
    auto lastPacket = std::make_shared<std::atomic<quint64>>(quint64(gst_util_get_timestamp()));
    // Packets can travel singly or in lists, and a probe for one type does not see the other. It
    // is in place before the link, so the first packet is noted too.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      notePacket, new PacketTime(lastPacket), freePacketTime);
    GstPad* teeSink = gst_element_get_static_pad(tee, "sink");
    gst_pad_link(pad, teeSink);
    gst_object_unref(teeSink);
    tag->link->streamAdded(tag->endpoint, mid, kind, holdElement(tee),
                           holdPad(GST_PAD(gst_object_ref(pad))), lastPacket);
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    // A bare pointer without a reference: close() takes the handler off the bus while link_ still
    // exists.
    auto* link = static_cast<SfuMediaLink*>(data);
    adoptStreamingTask(message);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
            QString::fromUtf8(error ? error->message : "error"));
        if (error)
            g_error_free(error);
        link->error(text);
        break;
    }
    // The pipeline does not spread a changed latency by itself; it leaves that to the application,
    // and the message goes no further than this handler.
    case GST_MESSAGE_LATENCY: link->recalculateLatency(); break;
    default: break;
    }
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

SfuForwardMedia::SfuForwardMedia(QStringList localAddresses, int latencyMs, QObject* parent)
    : QObject(parent), link_(std::make_shared<SfuMediaLink>()),
      localAddresses_(std::move(localAddresses)), latencyMs_(latencyMs)
{
    if (!ensureGstreamerReady())
        throw std::runtime_error("GStreamer did not start");
    // Looked up before the pipeline is made: a missing plugin fails here and not at the first
    // subscriber, and the exception leaves nothing to release.
    for (const char* factory : {"webrtcbin", "tee", "queue", "rtpopusdepay", "rtpopuspay",
                                "rtpvp8depay", "rtpvp8pay"}) {
        GstElementFactory* found = gst_element_factory_find(factory);
        if (!found)
            throw std::runtime_error(std::string("GStreamer element ") + factory +
                                     " is not installed");
        gst_object_unref(found);
    }
    GstElement* pipeline = gst_pipeline_new("sfu");
    g_livePipelines.fetch_add(1);
    g_object_weak_ref(G_OBJECT(pipeline), pipelineFinalised, nullptr);
    pipeline_ = pipeline;
    // Set before the bus handler and any endpoint exist, since their callbacks find the forwarder
    // through it.
    link_->owner = this;
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, link_.get(), nullptr);
    gst_object_unref(bus);
    // It plays while still empty; endpoints, tees and branches join later by syncing their state
    // with it.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

SfuForwardMedia::~SfuForwardMedia()
{
    close();
}

int SfuForwardMedia::livePipelines()
{
    return g_livePipelines.load();
}

int SfuForwardMedia::elementCount() const
{
    if (!pipeline_)
        return 0;
    auto* bin = GST_BIN(pipeline_);
    // Streaming threads add tees at any time, hence the lock. Only the pipeline's direct children
    // count, not the elements inside a webrtcbin.
    GST_OBJECT_LOCK(bin);
    const int n = bin->numchildren;
    GST_OBJECT_UNLOCK(bin);
    return n;
}

SfuForwardMedia::Endpoint* SfuForwardMedia::endpoint(int id)
{
    const auto it = endpoints_.find(id);
    // An endpoint under removal counts as gone, though it stays in the map until its branches have
    // left the tees. Code that finishes the removal must therefore search endpoints_ itself.
    return it == endpoints_.end() || (*it)->retiring ? nullptr : it->get();
}

const SfuForwardMedia::Endpoint* SfuForwardMedia::endpoint(int id) const
{
    const auto it = endpoints_.find(id);
    return it == endpoints_.end() || (*it)->retiring ? nullptr : it->get();
}

int SfuForwardMedia::addEndpoint()
{
    if (closed_)
        throw std::runtime_error("the forwarder was closed");
    const int id = nextEndpoint_++;
    const QByteArray name = "endpoint-" + QByteArray::number(id);
    GstElement* webrtc = gst_element_factory_make("webrtcbin", name.constData());
    if (!webrtc)
        throw std::runtime_error("GStreamer element webrtcbin is not installed");
    // All m-lines share one transport, so an endpoint has one connection to set up however many
    // tracks it carries.
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    g_object_set(webrtc, "latency", guint(latencyMs_), nullptr);
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        for (const QString& address : localAddresses_) {
            gboolean ok = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(),
                                  &ok);
        }
        g_object_unref(ice);
    }
    auto* tag = new EndpointTag{link_, id};
    // The element owns the tag, so the three handlers can use it for as long as they can be
    // called. They are connected before the element starts, so no early change is missed.
    g_object_set_data_full(G_OBJECT(webrtc), "tessaro-sfu-endpoint", tag, freeEndpointTag);
    g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(onGatheringSignal), tag);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(onConnectionSignal), tag);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(onPadAdded), tag);
    // The Endpoint's own reference, which keeps the element valid after it leaves the bin;
    // removeEndpoint() or close() gives it back.
    gst_object_ref(webrtc);
    gst_bin_add(GST_BIN(pipeline_), webrtc);
    gst_element_sync_state_with_parent(webrtc);
    auto e = std::make_shared<Endpoint>();
    e->id = id;
    e->webrtc = webrtc;
    endpoints_.insert(id, e);
    return id;
}

// Must come before the promise is handed to webrtcbin: the reply comes from another thread and is
// matched by this id.
std::shared_ptr<SfuForwardMedia::Operation> SfuForwardMedia::startOperation(int endpoint)
{
    auto op = std::make_shared<Operation>();
    op->id = nextOperation_++;
    op->endpoint = endpoint;
    operations_.append(op);
    return op;
}

// Takes over the reply, a StructureRef on the heap or null, and frees it on every path, also when
// the operation is no longer listed.
void SfuForwardMedia::finishOperation(quint64 id, void* reply, const QString& error)
{
    std::unique_ptr<StructureRef> held(static_cast<StructureRef*>(reply));
    for (qsizetype i = 0; i < operations_.size(); ++i) {
        if (operations_[i]->id != id)
            continue;
        if (operations_[i]->done)
            return; // failed already; resumed on its own turn
        // Off the list before the coroutine resumes, because that may start another operation and
        // change operations_ under this loop. For the same reason the loop ends right after.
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

QCoro::Task<> SfuForwardMedia::setRemoteDescription(int id, bool offer, QString sdp)
{
    Endpoint* e = endpoint(id);
    if (!e)
        throw std::runtime_error("the session's connection is gone");
    const QByteArray text = sdp.toUtf8();
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    // Text that parses but has no m-line is refused as well, before webrtcbin sees it.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()),
                                     guint(text.size()), message) != GST_SDP_OK ||
        gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        throw std::runtime_error("not a usable session description");
    }
    // The description takes over the message, so from here on only the description is freed.
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    auto op = startOperation(id);
    GstPromise* promise = gst_promise_new_with_change_func(
        promiseReplied, new PromiseTarget{link_, op->id}, freePromiseTarget);
    g_signal_emit_by_name(e->webrtc, "set-remote-description", description, promise);
    // webrtcbin keeps its own reference to the promise and its own copy of the description for the
    // work it does later.
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(op);
}

// Two operations in turn: webrtcbin makes the description, then gets it back as its local one. The
// returned text dates from before the second step, so candidates gathered afterwards are not in
// it; localDescription() reads the current state.
QCoro::Task<QString> SfuForwardMedia::createLocalDescription(int id, bool offer)
{
    Endpoint* e = endpoint(id);
    if (!e)
        throw std::runtime_error("the session's connection is gone");
    auto created = startOperation(id);
    {
        GstPromise* promise = gst_promise_new_with_change_func(
            promiseReplied, new PromiseTarget{link_, created->id}, freePromiseTarget);
        g_signal_emit_by_name(e->webrtc, offer ? "create-offer" : "create-answer", nullptr,
                              promise);
        gst_promise_unref(promise);
    }
    const StructureRef reply = co_await OperationAwaiter(created);
    GstWebRTCSessionDescription* description = nullptr;
    // The structure hands out a copy, which has to be freed on every way out below.
    if (reply)
        gst_structure_get(reply.get(), offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        throw std::runtime_error(offer ? "webrtcbin made no offer" : "webrtcbin made no answer");
    gchar* sdp = gst_sdp_message_as_text(description->sdp);
    const QString text = QString::fromUtf8(sdp);
    g_free(sdp);
    // The endpoint may have been removed during the wait, so the pointer from before it is stale
    // and the id is looked up again.
    e = endpoint(id);
    if (!e) {
        gst_webrtc_session_description_free(description);
        throw std::runtime_error("the session's connection is gone");
    }
    auto set = startOperation(id);
    {
        GstPromise* promise = gst_promise_new_with_change_func(
            promiseReplied, new PromiseTarget{link_, set->id}, freePromiseTarget);
        g_signal_emit_by_name(e->webrtc, "set-local-description", description, promise);
        gst_promise_unref(promise);
    }
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(set);
    co_return text;
}

// Empty both when the endpoint is gone and when it has no local description yet.
QString SfuForwardMedia::localDescription(int id) const
{
    const Endpoint* e = endpoint(id);
    if (!e)
        return {};
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(e->webrtc, "local-description", &description, nullptr);
    if (!description)
        return {};
    gchar* sdp = gst_sdp_message_as_text(description->sdp);
    const QString text = QString::fromUtf8(sdp);
    g_free(sdp);
    gst_webrtc_session_description_free(description);
    return text;
}

// Read from webrtcbin itself: a renegotiation on a transport that finished
// gathering long ago gathers nothing new and reports no change.
bool SfuForwardMedia::gatheringComplete(int id) const
{
    const Endpoint* e = endpoint(id);
    if (!e)
        return false;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(e->webrtc, "ice-gathering-state", &state, nullptr);
    return state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
}

void SfuForwardMedia::onStreamAdded(int id, const QString& mid, const QString& kind, void* tee,
                                    void* pad, std::shared_ptr<std::atomic<quint64>> lastPacket)
{
    auto* teeElement = static_cast<GstElement*>(tee);
    Endpoint* e = endpoint(id);
    if (!e || mid.isEmpty() || (kind != u"audio" && kind != u"video")) {
        // Its endpoint went while the stream was on its way here, or
        // webrtcbin named no m-line: nobody can subscribe to it.
        stopAndRemove(static_cast<GstElement*>(pipeline_), teeElement);
        return;
    }
    auto stream = std::make_shared<Stream>();
    stream->endpoint = id;
    stream->mid = mid;
    stream->kind = kind;
    // The Stream takes references of its own, since the caller's handles let go of theirs.
    stream->tee = GST_ELEMENT(gst_object_ref(teeElement));
    stream->pad = GST_PAD(gst_object_ref(static_cast<GstPad*>(pad)));
    stream->lastPacket = std::move(lastPacket);
    // If a mid arrives twice, the newer stream replaces the older one for lookups, while tees
    // keeps both, so that each tee is still released with the endpoint.
    e->streams.insert(mid, stream);
    e->tees.append(stream);
    emit streamArrived(id, mid, kind);
    emit changed();
}

bool SfuForwardMedia::hasStream(int id, const QString& mid) const
{
    const Endpoint* e = endpoint(id);
    return e && e->streams.contains(mid);
}

qint64 SfuForwardMedia::streamIdleMs(int id, const QString& mid) const
{
    const Endpoint* e = endpoint(id);
    const std::shared_ptr<Stream> stream = e ? e->streams.value(mid) : nullptr;
    if (!stream || !stream->lastPacket)
        return -1;
    const quint64 now = quint64(gst_util_get_timestamp());
    const quint64 last = stream->lastPacket->load();
    // A packet noted after the clock was read can be newer than now, and the unsigned difference
    // would wrap to a huge value, so that counts as 0. Parts of a millisecond are cut off:
    // 2,500,000 ns gives 2.
    return now > last ? qint64((now - last) / GST_MSECOND) : 0;
}

QString SfuForwardMedia::streamKind(int id, const QString& mid) const
{
    const Endpoint* e = endpoint(id);
    const std::shared_ptr<Stream> stream = e ? e->streams.value(mid) : nullptr;
    return stream ? stream->kind : QString();
}

void SfuForwardMedia::close()
{
    // The destructor calls this again after an explicit close; the second call finds nothing to
    // do.
    if (closed_)
        return;
    closed_ = true;
    {
        // Other threads use this pointer, so it changes under the lock. The lock is released
        // before the threads are joined, as one waiting for it could never end.
        std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;
    }
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    // Joins every thread of every endpoint: nothing calls in after this.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    // With the whole pipeline stopped, branches need no orderly unlinking, only their references
    // dropped. A branch is in one of these maps at a time, so nothing is released twice; a parked
    // one has already given up its tee pad.
    for (auto* map : {&branches_, &retiring_, &parked_}) {
        for (const auto& branch : std::as_const(*map)) {
            branch->stream.reset();
            for (GstElement* element : {branch->queue, branch->depay, branch->pay}) {
                if (element)
                    gst_object_unref(element);
            }
            for (GstPad* pad : {branch->teePad, branch->sinkPad}) {
                if (pad)
                    gst_object_unref(pad);
            }
        }
        map->clear();
    }
    for (const auto& e : std::as_const(endpoints_)) {
        for (const auto& stream : std::as_const(e->tees)) {
            gst_object_unref(stream->tee);
            gst_object_unref(stream->pad);
        }
        gst_object_unref(e->webrtc);
    }
    endpoints_.clear();
    gst_object_unref(pipeline);
    pipeline_ = nullptr;
    // The list is moved out and every operation marked done before the first coroutine resumes,
    // since that one may call back in and must find the forwarder fully closed. An operation that
    // had failed earlier but was not yet resumed keeps its own error and is resumed here.
    const QList<std::shared_ptr<Operation>> pending = std::exchange(operations_, {});
    for (const auto& op : pending) {
        if (!op->done)
            op->error = QStringLiteral("the forwarder was closed");
        op->done = true;
    }
    for (const auto& op : pending) {
        if (auto h = std::exchange(op->waiter, nullptr))
            h.resume();
    }
}

} // namespace tessaro::test
