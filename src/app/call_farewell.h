#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QWindow;

namespace tessaro {

class CallControllerSlot;
class CallWindowTransport;
class GroupCallSessionHost;

// Closing the main window or quitting the application during a call says
// goodbye first: a group call is left and its record written, a one-to-one
// call ends as its user would end it now and its call window is told "bye".
// The close (or the quit) waits for one goodbye, until it was done or its
// bound passed (3 s), then goes on whatever became of the hang-up's post.
// Without a call nothing is held.
class CallFarewell final : public QObject {
    Q_OBJECT
public:
    // Watches the window's close and the application's quit while it lives.
    CallFarewell(GroupCallSessionHost& host, QWindow& window, QObject* parent = nullptr);
    ~CallFarewell() override;

    // The window's one-to-one calls end too; callWindow (null where calls
    // run in process) is the call window the media of such a call run in.
    void alsoEnd(CallControllerSlot& calls, CallWindowTransport* callWindow);

    // A goodbye is under way; the close or quit goes on once it ended.
    [[nodiscard]] bool leaving() const { return leaving_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool callRuns() const;
    QCoro::Task<> leaveThenGoOn();
    void goOn();

    QPointer<GroupCallSessionHost> host_;
    QPointer<CallControllerSlot> calls_;
    CallWindowTransport* callWindow_ = nullptr;
    QPointer<QWindow> window_;
    bool leaving_ = false;
    // A goodbye was said: only a call begun since holds a close again, not
    // the post of the one it ended (a post without an answer would start a
    // new round after each bound, for as long as the post waits).
    bool said_ = false;
    QPointer<QObject> leftGroupCall_;
    // A quit came: it goes on after the goodbye, rather than the close alone.
    bool quit_ = false;
};

} // namespace tessaro
