#pragma once

#include "core/model/news_card.h"
#include "data/model/group_member.h"
#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQuickItem;

namespace tessaro {

class AppI18n;
class AppRouter;
class Clock;
class ChatBackgroundRepository;
class ClearedChatsStore;
class ContactListModel;
class ConversationRepository;
class GroupAdminRepository;
class MediaSaver;
class MessageRepository;
class SearchRepository;
struct MusicCard;
class WindowContainer;

// What the chat information page and the group pages read from their window;
// a test fills in its own. Missing repositories switch their rows off.
struct ChatInfoServices {
    ScreenBasics basics;
    ConversationRepository* conversations = nullptr;
    MessageRepository* messages = nullptr;
    ClearedChatsStore* cleared = nullptr;
    GroupAdminRepository* groups = nullptr;
    ChatBackgroundRepository* backgrounds = nullptr;
    AppRouter* router = nullptr;
    // The stored friends, as the member picker offers them.
    ContactListModel* friends = nullptr;
    // The signed-in user's id, "" when there is none.
    std::function<QString()> myUserId;
    // A group's members (the user included) and the server's total.
    std::function<QCoro::Task<GroupMemberList>(QString groupId)> members;

    const Clock* clock = nullptr;

    // The danger-style confirmation: true only when confirmed.
    std::function<QCoro::Task<bool>(QQuickItem* context, QString message)> confirm;
    // The plain confirmation with "common.ok" and "common.cancel" the group
    // administration asks: true only when confirmed.
    std::function<QCoro::Task<bool>(QQuickItem* context, QString message)> groupConfirm;
    // The trimmed text when confirmed, nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QQuickItem* context, QString initial,
                                                      QString message)>
        prompt;
    std::function<QCoro::Task<>(QQuickItem* context, QString message)> successCheck;
    // A white sheet of the given content: the value it closed with, or nothing.
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem* context, QQmlComponent* content)>
        sheet;

    // The chat history page: its searches, and what opens a message's
    // content. Missing ones open nothing.
    SearchRepository* search = nullptr;
    MediaSaver* saver = nullptr;
    // Circular avatars in message lists (the user's display setting).
    std::function<bool()> circleAvatar;
    // Plays the card's song with the page's source label.
    std::function<QCoro::Task<>(MusicCard)> playMusic;
    // A news card: its own window on the wide layout, else the detail page.
    std::function<void(QQuickItem* context, NewsCard card)> openNews;
    // The video preview page of a link and a file name.
    std::function<void(QString link, QString name)> openVideo;

    // Keeps what the functions above use alive.
    std::shared_ptr<void> keep;

    [[nodiscard]] static ChatInfoServices from(WindowContainer& container);
    [[nodiscard]] QString t(const QString& key) const { return basics.text(key); }
    void toast(const QString& text) const
    {
        if (basics.toast)
            basics.toast(text);
    }
};

// Calls bump now and at each change of the window's language, while owner
// lives, so a page reads its texts again.
void followTranslations(QObject* owner, AppI18n* i18n, const std::function<void()>& bump);

} // namespace tessaro
