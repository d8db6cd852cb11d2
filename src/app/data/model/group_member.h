#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// One member of a group as the member list shows it. Roles: 1 owner,
// 2 manager, 3 ordinary member, 0 when the server left it out.
struct GroupMember {
    QString id;
    QString displayName;
    QString avatar;
    QString namePy;
    qint64 role = 0;
    // The end of the member's mute, server time in seconds or milliseconds;
    // 0 when not muted.
    qint64 noSpeakTime = 0;
    // The length of the mute in days; 0 when not muted.
    qint64 noSpeakDay = 0;

    bool operator==(const GroupMember&) const = default;

    // "GroupMember(" id ", " name ", role=" role ")"
    [[nodiscard]] QString toString() const;
};

[[nodiscard]] inline size_t qHash(const GroupMember& m, size_t seed = 0) noexcept
{
    return qHashMulti(seed, m.id, m.displayName, m.avatar, m.namePy, m.role, m.noSpeakTime,
                      m.noSpeakDay);
}

struct GroupMemberList {
    QList<GroupMember> members;
    qint64 total = 0;

    bool operator==(const GroupMemberList&) const = default;
};

// The server's member rows, in order. A row counts only with a "userInfo"
// map carrying an id; the row of excludeUserId (when given) is left out.
// The role and mute fields must be written as whole numbers ("2" or 2; a
// JSON 2.0 is the number 2); anything else ("2.0", 2.5, "x") reads 0.
[[nodiscard]] QList<GroupMember> parseGroupMembers(const QList<QJsonObject>& rows,
                                                   const QString& excludeUserId = {});

// The members whose name or pinyin contains the keyword, ignoring case and
// the keyword's outer blanks; a blank keyword keeps every member.
[[nodiscard]] QList<GroupMember> searchMembers(const QList<GroupMember>& members,
                                               const QString& keyword);

// The ids of the members the text mentions with "@" and their name, each
// once, in member order.
[[nodiscard]] QStringList resolveAt(const QString& text, const QList<GroupMember>& members);

} // namespace tessaro
