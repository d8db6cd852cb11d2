#pragma once

#include "core/platform/provider.h"
#include "domain/call/call_diagnostics.h"
#include "domain/call/call_machine.h"
#include "domain/call/call_view_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class CallMediaEngine;
class CallMediaStream;
class CallTones;
class Clock;
class Scheduler;

// What a controller needs from its window. Tests fill it with fakes.
struct CallControllerParts {
    // The media engine of this controller's calls; the controller owns it,
    // sets its callbacks once and closes it on reset and dispose.
    std::unique_ptr<CallMediaEngine> engine;
    CallTones* tones = nullptr;
    Scheduler* scheduler = nullptr;
    const Clock* clock = nullptr;
    // A plain toast of the key's text.
    std::function<void(const QString& key)> toast;
    // A toast of the key's text with the "go to the settings" action.
    std::function<void(const QString& key)> settingsToast;
    // True once the WebSocket is connected, false when it is not within ms.
    std::function<QCoro::Task<bool>(qint64 ms)> waitForSocket;
    // Posts a signalling map and returns the reply's data; failures throw.
    std::function<QCoro::Task<QJsonObject>(QJsonObject request)> sendSignal;
};

// The one-to-one call of one signed-in user in one window. Every input goes
// through the call machine; the effects it answers run strictly in order on
// the window's event loop (signals, tones, the one-second ticker, the ring
// time-out, the media engine). The screens read `state()` and
// `diagnostics()` and act only through the operations below.
class CallController final : public QObject {
    Q_OBJECT
public:
    // Seconds a ringing invitation waits for an answer.
    static constexpr qint64 ringTimeoutMs = 45'000;
    // Ticks of the dial before an unanswered call gives up.
    static constexpr int dialTicks = 60;
    // How long accepting waits for a connected WebSocket before it goes on.
    static constexpr qint64 acceptSocketWaitMs = 5'000;
    // How long the media of an ended call stay open after its page went,
    // at most, while the hang-up that ended it is still on its way.
    static constexpr qint64 endSignalBoundMs = 3'000;
    // How long a call's goodbye holds what ends it (a session's end, the
    // main window's close, the application's quit), at most.
    static constexpr qint64 goodbyeBoundMs = 3'000;

    CallController(QString ownUserId, CallControllerParts parts, QObject* parent = nullptr);
    ~CallController() override;

    [[nodiscard]] const QString& ownUserId() const;
    [[nodiscard]] const CallViewState& state() const { return state_; }
    [[nodiscard]] const CallDiagnostics& diagnostics() const { return diagnostics_; }
    [[nodiscard]] const CallSession& session() const;
    [[nodiscard]] CallMediaEngine& engine() const { return *engine_; }
    [[nodiscard]] CallMediaStream* localStream() const;
    [[nodiscard]] CallMediaStream* remoteStream() const;
    [[nodiscard]] bool isDisposed() const { return disposed_; }

    // Set while the call page is open: new invitations are answered busy.
    [[nodiscard]] bool pageOpen() const { return pageOpen_; }
    void setPageOpen(bool open);

    // From the moment the session's end begins until it went (or goes on
    // after all): an invitation is answered busy, as while the page is open,
    // under the session that still holds, never taken up by this controller
    // that the end disposes of.
    void refuseInvitations(bool refuse) { refusing_ = refuse; }

    // Each completes when every effect of the input ran. None throws.
    QCoro::Task<> start(CallStart request);
    QCoro::Task<> accept();
    QCoro::Task<> hangup();
    QCoro::Task<> remote(CallSignal signal, bool pageOpen);
    QCoro::Task<> peerOnline(QString userId);
    QCoro::Task<> peerOffline(QString userId);

    void toggleMicrophone();
    void toggleCamera();
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> switchCamera();
    void toggleLayout();
    // Only in an active video call whose engine can share.
    QCoro::Task<> toggleScreenShare(std::optional<QString> sourceId, bool withAudio = false);
    // Does nothing on the desktop.
    void minimizeToPip() {}

    // The call page closed: timers stop, the engine closes, the machine and
    // the state go back to idle. The line lock survives. While the signal
    // that ended the call is still being posted, the engine closes once it
    // was (or endSignalBoundMs passed, or a next call opens its media): a
    // peer whose connection broke first would end on a failure of its own
    // instead of on our hang-up. The reset itself completes at once.
    QCoro::Task<> reset();
    // Completes once no signal that ends a call is still being posted
    // (answered or failed), after endSignalBoundMs at the latest: what
    // carries the media waits for it, so the peer learns of the end before
    // it loses the connection.
    QCoro::Task<> endSignalsSent();
    // A call runs, or the signal that ended it is still being posted.
    [[nodiscard]] bool needsGoodbye() const;
    // Ends the call as its user would end it now (the caller cancels, the
    // callee refuses, a call under way hangs up) and waits until the end was
    // posted, at most ms: true when it was in time. The ending goes on after
    // the bound. What ends the session or the window waits for this first,
    // or the peer goes on ringing or waiting for a caller who is gone.
    QCoro::Task<bool> endWithin(qint64 ms);
    // The user changed or the window ends: nothing is published, sent or
    // dispatched afterwards.
    QCoro::Task<> dispose();

signals:
    void stateChanged(const tessaro::CallViewState& state);
    void diagnosticsChanged(const tessaro::CallDiagnostics& diagnostics);
    void pageOpenChanged(bool open);

private:
    struct Impl;
    friend struct Impl;

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<CallMediaEngine> engine_;
    CallViewState state_;
    CallDiagnostics diagnostics_;
    bool pageOpen_ = false;
    bool refusing_ = false;
    bool disposed_ = false;
};

// The window's current controller: one per signed-in user id. A change of
// the session's user disposes the old controller (its media closed, its
// timers stopped) and makes a fresh one with an idle machine and a free line.
class CallControllerSlot final : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<CallController>(const QString& ownUserId)>;

    explicit CallControllerSlot(Factory factory, QString ownUserId = {}, QObject* parent = nullptr);
    ~CallControllerSlot() override;

    // Never null.
    [[nodiscard]] CallController* current() const { return current_; }
    // Replaces the controller when the id differs from the current one's.
    void setUser(const QString& ownUserId);

signals:
    void currentChanged(tessaro::CallController* controller);

private:
    Factory factory_;
    QPointer<CallController> current_;
};

// Whether a one-to-one call is active, for the screens that refuse a second
// call; follows the slot's current controller.
class CallBusyNotifier final : public QObject {
    Q_OBJECT
public:
    explicit CallBusyNotifier(CallControllerSlot& slot, QObject* parent = nullptr);

    [[nodiscard]] bool busy() const { return busy_; }

signals:
    void busyChanged(bool busy);

private:
    void follow(CallController* controller);
    void set(bool busy);

    QPointer<CallController> followed_;
    QMetaObject::Connection connection_;
    bool busy_ = false;
};

// Makes the media engine of each new controller. In process by default; a
// desktop build may hand out an engine that runs the media in a call window.
class CallMediaEngineFactory {
public:
    virtual ~CallMediaEngineFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<CallMediaEngine> make() = 0;
};

extern const Provider<CallControllerSlot> callControllerProvider;
extern const Provider<CallBusyNotifier> callBusyProvider;
extern const Provider<CallMediaEngineFactory> callMediaEngineProvider;

} // namespace tessaro
