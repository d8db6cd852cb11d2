/*
 * Tests the QR code page's model, together with encoding and decoding of QR pictures. Each test
 * gets a fresh PeopleRig from init() and builds its own model from services(), which joins the
 * rig's session, group access and toasts to a saver that writes into a temporary folder. Loads go
 * through the rig's server, while saves go from a capture callback through the model to the saver,
 * so results are read from the request count, the toasts and the saved file. Gates and held
 * replies stop a task midway, so the state during a load or save can be checked before it ends.
 */
#include "../people/people_rig.h"
#include "core/media/media_saver.h"
#include "core/util/owner_guard.h"
#include "dropped_replies.h"
#include "features/scan/qr_code_page_model.h"
#include "features/scan/qr_decoder.h"
#include "features/scan/qr_picture_item.h"
#include "gate.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Saves by copying into one folder, replacing a file of the same name.
class FolderSaver final : public MediaSaver {
public:
    QString folder;
    // Counts attempts, not files written: it goes up before the save can break off or fail.
    int saves = 0;
    bool fail = false;
    // Set: the save waits here, then ends as one whose download's reply went.
    Gate* brokenOff = nullptr;

    QCoro::Task<QString> download(QString source, QString) override { co_return source; }
    QCoro::Task<> saveImageToGallery(QString source, QString name) override
    {
        // Counted first, then brokenOff is looked at before fail, so with both set the save breaks
        // off.
        ++saves;
        if (brokenOff) {
            co_await brokenOff->wait();
            throw OwnerGone{};
        }
        if (fail)
            throw MediaSaveError(QStringLiteral("no gallery"));
        // QFile::copy refuses to overwrite, so without this removal a second save under the same
        // name would end in "copy failed".
        QFile::remove(folder + u'/' + name);
        if (!QFile::copy(source, folder + u'/' + name))
            throw MediaSaveError(QStringLiteral("copy failed"));
        co_return;
    }
    QCoro::Task<> saveVideoToGallery(QString, QString) override { co_return; }
    QCoro::Task<bool> openLocalFile(QString) override { co_return false; }
    QCoro::Task<bool> openUrl(QString) override { co_return false; }
};

} // namespace

class TestQrCode : public QObject {
    Q_OBJECT

    std::unique_ptr<PeopleRig> rig_;
    // Both folders live as long as the test object and init() does not empty them, so files saved
    // by one test are still there for the next.
    QTemporaryDir temp_;
    QTemporaryDir downloads_;
    FolderSaver saver_;

    QrCodeServices services(bool desktop = true)
    {
        // The services hold plain pointers into the rig and to saver_, so a model given them must
        // not be used after the rig is reset.
        QrCodeServices s;
        s.groups = rig_->g.admin.get();
        s.session = &rig_->g.h.session;
        s.saver = &saver_;
        s.tempDir = temp_.path();
        s.desktopFeatures = desktop;
        s.basics = rig_->services().basics;
        return s;
    }

    void signInWithCode(const QString& qrUrl)
    {
        // Works on a copy of the signed-in user and changes only the code's address. The session
        // must already hold a user, which is why this comes after init().
        UserInfo me = *rig_->g.h.session.state().user;
        me.qrUrl = qrUrl;
        rig_->g.h.session.applyLogin(me);
    }

    // The card as a reader would see it: the code with a margin.
    static QImage card(const QString& text) { return qrPicture(qrModules(text), 6, 4); }

private slots:
    void init()
    {
        rig_ = std::make_unique<PeopleRig>();
        // When this fails, Qt Test skips the test function, so no test runs on a rig that did not
        // start.
        QVERIFY(rig_->start());
        saver_.folder = downloads_.path();
        saver_.saves = 0;
        saver_.fail = false;
        // The pointer is to a Gate on a test's stack. A test that fails early returns before
        // clearing it, and the next save would then wait on a dead object.
        saver_.brokenOff = nullptr;
    }
    // Runs after the test function has returned, when its local models are already gone.
    void cleanup() { rig_.reset(); }

    // Encode, draw, read back: the same text, whatever script or length.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("an address") << "http://127.0.0.1:18080/enterprise/scan/abc?x=1";
        QTest::newRow("CJK") << QStringLiteral("扫一扫加我为好友：张三 · 東京 · 서울");
        QTest::newRow("long") << QString(QStringLiteral("0123456789abcdef")).repeated(100);
        // The compact alphanumeric mode of QR codes has capitals only, so an encoder that folded
        // case to use it would fail here.
        QTest::newRow("mixed case stays") << "AbC/dEf";
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        const QImage modules = qrModules(text);
        QVERIFY(!modules.isNull());
        QCOMPARE(decodeQr(qrPicture(modules, 4, 4)), std::optional<QString>(text));
    }

    // Content no code holds: no picture, the item says so, and nothing
    // crashes on the way.
    void overLongContent()
    {
        // The largest QR code holds 2953 bytes, and lower-case letters need one byte each, so 4000
        // cannot fit.
        const QString text(4000, u'x');
        QVERIFY(qrModules(text).isNull());
        QVERIFY(qrPicture(qrModules(text), 4, 4).isNull());
        QrPictureItem item;
        item.setText(text);
        QVERIFY(!item.valid());
        // The same item is used again, which shows that a refused text does not leave it invalid
        // for good.
        item.setText(QStringLiteral("ok"));
        QVERIFY(item.valid());
        QVERIFY(!decodeQr(QImage()).has_value());
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(!decodeQr(blank).has_value());
    }

    // One's own code asks the server nothing; the scan action only without
    // desktop features.
    void ownCode_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("phone") << false;
    }
    void ownCode()
    {
        QFETCH(bool, desktop);
        signInWithCode(QStringLiteral("http://127.0.0.1/qr/u-1"));
        QrCodePageModel model;
        model.setServices(services(desktop));
        // Taken after sign-in and setup, so only requests made by the first frame or the load
        // would change the count.
        const int before = int(rig_->g.h.server.requests().size());
        model.firstFrameShown();
        QVERIFY(finish(model.load()));
        QCOMPARE(int(rig_->g.h.server.requests().size()), before);
        QCOMPARE(model.content(), QStringLiteral("http://127.0.0.1/qr/u-1"));
        QCOMPARE(model.showScan(), !desktop);
        QCOMPARE(model.hint(), QStringLiteral("user.scanToFriend"));
    }

    // A group the server refuses: one toast, the empty text, no save.
    void aGroupErrorShowsTheEmptyText()
    {
        QrCodePageModel model;
        model.setServices(services());
        model.setGroupId(QStringLiteral("group-404"));
        QVERIFY(finish(model.load()));
        QCOMPARE(rig_->toasts.size(), 1);
        QVERIFY(model.content().isEmpty());
        QCOMPARE(model.emptyText(), QStringLiteral("common.noData"));
        // The capture would give a proper picture, so zero saves means the model itself declined,
        // having no content.
        QVERIFY(finish(model.runSave([]() -> QCoro::Task<QImage> { co_return card(u"x"_qs); })));
        QCOMPARE(saver_.saves, 0);
    }

    // The saved picture decodes to the code's text; a second save of the
    // same kind replaces the first; a double press saves once.
    void savedPictureDecodes()
    {
        PeopleRig& r = *rig_;
        const QString join = r.g.groups->addJoinCode(r.g.trio, r.g.alice);
        QrCodePageModel model;
        model.setServices(services());
        model.setGroupId(r.g.trio);
        QVERIFY(finish(model.load()));
        QVERIFY(!model.content().isEmpty());
        QCOMPARE(model.cardName(), QStringLiteral("user.group\uFF1ATrio"));
        const QString content = model.content();
        const auto capture = [content]() -> QCoro::Task<QImage> { co_return card(content); };
        Gate held;
        // The first press hangs in its capture, before the saver is reached, and saving() must
        // already be true by then.
        TaskProbe<> first(model.runSave([&held, content]() -> QCoro::Task<QImage> {
            co_await held.wait();
            co_return card(content);
        }));
        QVERIFY(model.saving());
        // This press ends while the first is still held and adds nothing: after the release there
        // is one save and one toast.
        QVERIFY(finish(model.runSave(capture)));
        held.release();
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }, 5000));
        QCOMPARE(saver_.saves, 1);
        const QString saved = downloads_.path() + QStringLiteral("/qrcode-group.png");
        QCOMPARE(decodeQr(QImage(saved)), std::optional<QString>(content));
        QCOMPARE(r.toasts, QStringList{"common.saveOk"});

        QVERIFY(finish(model.runSave(capture)));
        QCOMPARE(saver_.saves, 2);
        // The file name depends on the kind of code and not on the group, so two saves leave one
        // file.
        QCOMPARE(QDir(downloads_.path()).entryList(QDir::Files), QStringList{"qrcode-group.png"});
        Q_UNUSED(join);
    }

    // A group's code whose reply went without any answer: the spinner ends
    // and the next load asks again.
    void aLoadThatBrokeOffEndsTheSpinner()
    {
        PeopleRig& r = *rig_;
        const QString path = QStringLiteral("/enterprise/group/groupInfo");
        QrCodePageModel model;
        model.setServices(services());
        model.setGroupId(r.g.trio);
        // Must come before load(), or the request could be answered before it is held.
        r.g.h.server.holdNext(path);
        TaskProbe<> first(model.load());
        QVERIFY(QTest::qWaitFor([&] { return r.g.h.server.heldCount() == 1; }));
        QVERIFY(model.loading());
        // Exactly one reply is dropped, the held one. Unlike a refusal by the server, which toasts
        // once, this ends the load silently.
        QCOMPARE(dropRepliesTo(*r.g.h.client, path), 1);
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }));
        QVERIFY(!model.loading());
        QVERIFY(r.toasts.isEmpty());

        QVERIFY(finish(model.load()));
        QVERIFY(!model.loading());
        QCOMPARE(model.cardName(), QStringLiteral("user.group\uFF1ATrio"));
    }

    // A save that ends with its download's reply gone frees the button: the
    // next press saves.
    void aSaveThatBrokeOffFreesTheButton()
    {
        signInWithCode(QStringLiteral("http://127.0.0.1/qr/u-1"));
        QrCodePageModel model;
        model.setServices(services());
        const auto capture = []() -> QCoro::Task<QImage> { co_return card(u"me"_qs); };
        Gate gone;
        saver_.brokenOff = &gone;
        TaskProbe<> first(model.runSave(capture));
        QVERIFY(model.saving());
        gone.release();
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }));
        QVERIFY(!model.saving());

        // Sends the next save down the copying path.
        saver_.brokenOff = nullptr;
        QVERIFY(finish(model.runSave(capture)));
        // One attempt that broke off plus one that copied makes 2, while only the second toasts.
        QCOMPARE(saver_.saves, 2);
        QCOMPARE(rig_->toasts, QStringList{"common.saveOk"});
    }

    // A failed save toasts and leaves the page usable.
    void aFailedSave()
    {
        signInWithCode(QStringLiteral("http://127.0.0.1/qr/u-1"));
        saver_.fail = true;
        QrCodePageModel model;
        model.setServices(services());
        QVERIFY(finish(model.runSave([]() -> QCoro::Task<QImage> { co_return card(u"me"_qs); })));
        // The toast is a fixed key; the saver's own "no gallery" is not shown.
        QCOMPARE(rig_->toasts, QStringList{"common.notAuth"});
        QVERIFY(!model.saving());
    }
};

QTEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
