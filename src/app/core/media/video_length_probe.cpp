/*
 * Measures a video's length with the GStreamer discoverer on a worker thread. The coroutine awaits
 * a future that the worker fills, then joins the thread and converts nanoseconds to seconds. A
 * file that cannot be probed gives 0 and no exception.
 */
#include "core/media/video_length_probe.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QUrl>
#include <gst/pbutils/pbutils.h>
#include <memory>

namespace tessaro {

namespace {

constexpr GstClockTime probeTimeout = 10 * GST_SECOND;

qint64 probeNanoseconds(const QString& path)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(probeTimeout, &error);
    if (!discoverer) {
        if (error)
            g_error_free(error);
        return 0;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    // The discoverer can return an info together with an error, so the two are handled and freed
    // separately.
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    qint64 length = 0;
    if (info) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        // An unknown duration is a special clock value, not 0, and must not be converted as a
        // length.
        if (GST_CLOCK_TIME_IS_VALID(duration))
            length = qint64(duration);
        g_object_unref(info);
    }
    if (error)
        g_error_free(error);
    g_object_unref(discoverer);
    return length;
}

} // namespace

QCoro::Task<int> videoLengthSeconds(QString path)
{
    // QPromise cannot be copied, so the coroutine and the worker share one.
    auto promise = std::make_shared<QPromise<qint64>>();
    QFuture<qint64> length = promise->future();
    promise->start();
    std::unique_ptr<QThread> worker(QThread::create([path, promise] {
        promise->addResult(probeNanoseconds(path));
        promise->finish();
    }));
    worker->start();
    const qint64 nanoseconds = co_await length;
    // The result can arrive before the thread has ended, and destroying a running QThread aborts
    // the program.
    worker->wait();
    // Integer division rounds down: 12,900,000,000 ns gives 12.
    co_return int(nanoseconds / qint64(GST_SECOND));
}

} // namespace tessaro
