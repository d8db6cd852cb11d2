/*
 * Alerts the user to a new message with an optional vibration, then an optional sound on a player
 * kept between alerts. alert() is a coroutine, so calls can overlap at its waits; playing_,
 * loaded_ and loadFailedAtMs_ are the shared state by which a later call skips the sound, skips
 * the load or holds back a retry. dispose() takes the player out and awaits its release.
 */
#include "core/audio/remote_sound_alerter.h"

#include "core/audio/audio_player_factory.h"
#include "core/config/app_config.h"
#include "core/platform/haptic_feedback.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

namespace tessaro {

RemoteSoundAlerter::RemoteSoundAlerter(AudioPlayerFactory& factory, HapticFeedback& haptics,
                                       const Clock& clock, QString soundUrl, QObject* parent)
    : QObject(parent), factory_(factory), haptics_(haptics), clock_(clock),
      soundUrl_(std::move(soundUrl))
{}

// The player's destructor stops and releases the sound.
RemoteSoundAlerter::~RemoteSoundAlerter() = default;

QCoro::Task<> RemoteSoundAlerter::alert(AppSetting setting)
{
    const OwnerGuard guard(this);
    if (setting.vibrateStatus) {
        try {
            co_await guard(haptics_.mediumImpact());
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            // The alert never fails; a motor that does not answer is only noted.
            logEvent(u"[提醒]", QStringLiteral("振动失败：") + QString::fromUtf8(e.what()));
        }
    }
    // Read after the vibration's wait, so playing_ also shows a sound that another alert started
    // meanwhile.
    if (!setting.voiceStatus || playing_)
        co_return;
    // A load that failed at 5000 ms keeps alerts without sound until the monotonic clock reads
    // 65000; then 60000 < 60000 is false and the load is tried again.
    if (!loaded_ && loadFailedAtMs_ && clock_.monotonicMs() - *loadFailedAtMs_ < soundRetryMs)
        co_return;
    // Tells the handler below which wait threw: only a failed load starts the retry delay, a
    // failed play() does not.
    bool loading = false;
    try {
        if (!player_)
            player_ = factory_.create();
        AudioPlayer* player = player_.get();
        // Set before the first wait: an alert meanwhile plays no second sound.
        playing_ = true;
        if (!loaded_) {
            loading = true;
            co_await guard(player->setSource(soundUrl_));
            loading = false;
            loaded_ = true;
            loadFailedAtMs_.reset();
        }
        co_await guard(player->play());
        playing_ = false;
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handler, which writes members and must not run once the
        // owner is gone.
        throw;
    } catch (const std::exception& e) {
        playing_ = false;
        // Whatever failed, the next sound sets the source again.
        loaded_ = false;
        if (loading)
            loadFailedAtMs_ = clock_.monotonicMs();
        logEvent(u"[提醒]", QStringLiteral("提示音播放失败：") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> RemoteSoundAlerter::dispose()
{
    // Moved out before the wait, so player_ is already empty while the release runs and the local
    // keeps the player alive until it ends.
    std::unique_ptr<AudioPlayer> player = std::move(player_);
    if (player)
        co_await player->dispose();
}

const Provider<MessageAlerter> messageAlerterProvider{
    QStringLiteral("messageAlerter"), [](WindowContainer& c) {
        return std::make_unique<RemoteSoundAlerter>(c.read(audioPlayerFactoryProvider),
                                                    c.read(hapticFeedbackProvider),
                                                    c.read(clockProvider),
                                                    c.read(appConfigProvider).newMessageSoundUrl());
    }};

} // namespace tessaro
