#pragma once

#include "core/util/resume_later.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <utility>

namespace tessaro {

// Awaits the end of a network reply: its finished signal, or its destruction
// (a reply deleted with its manager never finishes). After a destruction the
// awaiting coroutine resumes on a later turn of the event loop, never inside
// the destructor that is running, and finds its reply pointer null.
//
// QCoro may copy an awaiter, so this is only a handle to shared state.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : state_(std::make_shared<State>())
    {
        state_->reply = reply;
    }

    bool await_ready() const noexcept { return !state_->reply || state_->reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        const auto state = state_;
        state->waiter = waiter;
        state->finished = QObject::connect(state->reply.data(), &QNetworkReply::finished,
                                           [state] { state->resume(); });
        state->destroyed = QObject::connect(state->reply.data(), &QObject::destroyed, [state] {
            if (!QCoreApplication::instance()) {
                state->resume();
                return;
            }
            if (const auto waiting = state->take())
                resumeLater({waiting});
        });
    }

    void await_resume() const noexcept {}

private:
    struct State {
        QPointer<QNetworkReply> reply;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;

        std::coroutine_handle<> take()
        {
            const auto waiting = std::exchange(waiter, nullptr);
            if (waiting) {
                QObject::disconnect(finished);
                QObject::disconnect(destroyed);
            }
            return waiting;
        }

        void resume()
        {
            if (const auto waiting = take())
                waiting.resume();
        }
    };

    std::shared_ptr<State> state_;
};

} // namespace tessaro
