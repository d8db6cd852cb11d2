/*
 * Checks the shipped translation tables themselves, mostly with one data row per supported
 * language. English is the reference: the other tables must have its keys and its placeholders,
 * with some freedom for the clock. The raw JSON is read for comparing structure, while AppI18n is
 * loaded where the finished text matters, as for plural forms and clock templates. The small
 * helpers reduce a text to its parameter names so that wording does not enter the comparison.
 */
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/i18n/locale_option.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tessaro;

namespace {

// Gives an empty object when the file is missing or is not a JSON object, so a caller that relies
// on the content has to check for that itself.
QJsonObject readTable(const QString& code)
{
    QFile file(AppI18n::defaultTableDir() + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The parameters a text names: "{name}" placeholders and the counts of
// "{name, plural, ...}" blocks.
QSet<QString> placeholdersOf(const QString& text)
{
    // A name counts when it is followed by a closing brace or by ", plural,". From "{count,
    // plural, one {# x} other {{name}}}" this takes "count" and "name"; "{# x}" does not match
    // because "#" is no letter.
    static const QRegularExpression placeholder(
        QStringLiteral("\\{([A-Za-z]+)(?:\\}|\\s*,\\s*plural\\s*,)"));
    QSet<QString> names;
    for (const auto& match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

// The count a text chooses its plural forms by; empty when it has none.
QString pluralCountOf(const QString& text)
{
    // Looks at the first block only. Without a match captured(1) is an empty string, which callers
    // test for.
    static const QRegularExpression block(QStringLiteral("\\{([A-Za-z]+)\\s*,\\s*plural\\s*,"));
    return block.match(text).captured(1);
}

// The hour may be written on either clock: "{h}" with "{ap}" or "{H}". Both
// count as "the hour"; a 12-hour clock without its am/pm mark does not.
QSet<QString> clockNeutral(QSet<QString> names)
{
    // remove() tells whether the name was there. Both calls run before the test below, so neither
    // letter can stay behind. Thus {h, ap, mm} and {H, mm} both become {<hour>, mm} and compare
    // equal.
    const bool twelve = names.remove(QStringLiteral("h"));
    const bool twentyFour = names.remove(QStringLiteral("H"));
    names.remove(QStringLiteral("ap"));
    if (twelve || twentyFour)
        names.insert(QStringLiteral("<hour>"));
    return names;
}

} // namespace

class TestTables : public QObject {
    Q_OBJECT

private slots:
    void everyTableMatchesEnglish_data()
    {
        QTest::addColumn<QString>("code");
        for (const auto& option : supportedLocales())
            QTest::newRow(qPrintable(option.code)) << option.code;
    }

    void everyTableMatchesEnglish()
    {
        QFETCH(QString, code);

        // Opened here rather than through readTable(), so that a missing file, a parse error and a
        // wrong top-level type fail separately.
        QFile file(AppI18n::defaultTableDir() + code + QStringLiteral(".json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), "the table is not embedded");
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(doc.isObject());

        const QJsonObject table = doc.object();
        const QJsonObject english = readTable(QStringLiteral("en"));
        // An English table that failed to load would otherwise turn up as a long list of surplus
        // keys.
        QVERIFY(!english.isEmpty());

        const QStringList keyList = table.keys();
        const QStringList englishKeyList = english.keys();
        const QSet<QString> keys(keyList.begin(), keyList.end());
        const QSet<QString> englishKeys(englishKeyList.begin(), englishKeyList.end());
        // Surplus keys first, then missing ones. Comparing the difference with an empty list makes
        // the failure name a key.
        QCOMPARE(QStringList(QSet(keys).subtract(englishKeys).values()), QStringList());
        QCOMPARE(QStringList(QSet(englishKeys).subtract(keys).values()), QStringList());

        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString key = it.key();
            // A text of blanks alone counts as untranslated.
            QVERIFY2(it.value().isString() && !it.value().toString().trimmed().isEmpty(),
                     qPrintable(code + u' ' + key));
            const QString text = it.value().toString();
            const auto names = placeholdersOf(text);
            // The two names come together or not at all. This has to be checked on the raw names,
            // because clockNeutral() drops "ap".
            QVERIFY2(
                names.contains(QStringLiteral("h")) == names.contains(QStringLiteral("ap")),
                qPrintable(code + u' ' + key + QStringLiteral(": 12-hour clock without am/pm")));
            // Names are compared as sets, so a translation may reorder or repeat placeholders but
            // not add or lose one.
            QVERIFY2(clockNeutral(names) ==
                         clockNeutral(placeholdersOf(english.value(key).toString())),
                     qPrintable(code + u' ' + key +
                                QStringLiteral(": placeholders differ from en: ") + text));
        }
    }

    // The picker shows each language in its own name; the tables carry the
    // same names for screens that look them up by key.
    void languageNamesAreTheirOwn_data()
    {
        QTest::addColumn<QString>("table");
        for (const auto& option : supportedLocales())
            QTest::newRow(qPrintable(option.code)) << option.code;
    }

    void languageNamesAreTheirOwn()
    {
        QFETCH(QString, table);
        AppI18n i18n;
        i18n.load(table);
        const QList<std::pair<QString, QString>> keys = {
            {QStringLiteral("zh-Hans"), QStringLiteral("app.langZhHans")},
            {QStringLiteral("zh-Hant"), QStringLiteral("app.langZhHant")},
            {QStringLiteral("en"), QStringLiteral("app.langEn")},
            {QStringLiteral("ja"), QStringLiteral("app.langJa")},
            {QStringLiteral("es"), QStringLiteral("app.langEs")},
            {QStringLiteral("fr"), QStringLiteral("app.langFr")},
            {QStringLiteral("de"), QStringLiteral("app.langDe")},
        };
        // Fails when a language is shipped without being added to the list above, which would
        // otherwise go unchecked.
        QCOMPARE(keys.size(), supportedLocales().size());
        // The result has to be the same whichever table is loaded: "Deutsch" in the Japanese table
        // too.
        for (const auto& [code, key] : keys)
            QCOMPARE(i18n.t(key), LocaleController::languageLabelOf(code));
    }

    // The core's keys are in the tables: a key that is missing would show
    // itself on screen.
    void coreKeysAreTranslated_data()
    {
        QTest::addColumn<QString>("key");
        for (const char* key :
             {"common.ok",         "common.cancel", "common.gotoAuth", "common.followSystem",
              "common.loadFailed", "common.retry",  "common.clearOk",  "common.noData",
              "network.error",     "perm.needMic",  "perm.needCamera", "tray.open",
              "tray.exit",         "tray.balloon",  "melodeck.title",  "news.title",
              "time.am",           "time.pm",       "time.today",      "time.yesterday",
              "time.sun",          "time.mon",      "time.tue",        "time.wed",
              "time.thu",          "time.fri",      "time.sat",        "time.chatYear",
              "time.chatToday",    "time.chatDay",  "time.justNow",    "time.minAgo",
              "time.hourAgo",      "time.dayAgo"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void coreKeysAreTranslated()
    {
        QFETCH(QString, key);
        const QJsonObject english = readTable(QStringLiteral("en"));
        // Asked of English only; everyTableMatchesEnglish() carries the result over to the other
        // languages.
        QVERIFY(english.contains(key));
        // Each language has its own words for the texts without placeholders
        // (templates of numbers may coincide between languages).
        if (!placeholdersOf(english.value(key).toString()).isEmpty())
            return;
        // Collects the distinct texts over all languages. Two languages may share a word; the
        // check fails only when a single text is left for all of them.
        QSet<QString> texts;
        for (const auto& option : supportedLocales())
            texts.insert(readTable(option.code).value(key).toString());
        QVERIFY2(texts.size() > 1, "the same text in every language");
    }

    // Every text that shows a count with a word has that word's forms in the
    // languages that tell one from many, and reads whole for 1 and for 2.
    void countsTakeTheirForms_data()
    {
        QTest::addColumn<QString>("code");
        for (const auto& option : supportedLocales())
            QTest::newRow(qPrintable(option.code)) << option.code;
    }

    void countsTakeTheirForms()
    {
        QFETCH(QString, code);
        const QJsonObject english = readTable(QStringLiteral("en"));
        // Pins the keys that must have a plural block in English. The loop below goes by the
        // blocks it finds, so it would silently pass over a key that had lost its own.
        for (const char* key : {"message.remindMe", "friend.contactNum", "group.per",
                                "group.callPeople", "melodeck.sharedCount", "news.sharedCount",
                                "melodeck.songCount", "melodeck.fans"})
            QVERIFY2(!pluralCountOf(english.value(QString::fromLatin1(key)).toString()).isEmpty(),
                     key);

        const QJsonObject table = readTable(code);
        // The other shipped languages, Chinese and Japanese, use one form for all counts and need
        // not have a block.
        const bool tellsOneFromMany = code == u"en" || code == u"de" || code == u"es" || code == u"fr";
        AppI18n i18n;
        i18n.load(code);
        for (auto it = english.begin(); it != english.end(); ++it) {
            // The parameter's name comes from the English text, so the loop also works for a block
            // that counts by another name.
            const QString count = pluralCountOf(it.value().toString());
            if (count.isEmpty())
                continue;
            const QString text = table.value(it.key()).toString();
            // The forms are looked for as literal text, so a table has to write "one {" and "other
            // {" with that single space.
            if (tellsOneFromMany)
                QVERIFY2(pluralCountOf(text) == count && text.contains(QStringLiteral("one {"))
                             && text.contains(QStringLiteral("other {")),
                         qPrintable(code + u' ' + it.key() + QStringLiteral(": ") + text));
            // 1 and 2 take the "one" and the "other" form in the languages that have both, so each
            // form is filled once.
            for (const QString& n : {QStringLiteral("1"), QStringLiteral("2")}) {
                const QString shown = i18n.t(it.key(), {{count, n}});
                // A leftover brace means an unresolved block or placeholder, and a leftover "#" a
                // count that was not put in. The number itself has to be visible as well.
                QVERIFY2(!shown.contains(u'{') && !shown.contains(u'#') && shown.contains(n),
                         qPrintable(code + u' ' + it.key() + QStringLiteral(": ") + shown));
            }
        }
    }

    void clockTemplatesFillCompletely_data()
    {
        QTest::addColumn<QString>("code");
        for (const auto& option : supportedLocales())
            QTest::newRow(qPrintable(option.code)) << option.code;
    }

    // Every parameter a template names is one the formatter hands over, so no
    // "{...}" survives on screen.
    void clockTemplatesFillCompletely()
    {
        QFETCH(QString, code);
        AppI18n i18n;
        i18n.load(code);
        // Hands over both clocks for the same time, 3:07 pm and 15:07, so a template may use
        // either one.
        const TranslateParams clock = {{QStringLiteral("ap"), i18n.t(QStringLiteral("time.pm"))},
                                       {QStringLiteral("h"), QStringLiteral("3")},
                                       {QStringLiteral("H"), QStringLiteral("15")},
                                       {QStringLiteral("mm"), QStringLiteral("07")},
                                       {QStringLiteral("y"), QStringLiteral("2023")},
                                       {QStringLiteral("m"), QStringLiteral("03")},
                                       {QStringLiteral("d"), QStringLiteral("05")}};
        for (const char* key : {"time.today", "time.chatYear", "time.chatToday", "time.chatDay"}) {
            const QString text = i18n.t(QString::fromLatin1(key), clock);
            QVERIFY2(!text.contains(u'{'), qPrintable(code + u' ' + text));
            // The minutes have to show in all four templates. "07" occurs in no other parameter
            // given here, so it cannot come from the date or the hour.
            QVERIFY2(text.contains(QStringLiteral("07")), qPrintable(code + u' ' + text));
        }
        // Each relative text has a parameter name of its own; handing over the wrong one would
        // leave its placeholder in the text.
        const QList<std::pair<const char*, const char*>> relative = {
            {"time.minAgo", "min"}, {"time.hourAgo", "hour"}, {"time.dayAgo", "day"}};
        for (const auto& [key, name] : relative) {
            const QString text = i18n.t(QString::fromLatin1(key),
                                        {{QString::fromLatin1(name), QStringLiteral("42")}});
            QVERIFY2(text.contains(QStringLiteral("42")) && !text.contains(u'{'),
                     qPrintable(code + u' ' + text));
        }
    }
};

QTEST_GUILESS_MAIN(TestTables)
#include "tst_tables.moc"
