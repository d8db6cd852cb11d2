#include "domain/notify/push_registrar.h"

#include "core/platform/push_token_source.h"
#include "core/platform/window_container.h"
#include "core/store/completion.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QPointer>

namespace tessaro {

PushRegistrar::PushRegistrar(PushTokenSource& source, QObject* parent)
    : QObject(parent), source_(source)
{}

PushRegistrar::~PushRegistrar()
{
    stop();
    // Whoever still waits for an attempt is let go; the attempt itself ends
    // quietly once it sees the registrar is gone.
    if (auto pending = std::exchange(pending_, nullptr))
        pending->succeed();
}

void PushRegistrar::log(const QString& text)
{
    logEvent(u"[推送] ", text);
}

void PushRegistrar::start()
{
    log(QStringLiteral("这台设备没有推送通道，跳过设备标识登记"));
}

QCoro::Task<> PushRegistrar::ensure()
{
    if (pending_)
        return awaitCompletion(pending_);
    // The attempt may be over (and no longer pending) before spawn returns.
    auto done = Completion::make();
    pending_ = done;
    spawn(attempt(QPointer<PushRegistrar>(this), done), QStringLiteral("[推送]"));
    // The registrar may be gone when this resumes: hold the state, not this.
    return awaitCompletion(std::move(done));
}

QCoro::Task<> PushRegistrar::attempt(QPointer<PushRegistrar> self, std::shared_ptr<Completion> done)
{
    std::optional<QString> token;
    QString error;
    bool failed = false;
    try {
        auto reading = self->source_.current();
        token = co_await std::move(reading);
    } catch (const OwnerGone&) {
        // The registrar's window closed: those waiting end the same way, and
        // nothing of it is touched any more.
        done->fail(std::current_exception());
        throw;
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("未知错误");
    }
    if (self) {
        if (failed)
            self->log(QStringLiteral("读取设备标识失败：") + error);
        else if (!token || token->isEmpty())
            self->log(QStringLiteral("没拿到设备标识（推送通道不可用？），这次不登记"));
        // A present token has nowhere to go on a build without a push channel.
        if (self->pending_ == done)
            self->pending_.reset();
    }
    done->succeed();
}

void PushRegistrar::stop()
{
    // The desktop never subscribes to token refreshes.
}

const Provider<PushRegistrar> pushRegistrarProvider{
    QStringLiteral("pushRegistrar"), [](WindowContainer& c) {
        return std::make_unique<PushRegistrar>(c.read(pushTokenSourceProvider));
    }};

} // namespace tessaro
