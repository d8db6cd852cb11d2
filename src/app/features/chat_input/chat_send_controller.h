#pragma once

#include "data/db/sql_watch.h"
#include "core/model/user_info.h"
#include "data/model/contact.h"
#include "data/model/conversation.h"
#include "features/chat_input/chat_send_services.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQmlIntegration>
#include <memory>
#include <optional>

namespace tessaro {

class ChatInputModel;
class ChatViewModel;
struct CustomEmoji;
struct PickedMedia;

// The chat page's side of its input bar: whether there is a bar at all,
// what it may do (the conversation's mute rule and a signed-in user), the
// draft and the quote it is given, and the sends it hands back: text with
// its mentions and quote, stickers, media under the upload limits (the size
// and a video's length read from the file, which is copied into our own
// folder first) and contact cards, each followed by a scroll to the newest
// message while the page is still shown.
class ChatSendController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ChatViewModel* chat READ chat WRITE setChat NOTIFY changed)
    Q_PROPERTY(ChatInputModel* input READ input WRITE setInput NOTIFY changed)
    // The bar shows: a stored conversation that is not a system account's.
    Q_PROPERTY(bool barShown READ barShown NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures NOTIFY changed)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // Rises with every change of an upload's progress (see uploadPercent).
    Q_PROPERTY(int uploadRevision READ uploadRevision NOTIFY uploadsChanged)
    // Where the picker sheets open, and the contact card picker's content.
    Q_PROPERTY(QQuickItem* sheetContext MEMBER sheetContext_ NOTIFY changed)
    Q_PROPERTY(QQmlComponent* contactSheet MEMBER contactSheet_ NOTIFY changed)

public:
    // Bytes in one MB of the upload limit.
    static constexpr qint64 bytesPerMb = 1048576;
    // Longest video that may be sent, in seconds.
    static constexpr int maxVideoSeconds = 60;

    explicit ChatSendController(QObject* parent = nullptr);
    ~ChatSendController() override;

    // For tests: the services to use instead of the window's.
    void setServices(ChatSendServices services);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ChatViewModel* chat() const { return chat_; }
    void setChat(ChatViewModel* chat);
    [[nodiscard]] ChatInputModel* input() const { return input_; }
    void setInput(ChatInputModel* input);
    [[nodiscard]] bool barShown() const;
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool desktopFeatures() const { return services_.desktopFeatures; }
    [[nodiscard]] QString quoteText() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    Q_INVOKABLE void cancelQuote();
    // How much of the pending message of that list row went up so far, in
    // percent; -1 when the row is not an upload of this page.
    Q_INVOKABLE int uploadPercent(const QString& rowKey) const;
    [[nodiscard]] int uploadRevision() const { return uploadRevision_; }
    // The re-edit link of a recalled text of one's own: its text goes back
    // into the field.
    Q_INVOKABLE void reedit(int row);
    // The mention button: the member picker of this group with the members
    // chosen so far; its new choice goes to the bar.
    Q_INVOKABLE void pickMentions(QQmlComponent* memberSheet);

    // The sends the bar awaits.
    QCoro::Task<> sendText(QString text, QStringList mentioned);
    QCoro::Task<> sendSticker(CustomEmoji sticker);
    QCoro::Task<> sendMedia(PickedMedia media);
    QCoro::Task<> sendContactCard(Contact contact);

signals:
    void changed();
    void uploadsChanged();

private:
    struct SendTarget {
        Conversation conversation;
        UserInfo user;
    };
    // The stored conversation and the signed-in user; none without either.
    QCoro::Task<std::optional<SendTarget>> sendTarget();
    void start();
    void bindInput();
    void pushState();
    void toast(const QString& text) const;
    void scrollToNewest();
    // A copy of the picked file in our own folder; none when it cannot be read.
    [[nodiscard]] std::optional<QString> keepCopy(const QString& path, const QString& name) const;
    // The upload of the message whose content is `path` went this far; none
    // when it ended.
    void setUpload(const QString& path, std::optional<int> percent);
    QCoro::Task<> runMentionPicker(QPointer<QQmlComponent> sheet);
    QCoro::Task<std::optional<Contact>> pickContact();

    ChatSendServices services_;
    QPointer<ChatViewModel> chat_;
    QPointer<ChatInputModel> input_;
    SqlWatch<std::optional<Conversation>> watch_;
    std::optional<Conversation> conversation_;
    QMetaObject::Connection sessionConnection_;
    // The conversation's stored draft, shared with the bar's draft reports.
    std::shared_ptr<QString> storedDraft_ = std::make_shared<QString>();
    // False once the window's store may be gone.
    std::shared_ptr<bool> storeAlive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool draftGiven_ = false;
    int revision_ = 0;
    // Percent sent by the path of the pending message's file.
    QHash<QString, int> uploads_;
    int uploadRevision_ = 0;
    QPointer<QQuickItem> sheetContext_;
    QPointer<QQmlComponent> contactSheet_;
};

} // namespace tessaro
