// The call video view painting frames of a stream's sink with the software
// renderer, as the call screens show them.
#include "core/webrtc/call_media_stream.h"
#include "core/webrtc/call_video_view.h"
#include "log_capture.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace tessaro;
using tessaro::test::LogCapture;

namespace {

// Turns a QImage into a video frame with the same pixels, so the tests can push known colours
// through a stream's sink.
QVideoFrame frameOf(const QImage& image)
{
    // The image gets the frame's own pixel layout first, so the rows can be copied byte for byte.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
    frame.map(QVideoFrame::WriteOnly);
    // Copied row by row because a line of the frame may be longer than the pixels in it. For a 64
    // pixel wide image 256 bytes are copied, and the next row starts at bytesPerLine.
    for (int y = 0; y < rgba.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgba.constScanLine(y),
               size_t(rgba.width() * 4));
    // The writing must end before the frame is handed on, since a reader maps it again.
    frame.unmap();
    return frame;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

struct Stage {
    // Must stay declared before view, whose initializer already needs the window's content item.
    QQuickWindow window;
    CallVideoView* view = new CallVideoView(window.contentItem());

    Stage()
    {
        // Twice as wide as high, with (100, 50) as the centre the tests sample.
        window.resize(200, 100);
        view->setSize(QSizeF(200, 100));
        window.show();
    }

    QImage grab() { return window.grabWindow(); }
};

} // namespace

class TestCallVideoView : public QObject {
    Q_OBJECT

private slots:
    void withoutAStreamThePlaceholderShows()
    {
        Stage stage;
        QVERIFY(!stage.view->ready());
        const QImage shot = stage.grab();
        QCOMPARE(shot.pixelColor(100, 50), QColor(0x2A, 0x2D, 0x34));
    }

    void fitDecidesWhatOfTheFrameIsSeen_data()
    {
        QTest::addColumn<CallVideoView::Fit>("fit");
        QTest::addColumn<QColor>("edge");
        // A square red frame in a 2:1 view: cover fills the width, contain
        // leaves the placeholder on both sides.
        QTest::newRow("cover") << CallVideoView::Cover << QColor(Qt::red);
        // The 64 by 64 frame is scaled to 100 by 100 here, which leaves 50 pixels of placeholder
        // on each side. Cover scales it to 200 by 200 and loses the top and bottom instead.
        QTest::newRow("contain") << CallVideoView::Contain << QColor(0x2A, 0x2D, 0x34);
    }

    void fitDecidesWhatOfTheFrameIsSeen()
    {
        QFETCH(CallVideoView::Fit, fit);
        QFETCH(QColor, edge);
        Stage stage;
        // Declared after the stage, so it is destroyed first, while the view is still bound to it.
        CallMediaStream stream(QStringLiteral("s1"));
        stream.setTracks(true, true);
        stage.view->setFit(fit);
        stage.view->setStream(&stream);
        stream.videoSink()->setVideoFrame(frameOf(solid(QSize(64, 64), Qt::red)));
        const QImage shot = stage.grab();
        QCOMPARE(shot.pixelColor(100, 50), QColor(Qt::red));
        // x = 5 lies inside the left band that Contain leaves free, so this pixel tells the two
        // fits apart; the centre is red in both.
        QCOMPARE(shot.pixelColor(5, 50), edge);
    }

    void frameSizesAreReportedOncePerChange()
    {
        Stage stage;
        CallMediaStream stream(QStringLiteral("s1"));
        stream.setTracks(true, true);
        QSignalSpy sizes(stage.view, &CallVideoView::frameSizeChanged);
        stage.view->setStream(&stream);
        QCOMPARE(sizes.count(), 0); // no frame yet: nothing to report
        // Three frames of one size must give a single signal, since only a change of size is
        // reported.
        for (int i = 0; i < 3; ++i)
            stream.videoSink()->setVideoFrame(frameOf(solid(QSize(320, 240), Qt::blue)));
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(stage.view->frameSize(), QSize(320, 240));
        stream.videoSink()->setVideoFrame(frameOf(solid(QSize(640, 480), Qt::blue)));
        QCOMPARE(sizes.count(), 2);
        QCOMPARE(stage.view->frameSize(), QSize(640, 480));
    }

    void theSameStreamIsBoundOnceUntilItsPictureChanges()
    {
        LogCapture log;
        Stage stage;
        CallMediaStream stream(QStringLiteral("s1"));
        // Starts without video, so that the track can arrive later.
        stream.setTracks(true, false);
        stage.view->setStream(&stream);
        stage.view->setStream(&stream);
        // Bindings are counted by this log line, so a change to its wording breaks the test even
        // if the view still works.
        QCOMPARE(log.linesContaining(QStringLiteral("画面绑流：s1")).size(), 1);
        // A late video track binds again, showing its frames.
        stream.setTracks(true, true);
        QCOMPARE(log.linesContaining(QStringLiteral("画面绑流：s1")).size(), 2);
        stream.videoSink()->setVideoFrame(frameOf(solid(QSize(32, 16), Qt::green)));
        QCOMPARE(stage.grab().pixelColor(100, 50), QColor(Qt::green));
        // Changing the fit must not bind again, so the count stays at two.
        stage.view->setFit(CallVideoView::Contain);
        QCOMPARE(log.linesContaining(QStringLiteral("画面绑流：s1")).size(), 2);
    }

    void aStreamThatGoesAwayLeavesThePlaceholder()
    {
        Stage stage;
        // Created on the heap so that it can be deleted while the view still shows it.
        auto* stream = new CallMediaStream(QStringLiteral("s1"));
        stream->setTracks(true, true);
        stage.view->setStream(stream);
        stream->videoSink()->setVideoFrame(frameOf(solid(QSize(32, 16), Qt::green)));
        delete stream;
        // No setStream call comes in between: the view has to notice the deletion itself and drop
        // the last green frame.
        QVERIFY(!stage.view->ready());
        QCOMPARE(stage.grab().pixelColor(100, 50), QColor(0x2A, 0x2D, 0x34));
    }
};

// The view needs a real window, so this test runs with a GUI application.
QTEST_MAIN(TestCallVideoView)
#include "tst_call_video_view.moc"
