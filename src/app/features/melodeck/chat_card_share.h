#pragma once

#include "core/model/user_info.h"
#include "data/model/conversation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QQuickItem;

namespace tessaro {

class MessageSender;
class WindowContainer;
struct SendResult;

// Sends one card (a song, an article) into the chats a picker chose, one
// after the other, and tells how many went out.
struct ChatCardShare {
    // The chosen conversation ids, none when the user backed out.
    std::function<QCoro::Task<std::optional<QStringList>>()> pick;
    std::function<std::optional<UserInfo>()> user;
    // The stored conversation, none when the chat has not been opened yet.
    std::function<QCoro::Task<std::optional<Conversation>>(QString id)> find;
    std::function<QCoro::Task<SendResult>(Conversation, UserInfo, QString content, QJsonObject ext)>
        send;
    // The area tag of the failure lines.
    QString logTag;

    static constexpr int maxTargets = 5;

    using SendCard = QCoro::Task<SendResult> (MessageSender::*)(Conversation, UserInfo, QString,
                                                                QJsonObject);
    // Over the window's forward picker (opened from context), its signed-in
    // user, its stored chats and its sender's card method.
    [[nodiscard]] static ChatCardShare forWindow(WindowContainer& container,
                                                 QPointer<QQuickItem> context, SendCard sendCard,
                                                 QString logTag);

    // The number of chats the card reached; none when nothing was to be sent
    // (picker cancelled, nobody signed in), so nothing is to be said.
    QCoro::Task<std::optional<int>> run(QString content, QJsonObject ext) const;
};

} // namespace tessaro
