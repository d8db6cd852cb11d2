/*
 * Collects what sending needs from a window's container into one struct of pointers and functions,
 * and provides translation that falls back to the key. The pointers are borrowed from the
 * container, while the sheet presenter is owned by the struct through `keep`.
 */
#include "features/chat_input/chat_send_services.h"

#include "core/audio/voice_recorder.h"
#include "core/i18n/app_i18n.h"
#include "core/media/image_compressor.h"
#include "core/media/media_picker.h"
#include "core/media/video_length_probe.h"
#include "core/net/speech_to_text_service.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/app_paths.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_sender.h"

#include <QColor>

namespace tessaro {

ChatSendServices ChatSendServices::from(WindowContainer& c)
{
    ChatSendServices s;
    s.conversations = &c.read(conversationRepositoryProvider);
    s.sender = &c.read(messageSenderProvider);
    s.session = &c.read(sessionStoreProvider);
    s.notices = &c.read(noticeBusProvider);
    s.i18n = &c.read(appI18nProvider);
    s.compressor = &c.read(imageCompressorProvider);
    s.picker = &c.read(mediaPickerProvider);
    s.desktopFeatures = c.read(desktopFeaturesProvider);
    // The folder is read once here and captured by value, so later calls do not go back to the
    // container.
    s.documents = [documents = c.read(appPathsProvider).documents()] { return documents; };
    s.videoSeconds = [](QString path) { return videoLengthSeconds(std::move(path)); };
    s.scheduler = &c.read(schedulerProvider);
    // Captures the container by reference and reads the provider when called, so the container
    // must outlive every copy of this function.
    s.recorder = [&c] { return &c.read(voiceRecorderProvider); };
    s.speech = [&c] { return &c.read(speechToTextProvider); };
    // Needs i18n and scheduler to be set already, as both are dereferenced here.
    auto presenter = std::make_shared<OverlayPresenter>(*s.i18n, *s.scheduler);
    presenter->setDesktopFeatures(s.desktopFeatures);
    OverlayPresenter* overlay = presenter.get();
    // The sheet function holds a raw pointer; this shared owner keeps the presenter alive for as
    // long as any copy of the struct exists.
    s.keep = presenter;
    s.sheet = [overlay](QQuickItem* context, QQmlComponent* content) {
        SheetOptions options;
        options.isScrollControlled = true;
        options.cornerRadius = 12;
        return overlay->showAppSheet(context, content, QColor(Qt::white), options);
    };
    return s;
}

QString ChatSendServices::t(const QString& key) const
{
    return i18n && i18n->isLoaded() ? i18n->t(key) : key;
}

Translate ChatSendServices::translate() const
{
    // Captures the i18n pointer and not the struct, so the returned function may outlive the
    // struct but not the i18n object. Loading is tested at each call, so texts switch from keys
    // once it is done.
    AppI18n* lookup = i18n;
    return [lookup](const QString& key, const TranslateParams& params) {
        return lookup && lookup->isLoaded() ? lookup->t(key, params) : key;
    };
}

} // namespace tessaro
