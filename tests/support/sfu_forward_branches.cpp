#include "sfu_forward_media.h"

#include "sfu_forward_media_parts.h"

namespace tessaro::test {

using namespace sfu_forward;

namespace {

struct CapsWatch {
    std::shared_ptr<SfuMediaLink> link;
    std::shared_ptr<std::atomic<bool>> flag;
};

void freeCapsWatch(gpointer data)
{
    delete static_cast<CapsWatch*>(data);
}

// Caps were stored on webrtcbin's pad: it handled them, so an offer made
// from now on carries the m-line's a=ssrc. (A buffer probe would not do:
// webrtcbin holds the pad's first packet until the m-line is negotiated.)
void capsStored(GObject*, GParamSpec*, gpointer data)
{
    auto* watch = static_cast<CapsWatch*>(data);
    if (!watch->flag->exchange(true))
        watch->link->changed();
}

void freeCapsWatchClosure(gpointer data, GClosure*)
{
    freeCapsWatch(data);
}

struct UnlinkContext {
    std::shared_ptr<SfuMediaLink> link;
    int branch;
    std::shared_ptr<std::atomic<bool>> unlinked;
};

void freeUnlinkContext(gpointer data)
{
    delete static_cast<UnlinkContext*>(data);
}

// Runs while no packet is inside the tee's pad: taking the branch off there
// cannot tear a packet in two, nor make the tee see the branch go flushing.
GstPadProbeReturn unlinkWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* context = static_cast<UnlinkContext*>(data);
    if (!context->unlinked->exchange(true)) {
        if (GstPad* peer = gst_pad_get_peer(pad)) {
            gst_pad_unlink(pad, peer);
            gst_object_unref(peer);
        }
        context->link->branchUnlinked(context->branch);
    }
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

int SfuForwardMedia::addBranch(int receiver, int mline, int publisher, const QString& mid)
{
    Endpoint* to = endpoint(receiver);
    Endpoint* from = endpoint(publisher);
    if (!to || !from || !from->streams.contains(mid))
        return -1;
    const std::shared_ptr<Stream> stream = from->streams.value(mid);
    const bool video = stream->kind == u"video";
    auto branch = std::make_shared<Branch>();
    branch->id = nextBranch_++;
    // Its thread is named after it ("fwd-<id>:src"): the benchmark reads
    // the forwarding cost per stream from those threads.
    const QByteArray queueName = "fwd-" + QByteArray::number(branch->id);
    branch->queue = gst_element_factory_make("queue", queueName.constData());
    branch->depay = gst_element_factory_make(video ? "rtpvp8depay" : "rtpopusdepay", nullptr);
    branch->pay = gst_element_factory_make(video ? "rtpvp8pay" : "rtpopuspay", nullptr);
    const QByteArray padName = "sink_" + QByteArray::number(mline);
    if (!branch->queue || !branch->depay || !branch->pay) {
        for (GstElement* element : {branch->queue, branch->depay, branch->pay}) {
            if (element)
                gst_object_unref(element);
        }
        return -1;
    }
    g_object_set(branch->queue, "leaky", 2, "max-size-buffers", 0u, "max-size-bytes", 0u,
                 "max-size-time", kBranchQueueTime, nullptr);
    if (video)
        g_object_set(branch->depay, "wait-for-keyframe", TRUE, nullptr);
    g_object_set(branch->pay, "pt", guint(video ? kVp8PayloadType : kOpusPayloadType), nullptr);
    for (GstElement* element : {branch->queue, branch->depay, branch->pay}) {
        gst_object_ref(element);
        gst_bin_add(GST_BIN(pipeline_), element);
    }
    gst_element_link_many(branch->queue, branch->depay, branch->pay, nullptr);
    branch->sinkPad = gst_element_request_pad_simple(to->webrtc, padName.constData());
    if (!branch->sinkPad) {
        for (GstElement* element : {branch->queue, branch->depay, branch->pay}) {
            stopAndRemove(static_cast<GstElement*>(pipeline_), element);
            gst_object_unref(element);
        }
        return -1;
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(branch->sinkPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     nullptr);
        gst_object_unref(transceiver);
    }
    g_signal_connect_data(branch->sinkPad, "notify::caps", G_CALLBACK(capsStored),
                          new CapsWatch{link_, branch->hasCaps}, freeCapsWatchClosure,
                          GConnectFlags(0));
    GstPad* paySrc = gst_element_get_static_pad(branch->pay, "src");
    gst_pad_link(paySrc, branch->sinkPad);
    gst_object_unref(paySrc);
    for (GstElement* element : {branch->pay, branch->depay, branch->queue})
        gst_element_sync_state_with_parent(element);
    branch->teePad = gst_element_request_pad_simple(stream->tee, "src_%u");
    GstPad* queueSink = gst_element_get_static_pad(branch->queue, "sink");
    gst_pad_link(branch->teePad, queueSink);
    gst_object_unref(queueSink);

    branch->receiver = receiver;
    branch->publisher = publisher;
    branch->mid = mid;
    branch->stream = stream;
    branches_.insert(branch->id, branch);
    if (video) {
        // A new subscriber decodes nothing before the next keyframe.
        GstPad* teeSink = gst_element_get_static_pad(stream->tee, "sink");
        gst_pad_push_event(teeSink,
                           gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(teeSink);
    }
    return branch->id;
}

bool SfuForwardMedia::branchHasCaps(int id) const
{
    const auto it = branches_.constFind(id);
    return it != branches_.constEnd() && (*it)->hasCaps->load();
}

QList<int> SfuForwardMedia::branchesFrom(int publisher, const QString& mid) const
{
    QList<int> out;
    for (const auto& branch : branches_) {
        if (branch->publisher == publisher && (mid.isEmpty() || branch->mid == mid))
            out.append(branch->id);
    }
    return out;
}

void SfuForwardMedia::removeBranch(int id)
{
    const std::shared_ptr<Branch> branch = branches_.take(id);
    if (!branch)
        return;
    retiring_.insert(id, branch);
    // The probe may run right here, or on the stream's thread after the
    // packet it is pushing; either way the rest happens on this thread later.
    branch->idleProbe =
        gst_pad_add_probe(branch->teePad, GST_PAD_PROBE_TYPE_IDLE, unlinkWhenIdle,
                          new UnlinkContext{link_, id, branch->unlinked}, freeUnlinkContext);
    emit changed();
}

void SfuForwardMedia::finishBranchRemoval(int id)
{
    const std::shared_ptr<Branch> branch = retiring_.take(id);
    if (!branch)
        return;
    park(*branch);
    parked_.insert(id, branch);
    // A receiver that was waiting for its branches to leave the tees goes now.
    const int receiver = branch->receiver;
    const auto it = endpoints_.find(receiver);
    if (it != endpoints_.end() && (*it)->retiring) {
        bool waiting = false;
        for (const auto& other : std::as_const(retiring_))
            waiting = waiting || other->receiver == receiver;
        if (!waiting)
            removeEndpoint(receiver);
    }
    emit changed();
}

// The branch is off its tee: give the tee its pad back. The rest stays
// linked to webrtcbin until the receiver goes: its queue's thread may sit
// in webrtcbin's pad (held there until the m-line is negotiated), and only
// webrtcbin going down lets it out; stopping the queue first would wait
// for that thread forever.
void SfuForwardMedia::park(Branch& branch)
{
    if (branch.teePad) {
        if (branch.stream && branch.stream->tee)
            gst_element_release_request_pad(branch.stream->tee, branch.teePad);
        gst_object_unref(branch.teePad);
        branch.teePad = nullptr;
    }
    branch.stream.reset();
}

// The receiver's webrtcbin is down: stop and remove the branch's elements.
void SfuForwardMedia::destroyParked(Branch& branch)
{
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    for (GstElement** element : {&branch.queue, &branch.depay, &branch.pay}) {
        if (*element) {
            stopAndRemove(pipeline, *element);
            gst_object_unref(*element);
            *element = nullptr;
        }
    }
    // webrtcbin keeps the pad (and the m-line) for as long as it lives.
    if (branch.sinkPad) {
        gst_object_unref(branch.sinkPad);
        branch.sinkPad = nullptr;
    }
}

// Its pending operations fail. Their coroutines resume on a later turn, so
// none of them can reach back into a removal that is still under way.
void SfuForwardMedia::failOperations(int id)
{
    for (const auto& op : std::as_const(operations_)) {
        if (op->endpoint == id && !op->done) {
            op->done = true;
            op->error = QStringLiteral("the session's connection is gone");
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            QList<std::shared_ptr<Operation>> finished;
            for (qsizetype i = operations_.size() - 1; i >= 0; --i) {
                if (operations_[i]->done)
                    finished.prepend(operations_.takeAt(i));
            }
            for (const auto& op : finished) {
                if (auto h = std::exchange(op->waiter, nullptr))
                    h.resume();
            }
        },
        Qt::QueuedConnection);
}

void SfuForwardMedia::removeEndpoint(int id)
{
    const auto found = endpoints_.find(id);
    if (found == endpoints_.end())
        return;
    const std::shared_ptr<Endpoint> e = *found;
    if (!e->retiring) {
        e->retiring = true;
        failOperations(id);
        // What it receives comes off the publishers' tees before its pads
        // go flushing: a flushing branch would stop a tee for everyone.
        for (const auto& branch : branches_.values()) {
            if (branch->receiver == id)
                removeBranch(branch->id);
        }
    }
    for (const auto& branch : std::as_const(retiring_)) {
        if (branch->receiver == id)
            return; // finishBranchRemoval comes back here
    }
    endpoints_.remove(id);
    auto* pipeline = static_cast<GstElement*>(pipeline_);
    // Joins its streaming threads: nothing enters its tees after this, and
    // nothing waits in its pads any more.
    gst_element_set_state(e->webrtc, GST_STATE_NULL);

    // Branches it fed: off its tees, parked with their receivers.
    const auto unlinkFromTee = [](Branch& branch) {
        if (GstPad* peer = gst_pad_get_peer(branch.teePad)) {
            gst_pad_unlink(branch.teePad, peer);
            gst_object_unref(peer);
        }
    };
    for (const auto& branch : branches_.values()) {
        if (branch->publisher == id) {
            branches_.remove(branch->id);
            branch->unlinked->store(true);
            unlinkFromTee(*branch);
            park(*branch);
            parked_.insert(branch->id, branch);
        }
    }
    for (const auto& branch : retiring_.values()) {
        if (branch->publisher == id) {
            retiring_.remove(branch->id);
            // Not run yet: no thread of the tee is left to run it.
            if (!branch->unlinked->exchange(true)) {
                gst_pad_remove_probe(branch->teePad, branch->idleProbe);
                unlinkFromTee(*branch);
            }
            park(*branch);
            parked_.insert(branch->id, branch);
        }
    }
    // Branches it received.
    for (const auto& branch : parked_.values()) {
        if (branch->receiver == id) {
            parked_.remove(branch->id);
            destroyParked(*branch);
        }
    }
    for (const auto& stream : std::as_const(e->tees)) {
        stopAndRemove(pipeline, stream->tee);
        gst_object_unref(stream->tee);
        stream->tee = nullptr;
        gst_object_unref(stream->pad);
        stream->pad = nullptr;
    }
    e->tees.clear();
    e->streams.clear();
    stopAndRemove(pipeline, e->webrtc);
    gst_object_unref(e->webrtc);
    e->webrtc = nullptr;
    emit changed();
}

} // namespace tessaro::test
