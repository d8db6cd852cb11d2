/*
 * Stands in for the notification service in tests: the operations go through record(), which
 * journals them and may throw, and then give canned answers. show() can also park its coroutine in
 * held_ until releaseShow() resumes it, so a test decides when a show finishes. The journal is
 * held by reference and must outlive the presenter; several presenters can share one, told apart
 * by their prefix.
 */
#pragma once

#include "core/notify/message_notification_presenter.h"

#include <QStringList>
#include <coroutine>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>

namespace tessaro::test {

// A presenter that writes every call into a journal the test owns, as
// "<prefix><operation>" with the argument after a blank:
// "show MessageNotification(c, t, b)", "cancelConversation c",
// "showIncomingCall (title | body | payload)", "cancelAll", ...
// An operation for which failsOn answers true throws after it is journalled.
class RecordingNotificationPresenter final : public MessageNotificationPresenter {
public:
    explicit RecordingNotificationPresenter(QStringList& journal, QString prefix = {})
        : journal_(journal), prefix_(std::move(prefix))
    {}

    // Gets the bare operation name, without prefix or argument.
    std::function<bool(const QString& operation)> failsOn;
    // Each show waits, once journalled, until releaseShow() ends the oldest.
    bool holdShows = false;
    [[nodiscard]] int heldShows() const { return int(held_.size()); }
    void releaseShow()
    {
        if (held_.empty())
            return;
        // Taken off the queue before resuming, because the coroutine runs on inside resume() and
        // may lead to another show() that adds to held_.
        const std::coroutine_handle<> oldest = held_.front();
        held_.pop_front();
        oldest.resume();
    }
    // What takeLaunchGroupCall answers (once).
    std::optional<QString> launchGroupCall;

    QCoro::Task<std::optional<QString>> initialize() override
    {
        record(QStringLiteral("initialize"));
        co_return std::nullopt;
    }
    QCoro::Task<bool> enabled() override
    {
        record(QStringLiteral("enabled"));
        co_return true;
    }
    QCoro::Task<bool> requestPermission() override
    {
        record(QStringLiteral("requestPermission"));
        co_return true;
    }
    QCoro::Task<std::optional<QString>> takeLaunchIncomingCall() override
    {
        record(QStringLiteral("takeLaunchIncomingCall"));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> takeLaunchGroupCall() override
    {
        record(QStringLiteral("takeLaunchGroupCall"));
        // Emptied as it is read, so a second call answers nothing; a throw from record() leaves
        // the value in place.
        co_return std::exchange(launchGroupCall, std::nullopt);
    }
    QCoro::Task<> show(MessageNotification notification) override
    {
        record(QStringLiteral("show"), notification.toString());
        // Checked once per show: clearing holdShows later does not free those already waiting. A
        // show that failsOn rejects does not get this far.
        if (holdShows)
            co_await Held{this};
    }
    QCoro::Task<> cancelConversation(QString conversationId) override
    {
        record(QStringLiteral("cancelConversation"), conversationId);
        // Makes this body a coroutine, so a throw from record() is kept in the task and comes out
        // when that is awaited, not at the call.
        co_return;
    }
    QCoro::Task<> cancelAll() override
    {
        record(QStringLiteral("cancelAll"));
        co_return;
    }
    QCoro::Task<> showIncomingCall(IncomingCallNotification notification) override
    {
        record(QStringLiteral("showIncomingCall"), textOf(notification));
        co_return;
    }
    QCoro::Task<> cancelIncomingCall() override
    {
        record(QStringLiteral("cancelIncomingCall"));
        co_return;
    }
    QCoro::Task<> showGroupCallRing(IncomingCallNotification notification) override
    {
        record(QStringLiteral("showGroupCallRing"), textOf(notification));
        co_return;
    }
    QCoro::Task<> cancelGroupCallRing() override
    {
        record(QStringLiteral("cancelGroupCallRing"));
        co_return;
    }

    [[nodiscard]] static QString textOf(const IncomingCallNotification& n)
    {
        return QStringLiteral("(") + n.title + QStringLiteral(" | ") + n.body +
               QStringLiteral(" | ") + n.payload + QStringLiteral(")");
    }

private:
    struct Held {
        RecordingNotificationPresenter* presenter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const { presenter->held_.push_back(h); }
        void await_resume() const noexcept {}
    };

    void record(const QString& operation, const QString& argument = {})
    {
        // A null argument counts as none: with prefix "a:", "cancelAll" is written as
        // "a:cancelAll". An empty but non-null argument still adds the blank.
        journal_ << prefix_ + operation + (argument.isNull() ? QString() : u' ' + argument);
        if (failsOn && failsOn(operation))
            throw std::runtime_error("no notification service");
    }

    QStringList& journal_;
    QString prefix_;
    // These handles do not own their coroutines: destroying the presenter neither resumes nor
    // destroys a show that still waits.
    std::deque<std::coroutine_handle<>> held_;
};

} // namespace tessaro::test
