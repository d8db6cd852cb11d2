/*
 * Checks how NewsCard reads itself from a JSON map and writes itself back. fromExt_data fills a
 * table of input map, optional fallback map and expected card; fromExt runs once per row and
 * compares the whole card with the expected one. The last test goes the other way and looks at
 * what toExt writes for empty texts and for the time.
 */
#include "core/model/news_card.h"

#include <QTest>

using namespace tessaro;

// QTest keeps row values as QVariant, so both column types must be known to the meta-type system.
Q_DECLARE_METATYPE(NewsCard)
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

class TestNewsCard : public QObject {
    Q_OBJECT

private slots:
    void fromExt_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<std::optional<QJsonObject>>("fallback");
        QTest::addColumn<NewsCard>("card");

        NewsCard full;
        full.id = "a1";
        full.title = "T";
        full.source = "s";
        full.summary = "sum";
        full.image = "https://i.example/p.png";
        full.link = "https://n.example/a";
        full.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30));
        // The input comes from toExt itself, so this row checks the round trip and not the key
        // names.
        QTest::newRow("every key") << full.toExt() << std::optional<QJsonObject>() << full;

        NewsCard numeric;
        numeric.id = "42";
        QTest::newRow("a numeric id reads as its text")
            << QJsonObject{{"id", 42}} << std::optional<QJsonObject>() << numeric;

        // Both maps hold an id, "x" and "y", and "x" must win: the fallback fills the empty title
        // and leaves a given id alone.
        NewsCard fromFallback;
        fromFallback.title = "from fallback";
        fromFallback.id = "x";
        QTest::newRow("an empty title is taken from the fallback")
            << QJsonObject{{"title", ""}, {"id", "x"}}
            << std::optional(QJsonObject{{"title", "from fallback"}, {"id", "y"}}) << fromFallback;
        NewsCard noFallback;
        noFallback.id = "x";
        QTest::newRow("without a fallback it stays empty")
            << QJsonObject{{"title", ""}, {"id", "x"}} << std::optional<QJsonObject>()
            << noFallback;

        NewsCard utc;
        utc.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC);
        QTest::newRow("a UTC time") << QJsonObject{{"published", "2024-05-01T08:30:00.000Z"}}
                                    << std::optional<QJsonObject>() << utc;
        QTest::newRow("an unreadable time") << QJsonObject{{"published", "yesterday"}}
                                            << std::optional<QJsonObject>() << NewsCard{};
        QTest::newRow("null values")
            << QJsonObject{{"id", QJsonValue::Null}, {"published", QJsonValue::Null}}
            << std::optional<QJsonObject>() << NewsCard{};
    }
    void fromExt()
    {
        QFETCH(QJsonObject, map);
        QFETCH(std::optional<QJsonObject>, fallback);
        QFETCH(NewsCard, card);
        QCOMPARE(NewsCard::fromExt(map, fallback), card);
    }

    void toExtWritesEmptyAddressesButNoMissingTime()
    {
        NewsCard card;
        card.id = "1";
        card.title = "T";
        const QJsonObject ext = card.toExt();
        QCOMPARE(ext.value("image"), QJsonValue(""));
        QCOMPARE(ext.value("link"), QJsonValue(""));
        QVERIFY(!ext.contains("published"));

        // A local time carries no zone suffix, and 5 ms is padded to ".005". After toUTC the same
        // instant must end in Z, or a reader would take it for local time.
        card.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 5));
        QCOMPARE(card.toExt().value("published").toString(),
                 QStringLiteral("2024-05-01T08:30:00.005"));
        card.published = card.published->toUTC();
        QVERIFY(card.toExt().value("published").toString().endsWith(u'Z'));
    }
};

QTEST_GUILESS_MAIN(TestNewsCard)
#include "tst_news_card.moc"
