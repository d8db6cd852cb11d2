#pragma once

#include "features/login/sign_in_services.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The language chip of the sign-in screens and its picker: the current
// choice's label, the picker's rows with the current one marked, and the
// pick itself (stored, tables reloaded, the window rebuilt in it).
class LocalePickerModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY choiceChanged)
    // {code, label, current}
    Q_PROPERTY(QVariantList items READ items NOTIFY choiceChanged)
public:
    explicit LocalePickerModel(QObject* parent = nullptr);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QVariantList items() const;
    // A code of the picker ("system" or a language); anything else, or the
    // explicit language already in force, changes nothing.
    Q_INVOKABLE void pick(const QString& code);
    QCoro::Task<> pickTask(QString code);

signals:
    void choiceChanged();

protected:
    void attach() override;
};

} // namespace tessaro
