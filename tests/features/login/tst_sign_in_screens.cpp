// The desktop login's country check, registration and the scanned-QR
// confirmation, without a window.

#include "core/i18n/locale_controller.h"
#include "core/util/owner_guard.h"
#include "features/login/desktop_login_view_model.h"
#include "features/login/locale_picker_model.h"
#include "features/login/qr_code_item.h"
#include "features/login/qr_confirm_view_model.h"
#include "features/login/register_view_model.h"
#include "log_capture.h"
#include "sign_in_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

// Exercises the sign-in view models directly, with their outside calls replaced by coroutines the
// tests control. Apart from the QR encoding test, each test builds its own SignInRig, hands its
// services to a view model and reads the outcome from the rig's toasts and router calls, from
// signal spies or from captured log lines. Where the moment in between matters, the fake coroutine
// waits on a Gate: the test checks the busy state, releases the gate and then calls settle()
// before it looks at the result. Pauses run on the rig's scheduler, so they pass only when a test
// advances it.
class SignInScreensTest : public QObject {
    Q_OBJECT

private slots:
    void passwordLoginIsForUsOnly_data()
    {
        QTest::addColumn<QString>("answer"); // "none", "throw" or the code
        QTest::addColumn<bool>("form");
        QTest::addColumn<QString>("logged");
        // The rows that open the form leave "logged" empty; the test reads that column only when
        // the form is refused.
        QTest::newRow("US") << "US" << true << "";
        QTest::newRow("us") << "us" << true << "";
        QTest::newRow("GB") << "GB" << false << "[登录] 当前位置（GB）不支持密码登陆";
        // The log line tells an empty code from no code at all: the first leaves the brackets
        // empty, the second prints 未知.
        QTest::newRow("empty") << "" << false << "[登录] 当前位置（）不支持密码登陆";
        QTest::newRow("no answer") << "none" << false << "[登录] 当前位置（未知）不支持密码登陆";
        QTest::newRow("failed") << "throw" << false << "[登录] 查出口 IP 归属地失败：lookup down";
    }
    void passwordLoginIsForUsOnly()
    {
        QFETCH(QString, answer);
        QFETCH(bool, form);
        QFETCH(QString, logged);

        SignInRig rig;
        LogCapture log;
        Gate gate;
        SignInServices services = rig.services(true);
        // The coroutine captures locals by reference and reads "answer" only after the gate opens,
        // so those locals must still be alive when it resumes.
        services.countryCode = [&]() -> QCoro::Task<std::optional<QString>> {
            co_await gate.wait();
            // Thrown after the wait, so the failure arrives while the check is under way, as a
            // real reply would, and not during the press itself.
            if (answer == u"throw")
                throw std::runtime_error("lookup down");
            if (answer == u"none")
                co_return std::nullopt;
            co_return answer;
        };
        DesktopLoginViewModel vm;
        vm.setServices(services);
        QSignalSpy alerts(&vm, &DesktopLoginViewModel::alertRequested);
        vm.openPasswordLogin();
        // The gate is still shut, so no answer can have come in: the check has to be pending here.
        QVERIFY(vm.checking());
        vm.openPasswordLogin(); // ignored while checking
        gate.release();
        rig.settle();
        QVERIFY(!vm.checking());
        QCOMPARE(vm.qrMode(), !form);
        // An exact count also covers the second press: a lookup of its own would end in a second
        // alert.
        QCOMPARE(alerts.size(), form ? 0 : 1);
        if (!form) {
            // Reading the first alert is fine because a failed QCOMPARE above has already left the
            // test, so the list holds one entry here.
            QCOMPARE(alerts.first().first().toString(), rig.text(u"user.passloginUnsupported"_s));
            QCOMPARE(log.linesContaining(logged).size(), 1);
        }
    }

    // A lookup whose reply went without any answer frees the link: no
    // alert, no mode change, and the next press looks up again.
    void aLookupThatBrokeOffFreesTheLink()
    {
        SignInRig rig;
        Gate gate;
        int lookups = 0;
        SignInServices services = rig.services(true);
        services.countryCode = [&]() -> QCoro::Task<std::optional<QString>> {
            // Numbered before the wait, so each call keeps its own number however late it resumes:
            // the first breaks off, the second answers US.
            const int lookup = ++lookups;
            co_await gate.wait();
            if (lookup == 1)
                throw OwnerGone{};
            co_return u"US"_s;
        };
        DesktopLoginViewModel vm;
        vm.setServices(services);
        QSignalSpy alerts(&vm, &DesktopLoginViewModel::alertRequested);
        vm.openPasswordLogin();
        QVERIFY(vm.checking());
        gate.release();
        rig.settle();
        QVERIFY(!vm.checking());
        QVERIFY(vm.qrMode());
        QCOMPARE(alerts.size(), 0);

        // The gate is not released again: the second lookup awaits it too, and the test counts on
        // it staying open after the one release.
        vm.openPasswordLogin();
        rig.settle();
        QCOMPARE(lookups, 2);
        QVERIFY(!vm.checking());
        QVERIFY(!vm.qrMode());
    }

    // Leaving while the lookup runs: no alert, no mode change.
    void leavingDuringTheCheckDoesNothing()
    {
        SignInRig rig;
        Gate gate;
        SignInServices services = rig.services(true);
        services.countryCode = [&]() -> QCoro::Task<std::optional<QString>> {
            co_await gate.wait();
            // GB would raise the alert if the view model were still there; with US the spy would
            // stay empty either way and show nothing.
            co_return u"GB"_s;
        };
        // Held by pointer so that the test can destroy it while the lookup is suspended.
        auto vm = std::make_unique<DesktopLoginViewModel>();
        vm->setServices(services);
        QSignalSpy alerts(vm.get(), &DesktopLoginViewModel::alertRequested);
        vm->openPasswordLogin();
        // Must come between the press and the release: the coroutine then resumes with its view
        // model already gone. The spy keeps its list after the sender is destroyed, so it can
        // still be read below.
        vm.reset();
        gate.release();
        rig.settle();
        QCOMPARE(alerts.size(), 0);
    }

    // The language chip: "Follow system" while following it, the language's
    // own name otherwise; a pick stores the choice, an unknown code or none
    // changes nothing.
    void theLanguageChipAndItsPicker()
    {
        SignInRig rig;
        std::optional<QString> stored;
        // The stored choice is the local "stored": the first callback reads it, the second
        // overwrites it, and nullopt stands for following the system. The last callback supplies
        // the system's language list.
        LocaleController locale(
            rig.i18n, [&] { return stored; },
            [&](std::optional<QString> value) -> QCoro::Task<> {
                stored = std::move(value);
                co_return;
            },
            [] { return QStringList{u"en-US"_s}; });
        QCoro::waitFor(locale.setSystem());
        SignInServices services = rig.services();
        services.locale = &locale;
        LocalePickerModel picker;
        picker.setServices(services);
        QCOMPARE(picker.label(), rig.text(u"common.followSystem"_s));
        const QVariantList items = picker.items();
        // The system entry comes first and the languages follow, so the valid indexes are 0 to 7;
        // German, picked below, is the last one.
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.first().toMap().value(u"code"_s).toString(), u"system"_s);
        QVERIFY(items.first().toMap().value(u"current"_s).toBool());

        QCoro::waitFor(picker.pickTask(u"nowhere"_s));
        QCOMPARE(stored, std::nullopt);
        QCoro::waitFor(picker.pickTask(u"de"_s));
        QCOMPARE(stored, std::optional<QString>(u"de"_s));
        QCOMPARE(picker.label(), u"Deutsch"_s);
        QVERIFY(picker.items().at(7).toMap().value(u"current"_s).toBool());
    }

    // The renderer draws ordinary codes and refuses what no code holds.
    void qrCodesThatCanAndCannotBeDrawn()
    {
        QVERIFY(!QrCodeItem::encode(u"http://127.0.0.1:18080/qrlogin/0a1b2c3d"_s).isNull());
        QVERIFY(QrCodeItem::encode(QString()).isNull());
        // The largest QR symbol holds 2953 bytes in byte mode, so 40000 letters fit in none and
        // the result has to be null.
        QVERIFY(QrCodeItem::encode(QString(40000, u'x')).isNull());
    }

    void registrationChecksInOrder_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repass");
        QTest::addColumn<QString>("toastKey");
        // Every field is bad in this row, yet only the account's toast is expected: the first
        // failed check ends the submit. A single blank counts as no account.
        QTest::newRow("account") << " " << "" << "" << "" << "user.inputAccount";
        QTest::newRow("nickname of blanks") << "ann" << "  " << "" << "" << "user.inputNickname";
        // The password is empty, too short and unlike its repeat all at once; the request to enter
        // one has to win over the other two.
        QTest::newRow("empty password first") << "ann" << "A" << "" << "x" << "user.inputPass";
        // 5 and 17 lie just outside the accepted lengths, 6 and 16 just inside. Password and
        // repeat are equal in these rows, so only the length can fail.
        QTest::newRow("5 characters") << "ann" << "A" << "12345" << "12345" << "user.passLimit";
        QTest::newRow("17 characters") << "ann" << "A" << QString(17, u'a') << QString(17, u'a')
                                       << "user.passLimit";
        QTest::newRow("different") << "ann" << "A" << "123456" << "123457" << "user.samePass";
        QTest::newRow("6 characters") << "ann" << "A" << "123456" << "123456" << "";
        QTest::newRow("16 characters") << "ann" << "A" << QString(16, u'b') << QString(16, u'b')
                                       << "";
    }
    void registrationChecksInOrder()
    {
        QFETCH(QString, account);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, repass);
        QFETCH(QString, toastKey);
        SignInRig rig;
        RegisterViewModel vm;
        vm.setServices(rig.services());
        vm.setAccount(account);
        vm.setNickname(nickname);
        vm.setPassword(password);
        vm.setRepass(repass);
        vm.submit();
        rig.settle();
        // An empty key stands for success. Comparing the whole list also shows that no second
        // toast follows the first.
        if (toastKey.isEmpty())
            QCOMPARE(rig.toasts, QStringList{rig.text(u"user.registerOk"_s)});
        else
            QCOMPARE(rig.toasts, QStringList{rig.text(toastKey)});
    }

    // Success waits two seconds, busy, then opens the matching login form;
    // a page closed during the pause goes nowhere.
    void registrationLeadsBackToTheLoginForm_data()
    {
        QTest::addColumn<bool>("addAccount");
        QTest::addColumn<bool>("closeInPause");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ordinary") << false << false << QStringList{u"go:/login"_s};
        // The typed " a@b " loses its blanks and travels percent-encoded, @ becoming %40, so that
        // it survives as a query value.
        QTest::newRow("add account") << true << false
                                     << QStringList{u"replace:/mine/accounts/add?account=a%40b"_s};
        QTest::newRow("closed in the pause") << true << true << QStringList();
    }
    void registrationLeadsBackToTheLoginForm()
    {
        QFETCH(bool, addAccount);
        QFETCH(bool, closeInPause);
        QFETCH(QStringList, calls);
        SignInRig rig;
        auto vm = std::make_unique<RegisterViewModel>();
        vm->setAddAccount(addAccount);
        vm->setServices(rig.services());
        vm->setAccount(u" a@b "_s);
        vm->setNickname(u"A"_s);
        vm->setPassword(u"123456"_s);
        vm->setRepass(u"123456"_s);
        vm->submit();
        rig.settle();
        QVERIFY(vm->busy());
        // Stops one millisecond short of the pause, when nothing may have been routed yet; the
        // single millisecond further down has to trigger the move. Together they pin the exact
        // length.
        rig.prefs.scheduler.advance(RegisterViewModel::kPauseMs - 1);
        QVERIFY(rig.router.calls.isEmpty());
        if (closeInPause)
            vm.reset();
        rig.prefs.scheduler.advance(1);
        rig.settle();
        QCOMPARE(rig.router.calls, calls);
        // The view model is null in the row that closes the page, so the busy flag can only be
        // checked in the others.
        if (vm)
            QVERIFY(!vm->busy());
    }

    void registrationDropsIdeographsAndShowsTheCodeRowByServer()
    {
        // 中 and 文 are dropped while the full-width comma stays: it is punctuation, not an
        // ideograph.
        QCOMPARE(RegisterViewModel::withoutIdeographs(u"a中b@文1，"_s), u"ab@1，"_s);
        SignInRig rig;
        RegisterViewModel vm;
        vm.setServices(rig.services());
        // The setter itself filters, so the account reads back without the two ideographs.
        vm.setAccount(u"张三zhang"_s);
        QCOMPARE(vm.account(), u"zhang"_s);
        // No configuration has been applied yet, so the code row is hidden and the hint is the
        // general one.
        QVERIFY(!vm.codeRowVisible());
        QCOMPARE(vm.accountHintKey(), u"user.inputAccountLimit"_s);
        for (const auto& [auth, key] : {std::pair{1, "user.inputPhone"}, std::pair{2, "user.inputEmail"},
                                        std::pair{3, "user.inputEmailOrPhone"}}) {
            GlobalConfig config;
            config.sysInfo.regAuth = auth;
            // The view model is not told of the change and no events are run: it has to follow the
            // store at once.
            rig.store->applyConfig(config);
            QVERIFY(vm.codeRowVisible());
            QCOMPARE(vm.accountHintKey(), QString::fromLatin1(key));
        }
    }

    // The phone's confirmation: one request however often it is tapped,
    // the server's message or the default, then the page closes itself.
    void confirmingAScannedCode_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        QTest::newRow("server message") << "已确认登录" << "已确认登录";
        // The default text is used when the server confirms without a message of its own.
        QTest::newRow("empty message") << "" << "Signed in";
    }
    void confirmingAScannedCode()
    {
        QFETCH(QString, message);
        QFETCH(QString, toast);
        SignInRig rig;
        Gate gate;
        QStringList posted;
        QrConfirmViewModel vm;
        vm.setConfirm([&](QString token) -> QCoro::Task<QString> {
            // Recorded before the wait, so "posted" counts requests as they start, including one
            // still held at the gate.
            posted.append(token);
            co_await gate.wait();
            co_return message;
        });
        vm.setServices(rig.services());
        vm.setToken(u"tok"_s);
        vm.login();
        // The second tap lands while the first request is held, which is when a double request
        // could happen.
        vm.login();
        QVERIFY(vm.busy());
        gate.release();
        rig.settle();
        QCOMPARE(posted, QStringList{u"tok"_s});
        QVERIFY(vm.done());
        QCOMPARE(rig.toasts, QStringList{toast});
        // Once the code is confirmed, a further tap must not post it again.
        vm.login();
        QCOMPARE(posted.size(), 1);
        rig.prefs.scheduler.advance(QrConfirmViewModel::kCloseAfterMs);
        rig.settle();
        QCOMPARE(rig.router.calls, QStringList{u"pop"_s});
    }

    void confirmationFailuresAndAnEmptyToken()
    {
        SignInRig rig;
        LogCapture log;
        QrConfirmViewModel vm;
        int posts = 0;
        vm.setConfirm([&](QString) -> QCoro::Task<QString> {
            ++posts;
            throw BusinessException(400, u"二维码已失效"_s);
            // Never reached, but a co_return makes the lambda a coroutine: the exception is then
            // stored in the task and raised where it is awaited, not thrown out of the call.
            co_return QString();
        });
        vm.setServices(rig.services());
        // No token has been set, so the page closes as soon as it is shown, without any pause.
        vm.shown();
        QCOMPARE(rig.router.calls, QStringList{u"pop"_s});
        vm.login();
        QCOMPARE(posts, 0);

        // The same view model now gets a token. After the refusal it must be neither busy nor
        // done, and the toast carries the server's message.
        vm.setToken(u"tok"_s);
        vm.login();
        rig.settle();
        QVERIFY(!vm.busy());
        QVERIFY(!vm.done());
        QCOMPARE(rig.toasts, QStringList{u"二维码已失效"_s});
        QCOMPARE(log.linesContaining(u"[扫码登录] 确认失败：二维码已失效"_s).size(), 1);
    }
};

// Supplies main() with the application object the event loop needs. The .moc include below is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(SignInScreensTest)
#include "tst_sign_in_screens.moc"
