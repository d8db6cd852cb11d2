#pragma once

#include <QObject>
#include <QVariant>
#include <QtQmlIntegration>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace tessaro {

// One modal thing on screen (a dialog, a sheet, a menu) and the answer it
// closes with: a value, or nothing when it was dismissed. It closes once;
// later closes do nothing. Awaitable from C++ through awaitClose(); a session
// destroyed while still open answers nothing.
class OverlaySession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by the code that shows them")
    Q_PROPERTY(bool open READ isOpen NOTIFY closed)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)

public:
    struct State {
        bool done = false;
        std::optional<QVariant> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // A small handle, so copies made by the coroutine machinery share one state.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        [[nodiscard]] bool await_ready() const noexcept { return state_->done; }
        void await_suspend(std::coroutine_handle<> h) { state_->waiters.push_back(h); }
        [[nodiscard]] std::optional<QVariant> await_resume() const { return state_->value; }

    private:
        std::shared_ptr<State> state_;
    };

    // dismissible: a tap outside and the back action close it with nothing.
    explicit OverlaySession(bool dismissible = true, QObject* parent = nullptr);
    ~OverlaySession() override;

    [[nodiscard]] bool isOpen() const { return !state_->done; }
    [[nodiscard]] bool dismissible() const { return dismissible_; }
    [[nodiscard]] std::optional<QVariant> value() const { return state_->value; }
    [[nodiscard]] Awaiter awaitClose() const { return Awaiter(state_); }

    // Closes with value (undefined or null count as nothing).
    Q_INVOKABLE void close(const QVariant& value);
    // Closes with nothing, whatever `dismissible` says (the owner decided).
    Q_INVOKABLE void closeEmpty();
    // A tap outside or the back action: closes with nothing when dismissible.
    Q_INVOKABLE void dismiss();

signals:
    void closed();

protected:
    void finish(std::optional<QVariant> value);

private:
    std::shared_ptr<State> state_;
    bool dismissible_;
};

} // namespace tessaro
