/*
 * Checks the helpers that turn JSON maps and text lists into stored text and back, and the lookup
 * of the first usable value among several keys. The reading tests feed hand-written column texts,
 * sound and damaged, to mapFromJsonText and textListFromJsonText. The writing tests send values
 * through jsonText, compare the text with Qt's own compact writer and read it back with those same
 * readers. Integers must stay exact over the whole 64-bit range in both directions.
 */
#include "data/model/model_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

class TestModelJson : public QObject {
    Q_OBJECT
private slots:
    // A damaged column reads as an empty map and never stops the read.
    void mapFromText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QJsonObject>("expected");
        // One empty map serves as the result for "{}" and for unreadable text alike, so a caller
        // can't tell the two apart from the result.
        const QJsonObject none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("empty map") << "{}" << none;
        QTest::newRow("map") << R"({"quote":{"msg_id":"m1"},"width":640,"ok":true})"
                             << QJsonObject{{"quote", QJsonObject{{"msg_id", "m1"}}},
                                            {"width", 640},
                                            {"ok", true}};
        QTest::newRow("blanks around a map") << " {\"a\":1}\n" << QJsonObject{{"a", 1}};
        // 9007199254740993 is 2^53 + 1; a reader that went through a double would give ...992 and
        // fail here.
        QTest::newRow("id beyond double precision")
            << R"({"id":9007199254740993})" << QJsonObject{{"id", qint64(9007199254740993)}};
        QTest::newRow("list") << R"([{"a":1}])" << none;
        // The stored text is a JSON string whose content happens to be a map; it is not unwrapped
        // and parsed a second time.
        QTest::newRow("text") << "\"{\\\"a\\\":1}\"" << none;
        QTest::newRow("number") << "5" << none;
        QTest::newRow("null") << "null" << none;
        QTest::newRow("blanks") << "   " << none;
        QTest::newRow("cut short") << R"({"a":)" << none;
        // The text has to be a map as a whole: the complete {"a":1} at the front is not rescued
        // from what follows it.
        QTest::newRow("trailing garbage") << R"({"a":1} x)" << none;
        QTest::newRow("not json") << "ext" << none;
    }
    void mapFromText()
    {
        QFETCH(QString, stored);
        QFETCH(QJsonObject, expected);
        QCOMPARE(mapFromJsonText(stored), expected);
    }

    void listFromText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("empty list") << "[]" << QStringList();
        QTest::newRow("texts") << R"(["u1","u2"])" << QStringList{"u1", "u2"};
        // Numbers in a list become their decimal text, so 12 and "12" read the same and ids may be
        // stored either way.
        QTest::newRow("numbers and texts") << R"([12,"u3"])" << QStringList{"12", "u3"};
        QTest::newRow("id beyond double precision")
            << "[9007199254740993]" << QStringList{"9007199254740993"};
        // A map is not taken for a list, even when its key looks like a position.
        QTest::newRow("map") << R"({"0":"u1"})" << QStringList();
        QTest::newRow("text") << R"("u1")" << QStringList();
        QTest::newRow("number") << "12" << QStringList();
        QTest::newRow("null") << "null" << QStringList();
        QTest::newRow("comma separated") << "u1,u2" << QStringList();
        QTest::newRow("cut short") << R"(["u1",)" << QStringList();
    }
    void listFromText()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(textListFromJsonText(stored), expected);
    }

    // Each row holds a map and an unrelated list, so both jsonText overloads are tried at once. In
    // "abc\U0001F600defg" the pair takes units 3 and 4, the last of one block of four and the
    // first of the next. The literal "abc\x1f" "defg" is split because a hex escape takes in every
    // hex digit after it, here d, e and f.
    void storedTextsReadBack_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("empty") << QJsonObject() << QStringList();
        QTest::newRow("plain") << QJsonObject{{"duration", 12}, {"poster", "https://c.test/p.jpg"}}
                               << QStringList{"u1", "group-2"};
        QTest::newRow("quotes, backslashes, line breaks and CJK")
            << QJsonObject{{"content", "a\"b\\c\nd 你好 😀"}, {"k\"ey", QJsonValue()}}
            << QStringList{"\"", "\\", "用户\n2", ""};
        QTest::newRow("large ids and nesting")
            << QJsonObject{{"id", qint64(9223372036854775807)},
                           {"setting", QJsonObject{{"nospeak", 0}, {"invite", 1}}},
                           {"participants", QJsonArray{qint64(9007199254740993), "u2"}}}
            << QStringList{"9007199254740993"};
        // Control characters stand in keys as well as values, and the list holds a text that
        // starts with a null character, so the length must come from the QString and not from a
        // terminator.
        QTest::newRow("control characters and a surrogate pair")
            << QJsonObject{{"t", QString::fromUtf16(u"\u0001\b\f\r\t\u001f\u007f end")},
                           {QString::fromUtf16(u"\u0002key"), "v"}}
            << QStringList{QString(QChar(0)) + u'x', QString::fromUtf16(u"\u001e"),
                           QString::fromUtf16(u"a\U0001F600b")};
        // Longer than the writer's first room, with escapes late in it.
        QTest::newRow("long texts")
            << QJsonObject{{"body", QString(300, u'x') + QStringLiteral("\"\n\\") +
                                        QString::fromUtf16(u"\u0001").repeated(120)},
                           {QString(400, u'k'), QString(5, u'"')}}
            << QStringList{QString(500, u'y') + u'"', QString::fromUtf16(u"\n").repeated(90)};
        // Plain runs are copied four characters at a time: an escape or a
        // pair at each place of such a block, and across two of them.
        QTest::newRow("escapes at every place of a block")
            << QJsonObject{{"a", "\"bcdefgh"}, {"b", "a\nbcdefg"}, {"c", "ab\\cdefg"},
                           {"d", QString::fromUtf16(u"abc\x1f" "defg")},
                           {"e", QString::fromUtf16(u"abc\U0001F600defg")},
                           {"f", QString::fromUtf16(u"abcdefg\xDBFF")}, {"g", "abcde"}}
            << QStringList{"abcd\"", "abcdef\t", QString::fromUtf16(u"a\xDC00"), "x",
                           QString::fromUtf16(u"abcdefg\U0001F600")};
        // 1.0 / 3.0 needs enough digits to read back as the very same double. The lowest qint64 is
        // spelled as a subtraction because 9223372036854775808 does not fit a signed 64-bit
        // literal.
        QTest::newRow("numbers, truth values and empty containers")
            << QJsonObject{{"half", 0.5},     {"negative", -42},      {"tiny", 1e-300},
                           {"huge", 1.5e300}, {"thirds", 1.0 / 3.0},  {"whole", 3.0},
                           {"yes", true},     {"no", false},          {"none", QJsonArray{}},
                           {"nothing", QJsonObject{}}, {"low", qint64(-9223372036854775807 - 1)}}
            << QStringList{};
    }
    void storedTextsReadBack()
    {
        QFETCH(QJsonObject, map);
        QFETCH(QStringList, list);
        const QString mapText = jsonText(map);
        const QString listText = jsonText(list);
        // Character for character what the document writer gives, so rows
        // written before and after read and compare alike.
        QCOMPARE(mapText, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
        QCOMPARE(listText, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list))
                                                 .toJson(QJsonDocument::Compact)));
        // Equal text alone would not show that our own readers undo the writing, escapes and large
        // numbers included.
        QCOMPARE(mapFromJsonText(mapText), map);
        QCOMPARE(textListFromJsonText(listText), list);
        // The stored texts are standard JSON that any reader accepts.
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(mapText.toUtf8(), &error).isObject());
        QVERIFY(QJsonDocument::fromJson(listText.toUtf8(), &error).isArray());
    }

    // The expected texts are spelled out here, so this test holds even if the document writer that
    // storedTextsReadBack compares with were to change.
    void largeIdsAreWrittenExactly()
    {
        // Written through a double, these would end in ...000 and ...992.
        QCOMPARE(jsonText(QJsonObject{{"id", qint64(9223372036854775807)}}),
                 QStringLiteral(R"({"id":9223372036854775807})"));
        QCOMPARE(jsonText(QJsonObject{{"id", qint64(9007199254740993)}}),
                 QStringLiteral(R"({"id":9007199254740993})"));
        QCOMPARE(jsonText(QStringList()), QStringLiteral("[]"));
        // Half a surrogate pair is escaped as the document writer does.
        const QString lone = QString(u'a') + QChar(char16_t(0xDC01)) + QChar(char16_t(0xD800));
        // The low half comes before the high half, so the two neighbours form no pair and each
        // gets its own escape.
        QCOMPARE(jsonText(QStringList{lone}), QStringLiteral(R"(["a\udc01\ud800"])"));
        QCOMPARE(jsonText(QJsonObject{{lone, 1}}), QStringLiteral(R"({"a\udc01\ud800":1})"));
        QCOMPARE(jsonText(QJsonObject()), QStringLiteral("{}"));
    }

    void firstNonNull_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("first") << QJsonObject{{"a", "x"}, {"b", "y"}} << QJsonValue("x");
        QTest::newRow("first missing") << QJsonObject{{"b", "y"}} << QJsonValue("y");
        // A key holding null is passed over just like a missing one.
        QTest::newRow("first null")
            << QJsonObject{{"a", QJsonValue()}, {"b", "y"}} << QJsonValue("y");
        // Empty text, zero and false are real values: the search stops at them and does not go on
        // to "b".
        QTest::newRow("empty text ends the search")
            << QJsonObject{{"a", ""}, {"b", "y"}} << QJsonValue("");
        QTest::newRow("zero ends the search") << QJsonObject{{"a", 0}, {"b", "y"}} << QJsonValue(0);
        QTest::newRow("false ends the search")
            << QJsonObject{{"a", false}, {"b", "y"}} << QJsonValue(false);
        QTest::newRow("third") << QJsonObject{{"a", QJsonValue()}, {"c", 3}} << QJsonValue(3);
        // With no match the result is Undefined, not Null, and the two compare as different; "z"
        // is not among the keys asked for.
        QTest::newRow("none") << QJsonObject{{"a", QJsonValue()}, {"z", 1}}
                              << QJsonValue(QJsonValue::Undefined);
    }
    void firstNonNull()
    {
        QFETCH(QJsonObject, map);
        QFETCH(QJsonValue, expected);
        // The qualified name is needed: inside the class, plain firstNonNull would find this test
        // slot and hide the function.
        QCOMPARE(tessaro::firstNonNull(map, {u"a", u"b", u"c"}), expected);
    }
};

QTEST_GUILESS_MAIN(TestModelJson)
#include "tst_model_json.moc"
