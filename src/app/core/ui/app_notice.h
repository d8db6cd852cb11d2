#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace tessaro {

// Something code far from any screen wants the user to see: a short toast,
// optionally with one action button.
struct ToastNotice {
    QString message;
    std::optional<QString> actionLabel;
    // May be empty even with a label; whoever draws the toast decides how to
    // show a button without an action.
    std::function<void()> action;
};

// The session is no longer valid: show the message and end the session.
struct ReloginNotice {
    QString message;
    // The session generation (SessionStore::generation) the failing work
    // started under, so a late failure of an earlier session cannot end a
    // newer one.
    quint64 sessionGeneration = 0;
};

// The closed family of notices carried by a window's NoticeBus.
using AppNotice = std::variant<ToastNotice, ReloginNotice>;

} // namespace tessaro
