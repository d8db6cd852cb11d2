/*
 * Drives the picture loader against a fake HTTP server and real files in a temporary folder. The
 * fixture is prepared once and shared: a picture in our temp folder, one outside our folders, and
 * a link leading from inside to that second one. The tests climb from the address policy and the
 * memory cache on their own to whole loads, where policy, shared requests, decoding size and cache
 * act together. Each test that loads builds its own server and loader, so request counts start
 * from zero. Answers come only while the event loop turns, which loadNow() and runEventsUntil()
 * see to.
 */
#include "core/media/image_loader.h"
#include "core/media/image_loader_qml.h"
#include "core/media/image_source_policy.h"
#include "fake_messaging_server.h"
#include "window_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QByteArray pngBytes(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A QImage made from a size holds undefined pixels until it is filled.
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Loads and turns the event loop until the answer comes.
QImage loadNow(ImageLoader& loader, const QString& address, bool allowLocal = false,
               QSize requested = {})
{
    // Empty means "no answer yet"; a failed load does answer, with a null picture, so the two must
    // be kept apart.
    std::optional<QImage> result;
    // An answer given before load() returns is turned into a 1 x 1 picture. That is neither null
    // nor a size that a caller expects, so a callback made inside the call fails the test that
    // caused it.
    loader.load(address, allowLocal, requested, [&result](QImage image) { result = image; });
    // Never inside the call.
    if (result)
        return QImage(1, 1, QImage::Format_Mono);
    runEventsUntil([&] { return result.has_value(); }, 100000);
    return result.value_or(QImage());
}

} // namespace

// The one picture loader of the screens: what it may load, its two caches.
class TestImageLoader : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Built from the path of root_, so root_ must stay declared above it: members are initialised
    // in the order of declaration.
    AppPaths paths_{AppPaths::under(root_.path())};

private slots:
    // Qt Test runs this once, before the other slots. They only read these files, so their order
    // does not matter.
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        // prepare() reports trouble through an optional; an empty one means success.
        QVERIFY(!paths_.prepare().has_value());
        QFile own(QDir(paths_.temp()).filePath(QStringLiteral("pending.png")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write(pngBytes(4, 4));
        own.close();
        // Lies directly in the root folder. The "climbing out" row names it by going two folders
        // up from temp.
        QFile outside(QDir(root_.path()).filePath(QStringLiteral("elsewhere.png")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(pngBytes(4, 4));
        outside.close();
        // A link from inside our folder to a file outside it.
        QVERIFY(QFile::link(outside.fileName(),
                            QDir(paths_.documents()).filePath(QStringLiteral("link.png"))));
    }

    // Several refused rows pass allowLocal as true on purpose: the flag opens the way to existing
    // files in our own folders and to nothing else tried here.
    void sources_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowLocal");
        QTest::addColumn<bool>("accepted");

        const QString temp = paths_.temp();
        QTest::newRow("https") << "https://cdn.example/a.png" << false << true;
        QTest::newRow("http") << "http://127.0.0.1:8/a.png" << false << true;
        QTest::newRow("empty") << "" << false << false;
        // Three slashes leave the host part empty, so the scheme alone is not enough.
        QTest::newRow("no host") << "https:///a.png" << false << false;
        QTest::newRow("ftp") << "ftp://cdn.example/a.png" << false << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false;
        // Same address as the next row; only the flag differs, so the flag alone decides.
        QTest::newRow("own file, not allowed") << temp + "/pending.png" << false << false;
        QTest::newRow("own file") << temp + "/pending.png" << true << true;
        QTest::newRow("own file url") << "file://" + temp + "/pending.png" << true << true;
        // The text begins with our temp folder, so comparing prefixes without resolving ".." would
        // let it through.
        QTest::newRow("climbing out") << temp + "/../../elsewhere.png" << true << false;
        QTest::newRow("outside") << root_.path() + "/elsewhere.png" << true << false;
        // The path itself lies in documents; only following the link shows that the file is
        // elsewhere.
        QTest::newRow("link leading out") << paths_.documents() + "/link.png" << true << false;
        // A file of this name does exist in temp, yet a relative path is not looked up there.
        QTest::newRow("relative") << "pending.png" << true << false;
        QTest::newRow("missing") << temp + "/none.png" << true << false;
    }
    void sources()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowLocal);
        QFETCH(bool, accepted);
        QCOMPARE(imageFetchUrl(address, allowLocal, paths_).has_value(), accepted);
    }

    void memoryIsBoundedByBytes()
    {
        // 10 x 10 ARGB pictures take 400 bytes each.
        ImageMemoryCache cache(1000);
        QImage picture(10, 10, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        cache.put(QStringLiteral("a"), picture);
        cache.put(QStringLiteral("b"), picture);
        // take() hands out the picture and leaves it in the cache: a is found again below.
        QVERIFY(cache.take(QStringLiteral("a"))); // a is now the most recent
        // 800 + 400 = 1200 bytes would pass the limit of 1000, so the entry unused for longest has
        // to go. That is b, because a was taken after b was put in.
        cache.put(QStringLiteral("c"), picture);
        QCOMPARE(cache.bytes(), 800);
        QVERIFY(!cache.take(QStringLiteral("b")));
        QVERIFY(cache.take(QStringLiteral("a")));
        QVERIFY(cache.take(QStringLiteral("c")));
        // Larger than the whole budget: never kept, nothing else goes.
        cache.put(QStringLiteral("huge"), QImage(40, 40, QImage::Format_ARGB32));
        // 40 x 40 x 4 = 6400 bytes against a limit of 1000. Making room first would have emptied
        // the cache for nothing.
        QVERIFY(!cache.take(QStringLiteral("huge")));
        QCOMPARE(cache.count(), 2);
    }

    void loadsOnceOverTheNetwork()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/a.png"),
                        FakeReply::raw(200, pngBytes(40, 20), "image/png"));
        ImageLoader loader(paths_, QDir(paths_.temp()).filePath(QStringLiteral("images")));
        const QString address = server.origin() + QStringLiteral("/a.png");

        const QImage first = loadNow(loader, address, false, QSize(20, 20));
        // 40 x 20 fitted into 20 x 20 is halved, which keeps the proportions: 20 x 10.
        QCOMPARE(first.size(), QSize(20, 10));
        const QImage again = loadNow(loader, address, false, QSize(20, 20));
        QCOMPARE(again.size(), QSize(20, 10));
        // Counted on both sides: the loader started one request, and the server saw one.
        QCOMPARE(loader.requestCount(), 1);
        QCOMPARE(server.requests().size(), 1);
        // Session headers never go to picture hosts.
        QVERIFY(server.requests().first().header("authorization").isEmpty());
    }

    // Many views of one address at once (a list of messages opening): one
    // request, every view answered.
    void loadsUnderWayAreShared()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/a.png"),
                        FakeReply::raw(200, pngBytes(40, 20), "image/png"));
        server.setReply(QStringLiteral("/b.png"), FakeReply::raw(404, "no", "text/plain"));
        ImageLoader loader(paths_, QDir(paths_.temp()).filePath(QStringLiteral("images")));
        QList<QSize> answers;
        // All five loads start before the event loop turns, so the repeated addresses find the
        // first request still open.
        for (const char* path : {"/a.png", "/a.png", "/b.png", "/a.png", "/b.png"})
            loader.load(server.origin() + QString::fromLatin1(path), false, {},
                        [&answers](const QImage& image) { answers.append(image.size()); });
        QVERIFY(runEventsUntil([&] { return answers.size() == 5; }, 100000));
        // Only the numbers are compared, not the order of the answers. Three views get the 40 x 20
        // picture; the two for /b.png get a null picture, whose size is 0 x 0.
        QCOMPARE(answers.count(QSize(40, 20)), 3);
        QCOMPARE(answers.count(QSize(0, 0)), 2);
        QCOMPARE(loader.requestCount(), 2);
        QCOMPARE(server.requests().size(), 2);
        // A failure is not kept: the next view asks again.
        QVERIFY(loadNow(loader, server.origin() + QStringLiteral("/b.png")).isNull());
        QCOMPARE(server.requests().size(), 3);
    }

    // A refused scheme, a body that is no picture and an HTTP error all end in the same null
    // picture, so a view has one failure case to handle.
    void refusedAndBrokenGiveNothing()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/broken.png"), FakeReply::raw(200, "not a picture", "image/png"));
        server.setReply(QStringLiteral("/gone.png"), FakeReply::empty(404));
        ImageLoader loader(paths_, {});

        QVERIFY(loadNow(loader, QStringLiteral("ftp://x.example/a.png")).isNull());
        QVERIFY(loadNow(loader, server.origin() + QStringLiteral("/broken.png")).isNull());
        QVERIFY(loadNow(loader, server.origin() + QStringLiteral("/gone.png")).isNull());
        QCOMPARE(loadNow(loader, paths_.temp() + QStringLiteral("/pending.png"), true).size(),
                 QSize(4, 4));
        // The same path was loaded with permission just before: the flag counts for each call, and
        // an earlier success does not carry over.
        QVERIFY(loadNow(loader, paths_.temp() + QStringLiteral("/pending.png"), false).isNull());
    }

    // Fit takes the smaller of the two scale factors, Cover the larger, and neither goes above 1.
    // For 400 x 200 in a 40 x 40 box the factors are 0.1 and 0.2, giving 40 x 20 or 80 x 40.
    void decodeSizes_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("fit inside") << QSize(400, 200) << QSize(40, 40) << false << QSize(40, 20);
        QTest::newRow("cover the box") << QSize(400, 200) << QSize(40, 40) << true << QSize(80, 40);
        // Factors 20/400 = 0.05 and 60/200 = 0.3; the larger gives 120 x 60.
        QTest::newRow("cover a tall box") << QSize(400, 200) << QSize(20, 60) << true
                                          << QSize(120, 60);
        QTest::newRow("never larger") << QSize(30, 30) << QSize(60, 60) << true << QSize(30, 30);
        // Factors 1 and 0.4: the width already needs every pixel, so nothing is scaled down.
        QTest::newRow("covering needs the whole width")
            << QSize(100, 50) << QSize(100, 20) << true << QSize(100, 50);
        // A default QSize is invalid (-1 x -1). It and the 0 x 0 box below both mean the original
        // size.
        QTest::newRow("nothing asked") << QSize(400, 200) << QSize() << true << QSize(400, 200);
        QTest::newRow("an empty box") << QSize(400, 200) << QSize(0, 0) << false << QSize(400, 200);
        // The factor 0.01 would leave a height of 0.01 pixel; it is raised to 1, since a picture
        // without height would be null.
        QTest::newRow("a thin picture keeps a pixel")
            << QSize(1000, 1) << QSize(10, 10) << false << QSize(10, 1);
    }
    void decodeSizes()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, requested);
        QFETCH(bool, cover);
        QFETCH(QSize, expected);
        QCOMPARE(ImageLoader::imageDecodeSize(
                     original, requested,
                     cover ? ImageLoader::Scale::Cover : ImageLoader::Scale::Fit),
                 expected);
    }

    // A picture is decoded, and kept in memory, at the size it is shown at:
    // each shown size is its own entry.
    void picturesAreKeptAtTheirShownSize()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/big.png"),
                        FakeReply::raw(200, pngBytes(400, 200), "image/png"));
        ImageLoader loader(paths_, {});
        const QString address = server.origin() + QStringLiteral("/big.png");
        std::optional<QImage> covered;
        loader.load(address, false, QSize(40, 40), [&covered](QImage image) { covered = image; },
                    ImageLoader::Scale::Cover);
        QVERIFY(runEventsUntil([&] { return covered.has_value(); }, 100000));
        QCOMPARE(covered->size(), QSize(80, 40));
        // The cache holds the bytes of the scaled picture and not those of the 400 x 200 original.
        QCOMPARE(loader.memory().bytes(), covered->sizeInBytes());
        // Same address and same box, but scaled to fit: this must not be answered with the
        // covering picture, so a second entry appears.
        QCOMPARE(loadNow(loader, address, false, QSize(40, 40)).size(), QSize(40, 20));
        QCOMPARE(loader.memory().count(), 2);
        QCOMPARE(loadNow(loader, paths_.temp() + QStringLiteral("/pending.png"), true, QSize(2, 2))
                     .size(),
                 QSize(2, 2));
    }

    void qmlSources()
    {
        QCOMPARE(ImageLoaderQml::sourceOf(QString(), false), QString());
        QCOMPARE(ImageLoaderQml::sourceOf(QStringLiteral("https://a.example/x?y=1&z"), false),
                 QStringLiteral("image://tessaro-img/r/https%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z"));
        QVERIFY(ImageLoaderQml::sourceOf(QStringLiteral("/tmp/x.png"), true)
                    .startsWith(u"image://tessaro-img/l/"));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestImageLoader)
#include "tst_image_loader.moc"
