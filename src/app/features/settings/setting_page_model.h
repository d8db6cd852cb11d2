#pragma once

#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QtQmlIntegration>

namespace tessaro {

class AppVersionInfoValue;

// The settings hub in both bodies: the category picked on the wide layout,
// the about row's version text, the sign-out confirmation and the wide
// body's back button.
class SettingPageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
public:
    explicit SettingPageModel(QObject* parent = nullptr);

    [[nodiscard]] int selectedCategory() const { return selectedCategory_; }
    // Picking the category already shown changes nothing.
    Q_INVOKABLE void selectCategory(int index);
    // "common.version" with the installed version's name ("1.0.0" until read).
    [[nodiscard]] QString versionText() const;
    // The category column: 0.32 of the two-column area, within 96 … 176.
    Q_INVOKABLE static double categoryWidth(double available);
    // Pops when the router can, else goes to "/".
    Q_INVOKABLE void back();
    // Asks first; on confirm signs out, then (while the page is shown) "/".
    Q_INVOKABLE void confirmLogout();
    QCoro::Task<> runLogoutConfirmation();

signals:
    void selectedCategoryChanged();

protected:
    void attached() override;

private:
    int selectedCategory_ = 0;
    AppVersionInfoValue* version_ = nullptr;
    bool confirming_ = false;
};

} // namespace tessaro
