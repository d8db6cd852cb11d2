// Screens and windows of a private Xvfb display: listed by title with
// thumbnails, and a shared window arrives at the far end in its own size.
#include "core/webrtc/desktop_capturer.h"
#include "core/webrtc/peer_connection.h"
#include "task_probe.h"

#include <QImage>
#include <QProcess>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace tessaro;
using tessaro::test::TaskProbe;

namespace {

// An upper bound in milliseconds for each wait; qWaitFor returns as soon as its condition holds,
// so the full 20 s is spent only when a condition stays false.
constexpr int kWait = 20'000;

struct TestWindow {
    Window id = 0;
    QString title;
    QSize size;
};

} // namespace

// The slots share one X server, one Xlib connection and two windows, all made in initTestCase. The
// tests only read display_ and windows_, so they do not depend on each other's order.
class TestDesktopCapturer : public QObject {
    Q_OBJECT

    QProcess xvfb_;
    QString display_;
    // This connection owns the test windows: the X server destroys a client's windows when the
    // client disconnects, so it stays open until cleanupTestCase.
    Display* x_ = nullptr;
    QList<TestWindow> windows_;

    // Makes a mapped window filled with one background colour. The server paints that background
    // itself, so no expose handling or drawing is needed. The requests are only queued here; the
    // XSync in initTestCase makes sure they were carried out.
    TestWindow makeWindow(const QString& title, QPoint at, QSize size, unsigned long colour)
    {
        const int screen = DefaultScreen(x_);
        // The border width is 0, so the window's outer size equals the size the tests later expect
        // of its picture.
        Window w = XCreateSimpleWindow(x_, RootWindow(x_, screen), at.x(), at.y(), unsigned(size.width()),
                                       unsigned(size.height()), 0, 0, colour);
        const QByteArray utf8 = title.toUtf8();
        // With format 8 the length counts bytes, not characters: the second window's
        // five-character title is 15 bytes of UTF-8.
        XChangeProperty(x_, w, XInternAtom(x_, "_NET_WM_NAME", False),
                        XInternAtom(x_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
        XMapWindow(x_, w);
        return {w, title, size};
    }

private slots:
    void initTestCase()
    {
        // Xvfb picks a free display and tells its number on the descriptor.
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        QVERIFY2(xvfb_.waitForStarted(), "Xvfb is not installed");
        QVERIFY(QTest::qWaitFor([&] { return xvfb_.canReadLine() || xvfb_.waitForReadyRead(100); }, kWait));
        // The number comes with a line end, which trimmed() drops: "99\n" becomes ":99".
        display_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine().trimmed());
        x_ = XOpenDisplay(display_.toLatin1().constData());
        QVERIFY(x_);
        // Side by side: without a compositor an obscured part reads as undefined.
        windows_ = {makeWindow(QStringLiteral("Tessaro notes"), {10, 10}, QSize(320, 200), 0xCC3333),
                    makeWindow(QStringLiteral("第二个窗口"), {400, 300}, QSize(240, 160), 0x33CC33)};
        // Acting as the window manager: the client list names both.
        const unsigned long ids[] = {windows_[0].id, windows_[1].id};
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence the
        // unsigned long ids. The 2 counts elements, not bytes.
        XChangeProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_CLIENT_LIST", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(ids), 2);
        // Waits until the server has processed the queue. The capturer is given only the display
        // name, so without this it could look before the windows and the client list exist.
        XSync(x_, False);
    }

    void cleanupTestCase()
    {
        // x_ is still null if initTestCase failed before opening the display, as this slot runs
        // even then. The connection closes before the server ends, because Xlib exits the process
        // when it finds its server gone.
        if (x_)
            XCloseDisplay(x_);
        xvfb_.terminate();
        xvfb_.waitForFinished();
    }

    void listsTheScreenAndEveryWindowByTitleWithThumbnails()
    {
        const DesktopCapturer capturer(display_);
        const QList<DesktopSource> sources = capturer.sources(true, true);
        // One screen and two windows; the screen comes first, so window i is at sources[i + 1].
        QCOMPARE(sources.size(), 3);
        QCOMPARE(sources[0].kind, DesktopSource::Kind::screen);
        QCOMPARE(sources[0].id, QStringLiteral("0"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(sources[i + 1].kind, DesktopSource::Kind::window);
            QCOMPARE(sources[i + 1].name, windows_[i].title);
            QCOMPARE(sources[i + 1].id, QString::number(windows_[i].id));
        }
        QCOMPARE(capturer.sources(false, true).size(), 2);
        QCOMPARE(capturer.sources(true, false).size(), 1);

        for (const DesktopSource& source : sources) {
            const QImage thumb = QImage::fromData(capturer.thumbnail(source.id, QSize(96, 54)));
            QVERIFY2(!thumb.isNull(), qPrintable(source.name));
            // Only an upper bound: a 320x200 window that keeps its proportions comes out at about
            // 86x54, which passes.
            QVERIFY(thumb.width() <= 96 && thumb.height() <= 54);
        }
        // The first window's thumbnail shows its own colour.
        const QImage red = QImage::fromData(capturer.thumbnail(sources[1].id, QSize(96, 54)));
        // The comparison is exact, so scaling and encoding must leave the flat colour unchanged.
        QCOMPARE(red.pixelColor(red.width() / 2, red.height() / 2), QColor(0xCC, 0x33, 0x33));
        QVERIFY(capturer.thumbnail(QStringLiteral("not-a-window"), QSize(96, 54)).isEmpty());
    }

    void withoutADisplayThereIsNothingToShare()
    {
        const DesktopCapturer capturer(QStringLiteral(":4242"));
        QVERIFY(capturer.sources(true, true).isEmpty());
        QVERIFY(capturer.thumbnail(QStringLiteral("0"), QSize(96, 54)).isEmpty());
    }

    void aSharedWindowArrivesInItsOwnSize()
    {
        PeerConnectionConfig config;
        config.localAddresses = {QStringLiteral("127.0.0.1")};
        config.audioOutput = QStringLiteral("fakesink"); // no sound server here
        PeerConnection sender(config);
        PeerConnection receiver(config);
        // Both directions are connected before createOffer, so that no candidate is emitted while
        // nobody listens.
        QObject::connect(&sender, &PeerConnection::iceCandidate, &receiver,
                         [&](const IceCandidateLine& c) { receiver.addIceCandidate(c); });
        QObject::connect(&receiver, &PeerConnection::iceCandidate, &sender,
                         [&](const IceCandidateLine& c) { sender.addIceCandidate(c); });
        QVideoSink sink;
        receiver.setRemoteVideoSink(&sink);
        MediaSourceSpec window = MediaSourceSpec::windowCapture(windows_[0].id);
        // The window id means something only on the private display, so the source has to name
        // that display as well.
        window.display = display_;
        // The track is added before the offer is made, so the offer has a line for it. The
        // receiver adds none: the picture flows one way.
        sender.addSendTrack(window);
        TaskProbe<QString> offer(sender.createOffer());
        QVERIFY(QTest::qWaitFor([&] { return offer.done(); }, kWait));
        QVERIFY2(offer.succeeded(), qPrintable(offer.errorText()));
        TaskProbe<> applied(receiver.setRemoteDescription(SdpKind::offer, offer.value()));
        QVERIFY(QTest::qWaitFor([&] { return applied.done(); }, kWait));
        TaskProbe<QString> answer(receiver.createAnswer());
        QVERIFY(QTest::qWaitFor([&] { return answer.done(); }, kWait));
        QVERIFY2(answer.succeeded(), qPrintable(answer.errorText()));
        // Not waited for by itself: the wait for a valid frame below covers it, since no picture
        // arrives until the answer has been applied.
        TaskProbe<> done(sender.setRemoteDescription(SdpKind::answer, answer.value()));
        // The track sends its black standby picture until the window's
        // capture is selected; a slow start may show a few of those first.
        QVERIFY(QTest::qWaitFor([&] { return sink.videoFrame().isValid(); }, kWait));
        // The result is ignored on purpose: after a timeout the QCOMPARE below fails and prints
        // the size that did arrive.
        QTest::qWaitFor([&] { return sink.videoFrame().size() == windows_[0].size; }, kWait);
        QCOMPARE(sink.videoFrame().size(), windows_[0].size);
    }
};

QTEST_MAIN(TestDesktopCapturer)
#include "tst_desktop_capturer.moc"
