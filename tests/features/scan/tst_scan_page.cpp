#include "core/media/media_picker.h"
#include "core/net/api_exception.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "features/home/home_tab_index.h"
#include "features/scan/barcode_scanner.h"
#include "features/scan/qr_picture_item.h"
#include "core/media/scan_camera.h"
#include "core/util/owner_guard.h"
#include "features/scan/scan_page_model.h"
#include "fake_group_state.h"
#include "gate.h"
#include "log_capture.h"
#include "main_window_rig.h"
#include "window_taps.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kBase = QStringLiteral("https://im.example");

// A camera that fails to start when told to, and otherwise delivers the
// pictures a test hands it while it runs.
class FakeScanCamera final : public ScanCamera {
    Q_OBJECT
public:
    std::optional<ScanCameraError> startFailure;
    bool torch = false;
    bool lit = false;
    int starts = 0;
    bool running = false;

    QCoro::Task<> start() override
    {
        ++starts;
        if (startFailure)
            throw *startFailure;
        running = true;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        running = false;
        co_return;
    }
    [[nodiscard]] bool hasTorch() const override { return torch; }
    [[nodiscard]] bool torchOn() const override { return lit; }
    void setTorch(bool on) override
    {
        lit = on;
        emit torchChanged();
    }
    // One picture, as the camera sends it; false while it is stopped.
    bool deliver(const QImage& picture)
    {
        if (!running)
            return false;
        emit frame(picture);
        return true;
    }
};

// A camera's picture of a QR code of text: the code amid a grey scene.
QImage cameraPictureOf(const QString& text)
{
    const QImage code = qrPicture(qrModules(text), 6, 4);
    QImage scene(code.width() + 160, code.height() + 240, QImage::Format_RGB32);
    scene.fill(QColor(0x80, 0x80, 0x80));
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); ++x)
            scene.setPixel(x + 80, y + 120, code.pixel(x, y));
    }
    return scene;
}

// The page's services over fakes: every effect recorded, the server's
// answers and the user's choices set by the test.
struct ScanRig {
    FakeScanCamera* camera = nullptr;
    int camerasMade = 0;
    bool desktop = false;
    QStringList toasts;
    QStringList links;
    QStringList asked;
    bool copyChosen = true;
    QStringList copied;
    QList<ScanInternalTarget> verified;
    std::function<ScanVerdict(const ScanInternalTarget&)> verdictOf = [](const ScanInternalTarget&) {
        return ScanVerdict{};
    };
    Gate* verifyHold = nullptr;
    QStringList opened;
    QList<QVariant> openedExtras;
    Gate* openHold = nullptr;
    std::optional<QString> picked;
    bool pickFails = false;
    int picks = 0;
    std::unique_ptr<ScanPageModel> model;

    ScanServices services()
    {
        ScanServices s;
        s.basics.translate = [](const QString& key, const TranslateParams&) { return key; };
        s.basics.toast = [this](const QString& t) { toasts.append(t); };
        s.desktopFeatures = desktop;
        s.serverBase = kBase;
        s.makeCamera = [this]() -> std::unique_ptr<ScanCamera> {
            ++camerasMade;
            auto made = std::make_unique<FakeScanCamera>();
            camera = made.get();
            return made;
        };
        s.verify = [this](ScanInternalTarget target) -> QCoro::Task<ScanVerdict> {
            verified.append(target);
            if (verifyHold)
                co_await verifyHold->wait();
            co_return verdictOf(target);
        };
        s.openLink = [this](const QString& address) { links.append(address); };
        s.openAndWait = [this](QString location, QVariant extra) -> QCoro::Task<> {
            opened.append(location);
            openedExtras.append(extra);
            if (openHold)
                co_await openHold->wait();
        };
        s.pickPicture = [this]() -> QCoro::Task<std::optional<QString>> {
            ++picks;
            if (pickFails)
                throw std::runtime_error("the picker broke");
            co_return picked;
        };
        s.askCopy = [this](QString text) -> QCoro::Task<bool> {
            asked.append(text);
            co_return copyChosen;
        };
        s.copy = [this](const QString& text) { copied.append(text); };
        return s;
    }

    ScanPageModel& start()
    {
        model = std::make_unique<ScanPageModel>();
        model->setServices(services());
        model->firstFrameShown();
        return *model;
    }
};

// The album of the window: the one picture the test chose, or none.
class OnePicturePicker final : public MediaPicker {
public:
    QString path;
    int picks = 0;

    QCoro::Task<QList<PickedMedia>> pickImages(int limit) override
    {
        ++picks;
        if (path.isEmpty() || limit < 1)
            co_return {};
        PickedMedia picked;
        picked.path = path;
        picked.kind = MediaKind::image;
        co_return {picked};
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return {}; }
};

// The main window in the phone layout (desktop features off, so the scan
// page is reachable), signed in as Ann, with a fake camera and album. Bob
// owns "Climbers <i>club</i>", which Ann is not in.
struct ScanWindowRig : MainWindowRig {
    FakeGroupState groups{server, session, chat, harness.clock()};
    FakeScanCamera* camera = nullptr;
    OnePicturePicker album;
    // Every camera made fails to start with it.
    std::optional<ScanCameraError> cameraFailure;
    QString bob;
    QString climbers;

    ScanWindowRig()
    {
        addAnn();
        bob = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        climbers = chat.addGroup(QStringLiteral("Climbers <i>club</i>"), bob, {});
        windowSetup = [this](WindowContext& w) {
            w.container().overrideValue(scanCameraFactoryProvider,
                                        ScanCameraFactory{[this]() -> std::unique_ptr<ScanCamera> {
                                            auto made = std::make_unique<FakeScanCamera>();
                                            made->startFailure = cameraFailure;
                                            camera = made.get();
                                            return made;
                                        }});
            w.container().overrideInstance<MediaPicker>(mediaPickerProvider, album);
        };
    }

    [[nodiscard]] QObject* scanModel() const
    {
        QQuickItem* page = inTop(QStringLiteral("scanPage"));
        return page ? page->property("pageModel").value<QObject*>() : nullptr;
    }
    [[nodiscard]] bool cameraRunning() const
    {
        QObject* model = scanModel();
        return model && model->property("cameraRunning").toBool();
    }
    [[nodiscard]] QQuickItem* onScreen(const QString& name) const
    {
        return findItem(window()->contentItem(), name);
    }
};

bool settle(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 5000);
}

} // namespace

class TestScanPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A picture file of a QR code of text (no code for an empty text).
    QString pictureOf(const QString& name, const QString& text)
    {
        const QString path = dir_.filePath(name);
        QImage picture = text.isEmpty() ? QImage(200, 200, QImage::Format_RGB32)
                                        : qrPicture(qrModules(text), 8, 4);
        if (text.isEmpty())
            picture.fill(Qt::white);
        picture.save(path, "PNG");
        return path;
    }

private slots:
    // What a scanned text leads to: a link is opened, text is shown for
    // copying, only a code under the server's own base is sent to the server;
    // the camera runs again afterwards.
    void scannedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");

        QTest::newRow("web link") << "https://news.example/a?b=1" << "https://news.example/a?b=1"
                                  << "" << "" << "";
        QTest::newRow("capital scheme") << "HTTP://News.example" << "HTTP://News.example" << ""
                                        << "" << "";
        QTest::newRow("plain word") << "  hello  " << "" << "hello" << "" << "";
        QTest::newRow("CJK text") << "你好，世界" << "" << "你好，世界" << "" << "";
        QTest::newRow("server code") << kBase + "/group/qr/g1x2" << "" << "" << "/group/qr/g1x2"
                                     << "g1x2";
        QTest::newRow("server code with query") << kBase + "/u/T?x=1" << "" << "" << "/u/T?x=1"
                                                << "T?x=1";
        // Another host for any resolver: never posted with the session.
        QTest::newRow("double slash") << kBase + "//evil.example/x/T"
                                      << kBase + "//evil.example/x/T" << "" << "" << "";
        QTest::newRow("base inside text") << "see " + kBase + "/u/T" << "" << "see " + kBase + "/u/T"
                                          << "" << "";
        QTest::newRow("base alone") << kBase << kBase << "" << "" << "";
    }
    void scannedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, shown);
        QFETCH(QString, path);
        QFETCH(QString, token);
        ScanRig rig;
        ScanPageModel& page = rig.start();
        QVERIFY(settle([&] { return page.cameraRunning(); }));

        TaskProbe<> handled(page.handle(text));
        QVERIFY(settle([&] { return handled.done(); }));
        QVERIFY(handled.succeeded());
        QCOMPARE(rig.links, link.isEmpty() ? QStringList() : QStringList{link});
        QCOMPARE(rig.asked, shown.isEmpty() ? QStringList() : QStringList{shown});
        QCOMPARE(rig.copied, shown.isEmpty() ? QStringList() : QStringList{shown});
        if (path.isEmpty()) {
            QVERIFY(rig.verified.isEmpty());
        } else {
            QCOMPARE(rig.verified.size(), 1);
            QCOMPARE(rig.verified.first(), (ScanInternalTarget{path, token}));
        }
        QVERIFY(!page.busy());
        QVERIFY(page.cameraRunning());
    }

    // Copying puts exactly the scanned text on the clipboard and says so;
    // cancelling copies nothing.
    void copyingTheText()
    {
        ScanRig rig;
        ScanPageModel& page = rig.start();
        QVERIFY(finishTask(page.handle(QStringLiteral("line one\nline two"))));
        QCOMPARE(rig.copied, QStringList{QStringLiteral("line one\nline two")});
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("common.copyOk")});

        rig.copyChosen = false;
        QVERIFY(finishTask(page.handle(QStringLiteral("other"))));
        QCOMPARE(rig.copied.size(), 1);
        QCOMPARE(rig.toasts.size(), 1);
    }

    // The server's verdict names the page to open, its ids encoded; anything
    // else is "no data".
    void verdicts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("loginToken");
        QTest::addColumn<QString>("route");

        QTest::newRow("group") << "groupInfo" << "g-1" << "" << "/message/group/info?group_id=g-1";
        QTest::newRow("group id with & and /")
            << "groupInfo" << "a&b/c d" << "" << "/message/group/info?group_id=a%26b%2Fc%20d";
        QTest::newRow("user") << "userInfo" << "42" << "" << "/contacts/detail?id=42";
        QTest::newRow("user without id") << "userInfo" << "" << "" << "";
        QTest::newRow("qr login") << "qrLogin" << "" << "t=1&x" << "/login/qrlogin?token=t%3D1%26x";
        QTest::newRow("qr login without token") << "qrLogin" << "7" << "" << "";
        QTest::newRow("unknown action") << "payment" << "7" << "" << "";
        QTest::newRow("no action") << "" << "7" << "" << "";
    }
    void verdicts()
    {
        QFETCH(QString, action);
        QFETCH(QString, id);
        QFETCH(QString, loginToken);
        QFETCH(QString, route);
        ScanRig rig;
        rig.verdictOf = [&](const ScanInternalTarget&) {
            ScanVerdict v;
            v.action = action;
            v.id = id;
            v.loginToken = loginToken;
            return v;
        };
        ScanPageModel& page = rig.start();
        LogCapture log;
        QVERIFY(finishTask(page.handle(kBase + QStringLiteral("/code/T1"))));
        if (route.isEmpty()) {
            QVERIFY(rig.opened.isEmpty());
            QCOMPARE(rig.toasts, QStringList{QStringLiteral("common.noData")});
            QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 服务端没给可识别的 action：") + action)
                         .size(),
                     1);
        } else {
            QCOMPARE(rig.opened, QStringList{route});
            QVERIFY(rig.toasts.isEmpty());
        }
    }

    // A group's code opens its join page with the information the server
    // sent; the camera stays off until that page is closed.
    void aGroupCodeWaitsForItsPage()
    {
        ScanRig rig;
        Gate closed;
        rig.openHold = &closed;
        rig.verdictOf = [](const ScanInternalTarget&) {
            return ScanVerdict::fromJson(QJsonObject{{"action", "groupInfo"},
                                                     {"id", "g-9"},
                                                     {"name", "Climbers"},
                                                     {"groupUserCount", 3}});
        };
        ScanPageModel& page = rig.start();
        QVERIFY(settle([&] { return page.cameraRunning(); }));
        TaskProbe<> handled(page.handle(kBase + QStringLiteral("/group/qr/T")));
        QVERIFY(settle([&] { return rig.opened.size() == 1; }));
        const auto info = rig.openedExtras.first().value<GroupJoinInfo>();
        QCOMPARE(info.name, QStringLiteral("Climbers"));
        QVERIFY(page.busy());
        QVERIFY(!page.cameraRunning());
        QVERIFY(!rig.camera->deliver(cameraPictureOf(kBase + QStringLiteral("/group/qr/T"))));

        closed.release();
        QVERIFY(settle([&] { return handled.done(); }));
        QVERIFY(page.cameraRunning());
        QVERIFY(!page.busy());
        QCOMPARE(rig.verified.size(), 1);
    }

    // A code the camera sees is decoded and handled; a second sight of it
    // while the first is handled does nothing.
    void theCameraSeesACode()
    {
        ScanRig rig;
        Gate answer;
        rig.verifyHold = &answer;
        ScanPageModel& page = rig.start();
        QVERIFY(settle([&] { return page.cameraRunning(); }));
        const QString code = kBase + QStringLiteral("/group/qr/g7");
        QVERIFY(rig.camera->deliver(cameraPictureOf(code)));
        QVERIFY(settle([&] { return rig.verified.size() == 1; }));
        QCOMPARE(rig.verified.first().token, QStringLiteral("g7"));
        TaskProbe<> again(page.handle(code));
        QVERIFY(again.done());
        QCOMPARE(rig.verified.size(), 1);

        answer.release();
        QVERIFY(settle([&] { return page.cameraRunning() && !page.busy(); }));
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("common.noData")});
    }

    // A failed verification shows the server's words and the camera runs again.
    void aFailedVerification()
    {
        ScanRig rig;
        rig.verdictOf = [](const ScanInternalTarget&) -> ScanVerdict {
            throw UnknownApiException(QStringLiteral("二维码已过期"));
        };
        ScanPageModel& page = rig.start();
        LogCapture log;
        QVERIFY(finishTask(page.handle(kBase + QStringLiteral("/code/T1"))));
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("二维码已过期")});
        QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 验证失败：二维码已过期")).size(), 1);
        QVERIFY(page.cameraRunning());
        QVERIFY(rig.opened.isEmpty());
    }

    // A verification whose reply went without any answer frees the page:
    // the next code is handled.
    void aVerificationThatBrokeOffFreesThePage()
    {
        ScanRig rig;
        bool brokenOff = true;
        rig.verdictOf = [&](const ScanInternalTarget&) -> ScanVerdict {
            if (std::exchange(brokenOff, false))
                throw OwnerGone{};
            return ScanVerdict{};
        };
        ScanPageModel& page = rig.start();
        TaskProbe<> first(page.handle(kBase + QStringLiteral("/code/T1")));
        QVERIFY(settle([&] { return first.done(); }));
        QVERIFY(!page.busy());
        QVERIFY(finishTask(page.handle(kBase + QStringLiteral("/code/T1"))));
        QCOMPARE(rig.verified.size(), 2);
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("common.noData")});
        QVERIFY(!page.busy());
    }

    // A picture from the album: its code is handled; the toasts of a picture
    // without one, of an unreadable file and of a broken picker; nothing for
    // a cancelled pick. The camera runs again in every case.
    void theAlbum_data()
    {
        QTest::addColumn<QString>("picture"); // "code", "blank", "broken", "none", "fails"
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QStringList>("asked");

        QTest::newRow("a code") << "code" << QStringList{"common.copyOk"}
                                << QStringList{"相册里的字"};
        QTest::newRow("no code") << "blank" << QStringList{"scan.noQr"} << QStringList{};
        QTest::newRow("no picture") << "broken" << QStringList{"scan.albumError"} << QStringList{};
        QTest::newRow("picker fails") << "fails" << QStringList{"scan.albumError"} << QStringList{};
        QTest::newRow("cancelled") << "none" << QStringList{} << QStringList{};
    }
    void theAlbum()
    {
        QFETCH(QString, picture);
        QFETCH(QStringList, toasts);
        QFETCH(QStringList, asked);
        ScanRig rig;
        if (picture == u"code") {
            rig.picked = pictureOf(QStringLiteral("code.png"), QStringLiteral("相册里的字"));
        } else if (picture == u"blank") {
            rig.picked = pictureOf(QStringLiteral("blank.png"), QString());
        } else if (picture == u"broken") {
            const QString path = dir_.filePath(QStringLiteral("broken.png"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
            file.close();
            rig.picked = path;
        } else if (picture == u"fails") {
            rig.pickFails = true;
        }
        ScanPageModel& page = rig.start();
        QVERIFY(settle([&] { return page.cameraRunning(); }));
        LogCapture log;
        QVERIFY(finishTask(page.album()));
        QCOMPARE(rig.toasts, toasts);
        QCOMPARE(rig.asked, asked);
        QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 相册识别失败：")).size(),
                 toasts == QStringList{QStringLiteral("scan.albumError")} ? 1 : 0);
        QVERIFY(page.cameraRunning());
        QVERIFY(!page.busy());
    }

    // The camera that does not start: the error view, logged once per
    // distinct error; a refused permission says so; the album still reads.
    void aCameraThatFails()
    {
        ScanRig rig;
        LogCapture log;
        rig.model = std::make_unique<ScanPageModel>();
        rig.model->setServices(rig.services());
        rig.camera->startFailure = ScanCameraError(false, QStringLiteral("device busy"));
        ScanPageModel& page = *rig.model;
        QVERIFY(finishTask(page.startCamera()));
        QVERIFY(page.cameraFailed());
        QVERIFY(!page.permissionDenied());
        QVERIFY(finishTask(page.startCamera()));
        QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 相机起不来：device busy")).size(), 1);

        rig.camera->startFailure = ScanCameraError(true, QStringLiteral("denied"));
        QVERIFY(finishTask(page.startCamera()));
        QVERIFY(page.permissionDenied());
        QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 相机起不来：")).size(), 2);

        rig.picked = pictureOf(QStringLiteral("album.png"), QStringLiteral("still read"));
        QVERIFY(finishTask(page.album()));
        QCOMPARE(rig.asked, QStringList{QStringLiteral("still read")});
        // Once after the album, once after the text it held.
        QCOMPARE(log.linesContaining(QStringLiteral("[扫一扫] 相机没能起回来：denied")).size(), 2);
    }

    // With desktop features on there is no camera and the album does nothing.
    void desktopFeaturesOn()
    {
        ScanRig rig;
        rig.desktop = true;
        rig.picked = pictureOf(QStringLiteral("d.png"), QStringLiteral("x"));
        ScanPageModel& page = rig.start();
        QVERIFY(finishTask(page.album()));
        QCOMPARE(rig.camerasMade, 0);
        QCOMPARE(rig.picks, 0);
        QVERIFY(!page.cameraFailed());
        QVERIFY(page.desktopFeatures());
    }

    // The torch follows the camera's.
    void theTorch()
    {
        ScanRig rig;
        ScanPageModel& page = rig.start();
        QVERIFY(!page.hasTorch());
        rig.camera->torch = true;
        QSignalSpy changed(&page, &ScanPageModel::changed);
        page.toggleTorch();
        QVERIFY(page.torchOn());
        QVERIFY(!changed.isEmpty());
        page.toggleTorch();
        QVERIFY(!page.torchOn());
    }

    // Pictures of codes and their reading, CJK and long contents included.
    void pictureFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("link") << "https://im.example/group/qr/g1x2";
        QTest::newRow("CJK") << "扫一扫：群聊邀请 😀";
        QTest::newRow("long") << QString(900, u'z');
    }
    void pictureFiles()
    {
        QFETCH(QString, text);
        QCOMPARE(analyzeQrPicture(pictureOf(QStringLiteral("p.png"), text)), QStringList{text});
        QCOMPARE(firstScannedValue({QString(), text}), std::optional<QString>(text));
        QCOMPARE(firstScannedValue({QString()}), std::nullopt);
    }

    // Through the window: Bob's group code in front of the camera opens the
    // join page with the group's name as text; joining lands in its chat, and
    // back on the scanner the camera runs again.
    void aGroupCodeThroughTheWindow()
    {
        ScanWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/index/scan"));
        QVERIFY(rig.runUntil([&] { return rig.cameraRunning(); }));
        const QString code = rig.server.origin() + rig.groups.addJoinCode(rig.climbers, rig.bob);
        rig.camera->deliver(cameraPictureOf(code));
        rig.saveShot(QStringLiteral("scan-500"));

        // Server round trips run in real time: the window's fake time stands.
        QVERIFY(settle([&] { return rig.path() == u"/message/group/info"; }));
        QVERIFY(settle([&] {
            QQuickItem* title = rig.inTop(QStringLiteral("groupJoinTitle"));
            return title && title->property("text").toString() == u"Climbers <i>club</i> (1)";
        }));
        QVERIFY(!rig.camera->running);
        rig.saveShot(QStringLiteral("scan-group-join-500"));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("groupJoinButton"))));
        QVERIFY(settle([&] { return rig.path() == u"/message/chat"; }));
        QVERIFY(rig.chat.group(rig.climbers)->members.contains(rig.userId));

        // Back on the join page the camera still waits; back on the scanner
        // it runs.
        rig.router().pop();
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/message/group/info"; }));
        QVERIFY(!rig.camera->running);
        rig.router().pop();
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/index/scan" && rig.cameraRunning(); }));
    }

    // A picture from the album with plain text: the dialog shows the text as
    // it is, copying puts it on the clipboard.
    void theAlbumThroughTheWindow()
    {
        ScanWindowRig rig;
        const QString text = QStringLiteral("<b>not bold</b> 你好");
        rig.album.path = pictureOf(QStringLiteral("album.png"), text);
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/index/scan"));
        QVERIFY(rig.runUntil([&] { return rig.cameraRunning(); }));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("scanAlbum"))));
        QVERIFY(rig.runUntil([&] { return rig.onScreen(QStringLiteral("scanTextDialog")); }));
        const QString shown = rig.onScreen(QStringLiteral("velicDialogMessage"))->property("text").toString();
        QVERIFY2(shown.endsWith(u'\n' + text), qPrintable(shown));
        rig.saveShot(QStringLiteral("scan-text-500"));
        QVERIFY(tapItem(rig.onScreen(QStringLiteral("dialogAction1"))));
        QVERIFY(rig.runUntil([&] { return QGuiApplication::clipboard()->text() == text; }));
        QVERIFY(rig.runUntil([&] { return rig.cameraRunning(); }));
        QCOMPARE(rig.album.picks, 1);
    }

    // A camera that does not start shows the error view; the album is still
    // there.
    void aBrokenCameraThroughTheWindow()
    {
        ScanWindowRig rig;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.cameraFailure = ScanCameraError(false, QStringLiteral("no device"));
        rig.router().push(QStringLiteral("/index/scan"));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* error = rig.inTop(QStringLiteral("scanCameraError"));
            return error && error->isVisible();
        }));
        QVERIFY(rig.inTop(QStringLiteral("scanAlbum"))->isVisible());
        QVERIFY(!rig.inTop(QStringLiteral("scanFrame"))->isVisible());
        rig.saveShot(QStringLiteral("scan-no-camera-500"));
        rig.resize(1200);
        rig.saveShot(QStringLiteral("scan-no-camera-1200"));
    }

    // Where the scanner opens from in a window with desktop features off:
    // the "+" menu of the conversations and contacts tabs and the QR code
    // page. Each reaches the scanner with its camera running.
    void theScannerOpensFromItsEntries_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("taps");
        QTest::newRow("conversations' + menu")
            << "/" << QStringList{"shellAddMenu", "shellAddRow_scan"};
        QTest::newRow("contacts' + menu")
            << "/?tab=1" << QStringList{"shellAddMenu", "shellAddRow_scan"};
        QTest::newRow("group QR code") << "/index/qrcode?group_id={team}"
                                       << QStringList{"qrCodeScan"};
    }
    void theScannerOpensFromItsEntries()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, taps);
        ScanWindowRig rig;
        const QString team = rig.chat.addGroup(QStringLiteral("Team"), rig.userId, {rig.bob});
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        if (from == u"/?tab=1")
            rig.main->container().read(homeTabIndexProvider).setIndex(1);
        else if (from != u"/")
            rig.router().push(QString(from).replace(
                QStringLiteral("{team}"), QString::fromLatin1(QUrl::toPercentEncoding(team))));
        for (const QString& tap : std::as_const(taps))
            QVERIFY2(clickShown(rig, tap), qPrintable(tap));
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/index/scan" && rig.cameraRunning(); }));
        QVERIFY(rig.inTop(QStringLiteral("scanFrame"))->isVisible());
        QVERIFY(!rig.inTop(QStringLiteral("scanDesktopTip"))->isVisible());
    }

    // With desktop features on the route leads home.
    void desktopWindowsHaveNoScanner()
    {
        ScanWindowRig rig;
        const QString team = rig.chat.addGroup(QStringLiteral("Team"), rig.userId, {rig.bob});
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/index/scan"));
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/"; }, 200));
        QVERIFY(!rig.inTop(QStringLiteral("scanPage")));
        QCOMPARE(rig.camera, nullptr);

        // The frame's "+" menu offers no scan, nor does a group's QR code.
        // On the desktop the "+" rows open in the window's own menu, each row
        // its icon and label: the group's icon is there, the scanner's is not.
        QVERIFY(clickShown(rig, QStringLiteral("shellAddMenu")));
        QVERIFY(waitForShown(rig, QStringLiteral("appMenuItem0")));
        QStringList rows;
        for (int i = 0; QQuickItem* row = shownItem(rig, QStringLiteral("appMenuItem%1").arg(i)); ++i)
            rows << row->property("contentItem").value<QObject*>()->property("text").toString();
        QVERIFY2(rows.filter(QStringLiteral("\u2637")).size() == 1, qPrintable(rows.join(u'|')));
        QVERIFY2(rows.filter(QStringLiteral("\u2317")).isEmpty(), qPrintable(rows.join(u'|')));
        QTest::keyClick(rig.window(), Qt::Key_Escape);
        QVERIFY(rig.runUntil([&] { return !findByName(rig.window(), QStringLiteral("appContextMenu")); }));
        rig.router().push(QStringLiteral("/index/qrcode?group_id=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(team)));
        QVERIFY(waitForShown(rig, QStringLiteral("qrCodeSave")));
        QVERIFY(!shownNow(rig, QStringLiteral("qrCodeScan")));

        // Shown anyway (not through its route), the page guards itself: the
        // notice alone, and no camera.
        rig.router().pushPage(QStringLiteral("ScanPage"), {});
        QVERIFY(waitForShown(rig, QStringLiteral("scanDesktopTip")));
        QVERIFY(!shownNow(rig, QStringLiteral("scanAlbum")));
        QCOMPARE(rig.camera, nullptr);
        rig.saveShot(QStringLiteral("scan-desktop-1200"));
    }

private:
    static bool finishTask(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        if (!settle([&] { return probe.done(); }))
            return false;
        if (!probe.succeeded())
            qWarning("task failed: %s", qPrintable(probe.errorText()));
        return probe.succeeded();
    }
};

QTEST_MAIN(TestScanPage)
#include "tst_scan_page.moc"
