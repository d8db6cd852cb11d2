/*
 * Drives LoginViewModel through its setters and login(), sendCode() and openRegister(), then
 * checks what reached the fake session service, the router, the toasts, the credential store and
 * the log. Most slots follow the same path: build a rig, open a form with makeForm, fill the
 * fields, act, call settle() so queued work runs, and compare. Where the moment matters, a Gate
 * keeps the request unanswered while the test looks at the form or closes it. The order of setters
 * counts, because entering code mode overwrites the password field.
 */
#include "features/login/login_view_model.h"
#include "log_capture.h"
#include "sign_in_rig.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The add-account flag and the route account are set before setServices, because that call gives
// the form its stores and fills it at once: tests read the restored fields right after this
// returns.
std::unique_ptr<LoginViewModel> makeForm(SignInRig& rig, bool addAccount = false,
                                         const QString& routeAccount = {}, bool desktop = false)
{
    auto vm = std::make_unique<LoginViewModel>();
    vm->setAddAccount(addAccount);
    vm->setRouteAccount(routeAccount);
    vm->setServices(rig.services(desktop));
    return vm;
}

// Passing these with true, false and true again lets a test deliver a demo configuration a second
// time.
GlobalConfig demoConfig(bool on)
{
    GlobalConfig config;
    config.demoMode = on;
    return config;
}

// Stores a remembered sign-in under the key the view model reads. waitFor blocks until the write
// has finished, so call this before makeForm, or the form opens without it.
void remember(SignInRig& rig, const QString& account, const QString& password, const QString& code)
{
    QCoro::waitFor(rig.credentials->setJson(
        LoginViewModel::kRememberedKey,
        QJsonObject{{QStringLiteral("account"), account},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("code"), code},
                    {QStringLiteral("rememberMe"), true}}));
}

} // namespace

// Each slot builds its own rig, so stored credentials, toasts and recorded calls do not leak from
// one test or data row into the next.
class LoginViewModelTest : public QObject {
    Q_OBJECT

private slots:
    // The checks run in a fixed order and each ends the attempt with its
    // toast before anything is sent or remembered; the other mode's field is
    // never looked at.
    void checksRunInOrderBeforeAnythingIsSent_data()
    {
        QTest::addColumn<bool>("codeMode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        // An empty key means the attempt must pass the checks and be sent; otherwise it names the
        // one toast expected.
        QTest::addColumn<QString>("toastKey");

        QTest::newRow("empty account first") << false << "" << "" << "" << "user.inputAccount";
        QTest::newRow("blank account") << false << "   " << "pw" << "" << "user.inputAccount";
        QTest::newRow("no password") << false << "ann" << "" << "123" << "user.inputPass";
        // Spaces count as a password, since it is sent as typed, while an account or a code made
        // of spaces counts as missing.
        QTest::newRow("blank password passes") << false << "ann" << "  " << "" << "";
        QTest::newRow("code mode: no code") << true << "ann" << "pw" << " " << "user.inputCaptcha";
        QTest::newRow("code mode: empty password is fine") << true << "ann" << "" << "12" << "";
        QTest::newRow("code mode: account still first") << true << "" << "" << "" << "user.inputAccount";
    }
    void checksRunInOrderBeforeAnythingIsSent()
    {
        QFETCH(bool, codeMode);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, toastKey);

        SignInRig rig;
        auto vm = makeForm(rig);
        // The mode is chosen before the fields are filled. Entering code mode writes the demo
        // password into the password field, and setPassword afterwards puts the row's own value
        // there.
        vm->toggleForget(codeMode);
        vm->setAccount(account);
        vm->setPassword(password);
        vm->setCode(code);
        vm->login();
        rig.settle();

        if (toastKey.isEmpty()) {
            QCOMPARE(rig.session.logins.size(), 1);
            QVERIFY(rig.toasts.isEmpty());
        } else {
            // Comparing the whole list proves that exactly one toast appeared: with all fields
            // empty, the account check must stop the attempt before the password check can add a
            // second.
            QCOMPARE(rig.toasts, QStringList{rig.text(toastKey)});
            QVERIFY(rig.session.logins.isEmpty());
            QVERIFY(!rig.prefs.secrets->values.contains(LoginViewModel::kRememberedKey));
        }
    }

    // What goes to the server: the account trimmed; the password as typed in
    // password mode; the trimmed code and the demo password in code mode.
    void sendsWhatEachModeNeeds_data()
    {
        QTest::addColumn<bool>("codeMode");
        QTest::addColumn<QString>("demoPassword");
        QTest::addColumn<QString>("sentCode");
        QTest::addColumn<QString>("sentPassword");

        // The code field holds 1234 in this row too, but password mode sends an empty code. The
        // spaces around the password survive.
        QTest::newRow("password mode") << false << "246810" << "" << " pw ";
        QTest::newRow("code mode") << true << "246810" << "1234" << "246810";
        // Without a demo password the request carries an empty one, not the text typed earlier in
        // password mode.
        QTest::newRow("code mode, no demo password") << true << "" << "1234" << "";
    }
    void sendsWhatEachModeNeeds()
    {
        QFETCH(bool, codeMode);
        QFETCH(QString, demoPassword);
        QFETCH(QString, sentCode);
        QFETCH(QString, sentPassword);

        SignInRig rig;
        auto vm = std::make_unique<LoginViewModel>();
        // The form is assembled by hand because makeForm passes the rig's services unchanged, and
        // the demo password has to be replaced before setServices.
        SignInServices services = rig.services();
        services.demoPassword = demoPassword;
        vm->setServices(services);
        vm->setAccount(QStringLiteral("  ann "));
        vm->setPassword(QStringLiteral(" pw "));
        // Comes after setPassword on purpose: the switch must replace what was typed with the demo
        // password.
        if (codeMode)
            vm->toggleForget(true);
        vm->setCode(QStringLiteral(" 1234"));
        vm->login();
        rig.settle();

        QCOMPARE(rig.session.logins.size(), 1);
        QCOMPARE(rig.session.logins[0].account, QStringLiteral("ann"));
        QCOMPARE(rig.session.logins[0].code, sentCode);
        QCOMPARE(rig.session.logins[0].password, sentPassword);
    }

    // Remember-me writes the three fields before the request, only to the
    // credential store; off removes what an earlier attempt remembered.
    void remembersBeforeTheRequestOnlyInTheCredentialStore()
    {
        SignInRig rig;
        Gate gate;
        // The closed gate keeps the request unanswered, so whatever is found in the store below
        // was written before the answer came.
        rig.session.hold = &gate;
        auto vm = makeForm(rig);
        vm->setAccount(QStringLiteral(" ann"));
        vm->setPassword(QStringLiteral("secret-pw"));
        vm->toggleRemember();
        vm->login();
        rig.settle();
        QVERIFY(vm->busy());

        const QJsonObject stored = QJsonDocument::fromJson(
            rig.prefs.secrets->values.value(LoginViewModel::kRememberedKey).toUtf8()).object();
        // The account is remembered as typed, with its leading space; trimming applies to what is
        // sent, not to what is stored.
        QCOMPARE(stored.value(u"account").toString(), QStringLiteral(" ann"));
        QCOMPARE(stored.value(u"password").toString(), QStringLiteral("secret-pw"));
        QCOMPARE(stored.value(u"rememberMe").toBool(), true);
        rig.prefs.settle();
        // The ordinary preference file must contain neither the password nor the LoginAccount
        // text; the values belong in the secret store alone.
        QVERIFY(!rig.prefs.fileBytes().contains("secret-pw"));
        QVERIFY(!rig.prefs.fileBytes().contains("LoginAccount"));
        gate.release();
        rig.settle();
        QVERIFY(!vm->busy());

        // The next attempt with remember-me off forgets it.
        rig.session.hold = nullptr;
        // Remember-me was on from the first attempt, so this turns it off. With no gate set, the
        // second attempt can finish within settle().
        vm->toggleRemember();
        vm->login();
        rig.settle();
        QVERIFY(!rig.prefs.secrets->values.contains(LoginViewModel::kRememberedKey));
    }

    // The remembered sign-in fills the form; the route's account replaces it
    // (and clears password and code) only when it differs; blanks are no
    // account.
    void restoresThenTakesTheRouteAccount_data()
    {
        QTest::addColumn<QString>("routeAccount");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");

        QTest::newRow("no route account") << "" << "ann" << "pw" << "12";
        QTest::newRow("blank route account") << "   " << "ann" << "pw" << "12";
        // The route account is trimmed before it is compared, so this equals the remembered ann
        // and the password and code stay.
        QTest::newRow("same account") << " ann " << "ann" << "pw" << "12";
        // A different account must not inherit ann's password or code, so both are emptied.
        QTest::newRow("another account") << "bob" << "bob" << "" << "";
        // The value arrives already decoded, so the signs in it are plain characters and must not
        // be split or decoded again.
        QTest::newRow("a decoded account with signs") << "a&b=c" << "a&b=c" << "" << "";
    }
    void restoresThenTakesTheRouteAccount()
    {
        QFETCH(QString, routeAccount);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, code);

        SignInRig rig;
        remember(rig, QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("12"));
        auto vm = makeForm(rig, true, routeAccount);
        QCOMPARE(vm->account(), account);
        QCOMPARE(vm->password(), password);
        QCOMPARE(vm->code(), code);
        // Replacing the account does not switch remember-me off.
        QVERIFY(vm->rememberMe());
        // The form opens in password mode even though a code was restored with it.
        QVERIFY(!vm->codeMode());
    }

    void aBrokenRememberedValueIsIgnored()
    {
        SignInRig rig;
        // Put straight into the fake secret store, because setJson writes from a JSON object and
        // could not produce this cut-off text.
        rig.prefs.secrets->values.insert(LoginViewModel::kRememberedKey, QStringLiteral("[1,"));
        auto vm = makeForm(rig);
        QCOMPARE(vm->account(), QString());
        QVERIFY(!vm->rememberMe());
    }

    // The demo account fills an empty form once per page: now or when a demo
    // configuration arrives later, never over an account that is there.
    void demoPrefillRunsOnceAndNeverOverwrites()
    {
        {
            SignInRig rig;
            rig.store->applyConfig(demoConfig(true));
            auto vm = makeForm(rig);
            // The rig's offset of 7 is added to the number ending in 02, which gives 09.
            QCOMPARE(vm->account(), QStringLiteral("13800000009"));
            QCOMPARE(vm->password(), QStringLiteral("246810"));
            QVERIFY(vm->demoHintVisible());
            // The user empties the field, then the demo configuration goes off and on again. The
            // field must stay empty, because the single prefill was used when the form opened.
            vm->setAccount(QString());
            rig.store->applyConfig(demoConfig(false));
            rig.store->applyConfig(demoConfig(true));
            QCOMPARE(vm->account(), QString());
        }
        {
            // The configuration arrives after the page opened.
            SignInRig rig;
            auto vm = makeForm(rig, true);
            QCOMPARE(vm->account(), QString());
            rig.store->applyConfig(demoConfig(true));
            QCOMPARE(vm->account(), QStringLiteral("13800000009"));
            // The prefill works on the add-account form as well, but the hint is not shown there;
            // the ordinary form above shows it.
            QVERIFY(!vm->demoHintVisible());
        }
        {
            // A remembered account is kept, and the one prefill is spent.
            SignInRig rig;
            remember(rig, QStringLiteral("ann"), QStringLiteral("pw"), {});
            rig.store->applyConfig(demoConfig(true));
            auto vm = makeForm(rig);
            QCOMPARE(vm->account(), QStringLiteral("ann"));
            // Finding ann in the form used up the prefill although nothing was filled in, so
            // emptying the field later does not bring the demo account back.
            vm->setAccount(QString());
            rig.store->applyConfig(demoConfig(false));
            rig.store->applyConfig(demoConfig(true));
            QCOMPARE(vm->account(), QString());
        }
        QCOMPARE(LoginViewModel::demoAccount(0), QStringLiteral("13800000002"));
        // The offset is added to 2 as a number, so 18 gives 20 and carries into the tens digit
        // instead of being appended.
        QCOMPARE(LoginViewModel::demoAccount(18), QStringLiteral("13800000020"));
    }

    // Code mode puts the demo password in the password field; back in
    // password mode it stays, and the code is kept through both switches.
    void modeSwitchLeavesTheDemoPassword()
    {
        SignInRig rig;
        auto vm = makeForm(rig);
        vm->setPassword(QStringLiteral("mine"));
        vm->setCode(QStringLiteral("99"));
        vm->toggleForget(true);
        QVERIFY(vm->codeMode());
        vm->toggleForget(false);
        // The typed password is gone for good: the demo password replaced it on entering code
        // mode, and leaving that mode does not bring it back.
        QCOMPARE(vm->password(), QStringLiteral("246810"));
        QCOMPARE(vm->code(), QStringLiteral("99"));
    }

    // A second press while the first request runs sends nothing; busy ends
    // however the request ends.
    void oneRequestAtATimeAndBusyAlwaysClears()
    {
        SignInRig rig;
        LogCapture log;
        Gate gate;
        rig.session.hold = &gate;
        // The fake throws this after the gate opens, so the failure arrives while the form is
        // busy, as a server's refusal would.
        rig.session.failure = [] { throw BusinessException(400, QStringLiteral("账号或密码错误")); };
        auto vm = makeForm(rig);
        vm->setAccount(QStringLiteral("ann"));
        vm->setPassword(QStringLiteral("wrong"));
        vm->login();
        // No events run between the two calls, so the first must mark the form busy before it
        // returns. The count below is also read without settling, which means the request has to
        // be sent from within login() itself.
        vm->login();
        QCOMPARE(rig.session.logins.size(), 1);
        QVERIFY(vm->busy());
        gate.release();
        rig.settle();
        QVERIFY(!vm->busy());
        // A failed attempt keeps what was typed, so the user can correct it and try again.
        QCOMPARE(vm->account(), QStringLiteral("ann"));
        QCOMPARE(vm->password(), QStringLiteral("wrong"));
        QCOMPARE(log.linesContaining(QStringLiteral("[登录] 失败：账号或密码错误")).size(), 1);
        // The password is the word wrong, which is not part of the server's message, so finding it
        // in a log line would mean that the password was logged.
        QVERIFY(log.linesContaining(QStringLiteral("wrong")).isEmpty());

        // A failure of another kind clears busy too, and is logged once.
        Gate second;
        rig.session.hold = &second;
        // Not a BusinessException, so clearing busy must not depend on which type was thrown.
        rig.session.failure = [] { throw std::runtime_error("disk full"); };
        vm->login();
        second.release();
        rig.settle();
        QVERIFY(!vm->busy());
    }

    // Only the add-account form leaves by itself after a sign-in; a page
    // closed mid-request goes nowhere.
    void navigationAfterSignIn_data()
    {
        QTest::addColumn<bool>("addAccount");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QStringList>("calls");
        // The ordinary form makes no router call; it only leaves the store signed in.
        QTest::newRow("ordinary form") << false << false << QStringList();
        QTest::newRow("add-account form") << true << false << QStringList{u"go:/"_s};
        QTest::newRow("add-account form closed") << true << true << QStringList();
    }
    void navigationAfterSignIn()
    {
        QFETCH(bool, addAccount);
        QFETCH(bool, closeFirst);
        QFETCH(QStringList, calls);

        SignInRig rig;
        Gate gate;
        // Holding the request opens a gap between sending and answering in which the page can be
        // closed.
        rig.session.hold = &gate;
        auto vm = makeForm(rig, addAccount);
        vm->setAccount(QStringLiteral("ann"));
        vm->setPassword(QStringLiteral("pw"));
        vm->login();
        // Destroys the view model while its request is pending. The answer that follows must
        // neither touch the destroyed object nor navigate.
        if (closeFirst)
            vm.reset();
        gate.release();
        rig.settle();
        QCOMPARE(rig.router.calls, calls);
        // Holds for the closed page too: the session service applies the sign-in to the store, so
        // it does not depend on the form still being there.
        QVERIFY(rig.store->state().signedIn());
    }

    // Limits hold for anything handed in, a huge paste included.
    void fieldsKeepTheirLimits()
    {
        SignInRig rig;
        auto vm = makeForm(rig);
        // The setters cut the text themselves, so the limit holds without an input field: 40000
        // characters become 32.
        vm->setAccount(QString(40000, u'a'));
        vm->setPassword(QString(40000, u'p'));
        vm->setCode(QStringLiteral("1234567"));
        QCOMPARE(vm->account().size(), 32);
        QCOMPARE(vm->password().size(), 32);
        // The first six characters are kept and the 7 is dropped.
        QCOMPARE(vm->code(), QStringLiteral("123456"));
    }

    void sendCodeNeedsAnAccountAndLogsAFailure()
    {
        SignInRig rig;
        LogCapture log;
        auto vm = makeForm(rig);
        // No account is set yet, so this must end in the toast with no request recorded.
        vm->sendCode();
        rig.settle();
        QCOMPARE(rig.toasts, QStringList{rig.text(QStringLiteral("user.inputAccount"))});
        QVERIFY(rig.session.codes.isEmpty());

        rig.session.failure = [] { throw BusinessException(400, QStringLiteral("发太快了")); };
        vm->setAccount(QStringLiteral(" ann "));
        // With no gate set, neither request is held back, and a failure does not block the next
        // try: two requests go out and two failures are logged.
        vm->sendCode();
        vm->sendCode();
        rig.settle();
        QCOMPARE(rig.session.codes.size(), 2);
        // The account is trimmed here as it is for a login, and the form asks with type 1.
        QCOMPARE(rig.session.codes[0], std::make_pair(QStringLiteral("ann"), 1));
        QCOMPARE(log.linesContaining(QStringLiteral("[登录] 发送验证码失败：发太快了")).size(), 2);
    }

    // Register button: phone layouts of a server that allows it only.
    void registerEntryAndItsRoute()
    {
        SignInRig rig;
        GlobalConfig config;
        // A regType of 1 shows the button and 2 hides it. The desktop form hides it even with 1.
        config.sysInfo.regType = 1;
        rig.store->applyConfig(config);
        QVERIFY(makeForm(rig)->registerVisible());
        QVERIFY(!makeForm(rig, false, {}, true)->registerVisible());
        config.sysInfo.regType = 2;
        rig.store->applyConfig(config);
        QVERIFY(!makeForm(rig)->registerVisible());

        // The ordinary form replaces the location with go, while the add-account form pushes, so
        // the page it came from stays underneath. regType is still 2 here, so openRegister
        // navigates whether or not the button is visible.
        makeForm(rig)->openRegister();
        makeForm(rig, true)->openRegister();
        QCOMPARE(rig.router.calls,
                 (QStringList{u"go:/login/register"_s, u"push:/mine/accounts/add/register"_s}));
    }
};

QTEST_MAIN(LoginViewModelTest)
#include "tst_login_view_model.moc"
