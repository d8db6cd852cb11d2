#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tessaro {

class Completion;
class PushTokenSource;

// Registers the device's push identity with the server after start-up and
// after each sign-in. The desktop has no push channel, so here it only reads
// the (absent) token and says so in the log.
class PushRegistrar final : public QObject {
    Q_OBJECT
public:
    // source must outlive the registrar.
    explicit PushRegistrar(PushTokenSource& source, QObject* parent = nullptr);
    ~PushRegistrar() override;

    // Called once by the session's start-up.
    void start();
    // One registration attempt. Callers arriving while one runs share it; it
    // never fails.
    QCoro::Task<> ensure();
    // Drops the token-refresh subscription (there is none on the desktop).
    void stop();

    [[nodiscard]] bool attemptPending() const { return pending_ != nullptr; }

private:
    static QCoro::Task<> attempt(QPointer<PushRegistrar> self, std::shared_ptr<Completion> done);
    // One line: "[推送] " and the text.
    static void log(const QString& text);

    PushTokenSource& source_;
    std::shared_ptr<Completion> pending_;
};

// Stopped when the window's container ends.
extern const Provider<PushRegistrar> pushRegistrarProvider;

} // namespace tessaro
