#pragma once

#include "data/model/group_member.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration>
#include <functional>

namespace tessaro {

class AppI18n;
class WindowContainer;

// What the member picker reads from its window; a test gives its own.
struct MemberPickerServices {
    // The group's members from the server, without the signed-in user.
    std::function<QCoro::Task<QList<GroupMember>>(QString groupId)> members;
    AppI18n* i18n = nullptr;

    [[nodiscard]] static MemberPickerServices from(WindowContainer& container);
};

// The rows the picker lists for the loaded members and the search text:
// first the all-members entry, only with an empty keyword and when some
// listed member is an owner or a manager; then the members the keyword
// keeps, in list order.
[[nodiscard]] QList<GroupMember> memberPickerRows(const QList<GroupMember>& members,
                                                  const QString& keyword,
                                                  const GroupMember& allMembers);

// The member picker sheet: the group's members (loaded afresh each time it
// opens) with a search field and a mark per member; the choice keeps the
// order of choosing, members chosen before first. Members chosen before
// that the list does not hold stay chosen and are returned.
class MemberPickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY changed)
    // The members chosen before the sheet opened ({id, name, avatar, role});
    // read once.
    Q_PROPERTY(QVariantList picked READ pickedList WRITE setPicked NOTIFY changed)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    // 0 loading, 1 failed, 2 loaded
    Q_PROPERTY(int state READ state NOTIFY changed)
    // {id, name, avatar, role, all, checked}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int checkedCount READ checkedCount NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    enum State { Loading = 0, Failed = 1, Loaded = 2 };
    Q_ENUM(State)
    static constexpr QStringView allMembersId = u"0";

    explicit MemberPickerModel(QObject* parent = nullptr);

    void setServices(MemberPickerServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] QVariantList pickedList() const;
    void setPicked(const QVariantList& members);
    [[nodiscard]] const QString& keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] int state() const
    {
        return loaded_ ? Loaded : loading_ || !loadBegun_ ? Loading : Failed;
    }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] int checkedCount() const { return int(picked_.size()); }
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] const QList<GroupMember>& picked() const { return picked_; }

    Q_INVOKABLE QString t(const QString& key) const;
    // Ticks or unticks the member of that row id.
    Q_INVOKABLE void toggle(const QString& id);
    // The footer: "<checked> N <per>".
    Q_INVOKABLE QString footer() const;

    QCoro::Task<> load();

signals:
    void changed();

private:
    [[nodiscard]] GroupMember allMembers() const;
    void start();

    MemberPickerServices services_;
    QString groupId_;
    QString keyword_;
    QList<GroupMember> members_;
    QList<GroupMember> picked_;
    bool pickedSet_ = false;
    bool started_ = false;
    // Set for the load's whole run; a load that ends without the list failed.
    bool loadBegun_ = false;
    bool loading_ = false;
    bool loaded_ = false;
    int revision_ = 0;
};

} // namespace tessaro
