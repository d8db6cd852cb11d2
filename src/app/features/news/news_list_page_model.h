#pragma once

#include "core/model/news_article.h"
#include "features/news/news_rows_model.h"
#include "features/news/news_screen_model.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {


// The news list page: the digest as one card per source (the cache while the
// first load runs), search over the loaded articles, the skeleton, the retry
// view, and opening an article as a window (wide layout) or a page.
class NewsListPageModel : public NewsScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // "skeleton", "retry", "feed" or "results".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    // cards() and results() as row-diffed lists for the views.
    Q_PROPERTY(tessaro::NewsRowsModel* cardRows READ cardRows CONSTANT)
    Q_PROPERTY(tessaro::NewsRowsModel* resultRows READ resultRows CONSTANT)
public:
    static constexpr qint64 kStaleCheckMs = 300'000;

    explicit NewsListPageModel(QObject* parent = nullptr);
    ~NewsListPageModel() override;

    [[nodiscard]] QString phase() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] bool updating() const;
    [[nodiscard]] bool searching() const { return searching_; }
    [[nodiscard]] QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    // One map per source card: key, name, timeText, hidden, moreLabel, and
    // articles (id, title, image, read), the lead first.
    [[nodiscard]] QVariantList cards() const;
    // One map per match: id, title, meta, read.
    [[nodiscard]] QVariantList results() const;
    [[nodiscard]] NewsRowsModel* cardRows() { return &cardRows_; }
    [[nodiscard]] NewsRowsModel* resultRows() { return &resultRows_; }

    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void expand(const QString& key);
    Q_INVOKABLE void open(const QString& id);
    // After the page's first frame: the staleness check now and every 300 s.
    Q_INVOKABLE void pageShown();

protected:
    void attach() override;

private:
    struct ShownGroup {
        NewsFeedGroup group;
        int visible = 3;
        int hidden = 0;
    };
    [[nodiscard]] QList<ShownGroup> shownGroups() const;
    [[nodiscard]] QList<NewsArticle> shownArticles() const;
    [[nodiscard]] QList<NewsArticle> matches() const;
    void checkStale();
    void ensureCovers();
    void updateRows();

    NewsRowsModel cardRows_{QStringLiteral("key")};
    NewsRowsModel resultRows_{QStringLiteral("id")};

    bool searching_ = false;
    QString searchText_;
    Scheduler::TimerId staleTimer_ = 0;
    bool shown_ = false;
};

} // namespace tessaro
