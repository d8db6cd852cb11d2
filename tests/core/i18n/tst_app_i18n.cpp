/*
 * Checks loading of language tables, lookup of texts with placeholders, and the same lookup from
 * QML. init() writes an English and a German table into a temporary directory, and the tests then
 * point an AppI18n at it, load a code and read texts through t(), a translator or a script. A load
 * either succeeds and raises the revision, or throws and leaves the current table in force.
 * Missing tables are treated apart from broken ones: they fall back to English and then to an
 * empty table.
 */
#include "core/i18n/app_i18n.h"
#include "log_capture.h"

#include <QFile>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;

// Lets the parameter list be stored in a QVariant, which the "params" test column needs. The macro
// has to stand at global scope.
Q_DECLARE_METATYPE(tessaro::TranslateParams)

namespace {

// The exact message is part of the contract: it is compared both for the C++ exception and for the
// error a script receives.
const QString kNotLoaded =
    QStringLiteral("AppI18n 尚未初始化：请在 main() 中先 await AppI18n.load(...)");

} // namespace

class TestAppI18n : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    void writeTable(const QString& code, const QByteArray& content)
    {
        QFile file(dir_.filePath(code + QStringLiteral(".json")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        file.write(content);
    }

    // The result is ignored on purpose, since a table that is already gone is just as good here.
    void removeTable(const QString& code)
    {
        QFile::remove(dir_.filePath(code + QStringLiteral(".json")));
    }

private slots:
    // Qt Test calls this before every test function and every data row, so tables that a test
    // removed or overwrote are back for the next one.
    void init()
    {
        writeTable(QStringLiteral("en"),
                   R"({"a.plain":"Hello","a.pair":"{x} and {y}","a.twice":"{a}{a}",)"
                   R"("a.seq":"{a}","a.num":12,"a.neg":-3,"a.frac":1.5,"a.yes":true,"a.no":false,)"
                   R"("a.nested":{"b":"c"},"a.list":["x"],"a.null":null})");
        writeTable(QStringLiteral("de"), R"({"a.plain":"Hallo"})");
    }

    void useBeforeLoadRaisesTheStateError()
    {
        AppI18n i18n(dir_.path());
        QVERIFY(!i18n.isLoaded());
        // Both ways to a text must fail alike. Taking the translator before a load is allowed;
        // only calling it raises the error.
        for (const auto& call : QList<std::function<QString()>>{
                 [&] { return i18n.t(QStringLiteral("a.plain")); },
                 [&] { return i18n.translator()(QStringLiteral("a.plain"), {}); }}) {
            try {
                (void)call();
                QFAIL("no state error");
            } catch (const I18nNotLoadedError& e) {
                QCOMPARE(QString::fromUtf8(e.what()), kNotLoaded);
            }
        }
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<TranslateParams>("params");
        QTest::addColumn<QString>("expected");

        // Builds the parameters from a list of pairs so that their order is kept, because the
        // order changes the result in the rows below.
        const auto p = [](std::initializer_list<std::pair<QString, QString>> list) {
            return TranslateParams(list);
        };
        QTest::newRow("plain") << "a.plain" << p({}) << "Hello";
        QTest::newRow("unused params") << "a.plain" << p({{"x", "1"}}) << "Hello";
        QTest::newRow("two placeholders") << "a.pair" << p({{"x", "1"}, {"y", "2"}}) << "1 and 2";
        QTest::newRow("no params keeps braces") << "a.pair" << p({}) << "{x} and {y}";
        QTest::newRow("one of two given") << "a.pair" << p({{"y", "2"}}) << "{x} and 2";
        QTest::newRow("every occurrence") << "a.twice" << p({{"a", "x"}}) << "xx";
        // Parameters are applied one after another to the whole text: "{a}" becomes "{b}" through
        // a, and then "x" through b.
        QTest::newRow("sequential: value names a later placeholder")
            << "a.seq" << p({{"a", "{b}"}, {"b", "x"}}) << "x";
        // The same pairs in reverse order: b finds nothing in "{a}", then a puts in "{b}", and no
        // later parameter is left to replace it.
        QTest::newRow("sequential: value names an earlier placeholder")
            << "a.seq" << p({{"b", "x"}, {"a", "{b}"}}) << "{b}";
        // Each parameter is applied in a single pass, so an inserted "{a}" is not replaced again
        // and cannot loop.
        QTest::newRow("value holding its own placeholder")
            << "a.seq" << p({{"a", "{a}!"}}) << "{a}!";
        QTest::newRow("missing key") << "no.such" << p({}) << "no.such";
        QTest::newRow("missing key with params") << "no.such" << p({{"x", "1"}}) << "no.such";
        // A missing key serves as its own text and still gets the parameters, so "no.{n}" with n =
        // 3 becomes "no.3".
        QTest::newRow("missing key holding a placeholder") << "no.{n}" << p({{"n", "3"}}) << "no.3";
        QTest::newRow("integer") << "a.num" << p({}) << "12";
        QTest::newRow("negative") << "a.neg" << p({}) << "-3";
        QTest::newRow("fraction") << "a.frac" << p({}) << "1.5";
        QTest::newRow("true") << "a.yes" << p({}) << "true";
        QTest::newRow("false") << "a.no" << p({}) << "false";
        // Objects, lists and null have no text form and behave like a missing key, whereas the
        // numbers and booleans above are converted.
        QTest::newRow("nested object has no text") << "a.nested" << p({}) << "a.nested";
        QTest::newRow("list has no text") << "a.list" << p({}) << "a.list";
        QTest::newRow("null has no text") << "a.null" << p({}) << "a.null";
    }

    void lookup()
    {
        QFETCH(QString, key);
        QFETCH(TranslateParams, params);
        QFETCH(QString, expected);
        AppI18n i18n(dir_.path());
        i18n.load(QStringLiteral("en"));
        QCOMPARE(i18n.t(key, params), expected);
        QCOMPARE(i18n.translator()(key, params), expected);
    }

    // No fall-back language: a key only English has shows itself in German.
    void noFallbackLanguageForKeys()
    {
        AppI18n i18n(dir_.path());
        i18n.load(QStringLiteral("de"));
        QCOMPARE(i18n.t(QStringLiteral("a.plain")), QStringLiteral("Hallo"));
        QCOMPARE(i18n.t(QStringLiteral("a.pair")), QStringLiteral("a.pair"));
    }

    void loadSwapsTableAndBumpsRevision()
    {
        AppI18n i18n(dir_.path());
        QSignalSpy spy(&i18n, &AppI18n::revisionChanged);
        // Taken before the first load and used after both, so it must look the table up at each
        // call and not hold a copy.
        const Translate translate = i18n.translator();
        i18n.load(QStringLiteral("en"));
        QCOMPARE(i18n.code(), QStringLiteral("en"));
        QCOMPARE(translate(QStringLiteral("a.plain"), {}), QStringLiteral("Hello"));
        const int first = i18n.revision();
        i18n.load(QStringLiteral("de"));
        QCOMPARE(i18n.code(), QStringLiteral("de"));
        QVERIFY(i18n.revision() != first);
        // One signal per load, two in total.
        QCOMPARE(spy.count(), 2);
        // A translator taken earlier reads the current table.
        QCOMPARE(translate(QStringLiteral("a.plain"), {}), QStringLiteral("Hallo"));
    }

    void badTableKeepsTheCurrentOne_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("malformed") << QByteArray(R"({"a.plain": )");
        QTest::newRow("array root") << QByteArray(R"(["a.plain"])");
        QTest::newRow("string root") << QByteArray(R"("Hallo")");
        // An existing but empty file is an error, unlike an absent one, which leads to the
        // fallback.
        QTest::newRow("empty file") << QByteArray();
    }

    void badTableKeepsTheCurrentOne()
    {
        QFETCH(QByteArray, content);
        // Overwrites the valid German table that init() has just written.
        writeTable(QStringLiteral("de"), content);
        AppI18n i18n(dir_.path());
        i18n.load(QStringLiteral("en"));
        // Created after the English load, so only signals from the failing load would be counted.
        QSignalSpy spy(&i18n, &AppI18n::revisionChanged);
        const int revision = i18n.revision();
        QVERIFY_THROWS_EXCEPTION(I18nTableError, i18n.load(QStringLiteral("de")));
        // Code, revision, signal count and text are all checked, as a failed load must not leave a
        // half-made switch behind.
        QCOMPARE(i18n.code(), QStringLiteral("en"));
        QCOMPARE(i18n.revision(), revision);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(i18n.t(QStringLiteral("a.plain")), QStringLiteral("Hello"));
    }

    // Only the shipped languages reach a path: anything else fails without
    // reading a file, even when such a file exists.
    void codeOutsideTheShippedLanguagesIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("other language") << "pt";
        // Codes are compared with case, so "EN" is not taken for "en".
        QTest::newRow("wrong case") << "EN";
        QTest::newRow("empty") << "";
        QTest::newRow("path") << "../i18n/en";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("resource") << ":/assets/i18n/en";
    }

    void codeOutsideTheShippedLanguagesIsRefused()
    {
        QFETCH(QString, code);
        // With this file in place, the refusal of "pt" cannot be explained by a missing table.
        writeTable(QStringLiteral("pt"), R"({"a.plain":"Olá"})");
        AppI18n i18n(dir_.path());
        QVERIFY_THROWS_EXCEPTION(I18nTableError, i18n.load(code));
        QVERIFY(!i18n.isLoaded());
    }

    void missingTableFallsBackToEnglishThenEmpty()
    {
        removeTable(QStringLiteral("de"));
        AppI18n i18n(dir_.path());
        {
            // Each capture lives in its own block, so the second count does not include lines from
            // the first load.
            test::LogCapture log;
            i18n.load(QStringLiteral("de"));
            QCOMPARE(log.linesContaining(QStringLiteral("[i18n]")).size(), 1);
        }
        // The requested code is kept even though the texts come from the English table.
        QCOMPARE(i18n.code(), QStringLiteral("de"));
        QCOMPARE(i18n.t(QStringLiteral("a.plain")), QStringLiteral("Hello"));

        removeTable(QStringLiteral("en"));
        {
            test::LogCapture log;
            i18n.load(QStringLiteral("de"));
            // With both tables gone there are two log lines instead of one. The load still counts
            // as done, and keys then show themselves.
            QCOMPARE(log.linesContaining(QStringLiteral("[i18n]")).size(), 2);
        }
        QVERIFY(i18n.isLoaded());
        QCOMPARE(i18n.code(), QStringLiteral("de"));
        QCOMPARE(i18n.t(QStringLiteral("a.plain")), QStringLiteral("a.plain"));
    }

    // QML hands parameters as an object; they are applied in written order.
    void qmlParamsKeepTheirOrder()
    {
        QJSEngine engine;
        AppI18n i18n(dir_.path());
        // The object lives on the stack and has no parent. Without this call the engine would own
        // it after newQObject() and could delete it during garbage collection.
        QJSEngine::setObjectOwnership(&i18n, QJSEngine::CppOwnership);
        engine.globalObject().setProperty(QStringLiteral("i18n"), engine.newQObject(&i18n));

        // An exception from C++ must arrive in the script as an error object with the same
        // message, not escape through the engine.
        const QJSValue early = engine.evaluate(QStringLiteral("i18n.text('a.plain')"));
        QVERIFY(early.isError());
        QCOMPARE(early.property(QStringLiteral("message")).toString(), kNotLoaded);

        i18n.load(QStringLiteral("en"));
        // Prefixes script errors, so that a failing script shows up in the comparison as an error
        // and not as an ordinary text.
        const auto eval = [&](const char* script) {
            const QJSValue v = engine.evaluate(QString::fromUtf8(script));
            return v.isError() ? QStringLiteral("error: ") + v.toString() : v.toString();
        };
        // The two scripts differ only in the order of the properties, matching the sequential rows
        // of lookup_data.
        QCOMPARE(eval("i18n.text('a.seq', {a: '{b}', b: 'x'})"), QStringLiteral("x"));
        QCOMPARE(eval("i18n.text('a.seq', {b: 'x', a: '{b}'})"), QStringLiteral("{b}"));
        // The numbers are converted to text, and properties whose values name no placeholder give
        // the same result in either order.
        QCOMPARE(eval("i18n.text('a.pair', {y: 2, x: 1})"), QStringLiteral("1 and 2"));
        QCOMPARE(eval("i18n.text('a.plain')"), QStringLiteral("Hello"));
        QCOMPARE(eval("i18n.revision"), QString::number(i18n.revision()));
        QCOMPARE(eval("i18n.code"), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TestAppI18n)
#include "tst_app_i18n.moc"
