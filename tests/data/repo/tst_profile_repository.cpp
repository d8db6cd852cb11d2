/*
 * Runs the profile repository against a fake server with a signed-in user: editing the profile,
 * uploading an avatar, changing account or password and deleting the account. A test awaits a
 * call, then compares what it returned or threw with the request bodies, the state the server
 * keeps and the toasts delivered. Codes are asked for through the repository and read back from
 * the fake's sessions, so sendCode has to come before the change that uses its code. Refused
 * profile edits and uploads are expected to raise a toast; the account, password and deletion
 * calls are not.
 */
#include "core/net/api_exception.h"
#include "data/api/chat_api.h"
#include "data/repo/profile_repository.h"
#include "log_capture.h"
#include "signed_in_harness.h"

#include <QJsonArray>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeProfileState;
using tessaro::test::LogCapture;
using tessaro::test::SignedInHarness;

namespace {

// The tests count on the harness's account starting with this password; the new one only holds
// after a successful changePassword.
const QString kOldPassword = QStringLiteral("Old-Secret-1");
const QString kNewPassword = QStringLiteral("New-Secret-2");

// The failure's message, or "" when the task succeeded.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Only ApiException is turned into a text; any other exception passes on to the test. The task
    // is moved because a QCoro task can't be copied.
    try {
        awaitTask(std::move(task));
    } catch (const ApiException& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestProfileRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<SignedInHarness> s_;
    std::unique_ptr<ProfileRepository> repo_;

    // Reads the profile the fake server holds at this moment, not a client copy, so calling it
    // before and after a request shows what the server changed.
    UserInfo signedInUser() const { return UserInfo::fromJson(s_->profiles.profile(s_->userId)); }

    // The newest code the server sent to the account for that type.
    QString codeFor(const QString& account, int type) const
    {
        // The tests use type 3 for a password change and type 4 for an account change; a code
        // belongs to one account and one type.
        return s_->sessions.lastCode(account, type);
    }

private slots:
    void init()
    {
        // Qt Test calls init() before every test and every data row, so a changed password or
        // deleted account doesn't carry over to the next one.
        s_ = std::make_unique<SignedInHarness>();
        // A failure here leaves init() before the repository is built, and Qt Test then skips the
        // test itself.
        QVERIFY(s_->start());
        repo_ = std::make_unique<ProfileRepository>(*s_->h.chat, *s_->auth, *s_->upload);
    }

    void cleanup()
    {
        // The repository goes first because it was given objects reached through the harness.
        repo_.reset();
        s_.reset();
    }

    // The server first: the merged user comes back only after it accepted,
    // and then matches what it keeps; a refusal leaves it as it was.
    void updateProfileMirrorsTheServer_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addRow("accepted") << "";
        QTest::addRow("refused") << "资料修改太频繁";
    }

    void updateProfileMirrorsTheServer()
    {
        QFETCH(QString, refusal);
        // The refusal has to be set up before the call. An empty column leaves the server
        // accepting, and the same text later serves as the expected failure and toast.
        if (!refusal.isEmpty())
            s_->profiles.refuseNext(FakeProfileState::updateUserPath.toString(), refusal);
        const UserInfo before = signedInUser();
        const ProfileForm form = ProfileForm::fromUser(before).copyWith(
            {.realName = "Alicia", .email = "al@x.io", .sex = 1});

        // Stays empty when the call throws, which is how the refused row proves that no merged
        // user came back.
        std::optional<UserInfo> merged;
        QString failure;
        try {
            merged = awaitTask(repo_->updateProfile(before, form));
        } catch (const ApiException& e) {
            failure = e.message();
        }
        QCOMPARE(failure, refusal);
        QCOMPARE(s_->h.deliveredToasts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // Holds in both rows, since a refused request was sent too. value(0) gives an empty object
        // when nothing was sent, so the check fails instead of reading past the list.
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::updateUserPath.toString()).value(0),
                 form.payload());

        const UserInfo server = signedInUser();
        if (refusal.isEmpty()) {
            QVERIFY(merged);
            QCOMPARE(merged->realName, server.realName);
            QCOMPARE(merged->email, server.email);
            QCOMPARE(merged->sex, server.sex);
            // A value outside the three edited fields: it must survive the merge in the raw map.
            QCOMPARE(merged->raw.value("vip_level").toInt(), 3);
            QCOMPARE(server.realName, QStringLiteral("Alicia"));
        } else {
            QVERIFY(!merged);
            QCOMPARE(server.realName, before.realName);
            QCOMPARE(server.email, before.email);
        }
    }

    void uploadAvatarReadsTheReply_data()
    {
        // What the server puts in the reply's data. Undefined keeps the fake's own answer; the
        // other rows replace it with an object that has only "avatar", or with a bare text.
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("expected");
        QTest::addRow("url") << QJsonValue(QJsonValue::Undefined)
                             << QStringLiteral("/static/avatar/%1-1.png");
        QTest::addRow("avatar without url")
            << QJsonValue(QJsonObject{{"avatar", "/a/b.png"}}) << "/a/b.png";
        QTest::addRow("address text")
            << QJsonValue("https://cdn.example/c.png") << "https://cdn.example/c.png";
    }

    void uploadAvatarReadsTheReply()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, expected);
        // The fake's own answer names where it now serves the picture.
        if (expected.contains(u'%'))
            expected = s_->h.server.url(expected.arg(s_->userId)).toString();
        s_->profiles.setAvatarReplyData(data);

        const QString avatar = awaitTask(repo_->uploadAvatar(s_->writeFile("me.jpg", "JPEG")));
        QCOMPARE(avatar, expected);
        QCOMPARE(signedInUser().avatar, expected);
        const auto requests =
            s_->h.server.requestsTo(FakeProfileState::avatarUploadPath.toString());
        QCOMPARE(requests.size(), 1);
        // Checked first, since the next line dereferences the part.
        QVERIFY(requests.first().part(u"ext"));
        // The upload is expected to announce "png" even though the file is named me.jpg, while the
        // file's bytes arrive unchanged.
        QCOMPARE(requests.first().part(u"ext")->bytes, QByteArray("png"));
        QCOMPARE(requests.first().part(u"file")->bytes, QByteArray("JPEG"));
    }

    void uploadAvatarRefusalIsShown()
    {
        const QString before = signedInUser().avatar;
        s_->profiles.refuseNext(FakeProfileState::avatarUploadPath.toString(), "图片太大");
        QCOMPARE(failureOf(repo_->uploadAvatar(s_->writeFile("me.jpg"))),
                 QStringLiteral("图片太大"));
        QCOMPARE(s_->h.deliveredToasts(), QStringList{"图片太大"});
        QCOMPARE(signedInUser().avatar, before);
    }

    // Codes of type 4 for the current and the new account, then the change;
    // a wrong code is refused without a toast and changes nothing.
    void changeAccountWithBothCodes()
    {
        const QString oldAccount = s_->profiles.accountOf(s_->userId);
        const QString newAccount = QStringLiteral("13900000000");
        QCOMPARE(awaitTask(repo_->sendCode(oldAccount, false)), QStringLiteral("Verification code sent"));
        QCOMPARE(awaitTask(repo_->sendCode(newAccount, false)), QStringLiteral("Verification code sent"));
        // Index 1 is the second request, the one for the new account; passing false to sendCode is
        // what gives type 4.
        QCOMPARE(s_->h.bodiesTo(QStringLiteral("/common/pub/sendCode")).value(1),
                 (QJsonObject{{"account", newAccount}, {"type", 4}}));

        const AccountForm form{newAccount, codeFor(oldAccount, 4), codeFor(newAccount, 4)};
        // One character more than the real code, so it can't match, while the code for the old
        // account stays right.
        const AccountForm wrong = form.copyWith({.newCode = form.newCode + "9"});
        QCOMPARE(failureOf(repo_->changeAccount(wrong)), QStringLiteral("Wrong verification code"));
        QCOMPARE(s_->profiles.accountOf(s_->userId), oldAccount);

        // The same codes are used again, so the refused attempt must not have used them up.
        QCOMPARE(awaitTask(repo_->changeAccount(form)), QStringLiteral("Account changed"));
        QCOMPARE(s_->profiles.accountOf(s_->userId), newAccount);
        QCOMPARE(s_->h.deliveredToasts(), QStringList());
    }

    void changePasswordNeverSendsTheRepetition()
    {
        const QString account = s_->profiles.accountOf(s_->userId);
        QCOMPARE(awaitTask(repo_->sendCode(account, true)), QStringLiteral("Verification code sent"));
        QCOMPARE(s_->h.bodiesTo(QStringLiteral("/common/pub/sendCode")).value(0),
                 (QJsonObject{{"account", account}, {"type", 3}}));
        // Filled by position: code, new password, its repetition, current password.
        const PasswordForm form{codeFor(account, 3), kNewPassword, kNewPassword, kOldPassword};

        QCOMPARE(failureOf(repo_->changePassword(form.copyWith({.originalPassword = "guess"}))),
                 QStringLiteral("Wrong current password"));
        QCOMPARE(s_->profiles.passwordOf(s_->userId), kOldPassword);

        QCOMPARE(awaitTask(repo_->changePassword(form)), QStringLiteral("Password changed"));
        QCOMPARE(s_->profiles.passwordOf(s_->userId), kNewPassword);
        // Covers the refused and the accepted request alike: the repetition is for the form and
        // must stay out of both bodies.
        for (const QJsonObject& body :
             s_->h.bodiesTo(FakeProfileState::editPasswordPath.toString()))
            QVERIFY(!body.contains("repass"));
        QCOMPARE(s_->h.deliveredToasts(), QStringList());
    }

    void cancelAccountNeedsThePassword()
    {
        QCOMPARE(failureOf(repo_->cancelAccount("guess")), QStringLiteral("Wrong password"));
        QVERIFY(!s_->profiles.isCancelled(s_->userId));
        QCOMPARE(awaitTask(repo_->cancelAccount(kOldPassword)), QStringLiteral("Account deleted"));
        QVERIFY(s_->profiles.isCancelled(s_->userId));
        // Index 1 is the accepted request, after the refused guess; the password must be its only
        // key.
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::deleteAccountPath.toString()).value(1),
                 (QJsonObject{{"password", kOldPassword}}));
        QCOMPARE(s_->h.deliveredToasts(), QStringList());
    }

    // With the protocol trace on, every body of these calls is written to
    // the log: no password or code may appear in it.
    void passwordsAndCodesNeverReachTheLog()
    {
        // The trace is switched on and the capture started before the first call, so every request
        // below is covered.
        s_->h.client->protocolLog().setEnabled(true);
        LogCapture logs;
        const QString account = s_->profiles.accountOf(s_->userId);
        const QString newAccount = QStringLiteral("13700000000");
        awaitTask(repo_->sendCode(account, true));
        const QString passwordCode = codeFor(account, 3);
        awaitTask(repo_->changePassword({passwordCode, kNewPassword, kNewPassword, kOldPassword}));
        awaitTask(repo_->sendCode(account, false));
        awaitTask(repo_->sendCode(newAccount, false));
        const QString oldCode = codeFor(account, 4);
        const QString newCode = codeFor(newAccount, 4);
        awaitTask(repo_->changeAccount({newAccount, oldCode, newCode}));
        // The password was changed above, so the old one is refused now. This also puts a failed
        // request with a password in it through the log check.
        QCOMPARE(failureOf(repo_->cancelAccount(kOldPassword)), QStringLiteral("Wrong password"));
        awaitTask(repo_->cancelAccount(kNewPassword));

        // Proves that the trace did write these calls; with an empty log the checks below would
        // pass without testing anything.
        QVERIFY(!logs.linesContaining(QStringLiteral("editPassword")).isEmpty());
        for (const QString& secret : {kOldPassword, kNewPassword})
            QVERIFY2(logs.linesContaining(secret).isEmpty(), qPrintable(secret));
        // Codes are looked for only in lines about the two changes, and with their quotes, so that
        // the same characters inside a longer text don't count.
        for (const QString& line : logs.lines()) {
            if (!line.contains(u"editAccount") && !line.contains(u"editPassword"))
                continue;
            // Codes travel as JSON texts.
            for (const QString& code : {passwordCode, oldCode, newCode})
                QVERIFY2(!line.contains(u'"' + code + u'"'), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileRepository)
#include "tst_profile_repository.moc"
