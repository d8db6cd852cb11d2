#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QWindow;

namespace tessaro {

class GroupCallSessionHost;

// Closing the main window or quitting the application during a group call
// says goodbye first: the close (or the quit) waits until the call was left
// and its record written, or GroupCallSessionHost::farewellBoundMs passed,
// then goes on. Without a running call nothing is held.
class GroupCallFarewell final : public QObject {
    Q_OBJECT
public:
    // Watches the window's close and the application's quit while it lives.
    GroupCallFarewell(GroupCallSessionHost& host, QWindow& window, QObject* parent = nullptr);
    ~GroupCallFarewell() override;

    // A goodbye is under way; the close or quit goes on once it ended.
    [[nodiscard]] bool leaving() const { return leaving_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> leaveThenGoOn();

    QPointer<GroupCallSessionHost> host_;
    QPointer<QWindow> window_;
    bool leaving_ = false;
    // A quit came: it goes on after the goodbye, rather than the close alone.
    bool quit_ = false;
};

} // namespace tessaro
