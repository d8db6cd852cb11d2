#include "domain/group_call/sfu_stats_readers.h"

#include "core/util/json_value.h"

#include <cmath>
#include <optional>

namespace tessaro {

namespace {

// A key that is missing or null gives way to the next one.
QJsonValue firstPresent(const QJsonObject& values, QStringView key, QStringView otherKey)
{
    const QJsonValue value = values.value(key);
    return value.isUndefined() || value.isNull() ? values.value(otherKey) : value;
}

// The mid and kind of an inbound stream, or none for any other entry.
std::optional<std::pair<QString, QString>> inboundStream(const PeerStatsEntry& report)
{
    if (report.type != u"inbound-rtp")
        return std::nullopt;
    const QString mid = asText(report.values.value(u"mid"));
    if (mid.isEmpty())
        return std::nullopt;
    return std::make_pair(mid, asText(firstPresent(report.values, u"kind", u"mediaType")));
}

// Numbers may come as text; only a finite reading counts.
std::optional<double> finiteNumber(const QJsonValue& value)
{
    const QString text = asText(value);
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QHash<QString, double> sfuAudioLevelsOf(const QList<PeerStatsEntry>& reports)
{
    QHash<QString, double> levels;
    for (const PeerStatsEntry& report : reports) {
        const auto stream = inboundStream(report);
        if (!stream || stream->second != u"audio")
            continue;
        const std::optional<double> level =
            finiteNumber(firstPresent(report.values, u"audioLevel", u"audio_level"));
        if (level && *level >= 0 && *level <= 1)
            levels.insert(stream->first, *level);
    }
    return levels;
}

QHash<QString, qint64> sfuInboundVideoCountersOf(const QList<PeerStatsEntry>& reports)
{
    QHash<QString, qint64> counters;
    for (const PeerStatsEntry& report : reports) {
        const auto stream = inboundStream(report);
        if (!stream || stream->second != u"video")
            continue;
        for (QStringView key :
             {u"framesReceived", u"framesDecoded", u"bytesReceived", u"packetsReceived"}) {
            const std::optional<double> count = finiteNumber(report.values.value(key));
            // std::round takes halves away from zero; a count past 64 bits is no count.
            const double rounded = count ? std::round(*count) : 0;
            if (count && std::abs(rounded) < 9.0e18) {
                counters.insert(stream->first, qint64(rounded));
                break;
            }
        }
    }
    return counters;
}

} // namespace tessaro
