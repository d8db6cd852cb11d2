#pragma once

#include "core/i18n/translate.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace tessaro {

class AppI18n;
class ConversationRepository;
class ImageCompressor;
class MediaPicker;
class MessageSender;
class NoticeBus;
class SessionStore;
class WindowContainer;

// What the chat page's sending reads from its window; a test gives its own.
struct ChatSendServices {
    ConversationRepository* conversations = nullptr;
    MessageSender* sender = nullptr;
    SessionStore* session = nullptr;
    NoticeBus* notices = nullptr;
    AppI18n* i18n = nullptr;
    ImageCompressor* compressor = nullptr;
    MediaPicker* picker = nullptr;
    bool desktopFeatures = false;
    // Where picked files are copied before they are sent.
    std::function<QString()> documents;
    // A video's length in whole seconds read from the file; 0 when unknown.
    std::function<QCoro::Task<int>(QString path)> videoSeconds;

    [[nodiscard]] static ChatSendServices from(WindowContainer& container);
    [[nodiscard]] QString t(const QString& key) const;
    [[nodiscard]] Translate translate() const;
};

} // namespace tessaro
