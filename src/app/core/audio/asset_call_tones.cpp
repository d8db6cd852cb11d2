/*
 * Plays a call's ring and hang-up tones and turns playback errors into log lines, so a missing
 * sound does not fail the caller. Starting a ring loads and loops the tone, then leaves the long
 * play request to a spawned task. Stopping and disposing change the shared flag and player fields
 * before they wait, which is how a start still loading learns that it must not play.
 */
#include "core/audio/asset_call_tones.h"

#include "core/audio/audio_player_factory.h"
#include "core/config/app_config.h"
#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

namespace tessaro {
namespace {

constexpr QStringView callTag = u"[通话]";

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

AssetCallTones::AssetCallTones(AudioPlayerFactory& factory, QString hangUpUrl, QObject* parent)
    : QObject(parent), factory_(factory), hangUpUrl_(std::move(hangUpUrl))
{}

// The players' destructors stop and release the sound.
AssetCallTones::~AssetCallTones() = default;

QCoro::Task<> AssetCallTones::startRing()
{
    if (ringing_)
        co_return;
    ringing_ = true;
    const OwnerGuard guard(this);
    try {
        if (!ringPlayer_)
            ringPlayer_ = factory_.create();
        // Held locally: dispose() may take the field while this waits.
        AudioPlayer* player = ringPlayer_.get();
        // A reused player keeps its source, so only the first successful load waits here and later
        // rings start sooner.
        if (player->source().isEmpty())
            co_await guard(player->setSource(ringSource));
        co_await guard(player->setLoopMode(AudioLoopMode::one));
        // Stopped (or released) while the tone was loading: a ring started
        // now would loop on after its call.
        if (!ringing_ || ringPlayer_.get() != player)
            co_return;
        // The play request only finishes when the ring stops.
        spawn(ringUntilStopped(player), QStringLiteral("[通话] 铃声"));
    } catch (const OwnerGone&) {
        // Caught ahead of std::exception, so a vanished owner ends the coroutine instead of being
        // logged as a playback failure.
        throw;
    } catch (const std::exception& e) {
        logEvent(callTag, QStringLiteral("铃声播放失败：") + errorText(e));
    }
}

// Waits for as long as the tone loops, until stopRing or dispose ends the playback. Errors are
// logged here because startRing has already moved on.
QCoro::Task<> AssetCallTones::ringUntilStopped(AudioPlayer* player)
{
    const OwnerGuard guard(this);
    try {
        co_await guard(player->play());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(callTag, QStringLiteral("铃声播放失败：") + errorText(e));
    }
}

QCoro::Task<> AssetCallTones::stopRing()
{
    if (!ringing_ && !ringPlayer_)
        co_return;
    // Cleared before the wait on stop(), so a startRing suspended in loading sees it when it
    // resumes.
    ringing_ = false;
    // The flag can be set without a player when the factory threw in startRing.
    if (!ringPlayer_)
        co_return;
    const OwnerGuard guard(this);
    try {
        co_await guard(ringPlayer_->stop());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(callTag, QStringLiteral("停铃失败：") + errorText(e));
    }
}

QCoro::Task<> AssetCallTones::playHangup()
{
    const OwnerGuard guard(this);
    try {
        if (!hangUpPlayer_)
            hangUpPlayer_ = factory_.create();
        AudioPlayer* player = hangUpPlayer_.get();
        // Set on each call: this ends a hang-up tone still playing, and the new one starts from
        // the beginning.
        co_await guard(player->setSource(hangUpUrl_));
        co_await guard(player->play());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(callTag, QStringLiteral("挂断音播放失败：") + errorText(e));
    }
}

QCoro::Task<> AssetCallTones::dispose()
{
    // Both players move to locals before the first wait, so a suspended startRing finds its player
    // gone from the field. No member is touched after the waits, and if the first dispose throws,
    // the second player is still released by its destructor.
    std::unique_ptr<AudioPlayer> ring = std::move(ringPlayer_);
    std::unique_ptr<AudioPlayer> hangUp = std::move(hangUpPlayer_);
    ringing_ = false;
    try {
        if (ring)
            co_await ring->dispose();
        if (hangUp)
            co_await hangUp->dispose();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(callTag, QStringLiteral("释放播放器失败：") + errorText(e));
    }
}

const Provider<CallTones> callTonesProvider{QStringLiteral("callTones"), [](WindowContainer& c) {
                                                return std::make_unique<AssetCallTones>(
                                                    c.read(audioPlayerFactoryProvider),
                                                    c.read(appConfigProvider).hangUpToneUrl());
                                            }};

} // namespace tessaro
