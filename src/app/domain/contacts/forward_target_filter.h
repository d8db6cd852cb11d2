#pragma once

#include "data/model/forward_target.h"

#include <QList>
#include <QString>

namespace tessaro {

// The targets whose display name or pinyin name holds the keyword, ignoring
// case, in their order; a keyword that is blank once trimmed keeps them all.
// The account is not searched.
[[nodiscard]] QList<ForwardTarget> searchForwardTargets(const QList<ForwardTarget>& targets,
                                                        const QString& keyword);

// The row label of a target: a group's display name carries the suffix (the
// picker passes the translated "(group)" mark).
[[nodiscard]] QString forwardTargetLabel(const ForwardTarget& target, const QString& groupSuffix);

} // namespace tessaro
