#include "../melodeck/chat_card_rig.h"
#include "core/model/news_card.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

NewsCard sharedArticle()
{
    NewsCard card;
    card.id = u"sspai-42"_s;
    card.title = u"A quieter desk setup"_s;
    card.source = u"sspai"_s;
    card.summary = u"Three small changes.\n\nThe lamp matters most."_s;
    card.link = u"https://sspai.example/post/42"_s;
    card.published = QDateTime::fromMSecsSinceEpoch(1'714'552'200'000, Qt::UTC);
    return card;
}

// The article page of a card, as a chat's news card opens it.
bool openArticle(ChatCardRig& rig)
{
    rig.router().push(u"/news/detail?id=sspai-42"_s, QVariant::fromValue(sharedArticle()));
    return rig.waitShown(u"newsDetailTitle"_s) != nullptr;
}

} // namespace

class TestNewsDetailWindow : public QObject {
    Q_OBJECT

private slots:
    // The read-original bar hands the article's link to the window's link
    // opener, which asks first for a site that is not ours.
    void readOriginalGoesThroughTheLinkOpener()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        QVERIFY(openArticle(rig));
        rig.saveShot(u"news-detail-card-500"_s);
        QVERIFY(tapItem(rig.waitShown(u"newsReadOriginal"_s)));
        QVERIFY(rig.runUntil([&] { return rig.router().currentPath() == u"/mine/linkConfirm"; }));
        QVERIFY(rig.router().currentLocation().contains(
            QString::fromUtf8(QUrl::toPercentEncoding(sharedArticle().link))));
        rig.stop();
    }

    // Sharing sends one "news" message per chosen chat and says how many it
    // reached; the chat shows the article's card.
    void sharedArticleShowsAsACard()
    {
        ChatCardRig rig;
        QVERIFY(rig.startAt(500));
        QVERIFY(openArticle(rig));
        QVERIFY(tapItem(rig.waitShown(u"newsDetailShare"_s)));
        QVERIFY(rig.waitShown(u"forwardPicker"_s));
        QVERIFY(rig.pick({u"Bob"_s}));
        QVERIFY(rig.runUntil([&] { return rig.sentByAnn(u"news"_s).size() == 1; }));
        QVERIFY(rig.sentByAnn(u"news"_s).first().startsWith(rig.bob + u':'));
        QVERIFY(rig.runUntil([&] {
            return rig.toasts.contains(rig.main->container().read(appI18nProvider).t(
                u"news.sharedCount"_s, {{u"count"_s, u"1"_s}}));
        }));

        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* card = rig.waitShown(u"newsCardBubble"_s);
        QVERIFY(card);
        QCOMPARE(findItem(card, u"newsTitle"_s)->property("text").toString(),
                 u"A quieter desk setup"_s);
        rig.saveShot(u"news-card-in-chat-500"_s);
        rig.stop();
    }
};

QTEST_MAIN(TestNewsDetailWindow)
#include "tst_news_detail_window.moc"
