/*
 * Records audio by running a GStreamer pipeline and turning its bus messages into coroutine
 * results and level signals. start() builds the pipeline and waits for PLAYING; stop() sends an
 * end of stream and waits for it to come back. Messages are posted on pipeline threads, queued to
 * the recorder's thread and read in handleBusMessage, which completes the one pending Waiter,
 * emits a level or stores a failure. teardown() releases a running pipeline and advances the
 * generation number, so that messages still queued from it are ignored.
 */
#include "core/audio/gst_audio_recorder.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <QFile>
#include <QMetaObject>
#include <cmath>
#include <coroutine>
#include <gst/gst.h>
#include <limits>
#include <stdexcept>

namespace tessaro {

// One awaited event of the pipeline: reaching PLAYING, or the end of stream
// after a stop. The awaiter is a small handle to it (QCoro may copy awaiters).
struct GstAudioRecorder::Waiter {
    enum Kind { playing = 0, endOfStream = 1 };

    // An int like the parameter of expect(), since the header only forward-declares Waiter.
    int kind = playing;
    bool done = false;
    QString error;
    std::coroutine_handle<> handle;

    // Works in either order with the await: if it runs first, done makes await_ready() true and
    // the coroutine never suspends. Only the first call counts, and it resumes the coroutine
    // before returning, so callers must have their own state settled. The handle is taken out
    // first so that it cannot be resumed twice.
    void finish(const QString& failure = {})
    {
        if (done)
            return;
        done = true;
        error = failure;
        if (const auto h = std::exchange(handle, nullptr))
            h.resume();
    }
};

namespace {

constexpr QStringView kTag = u"[语音]";

class RecorderError : public std::runtime_error {
public:
    explicit RecorderError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A template because GstAudioRecorder::Waiter is private: code out here cannot name the type but
// can deduce it. It stores a single handle, so each waiter serves one coroutine.
template <typename W> struct WaiterAwaiter {
    std::shared_ptr<W> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) { waiter->handle = h; }
    void await_resume() const noexcept {}
};

// Turns the waiter's error text into an exception; an empty text means success. The shared pointer
// keeps the waiter alive after the recorder has let go of it.
template <typename W> QCoro::Task<> waitFor(std::shared_ptr<W> waiter)
{
    WaiterAwaiter<W> awaiter{waiter};
    co_await awaiter;
    if (!waiter->error.isEmpty())
        throw RecorderError(waiter->error);
}

bool ensureGstreamer()
{
    // Initialised once per process; a failure is remembered and not tried again.
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

// What the bus of one pipeline needs to pass a message on to its recorder.
struct BusLink {
    GstAudioRecorder* target;
    quint64 generation;
    GstElement* pipeline;
    std::function<void(quint64, GstMessage*)> deliver;
};

// Runs on whichever thread posts the message: keeps the messages the
// recorder reads and hands them to its thread with a queued call.
void forwardWanted(const BusLink* link, GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ELEMENT:
        break;
    case GST_MESSAGE_STATE_CHANGED:
        // Every element reports its own state changes; only the one of the whole pipeline says
        // that recording runs.
        if (GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(link->pipeline))
            return;
        break;
    default:
        return;
    }
    // The extra reference keeps the message valid after forwardMessage drops its own. The queued
    // call copies deliver and generation because the link may already be deleted when it runs.
    std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
    QMetaObject::invokeMethod(
        link->target,
        [deliver = link->deliver, generation = link->generation, held] {
            deliver(generation, held.get());
        },
        Qt::QueuedConnection);
}

// A sync handler that drops a message owns it: one kept would keep its
// source, and with it the pipeline and its threads, for good (a level
// reading every 100 ms of every recording).
GstBusSyncReply forwardMessage(GstBus*, GstMessage* message, gpointer data)
{
    forwardWanted(static_cast<const BusLink*>(data), message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The loudest channel's peak of a "level" message, in dBFS.
std::optional<double> peakOf(GstMessage* message)
{
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "level"))
        return std::nullopt;
    const GValue* peaks = gst_structure_get_value(structure, "peak");
    if (!peaks || !G_VALUE_HOLDS_BOXED(peaks))
        return std::nullopt;
    // The level element reports its channels as a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const auto* array = static_cast<const GValueArray*>(g_value_get_boxed(peaks));
    if (!array || array->n_values == 0)
        return std::nullopt;
    // Starts below any reading, so the first channel always replaces it: peaks of -12.0 and -7.5
    // give -7.5.
    double loudest = -std::numeric_limits<double>::infinity();
    for (guint i = 0; i < array->n_values; ++i) {
        const GValue* value = g_value_array_get_nth(const_cast<GValueArray*>(array), i);
        if (G_VALUE_HOLDS_DOUBLE(value))
            loudest = std::max(loudest, g_value_get_double(value));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return loudest;
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    // Both results are allocated for the caller and must be freed here, so the text is copied
    // first.
    gst_message_parse_error(message, &error, &debug);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// Extracts the element name from a source description: "audiotestsrc is-live=true" gives
// "audiotestsrc".
QString firstWord(const QString& text)
{
    return text.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
}

} // namespace

// A failed initialisation is only logged here; hasPermission() then answers false and start()
// throws.
GstAudioRecorder::GstAudioRecorder(QString sourceDescription, Scheduler& scheduler, QObject* parent)
    : AudioRecorder(parent), source_(std::move(sourceDescription)), scheduler_(scheduler)
{
    if (!ensureGstreamer())
        logEvent(kTag, QStringLiteral("GStreamer 初始化失败，无法录音"));
}

GstAudioRecorder::~GstAudioRecorder()
{
    // Nobody is resumed from a destructor: a coroutine still waiting finds its
    // owner gone when its time limit runs out.
    waiter_.reset();
    teardown();
}

std::shared_ptr<GstAudioRecorder::Waiter> GstAudioRecorder::expect(int kind)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->kind = kind;
    // The new waiter is installed before the old one is finished, because finish() can run the old
    // coroutine at once.
    if (const auto previous = std::exchange(waiter_, waiter))
        previous->finish(QStringLiteral("superseded by another request"));
    return waiter;
}

QCoro::Task<bool> GstAudioRecorder::hasPermission()
{
    if (!ensureGstreamer())
        co_return false;
    const QByteArray name = firstWord(source_).toUtf8();
    if (name.isEmpty())
        co_return false;
    // Looks up the source element only; it opens no device and does not check the encoder or
    // muxer. The lookup returns a reference, released below.
    GstElementFactory* factory = gst_element_factory_find(name.constData());
    if (!factory)
        co_return false;
    gst_object_unref(factory);
    co_return true;
}

QCoro::Task<> GstAudioRecorder::start(AudioRecordConfig config, QString path)
{
    OwnerGuard guard(this);
    if (!ensureGstreamer())
        throw RecorderError(QStringLiteral("GStreamer is not available"));
    // One recording at a time: a new one ends the one in progress.
    teardown();

    // The arg() calls apply to the literal alone, so a "%" in source_ is left as it is. The level
    // interval is in nanoseconds: 110 ms becomes 110000000.
    const QString description =
        source_ + QStringLiteral(" ! audioconvert ! audioresample"
                                 " ! audio/x-raw,rate=%1,channels=%2"
                                 " ! level name=level post-messages=true interval=%3"
                                 " ! avenc_aac bitrate=%4 ! mp4mux ! filesink name=sink")
                      .arg(config.sampleRate)
                      .arg(config.channels)
                      .arg(qint64(config.levelIntervalMs) * GST_MSECOND)
                      .arg(config.bitRate);
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    // The parser can report an error and still return a partial pipeline, so both are checked and
    // released.
    if (parseError || !pipeline) {
        const QString reason =
            parseError ? QString::fromUtf8(parseError->message) : QStringLiteral("no pipeline");
        g_clear_error(&parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        throw RecorderError(QStringLiteral("cannot build the recording pipeline: ") + reason);
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // Set as a property rather than in the description, so spaces and quotes in the path need no
    // escaping.
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(sink);

    // Unique for each pipeline: the first start uses 1, its teardown moves on to 2 and the next
    // start uses 3, so a late message tagged 1 no longer matches.
    const quint64 generation = ++generation_;
    auto* link = new BusLink{this, generation, pipeline,
                             [this](quint64 g, GstMessage* m) { handleBusMessage(g, m); }};
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, forwardMessage, link,
                             [](gpointer data) { delete static_cast<BusLink*>(data); });
    gst_object_unref(bus);
    // From here the member owns the pipeline, and failures release it through teardown() instead
    // of a direct unref.
    pipeline_ = pipeline;
    path_ = path;
    failure_.clear();

    const auto waiter = expect(Waiter::playing);
    // Any other result does not yet mean that it plays: the change may complete later and is
    // confirmed by the state message that finishes the waiter.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        teardown();
        throw RecorderError(QStringLiteral("the audio input could not be opened"));
    }
    // The exception is kept so that success and failure both pass guard.check() before any member
    // is touched again.
    std::exception_ptr failure;
    try {
        co_await withTimeout(scheduler_, waitFor(waiter), startLimitMs);
    } catch (...) {
        failure = std::current_exception();
    }
    guard.check();
    if (!failure)
        co_return;
    // Another request already replaced this pipeline: leave the new one be.
    if (generation == generation_)
        teardown();
    // Only the time limit gets a new text; errors from the pipeline or from a replaced wait pass
    // through unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        throw RecorderError(QStringLiteral("the audio input did not start in time"));
    }
}

QCoro::Task<std::optional<QString>> GstAudioRecorder::stop()
{
    OwnerGuard guard(this);
    if (!pipeline_)
        co_return std::nullopt;
    // Copied because teardown() clears path_ and another start may change both members during the
    // wait.
    const QString path = path_;
    const quint64 generation = generation_;
    // An error that arrived between start() and stop() surfaces here, and no path is returned.
    if (!failure_.isEmpty()) {
        const QString failure = failure_;
        teardown();
        throw RecorderError(failure);
    }
    // The muxer writes the file's index only when the end of stream reaches
    // it, so the file is complete once the pipeline reports EOS.
    const auto waiter = expect(Waiter::endOfStream);
    gst_element_send_event(pipeline_, gst_event_new_eos());
    std::exception_ptr failure;
    try {
        co_await withTimeout(scheduler_, waitFor(waiter), finishLimitMs);
    } catch (...) {
        failure = std::current_exception();
    }
    guard.check();
    if (generation == generation_)
        teardown();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TimeoutError&) {
            throw RecorderError(QStringLiteral("the recording was not finished in time"));
        }
    }
    co_return path;
}

// Sends no end of stream, so the muxer does not complete the file, and nothing here deletes what
// was written. A start() or stop() still waiting fails with "the recording ended".
QCoro::Task<> GstAudioRecorder::cancel()
{
    teardown();
    co_return;
}

void GstAudioRecorder::handleBusMessage(quint64 generation, GstMessage* message)
{
    if (generation != generation_ || !pipeline_)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
        if (const auto peak = peakOf(message))
            emit levelDbfs(*peak);
        return;
    case GST_MESSAGE_STATE_CHANGED: {
        GstState newState = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        // The kind is checked so that a PLAYING message cannot complete a stop(). waiter_ is
        // emptied before finish(), because the resumed coroutine may install a new one.
        if (newState == GST_STATE_PLAYING && waiter_ && waiter_->kind == Waiter::playing)
            std::exchange(waiter_, nullptr)->finish();
        return;
    }
    case GST_MESSAGE_EOS:
        if (waiter_ && waiter_->kind == Waiter::endOfStream)
            std::exchange(waiter_, nullptr)->finish();
        return;
    case GST_MESSAGE_ERROR: {
        const QString text = errorText(message);
        // An error ends either kind of wait. With nobody waiting, the first text is kept for
        // stop(), and later ones neither replace it nor are logged.
        if (waiter_) {
            std::exchange(waiter_, nullptr)->finish(text);
            return;
        }
        if (failure_.isEmpty()) {
            failure_ = text;
            logEvent(kTag, QStringLiteral("录音出错：") + text);
        }
        return;
    }
    default:
        return;
    }
}

// Does nothing without a pipeline, so it can be called repeatedly. The pipeline must reach NULL
// before its last reference goes, and removing the handler deletes its BusLink. The waiter is
// finished last: its coroutine may run at once and must find the members already cleared.
void GstAudioRecorder::teardown()
{
    if (!pipeline_)
        return;
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    ++generation_;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    path_.clear();
    failure_.clear();
    if (const auto waiter = std::exchange(waiter_, nullptr))
        waiter->finish(QStringLiteral("the recording ended"));
}

} // namespace tessaro
