#pragma once

#include "core/ui/app_menu_item.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "domain/chat/message_actions.h"
#include "features/chat/chat_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <optional>

namespace tessaro {

// What the chat screen does with a message's menu entries and its resend
// mark: recall, copy, save sticker, forward (through the picker), quote,
// delete after a confirmation, resend when the conversation lets the user
// speak. Work that changes the store or the server goes on after the page
// closes; toasts and the quote only while it is shown.
class MessageActionController final : public QObject {
    Q_OBJECT
public:
    MessageActionController(const ChatServices& services, QObject* parent = nullptr);

    // The value sent back by a chosen menu entry.
    [[nodiscard]] static QString valueOf(MessageAction action);
    [[nodiscard]] static std::optional<MessageAction> actionOf(const QString& value);
    [[nodiscard]] QList<AppMenuItem<QString>> menuItems(const QList<MessageAction>& actions) const;

    // The page item: dialogs and pickers open in its window.
    void setContext(QQuickItem* context) { context_ = context; }
    // Called with the message chosen for quoting.
    void setOnQuote(std::function<void(const Message&)> onQuote) { onQuote_ = std::move(onQuote); }

    QCoro::Task<> run(MessageAction action, Message message, Conversation conversation);
    QCoro::Task<> resend(Message message, std::optional<Conversation> conversation);

private:
    QCoro::Task<> forward(Message message, Conversation conversation);
    QCoro::Task<> remove(Message message, Conversation conversation);
    void toast(const QString& key);

    const ChatServices& services_;
    QPointer<QQuickItem> context_;
    std::function<void(const Message&)> onQuote_;
};

} // namespace tessaro
