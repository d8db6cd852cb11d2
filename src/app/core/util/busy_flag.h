#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace tessaro {

// A page's busy flag held for one action of a coroutine:
//
//     const BusyFlag busy(this, busy_, [this] { emit changed(); });
//
// sets the flag and tells the page; when the frame ends, by its last line,
// an early co_return or any failure thrown through it, the flag is cleared
// and the page told again, so no way out leaves a control dead. Nothing is
// touched once the page is gone, nor when the action kept the flag on
// purpose (the page leaves with the action's result), nor while owns()
// says a later action of the page holds it now.
class BusyFlag {
public:
    BusyFlag(QObject* owner, bool& flag, std::function<void()> changed = {},
             std::function<bool()> owns = {})
        : owner_(owner), flag_(&flag), changed_(std::move(changed)), owns_(std::move(owns))
    {
        *flag_ = true;
        if (changed_)
            changed_();
    }
    ~BusyFlag()
    {
        if (kept_ || owner_.isNull() || (owns_ && !owns_()))
            return;
        *flag_ = false;
        if (changed_)
            changed_();
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // The flag stays set after this action (its page is being replaced).
    void keep() { kept_ = true; }

private:
    QPointer<QObject> owner_;
    bool* flag_;
    std::function<void()> changed_;
    std::function<bool()> owns_;
    bool kept_ = false;
};

} // namespace tessaro
