#pragma once

#include "data/model/group_member.h"
#include "domain/group/group_permissions.h"
#include "features/chat_info/chat_info_services.h"
#include "features/group_admin/group_member_rows_model.h"
#include "features/group_admin/no_speak_sheet_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQmlIntegration>

class QQmlComponent;

namespace tessaro {
class ApiException;
}

namespace tessaro {

// The view model of the group members page: the member list with its
// filter, who may see whose profile, and for the owner and managers the
// action sheet on a member (transfer, manager, mute, remove). Every action
// goes to the server and then the list is loaded again; nothing is changed
// locally.
class GroupMembersPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY subjectChanged)
    // The visual item the dialogs and sheets open over.
    Q_PROPERTY(QQuickItem* context MEMBER context_)
    // The sheets' contents, given by the page.
    Q_PROPERTY(QQmlComponent* actionSheet MEMBER actionSheet_)
    Q_PROPERTY(QQmlComponent* noSpeakSheet MEMBER noSpeakSheet_)
    Q_PROPERTY(QQmlComponent* removeSheet MEMBER removeSheet_)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY keywordChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    // The member whose sheet is open: {id, name, avatar, role, owner,
    // manager, mute}; empty otherwise.
    Q_PROPERTY(QVariantMap sheetMember READ sheetMember NOTIFY sheetChanged)
    // The mute sheet's choice while it is open, else null.
    Q_PROPERTY(QObject* noSpeak READ noSpeakObject NOTIFY sheetChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit GroupMembersPageModel(QObject* parent = nullptr);
    ~GroupMembersPageModel() override;

    void setServices(ChatInfoServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] const QString& keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] GroupMemberRowsModel* rows() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    [[nodiscard]] const QList<GroupMember>& members() const { return members_; }
    [[nodiscard]] const GroupPermissions& permissions() const { return permissions_; }
    [[nodiscard]] bool profilesOpen() const { return profilesOpen_; }
    [[nodiscard]] QVariantMap sheetMember() const { return sheetMember_; }
    [[nodiscard]] NoSpeakSheetState* noSpeakState() const { return noSpeak_; }
    [[nodiscard]] QObject* noSpeakObject() const { return noSpeak_.data(); }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openMember(const QString& id);
    Q_INVOKABLE void openActions(const QString& id);

    // The flows, awaitable by tests.
    QCoro::Task<> load();
    QCoro::Task<> runActions(QString id);

signals:
    void subjectChanged();
    void keywordChanged();
    void stateChanged();
    void sheetChanged();
    void revisionChanged();

private:
    [[nodiscard]] QString myUserId() const;
    [[nodiscard]] bool isFriend(const QString& id) const;
    void applyFilter();
    void setSheetMember(const GroupMember* member);
    void reportFailure(QStringView line, const ApiException& e);

    QCoro::Task<> changeOwner(GroupMember member);
    QCoro::Task<> toggleManager(GroupMember member);
    QCoro::Task<> openNoSpeak(GroupMember member);
    QCoro::Task<> confirmRemove(GroupMember member);

    ChatInfoServices services_;
    bool completed_ = false;
    QString groupId_;
    QPointer<QQuickItem> context_;
    QPointer<QQmlComponent> actionSheet_;
    QPointer<QQmlComponent> noSpeakSheet_;
    QPointer<QQmlComponent> removeSheet_;
    QString keyword_;
    bool loading_ = true;
    bool failed_ = false;
    QList<GroupMember> members_;
    GroupPermissions permissions_;
    bool profilesOpen_ = true;
    GroupMemberRowsModel rows_;
    QVariantMap sheetMember_;
    QPointer<NoSpeakSheetState> noSpeak_;
    // Only the answer to the newest load counts.
    quint64 request_ = 0;
    int revision_ = 0;
};

} // namespace tessaro
