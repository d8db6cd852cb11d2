/*
 * Exercises the lenient converters that turn a JSON value into text, an integer, a double, a flag,
 * a map or a list, using a fallback or an empty default where no conversion applies. The first
 * tables fix the rules for QJsonValue input. variantsAgree then passes equivalent values, made in
 * C++ and by a script engine, to the QVariant overloads and requires the same answers, so the
 * rules are written down just once. Two further tests cover idValue, which decides whether an id
 * is sent as a number or as text, and the form and uniqueness of uuidV4 results.
 */
#include "core/util/json_value.h"
#include "core/util/uuid.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

using namespace tessaro;

namespace {

// One value as the JSON reader gives it (so "12.0" is what Qt makes of it).
QJsonValue json(const char* text)
{
    // A JSON document in Qt has an array or an object at its root, so a single value such as 12 is
    // wrapped in brackets and taken out again.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    // The size check catches a row that holds no value or several, such as "1,2". qFatal ends the
    // program, so a typing error in a row cannot pass for a tested value.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        qFatal("bad JSON in a test row: %s", text);
    return doc.array().at(0);
}

// Builds a JSON string without parsing, so the argument is the content itself: quotes in it need
// no JSON escaping and blanks are kept.
QJsonValue text(const char* utf8)
{
    return QJsonValue(QString::fromUtf8(utf8));
}

const QJsonValue kNull = QJsonValue(QJsonValue::Null);
// Looking up an absent key yields an Undefined value, a different type from Null. The tables use
// both because the converters must treat them alike.
const QJsonValue kMissing = QJsonObject().value(u"absent");
// JSON has no notation for NaN or infinity, so these two are made from doubles instead of going
// through json.
const QJsonValue kNaN = QJsonValue(std::numeric_limits<double>::quiet_NaN());
const QJsonValue kInf = QJsonValue(std::numeric_limits<double>::infinity());
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// NaN is unequal even to itself, so a plain comparison would fail the rows that expect it. Here
// two NaNs count as the same.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

class TestJsonValue : public QObject {
    Q_OBJECT

    QJSEngine engine_;

    // The variant holds the QJSValue itself, not the result of its toVariant, so the converters
    // have to unwrap it. The engine is a member because objects and arrays made here are still
    // read after this method returns.
    QVariant js(const char* expression)
    {
        const QJSValue value = engine_.evaluate(QString::fromUtf8(expression));
        // evaluate reports a thrown script exception as an error value, which would otherwise slip
        // into the table as ordinary input.
        if (value.isError())
            qFatal("bad script in a test row: %s", expression);
        return QVariant::fromValue(value);
    }

private slots:
    void asText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null, no fallback") << kNull << QString() << "";
        QTest::newRow("null, hyphen") << kNull << "-"
                                      << "-";
        QTest::newRow("missing key") << kMissing << "-"
                                     << "-";
        // Empty text counts as no value and gives way to the fallback, while the two blanks in the
        // next row are content and stay.
        QTest::newRow("empty text") << text("") << "x"
                                    << "x";
        QTest::newRow("two blanks kept") << text("  ") << "x"
                                         << "  ";
        QTest::newRow("text as is") << text(" 你好 ") << "x"
                                    << " 你好 ";
        QTest::newRow("integer") << json("12") << "x"
                                 << "12";
        QTest::newRow("12.0 is read as an integer") << json("12.0") << "x"
                                                    << "12";
        QTest::newRow("negative integer") << json("-7") << "x"
                                          << "-7";
        // This is 2^53 + 1, the first positive integer a double cannot hold. A detour through
        // double would print a final 2 instead of 3.
        QTest::newRow("integer beyond 2^53 exact") << json("9007199254740993") << "x"
                                                   << "9007199254740993";
        QTest::newRow("smallest integer") << json("-9223372036854775808") << "x"
                                          << "-9223372036854775808";
        QTest::newRow("fraction") << json("1.5") << "x"
                                  << "1.5";
        QTest::newRow("negative fraction") << json("-3.7") << "x"
                                           << "-3.7";
        QTest::newRow("shortest round trip") << json("0.1") << "x"
                                             << "0.1";
        // 1e20 exceeds the qint64 limit of about 9.22e18, so it remains a double. It is written
        // with all its digits, and the ".0" marks it as one.
        QTest::newRow("whole double past int64") << json("1e20") << "x"
                                                 << "100000000000000000000.0";
        // At 1e21 the notation changes to an exponent with an explicit plus sign and without ".0".
        QTest::newRow("exponent form from 1e21") << json("1e21") << "x"
                                                 << "1e+21";
        QTest::newRow("1e300") << json("1e300") << "x"
                               << "1e+300";
        QTest::newRow("many digits, exponent") << json("1.2345678901234567e300") << "x"
                                               << "1.2345678901234567e+300";
        // 0.000001 is the small end of the plain notation; 1.5e-7 in the next row already takes an
        // exponent.
        QTest::newRow("small plain") << json("0.000001") << "x"
                                     << "0.000001";
        QTest::newRow("small exponent") << json("1.5e-7") << "x"
                                        << "1.5e-7";
        QTest::newRow("NaN") << kNaN << "x"
                             << "NaN";
        QTest::newRow("infinity") << kInf << "x"
                                  << "Infinity";
        QTest::newRow("true") << json("true") << "x"
                              << "true";
        QTest::newRow("false is a word, not empty") << json("false") << "x"
                                                    << "false";
        QTest::newRow("list") << json(R"([1,"a",null])") << "x"
                              << R"([1,"a",null])";
        QTest::newRow("empty list") << json("[]") << "x"
                                    << "[]";
        // The keys come out sorted, because QJsonObject does not keep the order of the source
        // text.
        QTest::newRow("map") << json(R"({"b":1,"a":"z"})") << "x"
                             << R"({"a":"z","b":1})";
    }
    void asText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        // The namespace is needed here and in the methods below wherever a test method shares its
        // name with the free function it calls.
        QCOMPARE(tessaro::asText(value, fallback), expected);
    }

    void asInt_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("fallback");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("null") << kNull << qint64(5) << qint64(5);
        QTest::newRow("missing key") << kMissing << qint64(5) << qint64(5);
        QTest::newRow("integer") << json("42") << qint64(-1) << qint64(42);
        // 2^63 - 1 survives only as an integer. As a double it would round up to 2^63, which is
        // out of range.
        QTest::newRow("largest integer exact") << json("9223372036854775807") << qint64(-1) << kMax;
        QTest::newRow("beyond 2^53 exact")
            << json("9007199254740993") << qint64(-1) << qint64(9007199254740993);
        // Fractions are cut toward zero: 12.9 gives 12 and -3.7 gives -3, where rounding down
        // would give -4.
        QTest::newRow("double 12.9") << json("12.9") << qint64(-1) << qint64(12);
        QTest::newRow("double -3.7") << json("-3.7") << qint64(-1) << qint64(-3);
        QTest::newRow("double 1e18") << json("1.5e18") << qint64(-1) << qint64(1500000000000000000);
        // 2^63 is exact as a double and one more than kMax. Since kMax converted to double also
        // rounds to 2^63, a check of the form "value <= double(kMax)" would wrongly let it pass.
        QTest::newRow("double 2^63 is out of range")
            << QJsonValue(9223372036854775808.0) << qint64(-1) << qint64(-1);
        QTest::newRow("double 1e300") << json("1e300") << qint64(4) << qint64(4);
        QTest::newRow("double -1e300") << json("-1e300") << qint64(4) << qint64(4);
        QTest::newRow("NaN") << kNaN << qint64(4) << qint64(4);
        QTest::newRow("infinity") << kInf << qint64(4) << qint64(4);
        QTest::newRow("true") << json("true") << qint64(-1) << qint64(1);
        QTest::newRow("false") << json("false") << qint64(-1) << qint64(0);
        QTest::newRow("empty list") << json("[]") << qint64(7) << qint64(7);
        QTest::newRow("map") << json(R"({"a":1})") << qint64(7) << qint64(7);
        QTest::newRow("text with blanks") << text(" 42 ") << qint64(-1) << qint64(42);
        QTest::newRow("text 7 with blanks") << text(" 7 ") << qint64(-1) << qint64(7);
        QTest::newRow("plus sign") << text("+42") << qint64(-1) << qint64(42);
        QTest::newRow("minus sign") << text("-42") << qint64(-1) << qint64(-42);
        // A leading zero does not select octal. Read that way, 0012 would be 10, and 08 in the
        // next row would be no number at all.
        QTest::newRow("leading zeros are decimal") << text("0012") << qint64(-1) << qint64(12);
        QTest::newRow("leading zeros, 08") << text("08") << qint64(-1) << qint64(8);
        QTest::newRow("hex") << text("0x1f") << qint64(-1) << qint64(31);
        QTest::newRow("hex, upper prefix and digits") << text("0X1F") << qint64(-1) << qint64(31);
        QTest::newRow("hex, blanks") << text(" 0x0001f ") << qint64(-1) << qint64(31);
        QTest::newRow("hex, largest") << text("0x7fffffffffffffff") << qint64(-1) << kMax;
        // Hex text is a magnitude and not a bit pattern, so 2^63 overflows to the fallback instead
        // of becoming the smallest qint64.
        QTest::newRow("hex overflow at 2^63")
            << text("0x8000000000000000") << qint64(-1) << qint64(-1);
        QTest::newRow("hex overflow, long")
            << text("0xffffffffffffffffff") << qint64(-1) << qint64(-1);
        // Decimal text may carry a sign, but hex text may not.
        QTest::newRow("signed hex is not a form") << text("-0x1f") << qint64(-1) << qint64(-1);
        QTest::newRow("plus hex is not a form") << text("+0x1f") << qint64(-1) << qint64(-1);
        QTest::newRow("prefix alone") << text("0x") << qint64(-1) << qint64(-1);
        QTest::newRow("bad hex digit") << text("0x1g") << qint64(-1) << qint64(-1);
        QTest::newRow("largest decimal") << text("9223372036854775807") << qint64(-1) << kMax;
        // The magnitude 2^63 does not fit into a qint64, so a parser that reads the digits as a
        // positive number and negates it afterwards would lose this value.
        QTest::newRow("smallest decimal") << text("-9223372036854775808") << qint64(-1) << kMin;
        QTest::newRow("decimal overflow by one")
            << text("9223372036854775808") << qint64(-1) << qint64(-1);
        QTest::newRow("negative overflow by one")
            << text("-9223372036854775809") << qint64(-1) << qint64(-1);
        QTest::newRow("decimal overflow, 20 digits")
            << text("99999999999999999999") << qint64(-1) << qint64(-1);
        // Text is treated more strictly than a number: the JSON number 12.9 is cut to 12 above,
        // while the text "12.5" gives the fallback.
        QTest::newRow("fraction text 12.5") << text("12.5") << qint64(0) << qint64(0);
        QTest::newRow("fraction text 1.5") << text("1.5") << qint64(9) << qint64(9);
        QTest::newRow("exponent text") << text("1e3") << qint64(9) << qint64(9);
        QTest::newRow("empty text") << text("") << qint64(3) << qint64(3);
        QTest::newRow("blank text") << text("   ") << qint64(3) << qint64(3);
        QTest::newRow("sign alone") << text("-") << qint64(3) << qint64(3);
        QTest::newRow("inner blank") << text("1 2") << qint64(3) << qint64(3);
        QTest::newRow("trailing letters") << text("12abc") << qint64(3) << qint64(3);
        QTest::newRow("double sign") << text("--1") << qint64(3) << qint64(3);
        // These are Arabic-Indic digits, which Unicode classifies as decimal digits; just the
        // ASCII ones count here.
        QTest::newRow("non-ASCII digits") << text("١٢") << qint64(3) << qint64(3);
        QTest::newRow("full-width digits") << text("１２") << qint64(3) << qint64(3);
    }
    void asInt()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, fallback);
        QFETCH(qint64, expected);
        QCOMPARE(tessaro::asInt(value, fallback), expected);
    }

    void asDouble_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("null") << kNull << 0.0;
        QTest::newRow("missing key") << kMissing << 0.0;
        QTest::newRow("double") << json("1.5") << 1.5;
        QTest::newRow("1e300") << json("1e300") << 1e300;
        QTest::newRow("integer") << json("12") << 12.0;
        // A NaN that arrives as a number is passed on, whereas the text "NaN" further down is
        // refused and gives 0.
        QTest::newRow("NaN double stays") << kNaN << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("true") << json("true") << 1.0;
        QTest::newRow("false") << json("false") << 0.0;
        QTest::newRow("text with a blank") << text("3.5 ") << 3.5;
        QTest::newRow("text with exponent") << text(" -2.5e3 ") << -2500.0;
        QTest::newRow("text integer") << text("0012") << 12.0;
        QTest::newRow("text abc") << text("abc") << 0.0;
        QTest::newRow("empty text") << text("") << 0.0;
        // The text is not read up to the comma either, which would have given 1.
        QTest::newRow("comma is no decimal point") << text("1,5") << 0.0;
        QTest::newRow("text NaN") << text("NaN") << 0.0;
        QTest::newRow("text infinity") << text("inf") << 0.0;
        // The value exceeds the range of a double. It counts as unreadable and gives 0, not
        // infinity.
        QTest::newRow("text overflow") << text("1e999") << 0.0;
        QTest::newRow("list") << json("[1]") << 0.0;
        QTest::newRow("map") << json(R"({"a":1})") << 0.0;
    }
    void asDouble()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, expected);
        const double got = tessaro::asDouble(value);
        // QVERIFY2 with sameDouble replaces QCOMPARE here to make the rule for NaN explicit; the
        // message shows the value received.
        QVERIFY2(sameDouble(got, expected), qPrintable(QString::number(got)));
    }

    void asBool_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null") << kNull << false << false;
        QTest::newRow("null, fallback true") << kNull << true << true;
        QTest::newRow("missing key, fallback true") << kMissing << true << true;
        // In the rows that do convert, the fallback is the opposite of the expected value, so
        // returning it by mistake would fail the row.
        QTest::newRow("true") << json("true") << false << true;
        QTest::newRow("false") << json("false") << true << false;
        QTest::newRow("double 0.0") << json("0.0") << true << false;
        QTest::newRow("double 0.5") << json("0.5") << false << true;
        QTest::newRow("integer 2") << json("2") << false << true;
        QTest::newRow("integer -1") << json("-1") << false << true;
        QTest::newRow("integer 0") << json("0") << true << false;
        QTest::newRow("text TRUE") << text("TRUE") << false << true;
        QTest::newRow("text 1 with blanks") << text(" 1 ") << false << true;
        QTest::newRow("text False") << text("False") << true << false;
        QTest::newRow("text 0") << text("0") << true << false;
        // Empty and blank text mean false even when the fallback is true. This differs from asInt,
        // where both give the fallback.
        QTest::newRow("empty text") << text("") << true << false;
        QTest::newRow("blank text") << text("  ") << true << false;
        QTest::newRow("text yes") << text("yes") << false << false;
        QTest::newRow("text yes, fallback true") << text("yes") << true << true;
        // The number 2 is true, but the text "2" is no recognised word, so the fallback decides.
        // This row and the next use opposite fallbacks to show that.
        QTest::newRow("text 2 is no flag") << text("2") << true << true;
        QTest::newRow("text 2 is no flag, fallback false") << text("2") << false << false;
        QTest::newRow("list") << json("[1]") << true << true;
        QTest::newRow("map") << json(R"({"a":1})") << true << true;
    }
    void asBool()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QCOMPARE(tessaro::asBool(value, fallback), expected);
    }

    void containers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QJsonArray>("list");
        const QJsonValue object = json(R"({"a":1,"b":[2]})");
        const QJsonValue array = json(R"([1,"x",{"c":3}])");
        QTest::newRow("map") << object << object.toObject() << QJsonArray();
        QTest::newRow("list") << array << QJsonObject() << array.toArray();
        // JSON inside a string is not parsed; the value is text and gives an empty map and an
        // empty list.
        QTest::newRow("text") << text("{\"a\":1}") << QJsonObject() << QJsonArray();
        QTest::newRow("null") << kNull << QJsonObject() << QJsonArray();
        QTest::newRow("number") << json("1") << QJsonObject() << QJsonArray();
        QTest::newRow("true") << json("true") << QJsonObject() << QJsonArray();
    }
    void containers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QJsonObject, map);
        QFETCH(QJsonArray, list);
        // Each value goes through both functions, so a row also proves that the kind that does not
        // fit comes back empty.
        QCOMPARE(tessaro::asMap(value), map);
        QCOMPARE(tessaro::asList(value), list);
    }

    void idValue_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QJsonValue>("sentAs");
        // The conversion does not preserve the spelling: the zeros are gone when the id is sent.
        QTest::newRow("leading zeros") << "0012" << QVariant(qint64(12)) << json("12");
        QTest::newRow("letters") << "u12" << QVariant(QStringLiteral("u12")) << text("u12");
        QTest::newRow("negative") << "-5" << QVariant(qint64(-5)) << json("-5");
        QTest::newRow("large id exact")
            << "9007199254740993" << QVariant(qint64(9007199254740993)) << json("9007199254740993");
        // Twenty digits exceed qint64. Keeping the text preserves the id, where a double would
        // round it.
        QTest::newRow("overflow stays text")
            << "99999999999999999999" << QVariant(QStringLiteral("99999999999999999999"))
            << text("99999999999999999999");
        QTest::newRow("fraction stays text")
            << "1.5" << QVariant(QStringLiteral("1.5")) << text("1.5");
        // Empty input must remain a string; turning it into 0 would name a different id.
        QTest::newRow("empty stays text") << "" << QVariant(QString()) << text("");
    }
    void idValue()
    {
        QFETCH(QString, input);
        QFETCH(QVariant, expected);
        QFETCH(QJsonValue, sentAs);
        const QVariant got = tessaro::idValue(input);
        // QVariant compares numbers of different types by value, so an int 12 would equal a qint64
        // 12. The type is therefore checked separately.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
        // What the repositories put in a request body.
        QCOMPARE(QJsonValue::fromVariant(got), sentAs);
    }

    // The QVariant overloads read a value from QML or another window exactly
    // as the QJsonValue ones read the same value from the wire.
    void variantsAgree_data()
    {
        QTest::addColumn<QVariant>("variant");
        QTest::addColumn<QJsonValue>("same");
        // An invalid variant and a valid one that holds nullptr must both read as JSON null.
        QTest::newRow("invalid") << QVariant() << kNull;
        QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << kNull;
        QTest::newRow("int") << QVariant(12) << json("12");
        QTest::newRow("qint64 beyond 2^53")
            << QVariant(qint64(9007199254740993)) << json("9007199254740993");
        QTest::newRow("whole double") << QVariant(12.0) << json("12.0");
        QTest::newRow("fraction") << QVariant(-3.7) << json("-3.7");
        // 1.5 is exact in a float, so widening it to double changes nothing. A value such as 0.1f
        // would not equal the JSON number 0.1.
        QTest::newRow("float") << QVariant(1.5f) << json("1.5");
        QTest::newRow("1e300") << QVariant(1e300) << json("1e300");
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << kNaN;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << kInf;
        QTest::newRow("true") << QVariant(true) << json("true");
        QTest::newRow("false") << QVariant(false) << json("false");
        QTest::newRow("text hex") << QVariant(QStringLiteral("0x1f")) << text("0x1f");
        QTest::newRow("text blanks") << QVariant(QStringLiteral(" 7 ")) << text(" 7 ");
        QTest::newRow("text TRUE") << QVariant(QStringLiteral("TRUE")) << text("TRUE");
        QTest::newRow("text fraction") << QVariant(QStringLiteral("3.5 ")) << text("3.5 ");
        QTest::newRow("empty text") << QVariant(QString()) << text("");
        QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}, {"b", QVariantList{1, "x"}}})
                             << json(R"({"a":1,"b":[1,"x"]})");
        QTest::newRow("list") << QVariant(QVariantList{1, "x", QVariant::fromValue(nullptr)})
                              << json(R"([1,"x",null])");
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << json(R"(["a","b"])");
        // A variant may also wrap a QJsonValue, which then has to follow the same rules, here the
        // one for hex text.
        QTest::newRow("json value") << QVariant(text("0x1f")) << text("0x1f");
        QTest::newRow("js object") << js("({a: 1, b: [1, 2]})") << json(R"({"a":1,"b":[1,2]})");
        QTest::newRow("js array") << js("[1, 'x', null]") << json(R"([1,"x",null])");
        QTest::newRow("js integer") << js("12") << json("12");
        // Script numbers have a single type, so a computed 12 must read as 12 and not as 12.0,
        // however the engine stores it.
        QTest::newRow("js computed whole number") << js("24 / 2") << json("12");
        // 2 ** 40 is 1099511627776, too large for a 32-bit integer, and must still arrive as a
        // whole number.
        QTest::newRow("js number past int32") << js("2 ** 40") << json("1099511627776");
        QTest::newRow("js fraction") << js("1.5") << json("1.5");
        QTest::newRow("js NaN") << js("NaN") << kNaN;
        QTest::newRow("js text") << js("' 42 '") << text(" 42 ");
        QTest::newRow("js true") << js("true") << json("true");
        QTest::newRow("js null") << js("null") << kNull;
        // A script's undefined is read like null.
        QTest::newRow("js undefined") << js("undefined") << kNull;
    }
    void variantsAgree()
    {
        QFETCH(QVariant, variant);
        QFETCH(QJsonValue, same);
        // Neither "fb" nor -7 is what a row's value converts to, so a fallback taken on one side
        // only shows up as a difference.
        QCOMPARE(tessaro::asText(variant, QStringLiteral("fb")),
                 tessaro::asText(same, QStringLiteral("fb")));
        QCOMPARE(tessaro::asInt(variant, -7), tessaro::asInt(same, -7));
        const double fromVariant = tessaro::asDouble(variant);
        const double fromJson = tessaro::asDouble(same);
        QVERIFY2(sameDouble(fromVariant, fromJson),
                 qPrintable(QString::number(fromVariant) + QStringLiteral(" vs ") +
                            QString::number(fromJson)));
        // Both fallbacks are tried, because with just one of them a side that fell back could
        // agree by chance with a side that converted.
        QCOMPARE(tessaro::asBool(variant, true), tessaro::asBool(same, true));
        QCOMPARE(tessaro::asBool(variant, false), tessaro::asBool(same, false));
        QCOMPARE(tessaro::asMap(variant), tessaro::asMap(same));
        QCOMPARE(tessaro::asList(variant), tessaro::asList(same));
    }

    void uuidForm()
    {
        // The pattern requires lower case, the version digit 4 and a variant digit of 8, 9, a or
        // b, which are the hex digits whose top two bits are 10.
        static const QRegularExpression form(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 10000; ++i) {
            const QString id = uuidV4();
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            // A version 4 UUID has 122 random bits, so a repeat among 10000 is practically
            // impossible by chance and points to a fault in the random source.
            QVERIFY2(!seen.contains(id), qPrintable(id));
            seen.insert(id);
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonValue)
#include "tst_json_value.moc"
