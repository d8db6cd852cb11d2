#pragma once

#include "data/model/group_join_info.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// "name (count)" when the count is at least 1, else the name.
[[nodiscard]] QString groupJoinTitle(const GroupJoinInfo& info);

// The view model of the group join page: the group a code pointed at (shown
// at once when the scan delivered it, refreshed silently), joining it once
// per press, and its chat.
class GroupJoinPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY changed)
    Q_PROPERTY(QVariant joinInfo READ joinInfoValue WRITE setJoinInfo NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool joining READ joining NOTIFY changed)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(bool joined READ joined NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit GroupJoinPageModel(QObject* parent = nullptr);

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] QVariant joinInfoValue() const;
    // The information a scan delivered: shown until a refresh replaces it.
    void setJoinInfo(const QVariant& info);
    [[nodiscard]] const std::optional<GroupJoinInfo>& info() const { return info_; }
    // A refresh under information already shown shows no spinner.
    [[nodiscard]] bool loading() const { return loading_ && !info_; }
    [[nodiscard]] bool joining() const { return joining_; }
    [[nodiscard]] bool hasInfo() const { return info_.has_value(); }
    [[nodiscard]] QString errorText() const { return errorText_; }
    [[nodiscard]] QString title() const { return info_ ? groupJoinTitle(*info_) : QString(); }
    [[nodiscard]] QString avatar() const { return info_ ? info_->avatar : QString(); }
    [[nodiscard]] bool joined() const { return info_ && info_->joined; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void reload();
    // The button: the chat when joined, else joining.
    Q_INVOKABLE void press();

    QCoro::Task<> load();
    QCoro::Task<> join();

signals:
    void changed();

private:
    void openChat();

    PeopleServices services_;
    QString groupId_;
    std::optional<GroupJoinInfo> info_;
    bool hadInitialInfo_ = false;
    // A request for the information is on its way (or about to be).
    bool loading_ = true;
    bool joining_ = false;
    QString errorText_;
    bool started_ = false;
    quint64 latest_ = 0;
    int revision_ = 0;
};

} // namespace tessaro
