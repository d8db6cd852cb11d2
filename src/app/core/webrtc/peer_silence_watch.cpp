#include "core/webrtc/peer_silence_watch.h"

#include <algorithm>

namespace tessaro {

bool PeerSilenceWatch::look(const QHash<quint32, quint32>& reported,
                            const QHash<quint32, quint32>& sent, qint64 nowMs)
{
    if (state_ == PeerSilence::lost)
        return false;
    for (auto it = sent_.begin(); it != sent_.end();) {
        if (sent.contains(it.key()))
            ++it;
        else
            it = sent_.erase(it);
    }
    // The first look at which a stream stood at a number is the latest its
    // packet can have left.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        QList<SentAt>& history = sent_[it.key()];
        if (history.isEmpty() || history.last().number != it.value())
            history.append({it.value(), nowMs});
    }
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        const auto history = sent_.constFind(it.key());
        if (history == sent_.cend())
            continue;
        if (const std::optional<qint64> at = sentAtMs(*history, it.value()))
            heardAtMs_ = std::max(heardAtMs_, std::min(*at, nowMs));
    }
    quietMs_ = std::max<qint64>(0, nowMs - heardAtMs_);
    PeerSilence next = PeerSilence::heard;
    if (quietMs_ >= bounds_.lostAfterMs)
        next = PeerSilence::lost;
    // A report that was on its way when the peer went quiet tells of packets
    // sent before: it moves the lost bound, but the peer is back only once
    // it got something sent since.
    else if (quietMs_ >= bounds_.quietAfterMs ||
             (state_ == PeerSilence::quiet && heardAtMs_ < quietSinceMs_))
        next = PeerSilence::quiet;
    if (next == PeerSilence::quiet && state_ != PeerSilence::quiet)
        quietSinceMs_ = nowMs;
    for (QList<SentAt>& history : sent_) {
        while (history.size() >= 2 && history.at(1).atMs <= heardAtMs_)
            history.removeFirst();
    }
    const bool changed = next != state_;
    state_ = next;
    return changed;
}

std::optional<qint64> PeerSilenceWatch::sentAtMs(const QList<SentAt>& history, quint32 reported)
{
    if (history.isEmpty())
        return std::nullopt;
    // The peer counts the wraps of the numbers from the first packet it got,
    // this side from the first it sent: only the low sixteen bits are shared.
    // The newest of ours with those bits is the one reported.
    const quint32 latest = history.last().number;
    const quint16 back = quint16(quint16(latest) - quint16(reported));
    const qint64 number = qint64(latest) - back;
    if (number < qint64(history.first().number))
        return std::nullopt;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const SentAt& after = history.at(i);
        if (qint64(after.number) < number)
            continue;
        if (i == 0 || qint64(after.number) == number)
            return after.atMs;
        // Between two looks the packets left at an even pace.
        const SentAt& before = history.at(i - 1);
        return before.atMs + (number - before.number) * (after.atMs - before.atMs) /
                                 (qint64(after.number) - before.number);
    }
    return history.last().atMs;
}

std::optional<qint64> PeerSilenceWatch::dueInMs(qint64 nowMs) const
{
    switch (state_) {
    case PeerSilence::heard:
        return heardAtMs_ + bounds_.quietAfterMs - nowMs;
    case PeerSilence::quiet:
        return heardAtMs_ + bounds_.lostAfterMs - nowMs;
    case PeerSilence::lost:
        break;
    }
    return std::nullopt;
}

} // namespace tessaro
