#pragma once

#include "data/model/conversation.h"
#include "data/model/message.h"
#include "features/chat/chat_services.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>

namespace tessaro {

// What a tap on a message's avatar or content opens: the sender's profile or
// detail page, the picture pager, the video page, the file sheet and then
// the file, the map, a card's user or article. Call records are the chat
// page's own (they start calls); music cards play through their own card
// action.
//
// Addresses come from the sender: a peer's are used only when they are web
// addresses; one's own unsent message may name its local copy, which the
// media saver still confines to our own folders. Toasts and pages only while
// the page is shown.
class MessageContentOpener final : public QObject {
    Q_OBJECT
public:
    MessageContentOpener(const ChatServices& services, QObject* parent = nullptr);

    // The page item: sheets open in its window, and it tells whether the page
    // is still shown.
    void setContext(QQuickItem* context) { context_ = context; }

    void openAvatar(const Message& message, const std::optional<Conversation>& conversation,
                    const QString& userId);
    // shown: the messages the list shows, oldest first (the picture pager's pages).
    QCoro::Task<> open(Message message, QList<Message> shown, QString userId);

    // The pictures and stickers of a list, oldest first, that the pager pages
    // through; empty addresses left out.
    [[nodiscard]] static QStringList pictureRefsOf(const QList<Message>& shown);

private:
    void openPreview(const Message& message, const QList<Message>& shown);
    void openVideo(const Message& message, const QString& userId);
    QCoro::Task<> openFile(Message message, QString userId);
    QCoro::Task<> openLocation(Message message);
    void openContactCard(const Message& message);
    void openNewsCard(const Message& message);
    [[nodiscard]] bool shown() const { return !context_.isNull(); }
    void toast(const QString& key);

    const ChatServices& services_;
    QPointer<QQuickItem> context_;
};

} // namespace tessaro
