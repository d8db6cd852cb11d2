#pragma once

#include "features/settings/step_wizard_model.h"

namespace tessaro {

// Binding a new account (an e-mail address): the new account, the code
// sent to it, and for a verified user the code sent to the current account.
// Nothing changes locally: the server wants a new sign-in.
class AccountChangePageModel : public StepWizardModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AccountChangePageModel(QObject* parent = nullptr);

    [[nodiscard]] int lastStep() const override { return verified() ? 2 : 1; }
    [[nodiscard]] QString title() const override;

protected:
    [[nodiscard]] WizardStep stepAt(int step) const override;
    [[nodiscard]] std::optional<QString> stepErrorKey(int step) const override;
    [[nodiscard]] CodeTarget codeTarget() const override;
    QCoro::Task<QString> submitRequest(ProfileRepository& profiles) override;
    [[nodiscard]] QString logTag() const override { return QStringLiteral("[更换账号]"); }
};

} // namespace tessaro
