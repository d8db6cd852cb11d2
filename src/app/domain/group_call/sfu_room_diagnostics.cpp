/*
 * Turns a room's diagnostics into plain text, one helper formatting a subscription and the summary
 * appending the held fields in fixed order, then the trace. The fields keep the values they were
 * filled with, while the trace is read at the call, so it may be newer.
 */
#include "domain/group_call/sfu_room_diagnostics.h"

using namespace Qt::StringLiterals;

namespace tessaro {

QString sfuSubscriptionLine(const QString& key, const QString& mid,
                            const QString& publisherSessionId)
{
    return key + u" → "_s + (mid.isEmpty() ? u"（还没收到 mid）"_s : mid) + u"（发布者会话 "_s +
           publisherSessionId + u"）"_s;
}

QString SfuRoomDiagnostics::summary() const
{
    // Only an unset value gets the placeholder; a set but empty string prints as nothing.
    const auto orElse = [](const std::optional<QString>& value, const QString& none) {
        return value ? *value : none;
    };
    const auto joined = [](const QStringList& items, const QString& none) {
        return items.isEmpty() ? none : items.join(u"、"_s);
    };
    QString text;
    const auto line = [&text](const QString& content) { text += content + u'\n'; };
    line(u"群通话诊断"_s);
    line(u"房间："_s + roomId + u"（epoch "_s + QString::number(epoch) + u"，阶段 "_s +
         sfuRoomPhaseName(phase) + u"）"_s);
    line(u"发布会话："_s + orElse(publishSession, u"（未建）"_s));
    line(u"接收会话："_s + orElse(receiveSession, u"（未建）"_s));
    line(u"我发布："_s + joined(published, u"（无）"_s));
    line(u"订阅："_s + joined(subscriptions, u"（无）"_s));
    line(u"说话人："_s + orElse(activeSpeaker, u"（没人说话）"_s));
    // The pointer turns null once the trace is destroyed; an empty line then holds the counters'
    // place.
    line(trace ? trace->counters() : QString());
    line(u"时间线："_s);
    if (trace) {
        for (const SfuTraceEntry& entry : trace->entries())
            line(u"  "_s + entry.toString());
    }
    return text;
}

} // namespace tessaro
