#pragma once

#include "core/i18n/translate.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQuickItem;

namespace tessaro {

class AppI18n;
class ConversationRepository;
class ImageCompressor;
class MediaPicker;
class MessageSender;
class NoticeBus;
class Scheduler;
class SessionStore;
class SpeechToTextService;
class VoiceRecorder;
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
    Scheduler* scheduler = nullptr;
    // Made when first asked for: the microphone and the outside service are
    // touched only by someone who records.
    std::function<VoiceRecorder*()> recorder;
    std::function<SpeechToTextService*()> speech;
    // A sheet of that content over the window of `context`: the value it
    // closed with, or none.
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem* context,
                                                       QQmlComponent* content)>
        sheet;
    // What the functions above need kept alive.
    std::shared_ptr<void> keep;

    [[nodiscard]] static ChatSendServices from(WindowContainer& container);
    [[nodiscard]] QString t(const QString& key) const;
    [[nodiscard]] Translate translate() const;
};

} // namespace tessaro
