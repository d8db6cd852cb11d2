/*
 * Shows ContactAvatar items in a real window and checks what they display, with pictures coming
 * from a local fake server. Each test sets the server's replies first, then creates a QML window
 * that gets the server's origin as an initial property, waits for the first frame, and polls the
 * inner picture's properties while events run, since loading is asynchronous. One test reads
 * geometry, placeholder state and grabbed pixels. The other uses the byte count of the window's
 * image cache to tell the size a picture was decoded at.
 */
#include "core/media/image_loader.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "fake_messaging_server.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// One solid colour lets a single probed pixel tell whether the picture was drawn. The PNG is
// encoded in memory, so no test file is needed.
QByteArray redPng(int width = 60, int height = 60)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// At a window 750 wide one rpx is one pixel.
const char* const kAvatars = R"QML(
import QtQuick
import Tessaro
Window {
    width: 750; height: 400; visible: true; color: "white"
    property string origin
    property string localFile
    Row {
        spacing: 20
        ContactAvatar { objectName: "square"; px: 40; size: 90; avatar: origin + "/red.png" }
        ContactAvatar { objectName: "circle"; size: 90; radius: 4; circleAvatar: true; avatar: origin + "/red.png" }
        ContactAvatar { objectName: "gone"; size: 90; avatar: origin + "/gone.png"; showOnline: true }
        ContactAvatar { objectName: "local"; size: 90; avatar: localFile }
        ContactAvatar { objectName: "none"; size: 90; radius: 20 }
    }
}
)QML";

// One avatar whose box grows.
const char* const kGrowing = R"QML(
import QtQuick
import Tessaro
Window {
    id: root
    width: 750; height: 400; visible: true; color: "white"
    property string origin
    property int side: 40
    ContactAvatar { objectName: "avatar"; px: root.side; avatar: root.origin + "/wide.png" }
}
)QML";

// The inner item carries ready, placeholder and radius, and its width is the picture's own edge;
// the avatar item around it is larger.
QQuickItem* pictureOf(QQuickItem* avatar)
{
    return findItem(avatar, QStringLiteral("contactAvatarImage"));
}

} // namespace

class TestContactAvatar : public QObject {
    Q_OBJECT

private slots:
    // Sizes in pixels or rpx, round or rounded corners, the placeholder for
    // a failed, refused or missing picture, drawn clipped offscreen.
    void avatarsRenderOffscreen()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/red.png"), FakeReply::raw(200, redPng(), "image/png"));
        // The 404 takes the avatar through a failed load, as opposed to an address that is refused
        // or never given.
        server.setReply(QStringLiteral("/gone.png"), FakeReply::empty(404));

        WindowHarness harness;
        WindowContext* context = harness.hub().createWindow({});
        QQmlComponent component(context->engine());
        component.setData(kAvatars, QUrl(QStringLiteral("qrc:/test/Avatars.qml")));
        // Initial properties are in place before creation completes, so the avatars' addresses are
        // built on the real origin. The root is declared after the harness and so is destroyed
        // before it, while the engine it was created with is still there.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("origin"), server.origin()},
             {QStringLiteral("localFile"), QStringLiteral("file:///etc/hosts")}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(waitForFirstFrame(window));

        QQuickItem* square = findItem(window, QStringLiteral("square"));
        QQuickItem* circle = findItem(window, QStringLiteral("circle"));
        QQuickItem* gone = findItem(window, QStringLiteral("gone"));
        QQuickItem* local = findItem(window, QStringLiteral("local"));
        QQuickItem* none = findItem(window, QStringLiteral("none"));
        // Only the three avatars that ask the server are waited for. The local and the empty one
        // have no reply to wait for and are checked directly afterwards.
        QVERIFY(runEventsUntil(
            [&] {
                return pictureOf(square)->property("ready").toBool()
                       && pictureOf(circle)->property("ready").toBool()
                       && pictureOf(gone)->property("placeholder").toBool();
            },
            200000));

        // px wins over size; the box is 6 rpx larger.
        QCOMPARE(pictureOf(square)->width(), 40.0);
        QCOMPARE(square->width(), 46.0);
        // This avatar sets no radius, so 10 is the default, and it stays 10 on an edge of 40
        // instead of shrinking with it.
        QCOMPARE(pictureOf(square)->property("radius").toReal(), 10.0);
        // A circle ignores the radius.
        QCOMPARE(pictureOf(circle)->property("radius").toReal(), 45.0);
        QCOMPARE(pictureOf(none)->property("radius").toReal(), 20.0);
        // Failed, refused (not http) and missing pictures show the placeholder.
        QVERIFY(pictureOf(local)->property("placeholder").toBool());
        QVERIFY(pictureOf(none)->property("placeholder").toBool());
        QVERIFY(!pictureOf(square)->property("placeholder").toBool());
        // The dot follows showOnline, which only this avatar sets, and a failed picture does not
        // hide it. In the other avatar the dot exists but is invisible, so the lookup still has to
        // find it.
        QVERIFY(findItem(gone, QStringLiteral("contactAvatarOnlineDot"))->isVisible());
        QVERIFY(!findItem(square, QStringLiteral("contactAvatarOnlineDot"))->isVisible());
        QVERIFY(findItem(gone, QStringLiteral("contactAvatarPlaceholderIcon"))->isVisible());
        // The file address must not have been turned into a request to the server either.
        QVERIFY(server.requestsTo(QStringLiteral("/etc/hosts")).isEmpty());

        // Scene coordinates are used directly as pixel positions in the grab, which holds at a
        // device pixel ratio of 1.
        const QImage grab = window->grabWindow();
        const QPointF c = circle->mapToScene(QPointF(0, 0));
        // The circle's centre is the picture; its corner is the window's white.
        QCOMPARE(QColor(grab.pixel(int(c.x()) + 45, int(c.y()) + 45)), QColor(Qt::red));
        // This point is about 62 pixels from the centre probed above, well past the radius of 45,
        // so red here would mean the picture is not clipped to its circle.
        QCOMPARE(QColor(grab.pixel(int(c.x()) + 1, int(c.y()) + 1)), QColor(Qt::white));
        const QPointF s = square->mapToScene(QPointF(0, 0));
        QCOMPARE(QColor(grab.pixel(int(s.x()) + 20, int(s.y()) + 20)), QColor(Qt::red));
        const QPointF n = none->mapToScene(QPointF(0, 0));
        // Halfway along the top edge the placeholder's grey background shows. The next probe at 1,
        // 1 is about 27 pixels from the corner's centre at 20, 20, outside its radius of 20, so
        // the window's white shows there.
        QCOMPARE(QColor(grab.pixel(int(n.x()) + 45, int(n.y()) + 3)), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(QColor(grab.pixel(int(n.x()) + 1, int(n.y()) + 1)), QColor(Qt::white));
    }

    // A picture is decoded at the size the avatar shows it, covering its
    // square, and again larger when the avatar grows past it.
    void theDecodeFollowsTheShownSize()
    {
        FakeMessagingServer server;
        QVERIFY(server.start());
        // The source is larger than either decode expected below, so a full-size decode would
        // stand out at once: 400 x 200 at four bytes is 320000 bytes.
        server.setReply(QStringLiteral("/wide.png"),
                        FakeReply::raw(200, redPng(400, 200), "image/png"));
        WindowHarness harness;
        WindowContext* context = harness.hub().createWindow({});
        QQmlComponent component(context->engine());
        component.setData(kGrowing, QUrl(QStringLiteral("qrc:/test/Growing.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("origin"), server.origin()}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(waitForFirstFrame(window));
        // This is a reference to the live cache, so the later calls see each decode as it is
        // added.
        const ImageMemoryCache& memory = context->container().read(imageLoaderProvider).memory();
        QQuickItem* picture = pictureOf(findItem(window, QStringLiteral("avatar")));
        QCOMPARE(picture->width(), 40.0);
        QVERIFY(runEventsUntil([&] { return picture->property("ready").toBool(); }, 200000));
        // The byte counts below assume one device pixel per unit; at a higher ratio the same
        // avatar would cover more pixels.
        QCOMPARE(window->effectiveDevicePixelRatio(), 1.0);
        // 40 x 40 covered by a 2:1 picture: 80 x 40, four bytes a pixel.
        QCOMPARE(memory.bytes(), 80 * 40 * 4);

        // Covering 100 x 100 with a 2:1 picture takes 200 x 100, or 80000 bytes. The first
        // decode's 12800 bytes stay cached beside it, 92800 in all. The wait is on the cache count
        // because ready was already true before the avatar grew and would not prove a second
        // decode.
        root->setProperty("side", 100);
        QVERIFY(runEventsUntil([&] { return memory.count() == 2; }, 200000));
        QCOMPARE(memory.bytes(), (80 * 40 + 200 * 100) * 4);
        QVERIFY(runEventsUntil([&] { return picture->property("ready").toBool(); }, 200000));
    }
};

QTEST_MAIN(TestContactAvatar)
#include "tst_contact_avatar.moc"
