#pragma once

#include "core/platform/provider.h"
#include "data/model/group_member.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace tessaro {

class GroupMemberRepository;

// The members of one group without the signed-in user, as the pickers and
// the members page show them. Loaded when made and on every refresh; only
// the answer to the latest request is kept, and a failure (already shown by
// the client's notice) keeps the members held so far. The repository must
// outlive it.
class GroupMembers final : public QObject {
    Q_OBJECT

public:
    GroupMembers(GroupMemberRepository& repository, QString groupId,
                 std::function<QString()> myUserId, QObject* parent = nullptr);

    [[nodiscard]] const QString& groupId() const { return groupId_; }
    [[nodiscard]] const QList<GroupMember>& members() const { return members_; }
    // An answer arrived at least once.
    [[nodiscard]] bool loaded() const { return loaded_; }

    void refresh();

signals:
    void changed();

private:
    void accept(quint64 request, QList<GroupMember> members);

    GroupMemberRepository& repository_;
    QString groupId_;
    std::function<QString()> myUserId_;
    QList<GroupMember> members_;
    quint64 latestRequest_ = 0;
    bool loaded_ = false;
};

// Keyed by group id.
extern const Family<QString, GroupMembers> groupMembersProvider;

} // namespace tessaro
