/*
 * Links QML's voice bubbles to the window's voice player: its state is read as the playing
 * address, and a tap starts its asynchronous toggle(). Without a player, playing is empty and taps
 * do nothing.
 */
#include "features/message_media/voice_playback.h"

#include "core/audio/voice_player_notifier.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/spawn.h"

#include <QQmlEngine>

namespace tessaro {

VoicePlayback::VoicePlayback(VoicePlayerNotifier* player, QObject* parent)
    : QObject(parent), player_(player)
{
    if (player)
        connect(player, &VoicePlayerNotifier::stateChanged, this, &VoicePlayback::playingChanged);
}

VoicePlayback* VoicePlayback::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    WindowContext* context = WindowContext::of(qmlEngine);
    // Made without a parent, because the QML engine owns the singleton it gets from create().
    return new VoicePlayback(context ? &context->container().read(voicePlayingProvider) : nullptr);
}

QString VoicePlayback::playing() const
{
    return player_ && player_->state() ? *player_->state() : QString();
}

void VoicePlayback::toggle(const QString& address)
{
    if (!player_ || address.isEmpty())
        return;
    spawn(player_->toggle(address), QStringLiteral("voicePlayback"));
}

} // namespace tessaro
