/*
 * Tests the security pages in the real main window: the row list, the wizards that change the
 * account and the password, and the cancellation of the account. The stored user's "is_auth" value
 * picks the way through a wizard, so each test passes it to userWith() before the window starts. A
 * wizard is driven through its model: "text" belongs to the current step, next() and back() move,
 * and sendCode() asks for a code that the test reads back from the fake session state. Results are
 * checked against the recorded requests, the toasts, the route and the fake server's account data.
 */
#include "dropped_replies.h"
#include "settings_rig.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

QJsonObject userWith(const QJsonValue& isAuth)
{
    return {{QStringLiteral("account"), QStringLiteral("ann")},
            {QStringLiteral("realname"), QStringLiteral("Ann")},
            {QStringLiteral("is_auth"), isAuth}};
}

} // namespace

class TestSecurityPages : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // Gives a marker for a null object, so a comparison fails with a readable value instead of a
    // crash.
    static QString text(QObject* object, const char* property)
    {
        return object ? object->property(property).toString() : QStringLiteral("<missing>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        useTemporaryHome(home_);
    }

    // Any "is_auth" but 0 counts as verified here: no verification row, and
    // the account row opens the account page; otherwise it only toasts.
    void theSecurityRows_data()
    {
        QTest::addColumn<QJsonValue>("isAuth");
        QTest::addColumn<bool>("verified");
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("2") << QJsonValue(2) << true;
        // Text that is no number counts as unverified, as 0 does.
        QTest::newRow("text") << QJsonValue(QStringLiteral("x")) << false;
    }
    void theSecurityRows()
    {
        QFETCH(QJsonValue, isAuth);
        QFETCH(bool, verified);
        SettingsRig rig;
        QVERIFY(rig.start(userWith(isAuth)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure"), QStringLiteral("securePage")));
        // Looked up with findItem() because the row stays in the item tree even when hidden.
        // waitFor() returns early only for a visible item, so for a verified user it would run
        // into its time limit.
        QQuickItem* verify = findItem(rig.window(), QStringLiteral("secureVerifyRow"));
        QVERIFY(verify);
        QCOMPARE(verify->isVisible(), !verified);
        QVERIFY(rig.click(QStringLiteral("secureAccountRow")));
        if (verified) {
            QVERIFY(rig.settleOn(QStringLiteral("/mine/secure/account")));
        } else {
            QVERIFY(rig.toasted(QStringLiteral("user.beforeAuth")));
            QCOMPARE(rig.router().currentPath(), QStringLiteral("/mine/secure"));
            rig.saveShot(QStringLiteral("secure-500"));
        }
    }

    // A verified user: the new account, its code, then the current account's
    // code, one 60 s countdown for both buttons, codes from the server.
    void theAccountWizardRunsOnFakeTime()
    {
        SettingsRig rig;
        QVERIFY(rig.start(userWith(1)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/account"),
                         QStringLiteral("accountChangePage")));
        QObject* wizard = rig.modelOf(QStringLiteral("accountChangePage"));
        QVERIFY(wizard);
        // Steps count from 0: the new account, its code, the current account's code. An unverified
        // user has no third step and gets 1 here.
        QCOMPARE(wizard->property("lastStep").toInt(), 2);

        // A phone number is refused as the new account: the e-mail toast appears and the step
        // stays 0.
        wizard->setProperty("text", QStringLiteral("13800138000"));
        // invokeMethod() only tells that the method was found and called; whether the wizard
        // accepted the text shows in the step and the toasts.
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(rig.toasted(QStringLiteral("common.correctEmail")));
        QCOMPARE(wizard->property("step").toInt(), 0);
        wizard->setProperty("text", QStringLiteral(" new@example.com "));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 1; }));
        rig.saveShot(QStringLiteral("account-wizard-500"));

        QVERIFY(rig.click(QStringLiteral("wizardSendCode")));
        // waitQuietly() leaves the window's time alone, so the countdown can be caught at its full
        // 60 seconds.
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("countdown").toInt() == 60; }));
        // The code goes to the address without the blanks typed around it. The submission at the
        // end still carries them, and the server stores the trimmed form.
        QCOMPARE(rig.session.sentCodes().last().account, QStringLiteral("new@example.com"));
        QCOMPARE(rig.session.sentCodes().last().type, 4);
        QCOMPARE(text(wizard, "sendCodeText"), QStringLiteral("60s"));
        rig.harness.advance(1000);
        QCOMPARE(text(wizard, "sendCodeText"), QStringLiteral("59s"));
        // Held back while the countdown runs.
        const auto codesSent = rig.session.sentCodes().size();
        QVERIFY(QMetaObject::invokeMethod(wizard, "sendCode"));
        // One round of events gives a request started by the call a chance to show up before the
        // codes are counted.
        QCoreApplication::processEvents();
        QCOMPARE(rig.session.sentCodes().size(), codesSent);

        wizard->setProperty("text", rig.session.lastCode(QStringLiteral("new@example.com"), 4));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 2; }));
        QCOMPARE(text(wizard, "actionText"), rig.t("common.done"));
        // The same countdown holds this step's button too, and going back keeps it.
        QCOMPARE(text(wizard, "sendCodeText"), QStringLiteral("59s"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "back"));
        // Compared without waiting, so back() has to move within the call. The code typed at step
        // 1 is still there: each step keeps its own text.
        QCOMPARE(wizard->property("step").toInt(), 1);
        QCOMPARE(text(wizard, "text"), rig.session.lastCode(QStringLiteral("new@example.com"), 4));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 2; }));
        // 60 less the one second above leaves 59; 59 more ticks bring it to 0, and the label turns
        // back into the send text.
        for (int i = 0; i < 59; ++i)
            rig.harness.advance(1000);
        QCOMPARE(text(wizard, "sendCodeText"), rig.t("user.sendCode"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "sendCode"));
        // Step 2 proves the current account, so this code goes to "ann" instead of the new
        // address.
        QVERIFY(SettingsRig::waitQuietly(
            [&] { return rig.session.sentCodes().last().account == u"ann"; }));

        wizard->setProperty("text", rig.session.lastCode(QStringLiteral("ann"), 4));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(rig.toasted(QStringLiteral("user.editOkRelogin")));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const auto sent = rig.server.requestsTo(QStringLiteral("/enterprise/im/editAccount"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject().value(u"account").toString(),
                 QStringLiteral(" new@example.com "));
        QCOMPARE(rig.profiles.accountOf(rig.userId), QStringLiteral("new@example.com"));
        // Nothing changes locally: the server wants a new sign-in.
        QCOMPARE(rig.sessionStore().state().user->account, QStringLiteral("ann"));
    }

    // An unverified user submits from step 1 without a current account's
    // code; a refusal keeps the step and the texts.
    void anUnverifiedUserSubmitsFromTheNewAccountsCode()
    {
        SettingsRig rig;
        QVERIFY(rig.start(userWith(0)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/account"),
                         QStringLiteral("accountChangePage")));
        QObject* wizard = rig.modelOf(QStringLiteral("accountChangePage"));
        QCOMPARE(wizard->property("lastStep").toInt(), 1);
        wizard->setProperty("text", QStringLiteral("new@example.com"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 1; }));
        QCOMPARE(text(wizard, "actionText"), rig.t("common.done"));
        // This test never asks for a code, so no issued code can match this one and the server
        // refuses it.
        wizard->setProperty("text", QStringLiteral("000000"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        // Both halves are needed. The request alone is recorded while its answer may still be on
        // the way, and "submitting" alone is also false before the submission has begun.
        QVERIFY(SettingsRig::waitQuietly([&] {
            return !rig.server.requestsTo(QStringLiteral("/enterprise/im/editAccount")).isEmpty() &&
                   !wizard->property("submitting").toBool();
        }));
        const QJsonObject body =
            rig.server.requestsTo(QStringLiteral("/enterprise/im/editAccount")).first().jsonObject();
        // toString() is empty for an absent key too, so this accepts a body with an empty "code"
        // or with none.
        QCOMPARE(body.value(u"code").toString(), QString());
        QCOMPARE(body.value(u"newCode").toString(), QStringLiteral("000000"));
        // The expected toast is literal text; toasted() would look it up as a translation key.
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(u"Wrong verification code"); }));
        QCOMPARE(wizard->property("step").toInt(), 1);
        QCOMPARE(text(wizard, "text"), QStringLiteral("000000"));
        QCOMPARE(rig.router().currentPath(), QStringLiteral("/mine/secure/account"));
    }

    // The new password counts UTF-16 units as typed: 6 to 16 pass, blanks
    // included; the repetition must be exact.
    void thePasswordRules_data()
    {
        QTest::addColumn<QString>("password");
        // The repetition stays empty where the length rule already stops the wizard at step 1,
        // before a repetition is asked for.
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("5") << "12345" << "" << "user.passLimit";
        QTest::newRow("6") << "123456" << "123456" << "";
        QTest::newRow("16") << QString(16, u'a') << QString(16, u'a') << "";
        QTest::newRow("17") << QString(17, u'a') << "" << "user.passLimit";
        QTest::newRow("six blanks") << "      " << "      " << "";
        // Seven units against six: the repetition is not trimmed before it is compared.
        QTest::newRow("trailing blank differs") << "123456" << "123456 " << "user.samePass";
    }
    void thePasswordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, refusal);
        SettingsRig rig;
        QVERIFY(rig.start(userWith(0)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/password"),
                         QStringLiteral("passwordChangePage")));
        QObject* wizard = rig.modelOf(QStringLiteral("passwordChangePage"));
        // An unverified user gives the current password as proof, so step 0 hides its input and
        // offers no code.
        QVERIFY(wizard->property("hidden").toBool());
        QVERIFY(!wizard->property("sendsCode").toBool());
        // Two characters are enough here: the 6 to 16 rule is applied at step 1, to the new
        // password.
        wizard->setProperty("text", QStringLiteral("pw"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 1; }));
        wizard->setProperty("text", password);
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        // The length is judged on leaving step 1 and the repetition on leaving step 2, so the two
        // refusals stop at different steps.
        if (refusal == u"user.passLimit") {
            QVERIFY(rig.toasted(refusal));
            QCOMPARE(wizard->property("step").toInt(), 1);
            return;
        }
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("step").toInt() == 2; }));
        wizard->setProperty("text", repeat);
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        if (!refusal.isEmpty()) {
            QVERIFY(rig.toasted(refusal));
            QCOMPARE(wizard->property("step").toInt(), 2);
            // The mismatch is settled in the wizard, so no request goes out.
            QVERIFY(rig.server.requestsTo(QStringLiteral("/enterprise/im/editPassword")).isEmpty());
            return;
        }
        QVERIFY(SettingsRig::waitQuietly([&] {
            return !rig.server.requestsTo(QStringLiteral("/enterprise/im/editPassword")).isEmpty();
        }));
        const QJsonObject body = rig.server.requestsTo(QStringLiteral("/enterprise/im/editPassword"))
                                     .first()
                                     .jsonObject();
        QCOMPARE(body.value(u"password").toString(), password);
        QCOMPARE(body.value(u"originalPassword").toString(), QStringLiteral("pw"));
        QCOMPARE(body.value(u"code").toString(), QString());
        QVERIFY(!body.contains(u"repass"));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QCOMPARE(rig.profiles.passwordOf(rig.userId), password);
    }

    // A verified user proves it with a code sent (type 3) to the stored account.
    void aVerifiedUserChangesThePasswordWithACode()
    {
        SettingsRig rig;
        QVERIFY(rig.start(userWith(2)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/password"),
                         QStringLiteral("passwordChangePage")));
        QObject* wizard = rig.modelOf(QStringLiteral("passwordChangePage"));
        QVERIFY(!wizard->property("hidden").toBool());
        QVERIFY(wizard->property("sendsCode").toBool());
        QVERIFY(QMetaObject::invokeMethod(wizard, "sendCode"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("countdown").toInt() == 60; }));
        QCOMPARE(rig.session.sentCodes().last().type, 3);
        // lastCode() takes the account and the type; the password change uses type 3 where the
        // account change uses 4.
        wizard->setProperty("text", rig.session.lastCode(QStringLiteral("ann"), 3));
        // The calls from here on follow each other without a wait, so steps 0 and 1 have to
        // advance within next(). If the step changed later, the next text would overwrite the code
        // instead of filling the new password.
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        wizard->setProperty("text", QStringLiteral("secret1"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        wizard->setProperty("text", QStringLiteral("secret1"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(u"Password changed"); }));
        QCOMPARE(rig.profiles.passwordOf(rig.userId), QStringLiteral("secret1"));
        const QJsonObject body = rig.server.requestsTo(QStringLiteral("/enterprise/im/editPassword"))
                                     .first()
                                     .jsonObject();
        // The code takes the place of the old password, so none is sent along.
        QCOMPARE(body.value(u"originalPassword").toString(), QString());
    }

    // A code request or a submission whose reply went without any answer
    // frees its button: the next press sends again.
    void aRequestThatBrokeOffFreesItsButton()
    {
        SettingsRig rig;
        QVERIFY(rig.start(userWith(2)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/password"),
                         QStringLiteral("passwordChangePage")));
        QObject* wizard = rig.modelOf(QStringLiteral("passwordChangePage"));
        QVERIFY(wizard);
        const QString codePath = QStringLiteral("/common/pub/sendCode");
        // Held before the call, so that "sending" can be seen true and there is a pending reply to
        // drop.
        rig.server.holdNext(codePath);
        QVERIFY(QMetaObject::invokeMethod(wizard, "sendCode"));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(wizard->property("sending").toBool());
        QCOMPARE(dropRepliesTo(rig.container(), codePath), 1);
        QVERIFY(rig.runUntil([&] { return !wizard->property("sending").toBool(); }));
        // No answer means no countdown; a running one would hold back the retry below.
        QCOMPARE(wizard->property("countdown").toInt(), 0);
        QVERIFY(QMetaObject::invokeMethod(wizard, "sendCode"));
        QVERIFY(SettingsRig::waitQuietly([&] { return wizard->property("countdown").toInt() == 60; }));

        wizard->setProperty("text", rig.session.lastCode(QStringLiteral("ann"), 3));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        wizard->setProperty("text", QStringLiteral("secret1"));
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        wizard->setProperty("text", QStringLiteral("secret1"));
        const QString submitPath = QStringLiteral("/enterprise/im/editPassword");
        rig.server.holdNext(submitPath);
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        // The count still includes the code request held earlier, though its reply was dropped,
        // hence 2.
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 2; }));
        QVERIFY(wizard->property("submitting").toBool());
        QCOMPARE(dropRepliesTo(rig.container(), submitPath), 1);
        QVERIFY(rig.runUntil([&] { return !wizard->property("submitting").toBool(); }));
        // The step stays and the texts are kept, so the next() below submits the same form again
        // with nothing retyped.
        QCOMPARE(wizard->property("step").toInt(), 2);
        QVERIFY(QMetaObject::invokeMethod(wizard, "next"));
        // The dropped submission is in the log too, so 2 means one retry; the flag then shows that
        // the retry was answered.
        QVERIFY(rig.runUntil([&] {
            return rig.server.requestsTo(submitPath).size() == 2 &&
                   !wizard->property("submitting").toBool();
        }));
    }

    // The cancellation: nothing without the confirmation, a refusal keeps
    // the page, success signs out and lands on the login page.
    void cancellingTheAccountSignsOut()
    {
        SettingsRig rig;
        QVERIFY(rig.start(userWith(1)));
        QVERIFY(rig.open(QStringLiteral("/mine/secure/cancel"), QStringLiteral("accountCancelPage")));
        QObject* page = rig.modelOf(QStringLiteral("accountCancelPage"));
        rig.saveShot(QStringLiteral("cancel-500"));

        page->setProperty("password", QStringLiteral("wrong"));
        QVERIFY(rig.click(QStringLiteral("cancelSubmit")));
        // The dialog's action 0 declines and action 1 confirms. Declining sends nothing and keeps
        // the typed password.
        QVERIFY(rig.click(QStringLiteral("dialogAction0")));
        QVERIFY(SettingsRig::waitQuietly([&] { return !page->property("submitting").toBool(); }));
        QVERIFY(rig.server.requestsTo(QStringLiteral("/enterprise/im/deleteAccount")).isEmpty());
        QCOMPARE(page->property("password").toString(), QStringLiteral("wrong"));

        QVERIFY(rig.click(QStringLiteral("cancelSubmit")));
        QVERIFY(rig.click(QStringLiteral("dialogAction1")));
        // The wrong password is still in the field, so the confirmed request is refused; the route
        // and the session must survive that.
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(u"Wrong password"); }));
        QCOMPARE(rig.router().currentPath(), QStringLiteral("/mine/secure/cancel"));
        QVERIFY(rig.sessionStore().state().signedIn());

        page->setProperty("password", QStringLiteral("pw"));
        // The refusal's toast can appear before the attempt has finished, so the page has to be
        // idle before the button is tapped again.
        QVERIFY(SettingsRig::waitQuietly([&] { return !page->property("submitting").toBool(); }));
        QVERIFY(rig.click(QStringLiteral("cancelSubmit")));
        QVERIFY(rig.click(QStringLiteral("dialogAction1")));
        QVERIFY(rig.settleOn(QStringLiteral("/login")));
        // Both sides are checked: the account is cancelled on the server and the local session is
        // gone.
        QVERIFY(rig.profiles.isCancelled(rig.userId));
        QVERIFY(!rig.sessionStore().state().signedIn());
    }
};

QTEST_MAIN(TestSecurityPages)
#include "tst_security_pages.moc"
