#pragma once

#include "core/i18n/translate.h"
#include "core/ui/app_menu_item.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQuickItem;

namespace tessaro {

class AppI18n;
class AppRouter;
class ChatBackgroundRepository;
class ChatCallEntry;
class ChatForwardPicker;
class ChatInfoPanelFlag;
class Clock;
class ClearedChatsStore;
class ConversationRepository;
class CredentialStore;
class EmojiRepository;
class GroupCallPresenceTracker;
class ManualUnreadNotifier;
class MessageRepository;
class MediaSaver;
class VoicePlayerNotifier;
class MessageSender;
class DesktopWindowService;
class NoticeBus;
class Scheduler;
class SessionStore;
class WindowContainer;

// What the chat screen reads from its window; a test gives its own.
struct ChatServices {
    ConversationRepository* conversations = nullptr;
    MessageRepository* messages = nullptr;
    MessageSender* sender = nullptr;
    EmojiRepository* emoji = nullptr;
    SessionStore* session = nullptr;
    ManualUnreadNotifier* manualUnread = nullptr;
    ClearedChatsStore* cleared = nullptr;
    AppI18n* i18n = nullptr;
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    AppRouter* router = nullptr;
    NoticeBus* notices = nullptr;
    ChatForwardPicker* forwardPicker = nullptr;
    ChatCallEntry* calls = nullptr;
    // The live group calls: a group-call record offers to join one.
    GroupCallPresenceTracker* groupCalls = nullptr;
    ChatInfoPanelFlag* infoPanel = nullptr;
    CredentialStore* credentials = nullptr;
    // Downloads and the system opener for tapped files and places.
    MediaSaver* media = nullptr;
    // The conversation's background picture.
    ChatBackgroundRepository* backgrounds = nullptr;
    // The one voice message playing in the window; it stops with the page.
    // Followed weakly: the page may go after the window's player.
    QPointer<VoicePlayerNotifier> voice;
    // The article window of the wide layout.
    DesktopWindowService* windows = nullptr;
    bool desktopFeatures = false;

    // Opens a tapped link through the link-safety rules.
    std::function<void(const QString&)> openLink;
    // Puts a text on the system clipboard.
    std::function<void(const QString&)> setClipboard;
    // The danger-style confirmation: true only when confirmed.
    std::function<QCoro::Task<bool>(QQuickItem* context, QString message)> confirm;
    // The context menu at a point of the window: the chosen value, or none.
    std::function<QCoro::Task<std::optional<QString>>(QQuickItem* context, QPointF scenePosition,
                                                      QList<AppMenuItem<QString>> items)>
        menu;
    // A sheet (a bottom sheet, or the desktop card) of the given content.
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem* context, QQmlComponent* content)>
        sheet;

    // The microphone (and for video the camera) may be used; the gate shows
    // its own guidance otherwise.
    std::function<QCoro::Task<bool>(QQuickItem* context, bool video)> callPermissions;

    // Keeps what the functions above use alive.
    std::shared_ptr<void> keep;

    [[nodiscard]] static ChatServices from(WindowContainer& container);
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;
};

} // namespace tessaro
