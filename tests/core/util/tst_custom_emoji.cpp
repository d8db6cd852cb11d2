/*
 * Feeds CustomEmoji::fromJson objects of uneven shape and checks that all four fields come out as
 * expected, then takes one emoji through toJson and back. Input that does not fit is no error: a
 * number that cannot be read becomes 0 and a missing text becomes empty. Ids have to survive
 * exactly across 64 bits, in reading as in writing.
 */
#include "core/util/custom_emoji.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

class TestCustomEmoji : public QObject {
    Q_OBJECT
private slots:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("src");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("fileId");
        QTest::addColumn<QString>("name");

        QTest::newRow("full row")
            << QByteArray("{\"src\":\"https:\\/\\/s.example/a.png\",\"id\":5,\"file_id\":7,"
                          "\"name\":\"smile\"}")
            << "https://s.example/a.png" << qint64(5) << qint64(7) << "smile";
        // The next rows drop one key at a time to pin the order of preference: src, then url, then
        // content.
        QTest::newRow("src before url and content")
            << QByteArray(R"({"src":"s","url":"u","content":"c"})") << "s" << qint64(0) << qint64(0)
            << "";
        QTest::newRow("url before content")
            << QByteArray(R"({"url":"u","content":"c"})") << "u" << qint64(0) << qint64(0) << "";
        QTest::newRow("content only")
            << QByteArray(R"({"content":"c","id":"3"})") << "c" << qint64(3) << qint64(0) << "";
        QTest::newRow("null src falls through")
            << QByteArray(R"({"src":null,"url":"u"})") << "u" << qint64(0) << qint64(0) << "";
        // Only a missing or null src gives way to url. An empty string counts as given, so "u" is
        // not used here.
        QTest::newRow("present empty src is kept")
            << QByteArray(R"({"src":"","url":"u"})") << "" << qint64(0) << qint64(0) << "";
        QTest::newRow("no source")
            << QByteArray(R"({"id":1})") << "" << qint64(1) << qint64(0) << "";
        // Text is trimmed and read as decimal despite leading zeros, so " 0012 " gives 12.
        QTest::newRow("ids as text") << QByteArray(R"({"id":"42","file_id":" 0012 "})") << ""
                                     << qint64(42) << qint64(12) << "";
        // A fraction is refused as a whole, not cut down to 12, whether it comes as a number or as
        // text.
        QTest::newRow("fractions read as 0")
            << QByteArray(R"({"id":12.5,"file_id":"12.5"})") << "" << qint64(0) << qint64(0) << "";
        QTest::newRow("flags and words read as 0")
            << QByteArray(R"({"id":true,"file_id":"abc"})") << "" << qint64(0) << qint64(0) << "";
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a reader
        // going through double would return a neighbour.
        QTest::newRow("large id exact")
            << QByteArray(R"({"id":9007199254740993,"file_id":"9007199254740995"})") << ""
            << qint64(9007199254740993) << qint64(9007199254740995) << "";
        // Above the qint64 maximum of 9223372036854775807, and read as 0 instead of being clamped
        // or wrapped.
        QTest::newRow("id beyond 64 bits") << QByteArray(R"({"file_id":"99999999999999999999"})")
                                           << "" << qint64(0) << qint64(0) << "";
        QTest::newRow("name and source from numbers")
            << QByteArray(R"({"src":8,"name":5})") << "8" << qint64(0) << qint64(0) << "5";
    }

    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, src);
        QFETCH(qint64, id);
        QFETCH(qint64, fileId);
        QFETCH(QString, name);
        const CustomEmoji emoji = CustomEmoji::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(emoji.src, src);
        QCOMPARE(emoji.id, id);
        QCOMPARE(emoji.fileId, fileId);
        QCOMPARE(emoji.name, name);
    }

    void toJsonWritesTheFourKeysAndReadsBack()
    {
        const CustomEmoji emoji{QStringLiteral("https://s.example/b.gif"), 9007199254740993, 77,
                                QStringLiteral("wave")};
        const QJsonObject json = emoji.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
        // toJson inserts them in.
        QCOMPARE(json.keys(), (QStringList{"file_id", "id", "name", "src"}));
        // isDouble() is true for any JSON number, whole ones included, so this shows the ids are
        // not written as text.
        QVERIFY(json.value("id").isDouble());
        QVERIFY(json.value("file_id").isDouble());
        QCOMPARE(json.value("id").toInteger(), qint64(9007199254740993));
        QCOMPARE(json.value("src").toString(), emoji.src);
        QCOMPARE(json.value("name").toString(), emoji.name);
        // Through text, as the sticker panel stores it.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QCOMPARE(CustomEmoji::fromJson(QJsonDocument::fromJson(text).object()), emoji);
    }
};

QTEST_GUILESS_MAIN(TestCustomEmoji)
#include "tst_custom_emoji.moc"
