#pragma once

#include "data/model/profile_form.h"
#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QtQmlIntegration>

namespace tessaro {

// The profile page: a form taken from the session once, saved on request;
// the avatar uploaded as soon as it is picked. What a save or an upload
// changes in the session is applied even when the page closed meanwhile
// (merged into the session's user as it is by then, so two overlapping
// changes both stay); toasts and the busy flags stop with the page.
class ProfilePageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString storedRealName READ storedRealName NOTIFY changed)
    Q_PROPERTY(bool nameEditable READ nameEditable NOTIFY changed)
    Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY changed)
    Q_PROPERTY(QString realName READ realName WRITE setRealName NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(qint64 sex READ sex WRITE setSex NOTIFY formChanged)
    Q_PROPERTY(QString motto READ motto WRITE setMotto NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY busyChanged)
public:
    explicit ProfilePageModel(QObject* parent = nullptr);

    [[nodiscard]] QString account() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] QString storedRealName() const;
    // Read-only only for runMode 1 without diyName 1.
    [[nodiscard]] bool nameEditable() const;
    [[nodiscard]] QString nameLabel() const;

    [[nodiscard]] const ProfileForm& form() const { return form_; }
    [[nodiscard]] QString realName() const { return form_.realName; }
    [[nodiscard]] QString email() const { return form_.email; }
    [[nodiscard]] qint64 sex() const { return form_.sex; }
    [[nodiscard]] QString motto() const { return form_.motto; }
    void setRealName(const QString& value);
    void setEmail(const QString& value);
    void setSex(qint64 value);
    void setMotto(const QString& value);

    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] bool uploading() const { return uploading_; }

    Q_INVOKABLE void save();
    Q_INVOKABLE void pickAvatar();
    QCoro::Task<> runSave();
    QCoro::Task<> runPickAvatar();

signals:
    void formChanged();
    void busyChanged();

protected:
    void attached() override;

private:
    void setForm(const ProfileForm& form);

    ProfileForm form_;
    bool saving_ = false;
    bool uploading_ = false;
};

} // namespace tessaro
