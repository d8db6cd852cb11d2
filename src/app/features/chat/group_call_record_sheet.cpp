/*
 * Gathers the already translated texts of the group-call sheet into one value and hands them to
 * QML as a map.
 */
#include "features/chat/group_call_record_sheet.h"

namespace tessaro {

QVariantMap GroupCallRecordSheet::toMap() const
{
    // The keys are the names QML looks up, so renaming one here silently leaves its reader
    // undefined.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("name"), name},
            {QStringLiteral("durationLabel"), durationLabel},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("peopleLabel"), peopleLabel},
            {QStringLiteral("people"), people},
            {QStringLiteral("actionLabel"), actionLabel},
            {QStringLiteral("cancelLabel"), cancelLabel}};
}

GroupCallRecordSheet groupCallRecordSheetOf(const QString& duration, const QString& name,
                                            bool live, qint64 participants, const Translate& t)
{
    GroupCallRecordSheet sheet;
    sheet.title = t(QStringLiteral("group.call"), {});
    sheet.name = name;
    sheet.durationLabel = t(QStringLiteral("group.callRecordDuration"), {});
    sheet.duration = duration;
    // Zero or a negative count leaves both people texts empty, which drops the row; 3 fills the
    // translation's n with "3".
    if (participants > 0) {
        sheet.peopleLabel = t(QStringLiteral("group.callRecordPeople"), {});
        sheet.people = t(QStringLiteral("group.callPeople"),
                         {{QStringLiteral("n"), QString::number(participants)}});
    }
    // Only the action's wording depends on live: joining the running call, or starting another.
    sheet.actionLabel =
        t(live ? QStringLiteral("group.callLiveJoin") : QStringLiteral("group.callRestart"), {});
    sheet.cancelLabel = t(QStringLiteral("common.cancel"), {});
    return sheet;
}

} // namespace tessaro
