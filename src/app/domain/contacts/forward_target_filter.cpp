/*
 * Filters forward targets by a keyword, lower-casing both sides before comparing, and builds their
 * row labels.
 */
#include "domain/contacts/forward_target_filter.h"

namespace tessaro {

QList<ForwardTarget> searchForwardTargets(const QList<ForwardTarget>& targets,
                                          const QString& keyword)
{
    const QString needle = keyword.trimmed().toLower();
    if (needle.isEmpty())
        return targets;
    QList<ForwardTarget> found;
    for (const ForwardTarget& target : targets) {
        if (target.displayName.toLower().contains(needle) ||
            target.namePy.toLower().contains(needle))
            found.append(target);
    }
    return found;
}

QString forwardTargetLabel(const ForwardTarget& target, const QString& groupSuffix)
{
    // Only a group flag of exactly 1 adds the suffix, which is appended as given, with no space
    // put in between.
    return target.isGroup == 1 ? target.displayName + groupSuffix : target.displayName;
}

} // namespace tessaro
