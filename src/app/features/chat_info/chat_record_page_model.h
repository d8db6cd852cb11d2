#pragma once

#include "data/model/message_record.h"
#include "features/chat/chat_items_model.h"
#include "features/chat_info/chat_info_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QtQmlIntegration>

class QQmlComponent;

namespace tessaro {

class ChatRecordContextModel;

// The view model of the chat history page: the server's history of one
// conversation page by page (10 a page), by type tab or keyword, each
// message drawn read-only; tapping a message's content opens it, and a
// search hit opens the messages around it in a sheet.
class ChatRecordPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   stateChanged)
    Q_PROPERTY(int isGroup READ isGroup WRITE setIsGroup NOTIFY stateChanged)
    // The visual item the sheets open over.
    Q_PROPERTY(QQuickItem* context MEMBER context_)
    Q_PROPERTY(QQmlComponent* contextSheet MEMBER contextSheet_)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString type READ type NOTIFY stateChanged)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY stateChanged)
    Q_PROPERTY(QString keyword READ keyword NOTIFY stateChanged)
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    Q_PROPERTY(int pages READ pages NOTIFY stateChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
    // The messages of the page shown.
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY stateChanged)
    Q_PROPERTY(bool canNext READ canNext NOTIFY stateChanged)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY stateChanged)
    // [{type, key}] of the five tabs.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    // The context sheet's model while it is open, else null.
    Q_PROPERTY(QObject* contextModel READ contextModelObject NOTIFY contextChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit ChatRecordPageModel(QObject* parent = nullptr);
    ~ChatRecordPageModel() override;

    void setServices(ChatInfoServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    [[nodiscard]] int isGroup() const { return isGroup_; }
    void setIsGroup(int flag);
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] const QString& type() const { return type_; }
    [[nodiscard]] bool searchMode() const { return searchMode_; }
    [[nodiscard]] const QString& keyword() const { return keyword_; }
    [[nodiscard]] int page() const { return page_; }
    [[nodiscard]] int pages() const;
    [[nodiscard]] qint64 total() const { return total_; }
    [[nodiscard]] int count() const { return int(messages_.size()); }
    [[nodiscard]] bool canPrevious() const { return page_ >= 2 && !loading_; }
    [[nodiscard]] bool canNext() const { return page_ < pages() && !loading_; }
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] static QVariantList tabs();
    [[nodiscard]] ChatItemsModel* rows() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    [[nodiscard]] const QList<Message>& messages() const { return messages_; }
    [[nodiscard]] ChatRecordContextModel* contextModel() const { return contextModel_; }
    [[nodiscard]] QObject* contextModelObject() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    Q_INVOKABLE void switchTab(const QString& type);
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void gotoPage(int page);
    // Taps on a row's content and on its "view context" button.
    Q_INVOKABLE void tapContent(int row);
    Q_INVOKABLE void openContext(int row);

    // The flows, awaitable by tests.
    QCoro::Task<> prepare();
    QCoro::Task<> load(std::optional<int> page = std::nullopt);
    QCoro::Task<> openContent(Message message);
    QCoro::Task<> runContext(Message hit);

signals:
    void stateChanged();
    void contextChanged();
    void revisionChanged();

private:
    void start();
    void showMessages(const QList<Message>& messages);
    [[nodiscard]] QString myUserId() const;
    // The message's medium address as it may be opened; empty (and logged)
    // when it is not one to open.
    [[nodiscard]] QString usableAddressOf(const Message& message, const QString& address) const;
    QCoro::Task<> openFile(Message message);
    QCoro::Task<> openLocation(Message message);
    QCoro::Task<> playMusic(Message message);
    QCoro::Task<> openUrl(QString address);

    ChatInfoServices services_;
    bool completed_ = false;
    bool prepared_ = false;
    QString conversationId_;
    int isGroup_ = 0;
    QPointer<QQuickItem> context_;
    QPointer<QQmlComponent> contextSheet_;
    bool loading_ = true;
    QString type_ = QStringLiteral("all");
    bool searchMode_ = false;
    QString keyword_;
    int page_ = 1;
    qint64 total_ = 0;
    QList<Message> messages_;
    ChatItemsModel rows_;
    QPointer<ChatRecordContextModel> contextModel_;
    // Only the answer to the newest page request counts.
    quint64 request_ = 0;
    int revision_ = 0;
};

// The context sheet's list: the messages around a search hit, extended
// backwards and forwards; it only grows.
class ChatRecordContextModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat history page")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString hitKey READ hitKey CONSTANT)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

public:
    ChatRecordContextModel(ChatInfoServices services, int isGroup, QString hitMsgId,
                           QList<Message> first, QObject* parent = nullptr);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString hitKey() const;
    [[nodiscard]] const QList<Message>& messages() const { return messages_; }
    [[nodiscard]] ChatItemsModel* rows() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }

    // 1 the earlier messages, 2 the later ones.
    Q_INVOKABLE void loadMore(int direction);
    QCoro::Task<> runLoadMore(ContextDirection direction);

signals:
    void changed();

private:
    void rebuild();

    ChatInfoServices services_;
    int isGroup_;
    QString hitMsgId_;
    bool loading_ = false;
    QList<Message> messages_;
    ChatItemsModel rows_;
};

// The key of a message in a history list: its msg_id, else its server id,
// else its place.
[[nodiscard]] QString recordKeyOf(const Message& message, qsizetype place);

} // namespace tessaro
