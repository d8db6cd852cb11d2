#pragma once

#include "fake_messaging_server.h"

#include <QDateTime>
#include <QMap>
#include <QString>

namespace tessaro::test {

// The twelve news feeds and their article pages, served from our own
// fixtures on a FakeMessagingServer: feed "/news/<key>/feed", article pages
// "/news/<key>/<n>.html", pictures "/news/img/<n>.png". By default every feed
// answers with a few articles in one of the fixture shapes (RSS with CDATA,
// RSS with an escaped body, Atom); tests replace single feeds with setFeed.
class FakeNewsSites {
public:
    static inline const QStringList kKeys = {
        QStringLiteral("ithome"),  QStringLiteral("sspai"),   QStringLiteral("ifanr"),
        QStringLiteral("geekpark"), QStringLiteral("tmtpost"), QStringLiteral("jiemian"),
        QStringLiteral("solidot"), QStringLiteral("cnbeta"),  QStringLiteral("qbitai"),
        QStringLiteral("infoq"),   QStringLiteral("appinn"),  QStringLiteral("xinghua")};

    // Articles are dated a few hours before now (UTC milliseconds).
    FakeNewsSites(FakeMessagingServer& server, qint64 nowMs);

    // key -> feed address, for ServiceSettings::newsFeedUrls.
    [[nodiscard]] QMap<QString, QString> feedUrls() const;
    [[nodiscard]] QString feedPath(const QString& key) const;
    void setFeed(const QString& key, const FakeReply& reply);

    // A feed of count RSS items of that source, the newest first, one hour apart.
    [[nodiscard]] QByteArray generatedRss(const QString& key, int count) const;

    // The fixtures.
    [[nodiscard]] QByteArray rssWithCdata(const QString& key) const;
    [[nodiscard]] QByteArray rssEscaped(const QString& key) const;
    [[nodiscard]] QByteArray atom(const QString& key) const;
    [[nodiscard]] static QByteArray blockPage();
    // Pages with an og image, a twitter image only, lazy images only.
    [[nodiscard]] QByteArray articlePage(const QString& key, int n) const;

private:
    void addRoutes();
    [[nodiscard]] QString pageUrl(const QString& key, int n) const;
    [[nodiscard]] QString imageUrl(int n) const;
    [[nodiscard]] QString rfc822(int hoursAgo, const QString& zone) const;

    FakeMessagingServer& server_;
    qint64 nowMs_;
};

} // namespace tessaro::test
