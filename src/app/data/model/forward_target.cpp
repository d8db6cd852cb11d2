#include "data/model/forward_target.h"

#include "core/util/json_value.h"

namespace tessaro {

namespace {

void appendTargets(QList<ForwardTarget>& targets, const QString& excludeId,
                   const QList<QJsonObject>& rows)
{
    for (const QJsonObject& row : rows) {
        ForwardTarget target;
        target.id = asText(row.value(u"id"));
        if (target.id.isEmpty() || target.id == excludeId)
            continue;
        // The kind as the integer its text spells: 1.5 or "group" are no
        // kind at all and read as a friend, like a missing key.
        target.isGroup = asInt(QJsonValue(asText(row.value(u"is_group"))), 0);
        // System accounts (2) and anything newer cannot receive a forward.
        if (target.isGroup != 0 && target.isGroup != 1)
            continue;
        target.displayName = asText(row.value(u"displayName"));
        target.avatar = asText(row.value(u"avatar"));
        target.namePy = asText(row.value(u"name_py"));
        targets.append(std::move(target));
    }
}

} // namespace

QString ForwardTarget::toString() const
{
    return QStringLiteral("ForwardTarget(") + id + QStringLiteral(", ") + displayName +
           QStringLiteral(", isGroup=") + QString::number(isGroup) + u')';
}

QList<ForwardTarget> parseForwardTargets(const QString& excludeId,
                                         const QList<QJsonObject>& friendRows,
                                         const QList<QJsonObject>& groupRows)
{
    QList<ForwardTarget> targets;
    targets.reserve(friendRows.size() + groupRows.size());
    appendTargets(targets, excludeId, friendRows);
    appendTargets(targets, excludeId, groupRows);
    return targets;
}

} // namespace tessaro
