#pragma once

#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QVariantList>
#include <QtQmlIntegration>

class QQmlComponent;

namespace tessaro {

class LocaleController;

// The display and notification settings: the user's switches, changed one
// at a time through the session (stored under "appSetting", nothing sent),
// and the language picker.
class AppSettingPageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool voice READ voice NOTIFY changed)
    Q_PROPERTY(bool vibrate READ vibrate NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    // The current choice's label: "follow the system" or the language's own name.
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    // "system" while following the system, else the chosen language.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed)
    // {code, label} of each picker entry, "system" first.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
public:
    explicit AppSettingPageModel(QObject* parent = nullptr);

    [[nodiscard]] bool voice() const;
    [[nodiscard]] bool vibrate() const;
    [[nodiscard]] bool circleAvatar() const;
    Q_INVOKABLE void setVoice(bool on);
    Q_INVOKABLE void setVibrate(bool on);
    Q_INVOKABLE void setCircleAvatar(bool on);

    [[nodiscard]] QString languageLabel() const;
    [[nodiscard]] QString languageCode() const;
    [[nodiscard]] QVariantList languages() const;
    // Shows content (rows closing the dialog with a code) over a cancel button.
    Q_INVOKABLE void pickLanguage(QQmlComponent* content);
    // The picker's answer: nothing or "cancel" changes nothing.
    QCoro::Task<> chooseLanguage(QString code);

protected:
    void attached() override;

private:
    QCoro::Task<> runPickLanguage(QQmlComponent* content);

    LocaleController* locale_ = nullptr;
    bool picking_ = false;
};

} // namespace tessaro
