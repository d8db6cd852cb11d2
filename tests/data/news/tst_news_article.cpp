/*
 * Checks news feeds and articles as plain values, with no server or store: the order and lookup of
 * the built-in feeds, an article's way to JSON and back, and the gathering of articles into groups
 * by source. The JSON input cases sit in a data table, where an empty optional means the input
 * must be rejected. Small helpers build the articles and put their times on one fixed day.
 */
#include "core/model/news_article.h"
#include "data/news/news_feed.h"

#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;

// The fromJson table has a column of this type, and QTest accepts only column types that are
// declared as metatypes.
Q_DECLARE_METATYPE(std::optional<NewsArticle>)

namespace {

// The id doubles as the title because fromJson rejects an article whose title is empty, which
// would break the round trip.
NewsArticle article(const QString& id, const QString& source, std::optional<QDateTime> time)
{
    NewsArticle a;
    a.id = id;
    a.title = id;
    a.source = source;
    a.published = time;
    return a;
}

QDateTime at(int hour)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, 0), Qt::LocalTime);
}

} // namespace

class TestNewsArticle : public QObject {
    Q_OBJECT

private slots:
    void feedsInOrder()
    {
        QStringList keys;
        for (const NewsFeed& feed : newsFeeds()) {
            keys.append(feed.key);
            QCOMPARE(feed.nameKey, u"news.source."_s + feed.key);
            // Build defaults are reserved names only.
            QVERIFY2(QUrl(feed.feedUrl).host().endsWith(u".example"), qPrintable(feed.feedUrl));
        }
        QCOMPARE(keys, (QStringList{u"ithome"_s, u"sspai"_s, u"ifanr"_s, u"geekpark"_s, u"tmtpost"_s,
                                    u"jiemian"_s, u"solidot"_s, u"cnbeta"_s, u"qbitai"_s, u"infoq"_s,
                                    u"appinn"_s, u"xinghua"_s}));
        QVERIFY(!newsFeedByKey(QString()));
        QVERIFY(!newsFeedByKey(u"ITHOME"_s));
        QCOMPARE(newsFeedByKey(u"xinghua"_s)->coverFromPage, false);
        QCOMPARE(newsFeedByKey(u"ithome"_s)->coverFromPage, true);
        // An unknown key gets the place after the last feed: the twelve keys above take indexes 0
        // to 11, so the answer is 12.
        QCOMPARE(newsFeedOrder(u"other"_s), 12);
        QVERIFY(newsFeedByKey(u"jiemian"_s)->feedUrl.endsWith(u"/index.php?m=article&a=rss"));
    }

    void fromJson_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<std::optional<NewsArticle>>("article");
        NewsArticle byLink;
        byLink.id = u"L"_s;
        byLink.link = u"L"_s;
        byLink.title = u"T"_s;
        QTest::newRow("id from link") << QJsonValue(QJsonObject{{u"title"_s, u"T"_s}, {u"link"_s, u"L"_s}})
                                      << std::optional(byLink);
        NewsArticle numeric;
        numeric.id = u"7"_s;
        numeric.title = u"T"_s;
        // A JSON number is accepted as an id and becomes text, 7 turning into "7".
        QTest::newRow("numeric id") << QJsonValue(QJsonObject{{u"id"_s, 7}, {u"title"_s, u"T"_s}})
                                    << std::optional(numeric);
        QTest::newRow("empty title") << QJsonValue(QJsonObject{{u"id"_s, u"x"_s}, {u"title"_s, u""_s}})
                                     << std::optional<NewsArticle>();
        QTest::newRow("no id no link") << QJsonValue(QJsonObject{{u"title"_s, u"T"_s}})
                                       << std::optional<NewsArticle>();
        QTest::newRow("a list") << QJsonValue(QJsonArray{1}) << std::optional<NewsArticle>();
        // A time that can't be parsed costs only the time: the expected article equals the numeric
        // one, with published unset.
        NewsArticle badTime = numeric;
        QTest::newRow("unreadable time")
            << QJsonValue(QJsonObject{{u"id"_s, 7}, {u"title"_s, u"T"_s}, {u"published"_s, u"soon"_s}})
            << std::optional(badTime);
    }
    void fromJson()
    {
        QFETCH(QJsonValue, json);
        QFETCH(std::optional<NewsArticle>, article);
        QCOMPARE(NewsArticle::fromJson(json), article);
    }

    void jsonRoundTrip()
    {
        NewsArticle a = article(u"1"_s, u"sspai"_s, std::nullopt);
        a.read = true;
        const QJsonObject json = a.toJson();
        // QJsonObject returns its keys sorted. The unset time and image are left out, the empty
        // link and summary stay, and read is not written although it is true here.
        QCOMPARE(json.keys(), (QStringList{u"id"_s, u"link"_s, u"source"_s, u"summary"_s, u"title"_s}));
        NewsArticle back = *NewsArticle::fromJson(json);
        QCOMPARE(back.read, false);
        // The read flag is the one difference the trip makes, so it is set again before the whole
        // articles are compared.
        back.read = true;
        QCOMPARE(back, a);

        a.published = at(8).addSecs(30 * 60);
        a.image = u"https://i.example/p.jpg"_s;
        QCOMPARE(a.toJson().value(u"published"_s).toString(), u"2024-05-01T08:30:00.000"_s);
        QCOMPARE(NewsArticle::fromJson(a.toJson())->published, a.published);
        QCOMPARE(NewsArticle::fromJson(a.toJson())->image, a.image);
    }

    void grouping()
    {
        const NewsArticle a = article(u"a"_s, u"sspai"_s, at(10));
        const NewsArticle b = article(u"b"_s, u"ithome"_s, std::nullopt);
        const NewsArticle c = article(u"c"_s, u"sspai"_s, at(9));
        const NewsArticle d = article(u"d"_s, u"ifanr"_s, at(11));
        const NewsArticle e = article(u"e"_s, u"appinn"_s, std::nullopt);
        // Groups run from newest to oldest: ifanr at 11:00, then sspai at 10:00, then the two
        // without a time. Within sspai, a and c keep their input order.
        const QList<NewsFeedGroup> groups = groupBySource({a, b, c, d, e});
        QCOMPARE(groups.size(), 4);
        QCOMPARE(groups[0], (NewsFeedGroup{u"ifanr"_s, {d}}));
        QCOMPARE(groups[1], (NewsFeedGroup{u"sspai"_s, {a, c}}));
        // Both without a time: by key.
        QCOMPARE(groups[2].key, u"appinn"_s);
        QCOMPARE(groups[3].key, u"ithome"_s);

        // A group's newest is its first article's time, even when a later one is newer.
        const QList<NewsFeedGroup> odd = groupBySource({c, a});
        QCOMPARE(odd[0].newest(), std::optional(at(9)));
        QCOMPARE(NewsFeedGroup{}.newest(), std::optional<QDateTime>());
    }
};

QTEST_GUILESS_MAIN(TestNewsArticle)
#include "tst_news_article.moc"
