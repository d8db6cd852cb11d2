/*
 * Checks how "{count, plural, ...}" blocks are resolved, first by calling choosePluralForms()
 * directly with a text, parameters and a language, then through AppI18n.t() with real tables. An
 * exact "=n" form goes before the language's category, "other" is the fallback, and "#" becomes
 * the count as given. Text outside a block, and a block that cannot be resolved, come back
 * unchanged.
 */
#include "core/i18n/app_i18n.h"
#include "core/i18n/plural_text.h"

#include <QTest>

using namespace tessaro;

namespace {

// The brackets show that text around a block survives. The German words serve for all languages,
// because only the choice of form differs.
const QString kMentions =
    QStringLiteral("[{count, plural, one {# Erwähnung} other {# Erwähnungen}}]");

} // namespace

class TestPluralText : public QObject {
    Q_OBJECT

private slots:
    void formsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("de one") << "de" << kMentions << "1" << "[1 Erwähnung]";
        QTest::newRow("de two") << "de" << kMentions << "2" << "[2 Erwähnungen]";
        QTest::newRow("de none") << "de" << kMentions << "0" << "[0 Erwähnungen]";
        // French counts 0 as singular, where German above takes "other" for it.
        QTest::newRow("fr zero is singular") << "fr" << kMentions << "0" << "[0 Erwähnung]";
        QTest::newRow("fr one") << "fr" << kMentions << "1" << "[1 Erwähnung]";
        QTest::newRow("ja has no singular") << "ja" << kMentions << "1" << "[1 Erwähnungen]";
        QTest::newRow("a negative one is not one") << "en" << kMentions << "-1" << "[-1 Erwähnungen]";
        // In English 0 falls under "other", so "nobody" can only come from the exact form.
        QTest::newRow("exact before the category")
            << "en" << "{count, plural, =0 {nobody} one {# friend} other {# friends}}" << "0"
            << "nobody";
        QTest::newRow("not a number takes other, written as given")
            << "en" << "{count, plural, one {# fan} other {# fans}}" << "1.2k" << "1.2k fans";
        // Nested braces belong to the form, and their placeholder is left for a later step.
        QTest::newRow("placeholders inside a form")
            << "en" << "{count, plural, one {{name} and # other} other {{name} and # others}}"
            << "1" << "{name} and 1 other";
        QTest::newRow("text around and a plain placeholder kept")
            << "en" << "Shared {count} times: {count, plural, one {# chat} other {# chats}}!"
            << "3" << "Shared {count} times: 3 chats!";
        QTest::newRow("no plural block") << "en" << "{count} more" << "1" << "{count} more";
        QTest::newRow("a block left open stays") << "en" << "{count, plural, one {# x}" << "1"
                                                 << "{count, plural, one {# x}";
        // Without a match or an "other" to fall back on, the whole block is kept rather than
        // dropped.
        QTest::newRow("forms without other and no match")
            << "en" << "a {count, plural, one {# x}} b" << "2" << "a {count, plural, one {# x}} b";
    }
    void formsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, count);
        QTEST(choosePluralForms(text, {{QStringLiteral("count"), count}}, language), "shown");
    }

    // A missing parameter reads as "other" and leaves "#" alone.
    void aMissingCountTakesOther()
    {
        QCOMPARE(choosePluralForms(kMentions, {}, QStringLiteral("de")), QStringLiteral("[# Erwähnungen]"));
    }

    // Through the window's table: the form is that of the table's language,
    // and the other placeholders are filled afterwards.
    void theTableChoosesTheForm()
    {
        AppI18n i18n;
        i18n.load(QStringLiteral("de"));
        // Reads the table afresh on each call, so the same lambda follows the later switch to
        // Chinese.
        const auto mentions = [&](int n) {
            return i18n.t(QStringLiteral("message.remindMe"),
                          {{QStringLiteral("count"), QString::number(n)}});
        };
        QCOMPARE(mentions(1), QStringLiteral("1 Erwähnung"));
        QCOMPARE(mentions(4), QStringLiteral("4 Erwähnungen"));
        i18n.load(QStringLiteral("zh-Hans"));
        // Chinese has one form for all counts, so 1 reads like any other number.
        QCOMPARE(mentions(1), QStringLiteral("1条@我的消息"));
    }
};

QTEST_GUILESS_MAIN(TestPluralText)
#include "tst_plural_text.moc"
