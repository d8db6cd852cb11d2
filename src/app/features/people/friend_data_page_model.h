#pragma once

#include "data/model/user_detail.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// The gender row's key: "common.women" for 0, "common.man" for 1,
// "common.unknown" for anything else.
[[nodiscard]] QString genderKeyOf(qint64 sex);

// The view model of the friend-data page: the remark, motto and gender of
// one user, and setting or clearing the remark. Whether a remark was saved
// reaches the page that opened it however this page is left: it is handed
// over when the model goes.
class FriendDataPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(QString motto READ motto NOTIFY changed)
    Q_PROPERTY(QString gender READ gender NOTIFY changed)
    Q_PROPERTY(bool savedChange READ savedChange NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QQuickItem* view MEMBER view_)

public:
    explicit FriendDataPageModel(QObject* parent = nullptr);
    ~FriendDataPageModel() override;

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString userId() const { return userId_; }
    void setUserId(const QString& id);
    [[nodiscard]] bool loading() const { return load_.loading; }
    [[nodiscard]] bool failed() const { return load_.failed; }
    [[nodiscard]] QString errorText() const { return load_.errorText; }
    [[nodiscard]] bool shown() const;
    [[nodiscard]] const std::optional<UserDetail>& detail() const { return load_.detail; }
    // Texts of the three rows, "common.notSet" translated when empty.
    [[nodiscard]] QString remark() const;
    [[nodiscard]] QString motto() const;
    [[nodiscard]] QString gender() const;
    [[nodiscard]] bool savedChange() const { return changed_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setNickname();
    // The back button: the page leaves; the result goes with the model.
    Q_INVOKABLE void back();

    QCoro::Task<> load();
    QCoro::Task<> runSetNickname();

signals:
    void changed();

private:
    [[nodiscard]] QString t(const QString& key) const;

    PeopleServices services_;
    QPointer<QQuickItem> view_;
    QString userId_;
    UserDetailLoad load_;
    bool changed_ = false;
    bool started_ = false;
    int revision_ = 0;
};

} // namespace tessaro
