/*
 * Turns a snapshot of the room's diagnostics into finished, translated lines for the sheet. The
 * result keeps no link to the translator or the room, so a new language or new state needs a new
 * call. Empty parts get a placeholder text, except the counters, which stay empty without a trace.
 */
#include "features/group_call/group_call_diagnostics_rows.h"

#include "domain/group_call/sfu_trace.h"

#include <QVariantMap>

namespace tessaro {

namespace {

QString orNone(const std::optional<QString>& value, const QString& none)
{
    return value ? *value : none;
}

QString joinedOrNone(const QStringList& values, const QString& none)
{
    return values.isEmpty() ? none : values.join(u"、");
}

} // namespace

// Maps let a QML delegate read both values by name without the line struct being known to QML.
QVariantList GroupCallDiagnosticsRows::timelineList() const
{
    QVariantList list;
    for (const GroupCallDiagnosticsLine& line : timeline)
        list << QVariantMap{{QStringLiteral("text"), line.text},
                            {QStringLiteral("failure"), line.failure}};
    return list;
}

GroupCallDiagnosticsRows groupCallDiagnosticsRows(const SfuRoomDiagnostics& d, const Translate& t)
{
    const auto tr = [&t](const char* key) { return t(QString::fromLatin1(key), {}); };
    const QString none = tr("call.diagNone");
    const QString colon = QStringLiteral("：");

    GroupCallDiagnosticsRows rows;
    rows.title = tr("group.diagnostics");
    rows.roomTitle = tr("group.diagRoom");
    // With id r1 and epoch 3 the line reads: label：r1（epoch 3，phase name）.
    rows.room << tr("group.diagRoomId") + colon + d.roomId + QStringLiteral("（epoch ") +
                     QString::number(d.epoch) + QStringLiteral("，") + sfuRoomPhaseName(d.phase) +
                     QStringLiteral("）");
    // Each session falls back by itself, so one missing side still shows the other.
    rows.room << tr("group.diagSessions") + colon + orNone(d.publishSession, none) +
                     QStringLiteral(" ｜ ") + orNone(d.receiveSession, none);
    rows.room << tr("group.diagPublished") + colon + joinedOrNone(d.published, none);
    rows.room << tr("group.diagSpeaker") + colon + orNone(d.activeSpeaker, none);

    rows.subscriptionsTitle = tr("group.diagSubs");
    // An empty list becomes one placeholder line, so the section never stands without content.
    rows.subscriptions = d.subscriptions.isEmpty() ? QStringList{none} : d.subscriptions;

    rows.countersTitle = tr("group.diagCounters");
    rows.timelineTitle = tr("call.diagTimeline");
    // The trace is optional; without it the timeline falls through to the placeholder below.
    if (d.trace) {
        rows.counters = d.trace->counters();
        for (const SfuTraceEntry& entry : d.trace->entries())
            rows.timeline << GroupCallDiagnosticsLine{entry.toString(), entry.failure};
    }
    // Also covers a trace that exists but has no entries yet. The placeholder is not marked as a
    // failure.
    if (rows.timeline.isEmpty())
        rows.timeline << GroupCallDiagnosticsLine{tr("call.diagEmpty"), false};
    return rows;
}

} // namespace tessaro
