/*
 * Checks the forms for editing a profile, an account and a password, from filling them to storing
 * the result. A ProfileForm is filled from a user, changed through copyWith, validated, turned
 * into a request body by payload() and finally merged back into the user. The merge must update
 * both the typed fields and the raw map, because the stored user is written from them and read
 * again later. Further tests cover the masking of secrets in the request bodies, the avatar
 * address in a server reply and the feature lists for desktop and phone. Each test builds its own
 * data, so their order doesn't matter.
 */
#include "core/util/redact.h"
#include "domain/mine/about_features.h"
#include "data/model/profile_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

// The values are picked for the tests below: a numeric user_id that must become the text "42", an
// empty displayName, and the keys vip_level and extra, which no form edits and a merge must carry
// along.
UserInfo serverUser()
{
    return UserInfo::fromJson(QJsonObject{{"user_id", 42},
                                          {"account", "13800000000"},
                                          {"displayName", ""},
                                          {"realname", "Old Name"},
                                          {"avatar", "/a/old.png"},
                                          {"email", "old@example.com"},
                                          {"sex", 1},
                                          {"motto", "hi"},
                                          {"vip_level", 3},
                                          {"extra", QJsonObject{{"k", "v"}}}});
}

} // namespace

class TestProfileForm : public QObject {
    Q_OBJECT

private slots:
    // The form has a single name, taken from realname, with displayName as the fallback.
    void fromUserTakesTheFullNameElseTheDisplayName_data()
    {
        QTest::addColumn<QString>("realname");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expected");
        QTest::addRow("full name") << "Alice Liddell"
                                   << "Ally"
                                   << "Alice Liddell";
        QTest::addRow("empty full name") << ""
                                         << "Ally"
                                         << "Ally";
        // Only an empty full name falls back; blanks are the user's own.
        QTest::addRow("blank full name") << "  "
                                         << "Ally"
                                         << "  ";
    }

    void fromUserTakesTheFullNameElseTheDisplayName()
    {
        QFETCH(QString, realname);
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        const UserInfo user = UserInfo::fromJson({{"user_id", "1"},
                                                  {"realname", realname},
                                                  {"displayName", displayName},
                                                  {"email", "a@b.co"},
                                                  {"sex", 1},
                                                  {"motto", "m"}});
        const ProfileForm form = ProfileForm::fromUser(user);
        QCOMPARE(form.realName, expected);
        QCOMPARE(form.email, QStringLiteral("a@b.co"));
        QCOMPARE(form.sex, 1);
        QCOMPARE(form.motto, QStringLiteral("m"));
        // Without a user the form equals a default one, so a page can be filled before a user is
        // known.
        QCOMPARE(ProfileForm::fromUser(std::nullopt), ProfileForm{});
        QCOMPARE(ProfileForm::fromUser(std::nullopt).toString(),
                 QStringLiteral("ProfileForm(, , sex=0)"));
    }

    // The name is checked before the e-mail and one key is reported at a time. The e-mail is
    // optional; once trimmed it needs exactly one "@" with text before it, a dot with text after
    // it in the rest, and no blanks.
    void validationTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        // These two are the expected message keys, not input: "email" here is the error for a bad
        // address.
        const QString nickname = QStringLiteral("user.inputNickname");
        const QString email = QStringLiteral("common.correctEmail");
        QTest::addRow("valid") << "Alice"
                               << "alice@example.com"
                               << "";
        QTest::addRow("empty e-mail is fine") << "Alice"
                                              << ""
                                              << "";
        QTest::addRow("blank e-mail is fine") << "Alice"
                                              << "   "
                                              << "";
        QTest::addRow("e-mail trimmed first") << "Alice"
                                              << "  a@b.cn  "
                                              << "";
        QTest::addRow("empty name") << ""
                                    << "a@b.cn" << nickname;
        // Both inputs are wrong, yet just the name is reported.
        QTest::addRow("blank name beats a bad e-mail") << " \t "
                                                       << "not an email" << nickname;
        // U+3000 is the blank that Chinese and Japanese input methods type; a name made of it
        // counts as empty.
        QTest::addRow("full-width blank name") << QStringLiteral("\u3000") << "" << nickname;
        QTest::addRow("no at") << "Alice"
                               << "alice.example.com" << email;
        QTest::addRow("no dot after the at") << "Alice"
                                             << "alice@example" << email;
        QTest::addRow("two ats") << "Alice"
                                 << "a@b@c.com" << email;
        QTest::addRow("blank inside") << "Alice"
                                      << "ali ce@example.com" << email;
        QTest::addRow("full-width blank inside")
            << "Alice" << QStringLiteral("a@b\u3000c.com") << email;
        QTest::addRow("nothing before the at") << "Alice"
                                               << "@example.com" << email;
        // "a@b." has a dot after the "@" but nothing behind it, so looking for a dot alone would
        // not be enough.
        QTest::addRow("dot at the end") << "Alice"
                                        << "a@b." << email;
        QTest::addRow("several dots") << "Alice"
                                      << "a.b@c.d.e"
                                      << "";
    }

    void validationTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, expected);
        // Designated initializers have to follow the order in which the fields are declared.
        // Fields left out, here sex and motto, keep their defaults.
        const ProfileForm form = ProfileForm{}.copyWith({.realName = name, .email = email});
        // No error becomes a null QString, which compares equal to the "" in the rows for valid
        // input.
        QCOMPARE(form.validationErrorKey().value_or(QString()), expected);
    }

    void payloadsSendTheirKeysOnly()
    {
        // The user's sex is 1, so this also shows that copyWith takes 0 as a new value and not as
        // "unchanged".
        const ProfileForm profile = ProfileForm::fromUser(serverUser()).copyWith({.sex = 0});
        // The account, avatar and vip_level of the user stay out of the body. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(profile.payload(), (QJsonObject{{"realname", "Old Name"},
                                                 {"email", "old@example.com"},
                                                 {"sex", 0},
                                                 {"motto", "hi"}}));

        // The second copyWith must keep the account and code set by the first, as when a page
        // fills in one field after another.
        const AccountForm account = AccountForm{}
                                        .copyWith({.account = "13900000000", .code = "1111"})
                                        .copyWith({.newCode = "2222"});
        QCOMPARE(account.payload(),
                 (QJsonObject{{"account", "13900000000"}, {"code", "1111"}, {"newCode", "2222"}}));

        const PasswordForm password = PasswordForm{}.copyWith(
            {.code = "3333", .password = "n3w", .repass = "n3w", .originalPassword = "0ld"});
        // The repetition is the page's check and never leaves the device.
        QCOMPARE(password.payload(),
                 (QJsonObject{{"password", "n3w"}, {"code", "3333"}, {"originalPassword", "0ld"}}));
    }

    // What a protocol trace of these bodies would show.
    void secretsOfTheBodiesAreMasked()
    {
        // Masking of codes has to be asked for; the password check at the end of this test passes
        // no options and is still masked.
        const RedactOptions bodies{.maskCode = true};
        const QByteArray account =
            QJsonDocument(
                redactSecrets(AccountForm{"13900000000", "1111", "2222"}.payload(), bodies))
                .toJson();
        // The search runs over the whole serialized body, so a code left under any key would be
        // found. The account number contains neither "1111" nor "2222" and is expected to stay
        // readable.
        QVERIFY(!account.contains("1111"));
        QVERIFY(!account.contains("2222"));
        QVERIFY(account.contains("13900000000"));
        // The new and the original password both end in "secret", so one search covers them; the
        // repetition isn't part of the payload.
        const QByteArray password =
            QJsonDocument(
                redactSecrets(
                    PasswordForm{"3333", "n3w-secret", "n3w-secret", "0ld-secret"}.payload(),
                    bodies))
                .toJson();
        QVERIFY(!password.contains("3333"));
        QVERIFY(!password.contains("secret"));
        QVERIFY(!redactSecrets(QJsonObject{{"password", "p4ss"}})
                     .value("password")
                     .toString()
                     .contains("p4ss"));
    }

    // The merged user keeps every key the form does not touch, in the map as
    // well as in the fields, so the stored user loses nothing.
    void mergeProfileKeepsUnknownKeys()
    {
        // Kept in a variable of its own so that the last check can show that the merge returned a
        // new user and left this one as it was.
        const UserInfo user = serverUser();
        const ProfileForm form{"New Name", "new@example.com", 0, "bye"};
        const UserInfo merged = mergeProfile(user, form);

        QCOMPARE(merged.realName, QStringLiteral("New Name"));
        QCOMPARE(merged.email, QStringLiteral("new@example.com"));
        QCOMPARE(merged.sex, 0);
        QCOMPARE(merged.motto, QStringLiteral("bye"));
        QCOMPARE(merged.id, QStringLiteral("42"));
        QCOMPARE(merged.avatar, QStringLiteral("/a/old.png"));
        QCOMPARE(merged.raw.value("vip_level").toInt(), 3);
        QCOMPARE(merged.raw.value("extra").toObject().value("k").toString(), QStringLiteral("v"));
        // The raw map has to follow the fields: with the old name left in it, the stored user and
        // the one in memory could disagree.
        QCOMPARE(merged.raw.value("realname").toString(), QStringLiteral("New Name"));
        QCOMPARE(merged.raw.value("sex").toInt(), 0);
        // The stored form reads back as the merged user.
        const UserInfo again = UserInfo::fromJson(merged.toJson());
        QCOMPARE(again.realName, QStringLiteral("New Name"));
        QCOMPARE(again.motto, QStringLiteral("bye"));
        QCOMPARE(again.account, QStringLiteral("13800000000"));
        QCOMPARE(user.raw.value("realname").toString(), QStringLiteral("Old Name"));
    }

    // name() prefers the display name and turns to the full name when that is empty or blank. The
    // form never edits the display name, so "Nick" stays even though the full name becomes "New
    // Name". Blanks count differently in ProfileForm::fromUser, where a blank full name is kept.
    void mergedNameFollowsTheFullNameOnlyWithoutADisplayName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expected");
        QTest::addRow("no display name") << ""
                                         << "New Name";
        QTest::addRow("blank display name") << "  "
                                            << "New Name";
        QTest::addRow("display name") << "Nick"
                                      << "Nick";
    }

    void mergedNameFollowsTheFullNameOnlyWithoutADisplayName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        UserInfo user = serverUser();
        // The display name lives in the field and in the raw map; both are set so that the user
        // agrees with itself whichever of them the merge starts from.
        user.displayName = displayName;
        user.raw.insert("displayName", displayName);
        QCOMPARE(mergeProfile(user, ProfileForm{"New Name", "", 0, ""}).name(), expected);
    }

    // An upload changes the avatar on its own, in the field and in the raw map, without sending
    // the rest of the profile through a form.
    void mergeAvatarReplacesOnlyTheAvatar()
    {
        const UserInfo user = serverUser();
        const UserInfo merged = mergeAvatar(user, "/a/new.png");
        QCOMPARE(merged.avatar, QStringLiteral("/a/new.png"));
        QCOMPARE(merged.raw.value("avatar").toString(), QStringLiteral("/a/new.png"));
        QCOMPARE(merged.raw.value("vip_level").toInt(), 3);
        QCOMPARE(merged.realName, QStringLiteral("Old Name"));
        QCOMPARE(merged.raw.value("realname").toString(), QStringLiteral("Old Name"));
    }

    // A user made on the device has no raw map: the merge must still store
    // its id and other fields, not the changed keys alone.
    void mergeIntoAUserWithoutRawMapKeepsItsFields()
    {
        UserInfo user;
        user.id = "7";
        user.account = "bob";
        user.realName = "Bob";
        // Two merges in a row: the first starts with an empty raw map, the second with whatever
        // the first put there. If the first stored just the form's keys, id and account would be
        // lost in the reading back below.
        const UserInfo merged =
            mergeAvatar(mergeProfile(user, ProfileForm{"Rob", "", 1, ""}), "/b.png");
        const UserInfo stored = UserInfo::fromJson(merged.toJson());
        QCOMPARE(stored.id, QStringLiteral("7"));
        QCOMPARE(stored.account, QStringLiteral("bob"));
        QCOMPARE(stored.realName, QStringLiteral("Rob"));
        QCOMPARE(stored.avatar, QStringLiteral("/b.png"));
    }

    // The keys are tried in the order url, avatar, path, and the first one that is not null gives
    // the address. A plain text is the address itself; other kinds of data give an empty text.
    void avatarUrlOfForms_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("expected");
        QTest::addRow("text") << QJsonValue("https://cdn/a.png") << "https://cdn/a.png";
        // The order of the keys in the map doesn't matter: url is written last here and still
        // wins.
        QTest::addRow("url first")
            << QJsonValue(QJsonObject{{"path", "p"}, {"avatar", "a"}, {"url", "u"}}) << "u";
        QTest::addRow("avatar without url")
            << QJsonValue(QJsonObject{{"avatar", "a"}, {"path", "p"}}) << "a";
        QTest::addRow("null url skipped")
            << QJsonValue(QJsonObject{{"url", QJsonValue::Null}, {"path", "p"}}) << "p";
        // An empty url ends the search, so the avatar "a" is not used in its place; null, in the
        // row above, is passed over.
        QTest::addRow("empty url counts")
            << QJsonValue(QJsonObject{{"url", ""}, {"avatar", "a"}}) << "";
        QTest::addRow("number as text") << QJsonValue(QJsonObject{{"url", 12}}) << "12";
        QTest::addRow("none of them") << QJsonValue(QJsonObject{{"src", "s"}}) << "";
        QTest::addRow("list") << QJsonValue(QJsonArray{"u"}) << "";
        QTest::addRow("null") << QJsonValue(QJsonValue::Null) << "";
    }

    void avatarUrlOfForms()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, expected);
        QCOMPARE(avatarUrlOf(data), expected);
    }

    // The twelve features are ten shared ones plus item2 for the desktop and item12 for the phone,
    // so each side shows eleven. Order counts in these comparisons: item12 takes the second place
    // on the phone, where the desktop has item2.
    void aboutFeaturesOnEachSide()
    {
        QCOMPARE(aboutFeatures().size(), 12);
        const QStringList desktop = aboutFeatureKeysFor(true);
        const QStringList phone = aboutFeatureKeysFor(false);
        QCOMPARE(desktop,
                 (QStringList{"feature.item1", "feature.item2", "feature.item3", "feature.item4",
                              "feature.item5", "feature.item6", "feature.item7", "feature.item8",
                              "feature.item9", "feature.item10", "feature.item11"}));
        QCOMPARE(phone,
                 (QStringList{"feature.item1", "feature.item12", "feature.item3", "feature.item4",
                              "feature.item5", "feature.item6", "feature.item7", "feature.item8",
                              "feature.item9", "feature.item10", "feature.item11"}));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. A slot whose name ends in
// _data isn't a test itself but fills the rows for the slot of the same name. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProfileForm)
#include "tst_profile_form.moc"
