/*
 * Checks how a news card is read from JSON, written back, shortened and converted to and from an
 * article or a message. The tables compare whole cards, so a field filled by mistake fails a row
 * as surely as one left out. Writing and reading are tested against each other as well: what toExt
 * produces has to come back through fromExt unchanged.
 */
#include "data/model/message.h"
#include "domain/news/news_card_of.h"

#include <QTest>

using namespace tessaro;

// Makes both types known to Qt's meta-type system, through which addColumn and QFETCH handle the
// columns.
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
        // The input is the card's own toExt output, so a key renamed on one side only breaks this
        // row.
        QTest::newRow("every key") << full.toExt() << std::optional<QJsonObject>() << full;

        NewsCard numeric;
        numeric.id = "42";
        QTest::newRow("a numeric id reads as its text")
            << QJsonObject{{"id", 42}} << std::optional<QJsonObject>() << numeric;

        NewsCard fromFallback;
        fromFallback.title = "from fallback";
        fromFallback.id = "x";
        // The fallback fills only what the map lacks: its title is taken, but its id "y" loses to
        // the map's "x".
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
        // Text that is no date leaves the time unset; the rest of the card is still read without
        // an error.
        QTest::newRow("an unreadable time") << QJsonObject{{"published", "yesterday"}}
                                            << std::optional<QJsonObject>() << NewsCard{};
        // A JSON null counts as a missing value, so the id stays empty rather than becoming the
        // word "null".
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
        // A key that is absent would give an undefined value, which differs from "", so this also
        // proves the key was written.
        QCOMPARE(ext.value("image"), QJsonValue(""));
        QCOMPARE(ext.value("link"), QJsonValue(""));
        QVERIFY(!ext.contains("published"));

        // Five milliseconds must be padded to three digits, and a local time carries no zone
        // suffix.
        card.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 5));
        QCOMPARE(card.toExt().value("published").toString(),
                 QStringLiteral("2024-05-01T08:30:00.005"));
        card.published = card.published->toUTC();
        QVERIFY(card.toExt().value("published").toString().endsWith(u'Z'));
    }

    void clipping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("clipped");
        QTest::newRow("exactly the maximum") << QString(60, u'a') << 60 << QString(60, u'a');
        // The ellipsis comes on top of the maximum: 61 characters cut at 60 give a result of 61
        // again.
        QTest::newRow("one over") << QString(61, u'a') << 60 << QString(60, u'a') + u'\u2026';
        // The cut at 120 keeps 117 letters and the 3 blanks after them; trimming leaves 117, and
        // the ellipsis makes 118.
        QTest::newRow("blanks at the cut are trimmed")
            << QString(117, u'a') + QStringLiteral("   ") + QString(10, u'b') << 120
            << QString(117, u'a') + u'\u2026';
    }
    void clipping()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, clipped);
        QCOMPARE(NewsCard::clip(text, max), clipped);
    }

    void fromArticleAndBack()
    {
        NewsArticle article;
        article.id = QStringLiteral("id 1/2");
        article.title = QString(117, u'a') + QStringLiteral("   ") + QString(10, u'b');
        article.summary = QString(250, u's');
        article.source = QStringLiteral("ithome");
        article.link = QStringLiteral("https://n.example/a");
        article.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30));
        const NewsCard card = NewsCard::fromArticle(article);
        QCOMPARE(card.title, QString(117, u'a') + u'\u2026');
        // 200 characters of the summary are kept, plus the ellipsis.
        QCOMPARE(card.summary.size(), 201);
        QCOMPARE(card.id, article.id);
        QCOMPARE(card.published, article.published);
        const NewsArticle back = card.toArticle();
        // The article above was not marked read; the way through the card sets the mark.
        QVERIFY(back.read);
        QCOMPARE(back.link, article.link);
        QCOMPARE(card.toString(), QStringLiteral("NewsCard(id 1/2, ") + card.title + u')');
        const Translate t = [](const QString& key, const TranslateParams&) {
            return key == QStringLiteral("common.news") ? QStringLiteral("资讯") : key;
        };
        // The title is clipped a second time, now to 60, so the ellipsis follows the 60th letter
        // instead of the 117th.
        QCOMPARE(card.content(t), QStringLiteral("[资讯] ") + QString(60, u'a') + u'\u2026');
        QCOMPARE(NewsCard::fromExt(card.toExt()).published, article.published);
    }

    void cardOfAMessageReadsTheTopLevelToo()
    {
        Message message;
        message.ext = QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")}};
        message.extra = QJsonObject{{QStringLiteral("title"), QStringLiteral("Top")},
                                    {QStringLiteral("id"), QStringLiteral("other")}};
        const NewsCard card = newsCardOf(message);
        // Both objects hold an id and ext wins; the title is missing from ext and comes from
        // extra.
        QCOMPARE(card.id, QStringLiteral("n1"));
        QCOMPARE(card.title, QStringLiteral("Top"));
    }
};

QTEST_GUILESS_MAIN(TestNewsCard)
#include "tst_news_card.moc"
