#pragma once

// The GStreamer side of the forwarder as its two source files share it: what
// GStreamer's threads share with the owner, and the records of endpoints,
// streams, branches and operations. Only sfu_forward_media.cpp and
// sfu_forward_branches.cpp include it (they build with GStreamer's flags).

#include "sfu_forward_media.h"

#include <QMetaObject>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <coroutine>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tessaro::test {

namespace sfu_forward {

// The forwarder's own payload types: each subscriber's m-lines use them
// whatever the publisher chose.
inline constexpr int kOpusPayloadType = 96;
inline constexpr int kVp8PayloadType = 97;
// Subscribers joining together share one keyframe; a publisher is never
// asked for more than two a second.
inline constexpr GstClockTime kKeyframeGap = 500 * GST_MSECOND;
// A subscriber that falls behind loses its oldest packets instead of
// holding up the tee, and with it every other subscriber of the stream.
inline constexpr guint64 kBranchQueueTime = 500 * GST_MSECOND;

using ElementRef = std::shared_ptr<GstElement>;
using PadRef = std::shared_ptr<GstPad>;

inline ElementRef holdElement(GstElement* element)
{
    return ElementRef(element, [](GstElement* e) {
        if (e)
            gst_object_unref(e);
    });
}

inline PadRef holdPad(GstPad* pad)
{
    return PadRef(pad, [](GstPad* p) {
        if (p)
            gst_object_unref(p);
    });
}

using StructureRef = std::shared_ptr<GstStructure>;

// When the last packet of a stream passed (gst_util_get_timestamp), written
// by the stream's streaming thread.
using PacketTime = std::shared_ptr<std::atomic<quint64>>;

inline void stopAndRemove(GstElement* pipeline, GstElement* element)
{
    if (!element)
        return;
    gst_element_set_state(element, GST_STATE_NULL);
    if (GST_OBJECT_PARENT(element) == GST_OBJECT(pipeline))
        gst_bin_remove(GST_BIN(pipeline), element);
}

} // namespace sfu_forward

using sfu_forward::ElementRef;
using sfu_forward::PadRef;
using sfu_forward::PacketTime;
using sfu_forward::StructureRef;

// What GStreamer's threads share with the owner: its address, cleared under
// the lock when it closes. Everything is posted, never called directly.
struct SfuMediaLink {
    std::mutex mutex;
    SfuForwardMedia* owner = nullptr;

    template<typename Fn>
    void post(Fn fn)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        SfuForwardMedia* self = owner;
        QMetaObject::invokeMethod(
            self,
            [self, fn = std::move(fn)] {
                if (!self->closed_)
                    fn(*self);
            },
            Qt::QueuedConnection);
    }

    void operationDone(quint64 id, StructureRef reply, QString error)
    {
        post([id, reply, error](SfuForwardMedia& media) {
            media.finishOperation(id, reply ? new StructureRef(reply) : nullptr, error);
        });
    }
    void streamAdded(int endpoint, QString mid, QString kind, ElementRef tee, PadRef pad,
                     PacketTime lastPacket)
    {
        post([endpoint, mid, kind, tee, pad, lastPacket](SfuForwardMedia& media) {
            media.onStreamAdded(endpoint, mid, kind, tee.get(), pad.get(), lastPacket);
        });
    }
    void gathering(bool complete)
    {
        if (complete)
            changed();
    }
    void connection(int endpoint, QString state)
    {
        post([endpoint, state](SfuForwardMedia& media) {
            emit media.connectionStateChanged(endpoint, state);
        });
    }
    void changed()
    {
        post([](SfuForwardMedia& media) { emit media.changed(); });
    }
    void branchUnlinked(int branch)
    {
        post([branch](SfuForwardMedia& media) { media.finishBranchRemoval(branch); });
    }
    void error(QString text)
    {
        post([text](SfuForwardMedia& media) { emit media.mediaError(text); });
    }
    void recalculateLatency()
    {
        post([](SfuForwardMedia& media) {
            if (media.pipeline_)
                gst_bin_recalculate_latency(GST_BIN(media.pipeline_));
        });
    }
};

struct SfuForwardMedia::Endpoint {
    int id = 0;
    GstElement* webrtc = nullptr; // our reference
    // Being removed: waits for the branches it receives to come off their tees.
    bool retiring = false;
    // By mid; a stream that came again (a new SSRC) replaces the entry,
    // the old tee stays listed in `tees` until the endpoint goes.
    QHash<QString, std::shared_ptr<Stream>> streams;
    QList<std::shared_ptr<Stream>> tees;
};

struct SfuForwardMedia::Stream {
    int endpoint = 0;
    QString mid;
    QString kind;
    GstElement* tee = nullptr; // our reference
    GstPad* pad = nullptr;     // webrtcbin's source pad, our reference
    sfu_forward::PacketTime lastPacket;
};

struct SfuForwardMedia::Branch {
    int id = 0;
    int receiver = 0;
    int publisher = 0;
    QString mid;
    std::shared_ptr<Stream> stream;
    GstElement* queue = nullptr; // our references, all of them
    GstElement* depay = nullptr;
    GstElement* pay = nullptr;
    GstPad* teePad = nullptr;
    GstPad* sinkPad = nullptr;
    std::shared_ptr<std::atomic<bool>> hasCaps = std::make_shared<std::atomic<bool>>(false);
    // Set by whoever unlinks it from the tee first: the idle probe, or the
    // owner once the publisher stopped.
    std::shared_ptr<std::atomic<bool>> unlinked = std::make_shared<std::atomic<bool>>(false);
    gulong idleProbe = 0;
};

struct SfuForwardMedia::Operation {
    quint64 id = 0;
    int endpoint = 0;
    bool done = false;
    QString error;
    StructureRef reply;
    std::coroutine_handle<> waiter;
};

class SfuForwardMedia::OperationAwaiter {
public:
    explicit OperationAwaiter(std::shared_ptr<Operation> op) : op_(std::move(op)) {}
    bool await_ready() const noexcept { return op_->done; }
    void await_suspend(std::coroutine_handle<> h) { op_->waiter = h; }
    StructureRef await_resume()
    {
        if (!op_->error.isEmpty())
            throw std::runtime_error(op_->error.toStdString());
        return op_->reply;
    }

private:
    std::shared_ptr<Operation> op_;
};

} // namespace tessaro::test
