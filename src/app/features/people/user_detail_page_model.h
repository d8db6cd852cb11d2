#pragma once

#include "data/model/user_detail.h"
#include "domain/contacts/user_detail_actions.h"
#include "domain/group/user_group_manage_block.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// The view model of one user's page, as a route or in the desktop contacts
// pane: the detail from the server, the actions offered to the signed-in
// user, the group block for a group's owner and managers, and the actions
// themselves. Only the latest load is shown: when the pane switches users
// while a load runs, the older answer is dropped, and an action that waited
// for the user (a sheet, a prompt) stops when the page shows someone else by
// then, so it never reaches a user other than the one on screen.
class UserDetailPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY changed)
    Q_PROPERTY(bool embedded MEMBER embedded_ NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canWebrtc READ canWebrtc NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool showFriendData READ showFriendData NOTIFY changed)
    Q_PROPERTY(bool hasGroupBlock READ hasGroupBlock NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY changed)
    Q_PROPERTY(int role READ role NOTIFY changed)
    Q_PROPERTY(QString mutedLabel READ mutedLabel NOTIFY changed)
    Q_PROPERTY(bool isManager READ isManager NOTIFY changed)
    Q_PROPERTY(bool iOwnGroup READ iOwnGroup NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QQuickItem* view MEMBER view_)
    Q_PROPERTY(QQmlComponent* callSheet MEMBER callSheet_)
    Q_PROPERTY(QQmlComponent* deleteSheet MEMBER deleteSheet_)
    Q_PROPERTY(QQmlComponent* noSpeakSheet MEMBER noSpeakSheet_)
    Q_PROPERTY(QQmlComponent* removeSheet MEMBER removeSheet_)

public:
    explicit UserDetailPageModel(QObject* parent = nullptr);

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString userId() const { return userId_; }
    void setUserId(const QString& id);
    [[nodiscard]] QString groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] bool loading() const { return load_.loading; }
    [[nodiscard]] bool failed() const { return load_.failed; }
    [[nodiscard]] QString errorText() const { return load_.errorText; }
    // A detail with an id is shown.
    [[nodiscard]] bool shown() const;
    [[nodiscard]] const std::optional<UserDetail>& detail() const { return load_.detail; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString account() const;
    [[nodiscard]] QString avatar() const;
    [[nodiscard]] QString location() const;
    [[nodiscard]] UserDetailActions actions() const;
    [[nodiscard]] bool canSend() const { return actions().send; }
    [[nodiscard]] bool canWebrtc() const { return actions().webrtc; }
    [[nodiscard]] bool canCall() const { return actions().call; }
    [[nodiscard]] bool canAdd() const { return actions().add; }
    [[nodiscard]] bool canDelete() const { return actions().del; }
    [[nodiscard]] bool showFriendData() const;
    [[nodiscard]] std::optional<UserGroupManageBlock> groupBlock() const;
    [[nodiscard]] bool hasGroupBlock() const { return groupBlock().has_value(); }
    [[nodiscard]] QString groupName() const;
    [[nodiscard]] QString roleLabel() const;
    [[nodiscard]] int role() const;
    [[nodiscard]] QString mutedLabel() const;
    [[nodiscard]] bool isManager() const;
    [[nodiscard]] bool iOwnGroup() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void reload();
    // The avatar alone on the image preview page; nothing without one.
    Q_INVOKABLE void previewAvatar();
    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void openCallSheet();
    Q_INVOKABLE void callPhone();
    Q_INVOKABLE void addFriend();
    Q_INVOKABLE void deleteFriend();
    Q_INVOKABLE void openFriendData();
    Q_INVOKABLE void toggleGroupManager();
    Q_INVOKABLE void muteGroupMember();
    Q_INVOKABLE void removeFromGroup();

    QCoro::Task<> load();
    QCoro::Task<> runSendMessage();
    QCoro::Task<> runCall();
    QCoro::Task<> runAddFriend();
    QCoro::Task<> runDeleteFriend();
    QCoro::Task<> runToggleGroupManager();
    QCoro::Task<> runMuteGroupMember();
    QCoro::Task<> runRemoveFromGroup();

signals:
    void changed();
    // Embedded: the friend shown was deleted; the pane closes the page.
    void closeRequested();

private:
    [[nodiscard]] QString t(const QString& key) const;
    [[nodiscard]] QString myId() const;
    void toast(const QString& text) const;
    // The user shown, when it is still subject: the action may go on.
    [[nodiscard]] bool stillShows(const QString& id) const;
    // The subject changed: what was shown goes and a new load starts.
    void subjectChanged();
    // Logs "[用户详情] " step + the error and toasts it.
    void fail(const QString& step, const QString& message) const;

    PeopleServices services_;
    QPointer<QQuickItem> view_;
    QPointer<QQmlComponent> callSheet_;
    QPointer<QQmlComponent> deleteSheet_;
    QPointer<QQmlComponent> noSpeakSheet_;
    QPointer<QQmlComponent> removeSheet_;
    QString userId_;
    QString groupId_;
    bool embedded_ = false;
    UserDetailLoad load_;
    bool started_ = false;
    int revision_ = 0;
};

} // namespace tessaro
