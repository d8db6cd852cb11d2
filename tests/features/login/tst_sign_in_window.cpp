// Both ways in, end to end: the real main window offscreen against the fake
// messaging server, driven through its fields and buttons.

#include "core/config/app_config.h"
#include "core/net/http_geo_ip_service.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/app_notice.h"
#include "core/ui/notice_bus.h"
#include "core/ui/velic_toast_layer.h"
#include "domain/group/scan_target.h"
#include "features/scan/qr_decoder.h"
#include "fake_messaging_server.h"
#include "main_window_rig.h"
#include "fake_qr_login_state.h"
#include "fake_session_state.h"
#include "log_capture.h"
#include "qml_harness.h"
#include "raw_ws_client.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The shared main-window rig, signed out, with the country lookup pointed
// at the fake server's "/country" and the QR sign-in on its socket.
struct SignInWindowRig {
    MainWindowRig base;
    FakeQrLoginState qr{base.server, base.session};
    QString annId = base.addAnn();
    QString catId = base.session.addUser(u"cat"_s, u"pw-cat-secret"_s, u"Cat"_s);
    WindowContext* main = nullptr;
    // What "/country" answers; "fail" answers HTTP 500.
    QString country = u"US"_s;
    QStringList toasts;

    bool start(int width, bool desktop, bool signedIn = false)
    {
        base.desktop = desktop;
        base.server.addRoute(u"/country"_s, [this](const RecordedRequest&) {
            if (country == u"fail")
                return FakeReply::raw(500, "down");
            return FakeReply::json(QJsonObject{{u"country"_s, country}});
        });
        base.windowSetup = [this](WindowContext& w) {
            const QString lookup = base.server.url(u"/country"_s).toString();
            w.container().override(geoIpProvider, [lookup](WindowContainer& c) {
                return std::make_unique<HttpGeoIpService>(QStringList{lookup, {}, {}},
                                                          c.read(schedulerProvider));
            });
        };
        if (!base.start(signedIn, width))
            return false;
        main = base.main;
        window()->requestActivate();
        main->container().read(noticeBusProvider).listen(nullptr, [this](const AppNotice& n) {
            if (const auto* toast = std::get_if<ToastNotice>(&n))
                toasts.append(toast->message);
        });
        return true;
    }

    [[nodiscard]] QQuickWindow* window() const { return base.window(); }
    [[nodiscard]] AppRouter& router() const { return base.router(); }
    [[nodiscard]] FakeSessionState& session() { return base.session; }
    [[nodiscard]] WindowHarness& harness() { return base.harness; }
    [[nodiscard]] QQuickItem* item(const QString& name) const { return findItem(window(), name); }

    // Runs events and lets the window's fake time move about as fast as
    // the real one, so its timers and preference writes happen while a
    // request's time-out never fires before a busy machine's reply.
    bool until(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                base.harness.scheduler().advance(10);
                return done();
            },
            60000);
    }
    bool onPath(const QString& path)
    {
        return until([&] { return router().currentPath() == path; });
    }
    // The visible one of the items with that name.
    [[nodiscard]] QQuickItem* shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    void click(QQuickItem* target)
    {
        QVERIFY(tapItem(target));
    }
    void type(const QString& field, const QString& text)
    {
        QQuickItem* row = item(field);
        QVERIFY(row);
        QQuickItem* input = findItem(row, u"authInput"_s);
        QVERIFY(input);
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    [[nodiscard]] QString fieldText(const QString& field) const
    {
        QQuickItem* row = item(field);
        return row ? row->property("text").toString() : QString();
    }
    void saveShot(const QString& name) const { base.saveShot(name); }
    // Signed in with a token stored and the main socket bound to the user.
    bool signedInAndBound(const QString& userId)
    {
        return until([&] {
            return main->container().read(sessionStoreProvider).state().signedIn() &&
                   !base.session.connectionsOf(userId).isEmpty();
        });
    }
};

} // namespace

class SignInWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(u"data"_s)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(u"config"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(u"cache"_s)));
    }

    // Typing and pressing the button signs in: home shows, the token sits in
    // the credential store and the main socket is bound to the user.
    void passwordSignInLandsOnHome()
    {
        LogCapture log;
        SignInWindowRig rig;
        QVERIFY(rig.start(500, false));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
        rig.saveShot(u"login-500"_s);
        rig.type(u"loginAccountField"_s, u"cat"_s);
        rig.type(u"loginPasswordField"_s, u"pw-cat-secret"_s);
        QCOMPARE(rig.fieldText(u"loginAccountField"_s), u"cat"_s);
        rig.click(rig.shown(u"loginButton"_s));
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(rig.catId));
        const QString token = rig.harness().secrets().values.value(u"authToken"_s);
        QVERIFY(!token.isEmpty());
        QVERIFY(log.linesContaining(u"pw-cat-secret"_s).isEmpty());
        QVERIFY(log.linesContaining(token).isEmpty());
    }

    // A refused password: the server's message once, the fields kept, the
    // button usable again.
    void aWrongPasswordShowsTheServersMessageOnce()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(500, false));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
        rig.type(u"loginAccountField"_s, u"ann"_s);
        rig.type(u"loginPasswordField"_s, u"nope"_s);
        rig.click(rig.shown(u"loginButton"_s));
        QVERIFY(rig.until([&] { return !rig.toasts.isEmpty(); }));
        QVERIFY(rig.until([&] {
            return rig.item(u"loginButton"_s)->property("busy").toBool() == false;
        }));
        rig.harness().advance(3000);
        QCOMPARE(rig.toasts.count(u"Wrong account or password"_s), 1);
        QCOMPARE(rig.fieldText(u"loginAccountField"_s), u"ann"_s);
        QCOMPARE(rig.fieldText(u"loginPasswordField"_s), u"nope"_s);
        QCOMPARE(rig.router().currentPath(), u"/login"_s);
    }

    // On the wide login the message of a refused password stands over the
    // form's half of the window, not across the line between the halves;
    // the footer names the system.
    void aRefusedPasswordOnTheWideLoginSpeaksOverTheForm()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(1200, true));
        QVERIFY(rig.onPath(u"/login"_s));
        QQuickItem* view = nullptr;
        QVERIFY(rig.until([&] { return (view = rig.item(u"desktopLoginView"_s)) != nullptr; }));
        QMetaObject::invokeMethod(view->property("model").value<QObject*>(), "openPasswordLogin");
        QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
        rig.type(u"loginAccountField"_s, u"ann"_s);
        rig.type(u"loginPasswordField"_s, u"nope"_s);
        rig.click(rig.shown(u"loginButton"_s));
        QQuickItem* card = nullptr;
        QVERIFY(rig.until([&] { return (card = rig.shown(u"toastCard"_s)) != nullptr; }));
        // The fade-in runs on the animation clock: the grab shows the toast
        // as it stands once faded in.
        if (QObject* fadeIn = findByName(card->parentItem(), u"toastFadeIn"_s))
            QMetaObject::invokeMethod(fadeIn, "complete");
        rig.saveShot(u"desktop-login-toast-1200"_s);
        const QRectF box = card->mapRectToScene(card->boundingRect());
        QVERIFY2(box.left() > 600 && qAbs(box.center().x() - 900) < 1,
                 qPrintable(QStringLiteral("toast from %1 to %2").arg(box.left()).arg(box.right())));
        // The footer says what the build is for.
        QVERIFY(rig.shown(u"authFooter"_s));
        QCOMPARE(rig.shown(u"authFooter"_s)->property("text").toString(), u"Tessaro for Linux 1.0.0"_s);
    }

    // Code sign-in with the code the server "sent".
    void codeSignInWithTheLoggedCode()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(500, false));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"loginModeLink"_s) != nullptr; }));
        rig.click(rig.shown(u"loginModeLink"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"loginCodeField"_s) != nullptr; }));
        rig.type(u"loginAccountField"_s, u"ann"_s);
        rig.click(findItem(rig.item(u"loginCodeField"_s), u"authCodeButton"_s));
        QVERIFY(rig.until([&] { return !rig.session().lastCode(u"ann"_s).isEmpty(); }));
        rig.type(u"loginCodeField"_s, rig.session().lastCode(u"ann"_s));
        rig.saveShot(u"login-code-500"_s);
        rig.click(rig.shown(u"loginButton"_s));
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(rig.annId));
    }

    // A new user registers, with a code where the site asks for one, is
    // sent back to the sign-in page and signs in with the new account.
    void registrationThenSignIn_data()
    {
        QTest::addColumn<int>("regauth");
        QTest::addColumn<QString>("account");
        QTest::newRow("no code") << 0 << u"dora"_s;
        QTest::newRow("phone code") << 1 << u"15550001234"_s;
    }
    void registrationThenSignIn()
    {
        QFETCH(int, regauth);
        QFETCH(QString, account);
        SignInWindowRig rig;
        QJsonObject config = FakeSessionState::defaultConfig();
        QJsonObject sysInfo = config.value(u"sysInfo"_s).toObject();
        sysInfo[u"regauth"_s] = regauth;
        config[u"sysInfo"_s] = sysInfo;
        rig.session().setConfig(config);
        QVERIFY(rig.start(500, false));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"loginRegisterButton"_s) != nullptr; }));
        rig.click(rig.shown(u"loginRegisterButton"_s));
        QVERIFY(rig.onPath(u"/login/register"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"registerButton"_s) != nullptr; }));
        rig.type(u"registerAccountField"_s, account);
        rig.type(u"registerNicknameField"_s, u"Dora"_s);
        QCOMPARE(rig.shown(u"registerCodeField"_s) != nullptr, regauth != 0);
        if (regauth != 0) {
            rig.click(findItem(rig.item(u"registerCodeField"_s), u"authCodeButton"_s));
            QVERIFY(rig.until([&] { return !rig.session().lastCode(account, 2).isEmpty(); }));
            rig.type(u"registerCodeField"_s, rig.session().lastCode(account, 2));
        }
        rig.type(u"registerPasswordField"_s, u"pw-dora-1"_s);
        rig.type(u"registerRepassField"_s, u"pw-dora-1"_s);
        rig.saveShot(u"register-500-regauth-%1"_s.arg(regauth));
        rig.click(rig.shown(u"registerButton"_s));
        QVERIFY(rig.onPath(u"/login"_s));
        QCOMPARE(rig.toasts.size(), 1);
        const std::optional<FakeUser> dora = rig.session().userByAccount(account);
        QVERIFY(dora);
        QCOMPARE(dora->realname, u"Dora"_s);

        QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
        rig.type(u"loginAccountField"_s, account);
        rig.type(u"loginPasswordField"_s, u"pw-dora-1"_s);
        rig.click(rig.shown(u"loginButton"_s));
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(dora->id));
    }

    // A signed-in user confirms the code another device shows (the page a
    // scanned sign-in code opens): that device is signed in, the page says
    // so once and closes.
    void aScannedCodeIsConfirmedFromTheSignedInWindow()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(500, false, true));
        QVERIFY(rig.onPath(u"/"_s));
        RawWsClient other(rig.base.server);
        QVERIFY(other.waitForInit());
        other.send({{u"type"_s, u"pong"_s}, {u"isQrLogin"_s, true}});
        QVERIFY(rig.until([&] { return !rig.qr.pending().isEmpty(); }));
        QSignalSpy confirmed(&rig.qr, &FakeQrLoginState::confirmed);
        rig.router().push(u"/login/qrlogin?token="_s + rig.qr.pending().constLast().code);
        QVERIFY(rig.until([&] { return rig.shown(u"qrConfirmButton"_s) != nullptr; }));
        rig.saveShot(u"qr-confirm-500"_s);
        const qsizetype toastsBefore = rig.toasts.size();
        rig.click(rig.shown(u"qrConfirmButton"_s));
        QVERIFY(rig.until([&] { return confirmed.size() == 1; }));
        QCOMPARE(confirmed.first().at(1).toString(), u"ann"_s);
        QVERIFY(rig.onPath(u"/"_s));
        QCOMPARE(rig.toasts.mid(toastsBefore), QStringList{u"Sign-in confirmed"_s});
        QVERIFY(rig.qr.pending().isEmpty());
    }

    // The wide desktop login: the panel draws the server's code; the server
    // confirms it and the client signs in on its main socket.
    void qrSignInOnTheWideDesktop()
    {
        LogCapture log;
        SignInWindowRig rig;
        QVERIFY(rig.start(1200, true));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return !rig.qr.pending().isEmpty(); }));
        const FakeQrLoginState::Pending code = rig.qr.pending().constLast();
        QVERIFY(rig.until([&] {
            QQuickItem* image = rig.shown(u"qrImage"_s);
            return image && image->property("text").toString() == code.qrUrl;
        }));
        rig.saveShot(u"desktop-login-qr-waiting-1200"_s);
        QVERIFY(rig.qr.confirm(code.code, u"ann"_s));
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(rig.annId));
        bool bindFrame = false;
        for (const auto& binding : rig.session().wsBindings())
            bindFrame = bindFrame || (binding.accepted && binding.userId == rig.annId);
        QVERIFY(bindFrame);
        QCOMPARE(log.linesContaining(u"[扫码登录] 手机已确认"_s).size(), 1);
    }

    // Once the wide sign-in is gone, the window's toasts find their notice
    // place again: a page that gives one (the group call's stage band) has
    // them centred on it, not across the whole window over its names.
    void toastsFindTheirPlaceAfterTheWideSignIn()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(1200, true));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return !rig.qr.pending().isEmpty(); }));
        QVERIFY(rig.qr.confirm(rig.qr.pending().constLast().code, u"ann"_s));
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(rig.annId));

        QQmlComponent place(qmlEngine(rig.window()->contentItem()));
        place.setData("import Tessaro\nNoticePlace { x: 700; y: 100; width: 400; height: 60 }",
                      QUrl(u"notice-place.qml"_s));
        std::unique_ptr<QQuickItem> band(qobject_cast<QQuickItem*>(place.create()));
        QVERIFY2(band, qPrintable(place.errorString()));
        band->setParentItem(rig.window()->contentItem());

        rig.main->container().read(noticeBusProvider).toast(u"Over the band"_s);
        // The card takes its place once the window has looked at its notice
        // places, before the frame that draws it.
        QPointF centre;
        const bool onTheBand = rig.until([&] {
            QQuickItem* card = rig.shown(u"toastCard"_s);
            if (!card)
                return false;
            centre = card->mapRectToScene(card->boundingRect()).center();
            return qAbs(centre.x() - 900) < 1 && qAbs(centre.y() - 130) < 1;
        });
        QVERIFY2(onTheBand,
                 qPrintable(QStringLiteral("toast centred at %1, %2").arg(centre.x()).arg(centre.y())));
    }

    // "My QR code" after either way in: the page draws the code of the
    // address the server gave the signed-in user, a reader gets that address
    // back off the screen, and it is a code of this server the scan page
    // asks about.
    void myQrCodeAfterEitherWayIn_data()
    {
        QTest::addColumn<bool>("byQr");
        QTest::newRow("password, phone layout") << false;
        QTest::newRow("QR, wide desktop") << true;
    }
    void myQrCodeAfterEitherWayIn()
    {
        QFETCH(bool, byQr);
        SignInWindowRig rig;
        QVERIFY(rig.start(byQr ? 1200 : 500, byQr));
        QVERIFY(rig.onPath(u"/login"_s));
        QString who;
        if (byQr) {
            QVERIFY(rig.until([&] { return !rig.qr.pending().isEmpty(); }));
            QVERIFY(rig.qr.confirm(rig.qr.pending().constLast().code, u"ann"_s));
            who = rig.annId;
        } else {
            QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
            rig.type(u"loginAccountField"_s, u"cat"_s);
            rig.type(u"loginPasswordField"_s, u"pw-cat-secret"_s);
            rig.click(rig.shown(u"loginButton"_s));
            who = rig.catId;
        }
        QVERIFY(rig.onPath(u"/"_s));
        QVERIFY(rig.signedInAndBound(who));

        const QString tab = byQr ? u"desktopRailTab_mine"_s : u"homeTab_mine"_s;
        QVERIFY(rig.until([&] { return rig.shown(tab) != nullptr; }));
        rig.click(rig.shown(tab));
        QVERIFY(rig.until([&] { return rig.shown(u"mineQrButton"_s) != nullptr; }));
        rig.click(rig.shown(u"mineQrButton"_s));
        QVERIFY(rig.until([&] {
            QQuickItem* picture = rig.shown(u"qrCodePicture"_s);
            return picture && picture->property("valid").toBool() && !rig.shown(u"qrCodeEmpty"_s);
        }));
        rig.saveShot(byQr ? u"my-qr-code-1200"_s : u"my-qr-code-500"_s);

        const QString address =
            rig.main->container().read(sessionStoreProvider).state().user->qrUrl;
        const QString origin = rig.base.server.origin();
        QVERIFY2(address.startsWith(origin + u'/'), qPrintable(address));
        QCOMPARE(decodeQr(rig.window()->grabWindow()), std::optional<QString>(address));
        const ScanTarget target = parseScanTarget(origin, address);
        QVERIFY(std::holds_alternative<ScanInternalTarget>(target));
    }

    // Only "US" in any case opens the form; anything else, no answer and a
    // failed lookup show the alert and keep the QR panel.
    void theCountryCheckDecidesThePasswordWay_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("form");
        QTest::newRow("us") << "us" << true;
        QTest::newRow("GB") << "GB" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("garbage") << "United States of America" << false;
        QTest::newRow("failed lookup") << "fail" << false;
    }
    void theCountryCheckDecidesThePasswordWay()
    {
        QFETCH(QString, country);
        QFETCH(bool, form);
        SignInWindowRig rig;
        rig.country = country;
        QVERIFY(rig.start(1200, true));
        QVERIFY(rig.onPath(u"/login"_s));
        QQuickItem* view = nullptr;
        QVERIFY(rig.until([&] { return (view = rig.item(u"desktopLoginView"_s)) != nullptr; }));
        QObject* model = view->property("model").value<QObject*>();
        QVERIFY(model);
        QMetaObject::invokeMethod(model, "openPasswordLogin");
        QVERIFY(rig.until([&] { return !model->property("checking").toBool(); }));
        if (form) {
            QVERIFY(rig.until([&] { return rig.shown(u"formPanel"_s) != nullptr; }));
            QVERIFY(rig.until([&] { return rig.shown(u"loginButton"_s) != nullptr; }));
            rig.saveShot(u"desktop-login-form-1200"_s);
            // Back to QR: a fresh session and a fresh code.
            const int before = rig.qr.codesSent();
            rig.click(rig.shown(u"backToQrLink"_s));
            QVERIFY(rig.until([&] { return rig.shown(u"qrPanel"_s) != nullptr; }));
            QVERIFY(rig.until([&] { return rig.qr.codesSent() > before; }));
        } else {
            QVERIFY(rig.until([&] { return rig.shown(u"velicDialogMessage"_s) != nullptr; }));
            QVERIFY(rig.shown(u"qrPanel"_s));
            rig.saveShot(u"desktop-login-alert-1200"_s);
        }
    }

    // The saved accounts page of the real window, phone and desktop frame.
    void theAccountsPageInBothLayouts()
    {
        SignInWindowRig rig;
        QJsonArray saved;
        for (const auto& [id, name, token] :
             {std::tuple{rig.annId, u"Ann"_s, u"t1"_s}, std::tuple{rig.catId, u"Cat"_s, QString()}}) {
            saved.append(QJsonObject{
                {u"user"_s, QJsonObject{{u"id"_s, id}, {u"account"_s, name.toLower()},
                                        {u"displayName"_s, name}}},
                {u"authToken"_s, token},
                {u"usedAt"_s, 1}});
        }
        rig.harness().secrets().values.insert(
            u"savedAccounts"_s, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
        QVERIFY(rig.start(500, true, true));
        QVERIFY(rig.onPath(u"/"_s));
        rig.router().push(u"/mine/accounts"_s);
        QVERIFY(rig.until([&] { return rig.shown(u"accountsPage"_s) != nullptr; }));
        // The card is still when the push has ended.
        QVERIFY(rig.until([&] {
            return rig.shown(u"accountCard_"_s + rig.catId) != nullptr &&
                   !rig.item(u"routerStack"_s)->property("busy").toBool();
        }));
        QVERIFY(rig.shown(u"accountsAddRow"_s));
        rig.saveShot(u"accounts-500"_s);
        // A signed-out card opens the add-account form with its account.
        rig.click(rig.shown(u"accountCard_"_s + rig.catId));
        QVERIFY(rig.onPath(u"/mine/accounts/add"_s));
        QVERIFY(rig.until([&] { return rig.fieldText(u"loginAccountField"_s) == u"cat"; }));
        rig.saveShot(u"add-account-500"_s);
        rig.router().pop();
        rig.base.resize(1200);
        QVERIFY(rig.until([&] { return rig.shown(u"accountsPage"_s) != nullptr; }));
        rig.saveShot(u"accounts-1200"_s);
    }

    // Adding an account by QR from the accounts page of a signed-in window:
    // once the phone confirmed, the window leaves the confirmation for home
    // by itself, signed in as the new account, as the form's way in does
    // (the session guard sees no change: someone was signed in before too).
    void addingAnAccountByQrGoesHome()
    {
        SignInWindowRig rig;
        QVERIFY(rig.start(1200, true, true));
        QVERIFY(rig.onPath(u"/"_s));
        rig.router().push(u"/mine/accounts"_s);
        QVERIFY(rig.until([&] { return rig.shown(u"accountsAddRow"_s) != nullptr; }));
        rig.click(rig.shown(u"accountsAddRow"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"addSheet_login"_s) != nullptr; }));
        rig.click(rig.shown(u"addSheet_login"_s));
        QVERIFY(rig.onPath(u"/mine/accounts/add"_s));
        QVERIFY(rig.until([&] { return !rig.qr.pending().isEmpty(); }));
        QVERIFY(rig.qr.confirm(rig.qr.pending().constLast().code, u"cat"_s));
        int turns = 0;
        QVERIFY(rig.base.runUntil([&] { return rig.router().currentPath() == u"/" || ++turns > 20000; }));
        QCOMPARE(rig.router().currentPath(), u"/"_s);
        QVERIFY(rig.signedInAndBound(rig.catId));
        QVERIFY(rig.until([&] { return rig.shown(u"desktopFrame"_s) != nullptr; }));
        rig.saveShot(u"add-account-qr-home-1200"_s);
    }

    // Switching between saved accounts back and forth rebuilds the cards
    // each time (the current one changes): no binding of a card on its way
    // out fails.
    void switchingAccountsLeavesNoBindingError_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 500;
        QTest::newRow("desktop") << 1200;
    }
    void switchingAccountsLeavesNoBindingError()
    {
        QFETCH(int, width);
        QTest::failOnWarning(QRegularExpression(u"TypeError"_s));
        SignInWindowRig rig;
        QJsonArray saved;
        for (const auto& [id, name] : {std::pair{rig.annId, u"Ann"_s}, std::pair{rig.catId, u"Cat"_s}}) {
            saved.append(QJsonObject{
                {u"user"_s, QJsonObject{{u"id"_s, id}, {u"account"_s, name.toLower()},
                                        {u"displayName"_s, name}}},
                {u"authToken"_s, rig.session().issueToken(id)},
                {u"usedAt"_s, 1}});
        }
        rig.harness().secrets().values.insert(
            u"savedAccounts"_s, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
        QVERIFY(rig.start(width, true, true));
        QVERIFY(rig.onPath(u"/"_s));
        for (const QString& to : {rig.catId, rig.annId, rig.catId}) {
            rig.router().push(u"/mine/accounts"_s);
            QVERIFY(rig.until([&] {
                return rig.shown(u"accountCard_"_s + to) != nullptr &&
                       !rig.item(u"routerStack"_s)->property("busy").toBool();
            }));
            rig.click(rig.shown(u"accountCard_"_s + to));
            QVERIFY(rig.until([&] {
                const auto& user = rig.main->container().read(sessionStoreProvider).state().user;
                return user && user->id == to && rig.router().currentPath() == u"/";
            }));
        }
    }

    // The QR panel's phases as the window shows them.
    void theQrPanelShowsEachPhase()
    {
        SignInWindowRig rig;
        rig.base.server.ws().setAutoInit(false);
        QVERIFY(rig.start(1200, true));
        QVERIFY(rig.onPath(u"/login"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"qrConnecting"_s) != nullptr; }));
        rig.saveShot(u"desktop-login-qr-connecting-1200"_s);
        // The QR socket is the one that never binds; the main one binds nothing signed out.
        QVERIFY(rig.until([&] { return rig.base.server.ws().connectionCount() >= 2; }));
        for (int id : rig.base.server.ws().openConnections())
            rig.base.server.ws().sendInit(id);
        QVERIFY(rig.until([&] { return rig.shown(u"qrImage"_s) != nullptr; }));
        for (int id : rig.base.server.ws().openConnections())
            if (!rig.qr.codeOf(id).isEmpty())
                rig.base.server.ws().drop(id);
        QVERIFY(rig.until([&] { return rig.shown(u"qrFailed"_s) != nullptr; }));
        rig.saveShot(u"desktop-login-qr-failed-1200"_s);
        rig.click(rig.shown(u"qrRefreshLink"_s));
        QVERIFY(rig.until([&] { return rig.shown(u"qrConnecting"_s) != nullptr; }));
    }

    void theReloginToastStaysOnTheSignInPage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("phone 500") << 500 << false;
        QTest::newRow("desktop 1200") << 1200 << true;
    }
    // A session the server ended: the window falls to the sign-in page, and
    // the reason stands there for a toast's whole 1.8 s from the moment the
    // page is up, however long it took to build (a second here), then fades.
    void theReloginToastStaysOnTheSignInPage()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        SignInWindowRig rig;
        QVERIFY(rig.start(width, desktop, true));
        QVERIFY(rig.signedInAndBound(rig.annId));
        QVERIFY(rig.onPath(u"/"_s));
        WindowContainer& c = rig.main->container();
        VelicToastLayer& toasts = c.read(velicToastLayerProvider);
        FakeClock& clock = rig.harness().clock();
        qint64 pageUpAt = -1;
        auto* router = dynamic_cast<StackRouter*>(&rig.router());
        QVERIFY(router);
        QObject::connect(router, &StackRouter::stackReset, &toasts, [&] {
            if (pageUpAt < 0 && rig.router().currentPath() == u"/login") {
                clock.setNowMs(clock.nowMs() + 1000);
                pageUpAt = clock.nowMs();
            }
        });
        const QString reason = FakeSessionState::expiredMessage();
        rig.session().expireSessionsOf(rig.annId);
        c.read(noticeBusProvider)
            .requireRelogin(reason, c.read(sessionStoreProvider).generation());
        QVERIFY(runEventsUntil([&] { return pageUpAt >= 0; }));
        QVERIFY(rig.until([&] {
            return rig.shown(desktop ? u"desktopLoginView"_s : u"loginButton"_s) != nullptr;
        }));
        QCOMPARE(toasts.message(), reason);
        QVERIFY(rig.shown(u"toastCard"_s));
        if (QObject* fadeIn = findByName(rig.shown(u"toastCard"_s)->parentItem(), u"toastFadeIn"_s))
            QMetaObject::invokeMethod(fadeIn, "complete");
        rig.saveShot(u"relogin-toast-"_s + QString::number(width));
        rig.harness().advance(pageUpAt + VelicToastLayer::kShortMs - 1 - clock.nowMs());
        QCOMPARE(toasts.message(), reason);
        QVERIFY(!toasts.isFading());
        rig.harness().advance(1);
        QVERIFY(toasts.isFading());
    }
};

QTEST_MAIN(SignInWindowTest)
#include "tst_sign_in_window.moc"
