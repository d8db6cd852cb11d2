#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace tessaro {

class SessionStore;

// What has to be done while the signed-in session still holds: before a
// sign-out, an account switch or cancellation, or a sign-in as another user
// clears or replaces the session, the session service runs every step, one
// after the other. The running group call's goodbye is one: its leave and
// its record need the old token, which is gone (or, after a cancellation,
// dead) once the session ends.
class SessionEndSteps final : public QObject {
    Q_OBJECT
public:
    using Step = std::function<QCoro::Task<>()>;

    explicit SessionEndSteps(QObject* parent = nullptr) : QObject(parent) {}

    // The step runs as long as owner lives; each one bounds its own wait.
    void add(QObject* owner, Step step);
    // Every step, in the order they were added; a failing step is logged
    // and the next one runs. Never fails.
    QCoro::Task<> run();
    // The end that run() began did not come (it failed, or the server
    // refused an account's cancellation): the session goes on.
    void goOn() { emit wentOn(); }

signals:
    // From here until the session changes (or wentOn), what arrives for
    // the ending session is answered under it or not at all.
    void endBegan();
    void wentOn();

private:
    struct Entry {
        QPointer<QObject> owner;
        Step step;
    };
    std::vector<Entry> steps_;
};

// Held by what ends the session, from before its steps run until it is
// done: when the scope goes and the session is still the one it was ending,
// the end did not come, and the steps hear that the session goes on.
class SessionEndScope {
public:
    SessionEndScope(SessionEndSteps& steps, SessionStore& session);
    ~SessionEndScope();
    SessionEndScope(const SessionEndScope&) = delete;
    SessionEndScope& operator=(const SessionEndScope&) = delete;

private:
    QPointer<SessionEndSteps> steps_;
    QPointer<SessionStore> session_;
    quint64 generation_;
};

// One per window container.
extern const Provider<SessionEndSteps> sessionEndStepsProvider;

} // namespace tessaro
