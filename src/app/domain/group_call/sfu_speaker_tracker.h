#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tessaro {

// Names the member whose received audio is loudest, and keeps naming them
// for a moment after they fall silent so the highlight does not flicker
// between words. Only received audio reaches it: the signed-in member is
// never the speaker.
class SfuSpeakerTracker {
public:
    static constexpr double threshold = 0.02;
    static constexpr qint64 holdMs = 1200;

    // levels: user id -> level in 0..1, in the order the statistics gave
    // them. The loudest user at or above the threshold wins; among equal
    // levels the later one. Returns the current speaker, or none.
    std::optional<QString> update(const QList<std::pair<QString, double>>& levels, qint64 nowMs);
    void reset();

    [[nodiscard]] const std::optional<QString>& current() const { return current_; }

private:
    std::optional<QString> current_;
    std::optional<qint64> lastHeardMs_;
};

} // namespace tessaro
