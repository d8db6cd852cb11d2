/*
 * Switches one player between voice messages and publishes the URL that is playing. toggle() stops
 * the current message, publishes the new URL, then loads and plays it; the state is cleared again
 * by stop(), by a playback failure or by the player's completed state. State changes go through
 * setState(), which emits stateChanged(). The player is made on first use and kept for later
 * messages.
 */
#include "core/audio/voice_player_notifier.h"

#include "core/audio/audio_player_factory.h"
#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

namespace tessaro {
namespace {

constexpr QStringView voiceTag = u"[语音]";

QString voiceErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

VoicePlayerNotifier::VoicePlayerNotifier(AudioPlayerFactory& factory, QObject* parent)
    : QObject(parent), factory_(factory)
{}

VoicePlayerNotifier::~VoicePlayerNotifier()
{
    // The player's destructor stops and releases the playback; a playback
    // still awaited in toggle() sees its owner gone and ends quietly.
    QObject::disconnect(subscription_);
}

QCoro::Task<> VoicePlayerNotifier::toggle(QString url)
{
    if (url.isEmpty())
        co_return;
    const OwnerGuard guard(this);
    if (state_ == url) {
        co_await guard(stop());
        co_return;
    }
    try {
        // stop() clears the state before the new URL is set, so a switch from A to B reaches
        // listeners as A, none, B.
        co_await guard(stop());
        setState(url);
        co_await guard(startEngine(url));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(voiceTag, QStringLiteral("播放失败：") + voiceErrorText(e));
        // Another toggle() may have published a newer URL during the waits; a late failure of this
        // one must not clear it.
        if (state_ == url)
            setState(std::nullopt);
    }
}

QCoro::Task<> VoicePlayerNotifier::stop()
{
    // A player without a published URL is still told to stop; only when both are absent is there
    // nothing to do.
    if (!state_ && !player_)
        co_return;
    // Cleared before the wait, so listeners hear of the stop at once and a completed state
    // arriving meanwhile finds nothing left to end.
    setState(std::nullopt);
    const OwnerGuard guard(this);
    co_await guard(stopEngine());
}

QCoro::Task<> VoicePlayerNotifier::startEngine(QString url)
{
    const OwnerGuard guard(this);
    AudioPlayer& player = ensurePlayer();
    co_await guard(player.setSource(url));
    logEvent(voiceTag,
             QStringLiteral("开始播放：%1（时长 %2ms）").arg(url).arg(player.durationMs()));
    co_await guard(player.play());
}

QCoro::Task<> VoicePlayerNotifier::stopEngine()
{
    if (!player_)
        co_return;
    const OwnerGuard guard(this);
    co_await guard(player_->stop());
}

AudioPlayer& VoicePlayerNotifier::ensurePlayer()
{
    if (!player_) {
        player_ = factory_.create();
        // Connected once, when the player is made, so a reused player reports each completion a
        // single time.
        subscription_ = connect(player_.get(), &AudioPlayer::processingStateChanged, this,
                                &VoicePlayerNotifier::onPlayerState);
    }
    return *player_;
}

void VoicePlayerNotifier::onPlayerState(AudioProcessingState state)
{
    if (state != AudioProcessingState::completed || !state_)
        return;
    logEvent(voiceTag, QStringLiteral("播完：") + *state_);
    setState(std::nullopt);
}

void VoicePlayerNotifier::setState(std::optional<QString> state)
{
    // Keeps repeated clearing, as when stop() runs after a message has ended by itself, from
    // emitting again.
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

const Provider<VoicePlayerNotifier> voicePlayingProvider{
    QStringLiteral("voicePlaying"), [](WindowContainer& c) {
        return std::make_unique<VoicePlayerNotifier>(c.read(audioPlayerFactoryProvider));
    }};

} // namespace tessaro
