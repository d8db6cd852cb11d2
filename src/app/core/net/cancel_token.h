#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

namespace tessaro {

// Lets the one who started a long operation (a download) stop it. Copies
// share one state: cancelling any copy cancels them all. A default token is
// simply never cancelled by anyone else.
class CancelToken {
public:
    using ListenerId = quint64;

    CancelToken();

    // Runs every listener once; later calls do nothing.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return state_->cancelled; }

    // fn runs once when the token is cancelled (at once when it already is).
    ListenerId onCancel(std::function<void()> fn);
    void removeListener(ListenerId id);

private:
    struct State {
        bool cancelled = false;
        ListenerId nextId = 1;
        std::map<ListenerId, std::function<void()>> listeners;
    };
    std::shared_ptr<State> state_;
};

} // namespace tessaro
