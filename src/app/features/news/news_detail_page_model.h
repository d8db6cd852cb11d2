#pragma once

#include "core/model/news_article.h"
#include "core/model/news_card.h"
#include "features/melodeck/chat_card_share.h"
#include "features/news/news_screen_model.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// The article page: the list's article of the id, else the card's, else the
// missing view; the cover, the paragraphs, the original's link.
class NewsDetailPageModel : public NewsScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString articleId READ articleId WRITE setArticleId NOTIFY changed)
    // The card payload (a message's extension map), when the page came with one.
    Q_PROPERTY(QVariantMap card READ card WRITE setCard NOTIFY changed)
    Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sourceKey READ sourceKey NOTIFY changed)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString cover READ cover NOTIFY changed)
    Q_PROPERTY(QStringList paragraphs READ paragraphs NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
public:
    explicit NewsDetailPageModel(QObject* parent = nullptr);

    [[nodiscard]] QString articleId() const { return id_; }
    void setArticleId(const QString& id);
    [[nodiscard]] QVariantMap card() const { return cardMap_; }
    void setCard(const QVariantMap& card);

    [[nodiscard]] std::optional<NewsArticle> article() const;
    [[nodiscard]] bool hasArticle() const { return article().has_value(); }
    [[nodiscard]] QString barTitle() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString sourceKey() const;
    [[nodiscard]] QString sourceName() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QString cover() const;
    [[nodiscard]] QStringList paragraphs() const;
    [[nodiscard]] bool hasLink() const;

    Q_INVOKABLE void openOriginal();
    Q_INVOKABLE void retry();
    // Sends the shown article as a card into the chats chosen in the forward
    // picker, then says how many it reached.
    Q_INVOKABLE void share(QQuickItem* from);
    QCoro::Task<> runShare(QQuickItem* from);

    // For tests: the share instead of the window's picker and sender.
    void setShare(ChatCardShare share) { share_ = std::move(share); }

protected:
    void attach() override;

private:
    void ensureCover();

    QString id_;
    QVariantMap cardMap_;
    std::optional<NewsCard> card_;
    bool attached_ = false;
    std::optional<ChatCardShare> share_;
};

} // namespace tessaro
