// What the group-call media tests check of a member through the rig: that a
// step of his room finished, and what he hears, read from webrtcbin's own
// levels under the mids the SFU recorded.
#pragma once

#include "domain/group_call/webrtc_sfu_peer_connection.h"
#include "group_call_media_rig.h"
#include "task_probe.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace tessaro::test {

// Generous: the suite runs on a busy machine.
inline constexpr int kMediaWait = 90'000;

// A tone of volume v reads v/sqrt(2) as a linear RMS level.
inline bool loud(double level) { return level > 0.25 && level < 0.45; }   // 0.5: 0.354
inline bool quiet(double level) { return level > 0.035 && level < 0.14; } // 0.1: 0.071
inline bool middle(double level) { return level > 0.14 && level < 0.3; }  // 0.3: 0.212
inline bool silent(double level) { return level >= 0 && level < 0.001; }

template<typename T>
bool finished(TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kMediaWait);
}

inline bool ran(QCoro::Task<> task)
{
    TaskProbe<> probe(std::move(task));
    if (!finished(probe) || !probe.succeeded()) {
        qWarning("a step failed: %s", qPrintable(probe.errorText()));
        return false;
    }
    return true;
}

using LevelCheck = bool (*)(double);
struct Heard {
    const GroupCallMediaRig::Member* speaker;
    LevelCheck level;
};

// Reads the listener's levels again and again (each reading is a round
// through webrtcbin's statistics) until one reading has every speaker's
// microphone, under the mid the SFU recorded for it, at its level.
inline bool hears(const GroupCallMediaRig::Member& listener, const QList<Heard>& expected)
{
    using namespace Qt::StringLiterals;
    std::unique_ptr<TaskProbe<QHash<QString, double>>> reading;
    return QTest::qWaitFor(
        [&] {
            if (reading && reading->done()) {
                const bool all = reading->succeeded() &&
                                 std::all_of(expected.begin(), expected.end(), [&](const Heard& h) {
                                     const QString mid = listener.midOf(h.speaker->userId(), u"mic"_s);
                                     return !mid.isEmpty() && h.level(reading->value().value(mid, -1));
                                 });
                if (all)
                    return true;
                reading.reset();
            }
            if (!reading) {
                if (WebrtcSfuPeerConnection* side = listener.receiveSide())
                    reading = std::make_unique<TaskProbe<QHash<QString, double>>>(side->audioLevels());
            }
            return false;
        },
        kMediaWait);
}

// What the member's microphone sends from now on, on the line it has.
inline void setMicrophoneSource(const GroupCallMediaRig::Member& member,
                                const MediaSourceSpec& source)
{
    PeerConnection* connection = member.publishSide()->peerConnection();
    for (int line : connection->sendTracks()) {
        if (!connection->trackIsVideo(line))
            connection->setTrackSource(line, source);
    }
}

} // namespace tessaro::test
