/*
 * Runs, one by one, the work that needs the session intact before it ends, and lets a scope object
 * announce when that end did not come.
 */
#include "domain/session/session_end_steps.h"

#include "core/store/session_store.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

namespace tessaro {

void SessionEndSteps::add(QObject* owner, Step step)
{
    steps_.push_back({QPointer<QObject>(owner), std::move(step)});
}

QCoro::Task<> SessionEndSteps::run()
{
    const OwnerGuard guard(this);
    emit endBegan();
    // A copy: a step may add another while it runs.
    const std::vector<Entry> steps = steps_;
    for (const Entry& entry : steps) {
        if (!entry.owner)
            continue;
        try {
            co_await entry.step();
        } catch (const std::exception& e) {
            // A step whose owner went while it ran has nothing left to do.
            if (!dynamic_cast<const OwnerGone*>(&e))
                logEvent(logtag::session, QStringLiteral("会话结束前的收尾失败（继续）：") +
                                              QString::fromUtf8(e.what()));
        }
        // A step may outlast this object, so its existence is checked before the next one.
        guard.check();
    }
}

SessionEndScope::SessionEndScope(SessionEndSteps& steps, SessionStore& session)
    : steps_(&steps), session_(&session), generation_(session.generation())
{}

SessionEndScope::~SessionEndScope()
{
    // An unchanged generation means the session was not replaced: a scope made at generation 4
    // calls goOn() if it is still 4, but not at 5.
    if (steps_ && session_ && session_->generation() == generation_)
        steps_->goOn();
}

const Provider<SessionEndSteps> sessionEndStepsProvider{
    QStringLiteral("sessionEndSteps"),
    [](WindowContainer&) { return std::make_unique<SessionEndSteps>(); }};

} // namespace tessaro
