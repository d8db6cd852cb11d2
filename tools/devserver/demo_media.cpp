/*
 * Makes the demo's pictures, voices, files and video in memory and serves them from routes that
 * hold the finished bytes. Pictures, the poster and the video frames share one scene painter. The
 * video comes from the cache folder if it can be read there; otherwise its frames are pushed
 * through a GStreamer pipeline into a file, which is read back and, where possible, kept for the
 * next start. Only the video answers range requests. If encoding fails, the rest is still served
 * and the clip's address stays empty.
 */
#include "demo_media.h"

#include "fake_messaging_server.h"
#include "fake_reply.h"
#include "png_fixture.h"
#include "recorded_request.h"
#include "tone_wav.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <iterator>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::RecordedRequest;

namespace {

// A landscape of the day's colours: sky, sun, hills and a caption, so each
// demo picture is told apart at a glance. Made at start, nothing fetched.
void paintScene(QPainter& painter, QSize size, int n, qreal sunAt, const QString& caption)
{
    const QColor skies[] = {QColor(0x4A, 0x90, 0xE2), QColor(0xF5, 0xA6, 0x23),
                            QColor(0x7B, 0x61, 0xFF), QColor(0x50, 0xC8, 0x78)};
    // The number wraps round the four skies, so picture 5 has the colour of picture 1.
    const QColor sky = skies[n % std::size(skies)];
    const qreal w = size.width();
    const qreal h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, sky.lighter(150));
    gradient.setColorAt(1, sky);
    painter.fillRect(QRectF(0, 0, w, h), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xE0, 0x66));
    // sunAt runs from 0 to 1 and maps to 20 to 80 percent of the width, which keeps the sun inside
    // the picture: from x = 128 to 512 on a clip frame 640 wide.
    painter.drawEllipse(QPointF(w * (0.2 + 0.6 * sunAt), h / 4), h / 10, h / 10);
    painter.setBrush(sky.darker(160));
    // Both hills are ellipses that reach past the picture's edges, so only their tops show. They
    // are painted after the sun and before the caption, which must stay on top.
    painter.drawEllipse(QRectF(-w / 4, h * 0.63, w * 0.875, h * 0.83));
    painter.setBrush(sky.darker(200));
    painter.drawEllipse(QRectF(w * 0.375, h * 0.7, w, h * 0.83));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(int(h * 0.073));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, h * 0.83, w, h * 0.13), Qt::AlignCenter, caption);
}

QByteArray scenePng(int n, const QString& caption)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    // Multiplying by 97 spreads the sun over the sky for neighbouring numbers: picture 1 gives 97
    // / 480, about 0.2, and picture 2 about 0.4.
    paintScene(painter, image.size(), n, ((n * 97) % 480) / 480.0, caption);
    painter.end();
    return tessaro::test::pngBytes(image);
}

// A one-page PDF with a title and a few lines, as a shared report would be.
QByteArray reportPdf(const QString& title)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(title);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    // The boxes are fractions of the writer's own width and height, so they follow the page size
    // and resolution.
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 10), Qt::AlignCenter, title);
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, writer.height() / 8, writer.width(), writer.height() / 2),
                     Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Made by the local messaging server for the demo chats."));
    // Ending the painter completes the document; until then the buffer does not hold a whole PDF.
    painter.end();
    return pdf;
}

// Bump when the clip's frames or encoding change: an older cached clip is
// then made again.
constexpr int kClipVersion = 1;
// Four seconds at 15 frames make 60 frames. Length, rate and size all shape the encoded file, so a
// change to them needs a new kClipVersion as well.
constexpr int kClipSeconds = 4;
constexpr int kClipFps = 15;
constexpr QSize kClipSize(640, 360);

// Frame `i` of the clip: the sun crosses the sky while the seconds count up.
QImage clipFrame(int i)
{
    QImage frame(kClipSize, QImage::Format_RGB32);
    QPainter painter(&frame);
    const int total = kClipSeconds * kClipFps;
    // Dividing by total - 1 lets the sun reach both ends: frame 0 gives 0 and frame 59 gives 1.
    // The caption uses whole seconds, so frames 45 to 59 all read 0:03.
    paintScene(painter, kClipSize, 0, qreal(i) / (total - 1),
               QStringLiteral("Demo clip  0:%1").arg(i / kClipFps, 2, 10, QLatin1Char('0')));
    painter.end();
    return frame;
}

void sayMedia(const QString& line)
{
    QTextStream(stdout) << "tessaro-devserver: " << line << Qt::endl;
}

// Encodes the frames as VP8 in WebM into the file; false when GStreamer
// lacks an element or the pipeline fails, with the reason in `why`.
bool encodeClip(const QString& path, QString& why)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // Looked up one by one before the pipeline is built, so the message can name the missing
    // element. A factory found here is a reference of ours and is released at once.
    for (const char* element : {"appsrc", "videoconvert", "vp8enc", "webmmux", "filesink"}) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            why = QStringLiteral("GStreamer element %1 is missing").arg(QLatin1String(element));
            return false;
        }
        gst_object_unref(factory);
    }
    // The location is a property, never part of the pipeline text.
    const QByteArray description =
        QStringLiteral("appsrc name=in format=time block=true max-bytes=4000000 ! videoconvert ! "
                       "vp8enc deadline=1 target-bitrate=800000 keyframe-max-dist=%1 ! "
                       "webmmux ! filesink name=out")
            .arg(kClipFps)
            .toUtf8();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        why = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        g_clear_error(&error);
        return false;
    }
    // Each lookup by name returns a new reference, which is why source and sink are released on
    // their own at the end.
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // Set before the pipeline starts, as filesink opens its file on the way to playing.
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    // Raw frames carry no description of themselves, so size, format and rate are declared here.
    // BGRx is how Format_RGB32 lies in memory on a little-endian machine.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                        G_TYPE_INT, kClipSize.width(), "height", G_TYPE_INT,
                                        kClipSize.height(), "framerate", GST_TYPE_FRACTION,
                                        kClipFps, 1, nullptr);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const int total = kClipSeconds * kClipFps;
    for (int i = 0; i < total; ++i) {
        const QImage frame = clipFrame(i);
        const gsize bytes = gsize(frame.sizeInBytes());
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, frame.constBits(), bytes);
        // Each time is computed from the frame number, not added up, so rounding does not build
        // up: frame 15 starts at exactly one second.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, kClipFps);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, kClipFps);
        // Waits while the queue is full: a frame is 640 * 360 * 4 = 921,600 bytes, so about four
        // fit in the limit of 4,000,000. The push takes over the buffer, so it is not released
        // here. A refused push ends the loop, and the bus below decides the result.
        if (gst_app_src_push_buffer(GST_APP_SRC(source), buffer) != GST_FLOW_OK)
            break;
    }
    // Lets the encoder and muxer write out what they still hold; without it the end-of-stream
    // message awaited below would not come.
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks for at most 60 seconds. No message in that time gives null, which is reported as a
    // stall.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok) {
        GError* failed = nullptr;
        if (message)
            gst_message_parse_error(message, &failed, nullptr);
        why = failed ? QString::fromUtf8(failed->message) : QStringLiteral("the encoder stalled");
        g_clear_error(&failed);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer requires the null state before the last reference goes; it also closes the output
    // file, which the caller reads next.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return ok;
}

// The bytes, or the part a "Range: bytes=a-b" header asks for.
FakeReply rangedReply(const QByteArray& bytes, const QByteArray& type,
                      const RecordedRequest& request)
{
    FakeReply reply;
    reply.contentType = type;
    reply.headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
    // Without this header the value is empty and the whole body is sent with status 200.
    const QByteArray range = request.header("Range").trimmed();
    const qint64 total = bytes.size();
    // Several ranges in one header, or another unit, are not split up: the client gets everything,
    // as if it had asked for no range.
    if (!range.startsWith("bytes=") || range.contains(',')) {
        reply.status = 200;
        reply.body = bytes;
        return reply;
    }
    const QByteArray spec = range.mid(6);
    const qsizetype dash = spec.indexOf('-');
    bool fromOk = false;
    bool toOk = false;
    qint64 from = spec.left(dash).toLongLong(&fromOk);
    // An open end such as "500-" leaves toOk false and is filled in below with the last byte.
    qint64 to = dash < 0 ? -1 : spec.mid(dash + 1).toLongLong(&toOk);
    // Without a dash there is no range at all, so "bytes=5" is made to fail the check below and
    // gets 416.
    if (dash < 0) {
        fromOk = false;
    } else if (!fromOk && toOk && spec.left(dash).isEmpty()) {
        // "bytes=-N": the last N bytes.
        from = std::max<qint64>(0, total - to);
        // With 1000 bytes, "bytes=-200" gives 800 to 999. An N larger than the total starts at 0,
        // and N = 0 starts at 1000 and so ends in 416.
        to = total - 1;
        fromOk = true;
    } else if (!toOk) {
        to = total - 1;
    }
    // An end past the last byte is cut back, not refused; a start past it is refused.
    to = std::min(to, total - 1);
    if (!fromOk || from < 0 || from >= total || to < from) {
        reply.status = 416;
        reply.headers.append({QByteArray("Content-Range"), "bytes */" + QByteArray::number(total)});
        return reply;
    }
    reply.status = 206;
    reply.headers.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(from) + '-' +
                                                           QByteArray::number(to) + '/' +
                                                           QByteArray::number(total)});
    // Both ends are inclusive, hence the + 1: bytes 0 to 99 are 100 bytes.
    reply.body = bytes.mid(from, to - from + 1);
    return reply;
}

} // namespace

QString DemoMedia::picture(int n, const QString& caption) const
{
    // The number alone makes the path, so each picture needs its own; the caption does not tell
    // two apart.
    const QString path = QStringLiteral("/static/demo/picture-%1.png").arg(n);
    const QByteArray png = scenePng(n, caption);
    server.addRoute(path, [png](const auto&) { return FakeReply::raw(200, png, "image/png"); });
    return server.url(path).toString();
}

QString DemoMedia::voice(int n, int seconds) const
{
    const QString path = QStringLiteral("/static/demo/voice-%1.wav").arg(n);
    // The tone's length is given in milliseconds.
    const QByteArray wav = tessaro::test::toneWav(seconds * 1000);
    server.addRoute(path, [wav](const auto&) { return FakeReply::raw(200, wav, "audio/wav"); });
    return server.url(path).toString();
}

QString DemoMedia::file(const QString& name) const
{
    const QString path = QStringLiteral("/static/demo/") + name;
    // The name serves as both the last part of the path and the title printed in the PDF.
    const QByteArray pdf = reportPdf(name);
    server.addRoute(path,
                    [pdf](const auto&) { return FakeReply::raw(200, pdf, "application/pdf"); });
    return server.url(path).toString();
}

QString DemoClip::videoOr(const FakeMessagingServer& server) const
{
    // The fallback is the path the clip would have had; addDemoClip adds that route only once it
    // has the bytes.
    return video.isEmpty() ? server.url(QStringLiteral("/static/demo/clip.webm")).toString()
                           : video;
}

DemoClip addDemoClip(FakeMessagingServer& server, const QString& cacheDir)
{
    DemoClip clip;
    clip.width = kClipSize.width();
    clip.height = kClipSize.height();
    clip.seconds = kClipSeconds;
    const QString posterPath = QStringLiteral("/static/demo/clip-poster.png");
    // Drawn directly, not taken from the video, so the poster is there even when encoding fails.
    const QByteArray poster = tessaro::test::pngBytes(clipFrame(0));
    server.addRoute(posterPath,
                    [poster](const auto&) { return FakeReply::raw(200, poster, "image/png"); });
    clip.poster = server.url(posterPath).toString();

    // The version is part of the file name, so a clip of another version is simply not found.
    // Without a cache folder the name stays empty and the clip is made at each start.
    const QString cached =
        cacheDir.isEmpty() ? QString()
                           : QDir(cacheDir).filePath(
                                 QStringLiteral("demo-clip-v%1.webm").arg(kClipVersion));
    QByteArray webm;
    if (!cached.isEmpty()) {
        QFile file(cached);
        if (file.open(QIODevice::ReadOnly))
            webm = file.readAll();
    }
    // An unreadable or empty cache file counts as none and is made again.
    if (webm.isEmpty()) {
        // Written beside the cache entry and renamed when whole, so a server
        // stopped half way leaves no broken clip behind.
        QTemporaryDir scratch;
        const bool cacheUsable = !cached.isEmpty() && QDir().mkpath(cacheDir);
        // The process id keeps two servers that share a cache folder from writing the same partial
        // file. The scratch folder is deleted with its object, which is fine as the bytes are in
        // memory by then.
        const QString target =
            cacheUsable ? cached + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid())
                        : scratch.filePath(QStringLiteral("clip.webm"));
        QString why;
        if (!cacheUsable && !scratch.isValid())
            why = QStringLiteral("no folder to write it in");
        else if (encodeClip(target, why)) {
            QFile file(target);
            if (file.open(QIODevice::ReadOnly))
                webm = file.readAll();
        }
        if (webm.isEmpty()) {
            QFile::remove(target);
            if (why.isEmpty())
                why = QStringLiteral("the encoder wrote nothing");
            sayMedia(QStringLiteral("no demo video (%1); its messages show the poster only").arg(why));
            // The poster and sizes are already set, while video stays empty and tells videoOr to
            // use its fallback.
            return clip;
        }
        if (cacheUsable) {
            // QFile::rename does not overwrite, so an old entry must go first. The clip is served
            // from memory, so a failed rename only costs another encoding at the next start.
            QFile::remove(cached);
            QFile::rename(target, cached);
        }
    }
    const QString videoPath = QStringLiteral("/static/demo/clip.webm");
    // The handler holds the whole clip and cuts out the requested part each time, which lets a
    // player seek.
    server.addRoute(videoPath, [webm](const RecordedRequest& request) {
        return rangedReply(webm, QByteArrayLiteral("video/webm"), request);
    });
    clip.video = server.url(videoPath).toString();
    return clip;
}
