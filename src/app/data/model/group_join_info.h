#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tessaro {

// What a group shows before one joins it: from the group information
// request, or delivered with a scanned group code.
struct GroupJoinInfo {
    QString id;
    QString name;
    QString avatar;
    qint64 memberCount = 0;
    bool joined = false;
    // Members may invite and newcomers may join.
    bool inviteOpen = true;
    QString inviteUid;
    QString qrUrl;
    QString qrExpire;

    bool operator==(const GroupJoinInfo&) const = default;

    // Reads each field from the first of its keys that is not null. The
    // "setting" may be a map or JSON text; empty, invalid or not an object
    // leaves inviting open.
    [[nodiscard]] static GroupJoinInfo fromJson(const QJsonObject& map);
};

[[nodiscard]] inline size_t qHash(const GroupJoinInfo& g, size_t seed = 0) noexcept
{
    return qHashMulti(seed, g.id, g.name, g.avatar, g.memberCount, g.joined, g.inviteOpen,
                      g.inviteUid, g.qrUrl, g.qrExpire);
}

// A flag the server writes as a boolean, a number or text: a boolean as it
// is, a number unless 0, "true"/"false" and integer texts in any case and
// spacing; anything else (absent, blank, "yes") gives the fallback.
[[nodiscard]] bool tolerantFlag(const QJsonValue& value, bool fallback = false);

} // namespace tessaro
