/*
 * Picks the loudest finite level at or above the threshold and, when none qualifies, keeps the
 * last name until holdMs has passed since it was last chosen.
 */
#include "domain/group_call/sfu_speaker_tracker.h"

#include <cmath>

namespace tessaro {

std::optional<QString> SfuSpeakerTracker::update(const QList<std::pair<QString, double>>& levels,
                                                 qint64 nowMs)
{
    double best = threshold;
    std::optional<QString> choice;
    for (const auto& [userId, level] : levels) {
        // NaN compares false with best and would win without the finite check.
        if (!std::isfinite(level) || level < best)
            continue;
        best = level;
        choice = userId;
    }
    if (choice) {
        current_ = choice;
        lastHeardMs_ = nowMs;
        return current_;
    }
    if (!current_)
        return std::nullopt;
    // Chosen last at 5000, a name stays through 6199 and is dropped at 6200.
    if (!lastHeardMs_ || nowMs - *lastHeardMs_ >= holdMs) {
        current_.reset();
        lastHeardMs_.reset();
    }
    return current_;
}

void SfuSpeakerTracker::reset()
{
    current_.reset();
    lastHeardMs_.reset();
}

} // namespace tessaro
