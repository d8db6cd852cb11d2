#pragma once

#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QHash>
#include <QtQmlIntegration>
#include <optional>

namespace tessaro {

class ProfileRepository;

// One step of a wizard: which form field its text fills and how it looks.
struct WizardStep {
    // The form field the step's text goes into.
    QString field;
    QString labelKey;
    QString placeholderKey;
    QString hintKey;
    // Hidden text (passwords): taken exactly as typed, never trimmed.
    bool hidden = false;
    // A digit keyboard (codes).
    bool digits = false;
    // The step has a send-code button.
    bool sendsCode = false;
};

// The step mechanics of the account and password pages: one text per form
// field (kept while the user walks back and forth), a check per step, one
// send-code countdown of 60 s on the window's scheduler for every button
// of the page, and one request at a time of each kind. Request failures
// become a toast of the server's message and one log line; what arrives
// after the page closed is dropped.
class StepWizardModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A wizard page makes its own model")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int lastStep READ lastStep NOTIFY changed)
    Q_PROPERTY(bool verified READ verified NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The current step's look.
    Q_PROPERTY(QString field READ field NOTIFY stepChanged)
    Q_PROPERTY(QString label READ label NOTIFY stepChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY stepChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY stepChanged)
    Q_PROPERTY(bool hidden READ hidden NOTIFY stepChanged)
    Q_PROPERTY(bool digits READ digits NOTIFY stepChanged)
    Q_PROPERTY(bool sendsCode READ sendsCode NOTIFY stepChanged)
    // The current step's text, as typed.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool filled READ filled NOTIFY textChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY stepChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString sendCodeText READ sendCodeText NOTIFY countdownChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY busyChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY busyChanged)
public:
    static constexpr int kCountdownSeconds = 60;

    explicit StepWizardModel(QObject* parent = nullptr);

    [[nodiscard]] int step() const { return step_; }
    [[nodiscard]] virtual int lastStep() const = 0;
    // "is_auth" is not 0 (no user counts as 0).
    [[nodiscard]] bool verified() const;
    [[nodiscard]] virtual QString title() const = 0;

    [[nodiscard]] QString field() const { return current().field; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] bool hidden() const { return current().hidden; }
    [[nodiscard]] bool digits() const { return current().digits; }
    [[nodiscard]] bool sendsCode() const { return current().sendsCode; }

    [[nodiscard]] QString text() const { return valueOf(current().field); }
    void setText(const QString& text);
    // The text of a form field as typed ("" when never typed).
    [[nodiscard]] QString valueOf(const QString& field) const { return texts_.value(field); }
    [[nodiscard]] bool filled() const;
    [[nodiscard]] QString actionText() const;

    [[nodiscard]] int countdown() const { return countdown_; }
    [[nodiscard]] QString sendCodeText() const;
    [[nodiscard]] bool sending() const { return sending_; }
    [[nodiscard]] bool submitting() const { return submitting_; }

    // Checks the current step; moves on, or submits on the last step.
    Q_INVOKABLE void next();
    // One step back; closes the page at step 0.
    Q_INVOKABLE void back();
    Q_INVOKABLE void sendCode();
    QCoro::Task<> runNext();
    QCoro::Task<> runSendCode();

signals:
    void stepChanged();
    void textChanged();
    void countdownChanged();
    void busyChanged();

protected:
    // The step's look; valid for 0 … lastStep().
    [[nodiscard]] virtual WizardStep stepAt(int step) const = 0;
    // The translation key of the first rule the step's text breaks.
    [[nodiscard]] virtual std::optional<QString> stepErrorKey(int step) const = 0;
    // Where the current step's code goes, and the key toasted when that is blank.
    struct CodeTarget {
        QString account;
        QString blankKey;
        bool forPassword = false;
    };
    [[nodiscard]] virtual CodeTarget codeTarget() const = 0;
    // The final request; answers the toast to show on success. Runs on the
    // window's objects only (the page may close while it waits).
    virtual QCoro::Task<QString> submitRequest(ProfileRepository& profiles) = 0;
    // The log area, as "[更换账号]".
    [[nodiscard]] virtual QString logTag() const = 0;

    [[nodiscard]] WizardStep current() const { return stepAt(step_); }

private:
    void setStep(int step);
    void startCountdown();
    QCoro::Task<> runCountdown(quint64 generation);
    QCoro::Task<> runSubmit();

    int step_ = 0;
    QHash<QString, QString> texts_;
    int countdown_ = 0;
    quint64 countdownGeneration_ = 0;
    bool sending_ = false;
    bool submitting_ = false;
};

} // namespace tessaro
