#pragma once

#include "features/settings/step_wizard_model.h"

namespace tessaro {

// A new password in three steps: the proof (a code sent to the account for
// a verified user, the current password otherwise), the new password of 6
// to 16 UTF-16 units as typed, and its exact repetition, which is never sent.
class PasswordChangePageModel : public StepWizardModel {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int kMinLength = 6;
    static constexpr int kMaxLength = 16;

    explicit PasswordChangePageModel(QObject* parent = nullptr);

    [[nodiscard]] int lastStep() const override { return 2; }
    [[nodiscard]] QString title() const override;

protected:
    [[nodiscard]] WizardStep stepAt(int step) const override;
    [[nodiscard]] std::optional<QString> stepErrorKey(int step) const override;
    [[nodiscard]] CodeTarget codeTarget() const override;
    QCoro::Task<QString> submitRequest(ProfileRepository& profiles) override;
    [[nodiscard]] QString logTag() const override { return QStringLiteral("[修改密码]"); }
};

} // namespace tessaro
