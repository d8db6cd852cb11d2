// SfuRoom: the active speaker and the stalled-screen watch, both read from
// the receive connection's statistics.

#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessaro {

namespace {

// Statistics come as a hash; the room reads them in m-line order, which is
// the order the tracks were subscribed in: numeric mids by value, others
// after them by text.
template <typename Value>
QList<std::pair<QString, Value>> inMidOrder(const QHash<QString, Value>& map)
{
    QList<std::pair<QString, Value>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << std::pair<QString, Value>(it.key(), it.value());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        bool aNumeric = false;
        bool bNumeric = false;
        const qlonglong aValue = a.first.toLongLong(&aNumeric);
        const qlonglong bValue = b.first.toLongLong(&bNumeric);
        if (aNumeric != bNumeric)
            return aNumeric;
        if (aNumeric && aValue != bValue)
            return aValue < bValue;
        return a.first < b.first;
    });
    return entries;
}

} // namespace

// ---------------------------------------------------------------- active speaker

void SfuRoom::startLevelPolling()
{
    if (levelTimer_.running() || disposed_)
        return;
    levelTimer_.start(audioLevelPollMs,
                      [this] { spawn(pollAudioLevels(), u"group call audio levels"_s); });
}

QCoro::Task<> SfuRoom::pollAudioLevels()
{
    if (disposed_ || !receiveSide_)
        co_return;
    const SidePtr side = receiveSide_;
    QHash<QString, double> levels;
    try {
        levels = co_await live(side->connection->audioLevels());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag,
                 u"读音频能量失败（忽略）："_s + sfuErrorText(std::current_exception()));
        co_return;
    }
    if (disposed_)
        co_return;

    QHash<QString, QString> userOfMid;
    for (const Subscription& s : std::as_const(subscriptions_)) {
        if (!s.mid.isEmpty())
            userOfMid.insert(s.mid, s.userId);
    }
    // A user with several audio tracks ("mic", "screen-audio") counts with
    // the later one's level, in the place of the first.
    QList<std::pair<QString, double>> perUser;
    for (const auto& [mid, level] : inMidOrder(levels)) {
        const QString userId = userOfMid.value(mid);
        if (userId.isEmpty())
            continue;
        const auto it = std::find_if(perUser.begin(), perUser.end(),
                                     [&](const auto& entry) { return entry.first == userId; });
        if (it != perUser.end())
            it->second = level;
        else
            perUser << std::pair<QString, double>(userId, level);
    }
    const std::optional<QString> speaker = speaker_.update(perUser, clock_.monotonicMs());
    if (speaker != view_.activeSpeaker)
        publishView(view_.copyWith({.activeSpeaker = speaker}));
}

// ---------------------------------------------------------------- stalled screens

void SfuRoom::syncScreenHealth()
{
    QStringList mids;
    for (const Subscription& s : std::as_const(subscriptions_)) {
        if (s.trackName == u"screen"_s && !s.mid.isEmpty())
            mids << s.mid;
    }
    if (mids.isEmpty() || disposed_) {
        stopScreenHealth();
        return;
    }
    screenHealthOn_ = true;
    streamWatch_.keep(mids);
    if (!screenHealthTimer_.running())
        screenHealthTimer_.start(screenHealthPollMs, [this] {
            spawn(pollScreenHealth(), u"group call screen health"_s);
        });
}

void SfuRoom::stopScreenHealth()
{
    screenHealthOn_ = false;
    screenHealthTimer_.stop();
    stalledScreens_.clear();
    streamWatch_.reset();
}

QCoro::Task<> SfuRoom::pollScreenHealth()
{
    if (disposed_ || !receiveSide_ || !screenHealthOn_)
        co_return;
    const SidePtr side = receiveSide_;
    QHash<QString, qint64> counters;
    try {
        counters = co_await live(side->connection->inboundVideoCounters());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag,
                 u"读视频收流计数失败（忽略）："_s + sfuErrorText(std::current_exception()));
        co_return;
    }
    if (disposed_)
        co_return;

    const auto stalled = stalledScreens_;
    for (const auto& entry : stalled) {
        const QString mid = entry.first;
        if (!counters.contains(mid) || counters.value(mid) == entry.second)
            continue;
        stalledScreens_.removeIf([&](const auto& held) { return held.first == mid; });
        reviveStalledScreen(mid);
    }
    for (const QString& mid : streamWatch_.tick(inMidOrder(counters), clock_.monotonicMs())) {
        const qint64 value = counters.value(mid, -1);
        const auto it = std::find_if(stalledScreens_.begin(), stalledScreens_.end(),
                                     [&](const auto& entry) { return entry.first == mid; });
        if (it != stalledScreens_.end())
            it->second = value;
        else
            stalledScreens_ << std::pair<QString, qint64>(mid, value);
        dropStalledScreen(mid);
    }
}

void SfuRoom::dropStalledScreen(const QString& mid)
{
    const std::optional<Subscription> owner = ownerOfMid(mid);
    if (!owner || owner->trackName != u"screen"_s)
        return;
    // Timed afresh from the next pass: a screen that stays frozen is
    // reported again after another stall period.
    streamWatch_.forget(mid);
    record(u"共享屏卡死："_s + owner->userId + u" 的 "_s + owner->trackName + u" 连续 "_s +
               QString::number(SfuStreamWatch::stallAfterMs / 1000) +
               u" 秒没有新帧 → 把画面放下来"_s,
           true);
    if (streamsClosed_)
        return;
    // A subscription whose track never arrived has handed out no stream,
    // but the picture of its share on the stage (an earlier stream of it)
    // is as frozen: the drop names the share without a stream.
    const auto it = incomingByMid_.constFind(mid);
    emit droppedMedia(it != incomingByMid_.cend()
                          ? *it
                          : SfuIncomingMedia{owner->userId, owner->trackName, nullptr});
}

void SfuRoom::reviveStalledScreen(const QString& mid)
{
    const auto it = incomingByMid_.constFind(mid);
    if (it == incomingByMid_.cend())
        return;
    const SfuIncomingMedia media = *it;
    record(u"共享屏又出帧了："_s + media.userId + u'/' + media.trackName + u" → 画面接回来"_s);
    if (!streamsClosed_)
        emit incomingMedia(media);
}

} // namespace tessaro
