#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaro {

// A friend or group offered as the receiver of a forwarded message or a
// shared card. A value; texts are empty when the server leaves them out.
struct ForwardTarget {
    // The friend's user id or the group's id.
    QString id;
    QString displayName;
    QString avatar;
    // The name in pinyin, for the keyword filter.
    QString namePy;
    // 0 friend, 1 group.
    qint64 isGroup = 0;

    // "ForwardTarget(" id ", " display name ", isGroup=" kind ")"
    [[nodiscard]] QString toString() const;

    // The pinyin name takes no part: it only helps the filter find a target.
    [[nodiscard]] bool operator==(const ForwardTarget& other) const
    {
        return id == other.id && displayName == other.displayName && avatar == other.avatar &&
               isGroup == other.isGroup;
    }
};

[[nodiscard]] inline size_t qHash(const ForwardTarget& t, size_t seed = 0) noexcept
{
    return qHashMulti(seed, t.id, t.displayName, t.avatar, t.isGroup);
}

// The friend rows, then the group rows, each in the server's order, as
// targets: rows without an id, the row whose id is excludeId and rows of any
// kind but friend (0) and group (1) are left out. Duplicates stay.
[[nodiscard]] QList<ForwardTarget> parseForwardTargets(const QString& excludeId,
                                                       const QList<QJsonObject>& friendRows,
                                                       const QList<QJsonObject>& groupRows);

} // namespace tessaro
