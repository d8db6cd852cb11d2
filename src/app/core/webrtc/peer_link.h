#pragma once

// What the sources of PeerConnection share: the link to the GStreamer
// threads, the records of its tracks and pending operations, and the
// helpers several of them use. Only core/webrtc's own sources include this.

#include "core/webrtc/peer_connection.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessaro {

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
    // Read-only once the owner was built.
    QByteArray audioOutput;
    // The newest picture of each way, replaced while the owner is behind.
    struct FrameSlot {
        std::optional<QVideoFrame> latest;
        bool posted = false;
        std::function<void()> ready;
    };
    FrameSlot localFrames;
    // One stream the peer sends and its decode branch. Several streams of a
    // kind may arrive (an SFU forwards many); each is told apart by its mid.
    struct RemoteBranch {
        QString pad;  // webrtcbin's src pad; fixed once made
        QString kind; // the caps' media; fixed once made
        int mline = -1;
        QString mid; // under the mutex: the owner fills it in when the transceiver had none
        std::optional<double> levelDb; // under the mutex
        std::atomic<qint64> packets{0};
        std::atomic<qint64> decoded{0};
        std::atomic<qint64> received{0}; // video: pictures whose last packet arrived
        std::atomic<int> width{0};
        std::atomic<int> height{0};
        FrameSlot frames;
        // The owner's thread only.
        bool forgotten = false;
        QPointer<QVideoSink> sink;
        qint64 packetsAtSweep = -1; // at the last look of the level sweep
    };
    // Under the mutex, in arrival order; they live as long as the link.
    QList<std::shared_ptr<RemoteBranch>> branches;
    // Set by the owner; only ever called on its thread through post().
    std::function<void(quint64, std::shared_ptr<GstStructure>, QString)> deliverOperation;
    std::function<void(int, QString)> localCandidate;
    std::function<void(int)> connectionState;
    std::function<void(int)> gatheringState;
    std::function<void()> capsReady;
    std::function<void(QString)> remoteStream; // its pad
    std::function<void(RemoteBranch*)> remoteFrame;
    std::function<void(QString, QString)> mediaError;
    std::function<void()> soundOutputFailed;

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


// The newest packet a track handed webrtcbin, for the silence watch: the
// probe on its pad writes it, the owner reads it.
struct SentPackets {
    // The ssrc in the high half, the sequence number counted past the wraps
    // in the low one; valid once `any`.
    std::atomic<quint64> newest{0};
    std::atomic<bool> any{false};
    // The probe's own.
    bool started = false;
    quint32 ssrc = 0;
    quint16 lastSeq = 0;
    quint32 counted = 0;
};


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
    std::shared_ptr<SentPackets> sent = std::make_shared<SentPackets>();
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


namespace pc_detail {

// Raises PeerConnectionError naming the element when it is not installed.
GstElement* makeElement(const char* factory, const char* name = nullptr);
// An appsink that hands RGBA pictures to a frame slot.
GstElement* makeFrameSink(PeerLink* link, PeerLink::FrameSlot* slot, std::atomic<qint64>* counter);
// A promise whose answer reaches the owner's operation `id` on its thread.
GstPromise* promiseFor(const std::shared_ptr<PeerLink>& link, quint64 id);
// A buffer probe that counts into the std::atomic<qint64> it is given.
GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data);
// webrtcbin's "pad-added": the receiving branch of one incoming stream.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
// The branch of a pad, or null (the caller holds the link's mutex).
PeerLink::RemoteBranch* branchOfPad(PeerLink& link, const QString& pad);

} // namespace pc_detail

} // namespace tessaro
