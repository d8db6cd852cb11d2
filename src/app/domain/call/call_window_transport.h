#pragma once

#include "core/platform/desktop_window_args.h"
#include "core/platform/provider.h"
#include "domain/call/call_media_engine.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class Clock;
class MultiWindowPort;
class Scheduler;

// The channels between the main window and the call window.
inline constexpr QStringView kCallWindowChannel = u"tessaro/window/call";
inline constexpr QStringView kCallEventsChannel = u"tessaro/call/events";

// What the call window is opened for.
struct CallWindowSpec {
    QString peerId;
    QString peerName;
    QString peerAvatar;
    bool video = false;
    bool caller = false;
    // The whole ICE list of the call (site, then TURN).
    QList<QJsonObject> iceServers;

    [[nodiscard]] DesktopWindowArgs toArgs() const;
    bool operator==(const CallWindowSpec&) const = default;
};

// The window answered a media command with an error.
class CallWindowCommandFailed : public std::exception {
public:
    CallWindowCommandFailed(QString method, QString error);
    [[nodiscard]] const QString& method() const { return method_; }
    [[nodiscard]] const QString& error() const { return error_; }
    // "CallWindowCommandFailed(" + method + ": " + error + ")"
    [[nodiscard]] QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString method_;
    QString error_;
    QByteArray text_;
};

// A window that had answered before can no longer be reached.
class CallWindowLost : public std::exception {
public:
    explicit CallWindowLost(QString method);
    [[nodiscard]] const QString& method() const { return method_; }
    [[nodiscard]] QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString method_;
    QByteArray text_;
};

// Whether a failure means that the call window cannot be reached: a lost
// window, a media exception, a receiver that does not know the method, a
// time-out, and the channel codes "no handler" and "unregistered". A
// command the window failed, and a value that cannot cross, are not.
[[nodiscard]] bool isCallWindowUnreachable(const std::exception_ptr& error);
// The one-line text of a failure for the log.
[[nodiscard]] QString callWindowErrorText(const std::exception_ptr& error);

// The main window's side of the call window.
class CallWindowTransport {
public:
    virtual ~CallWindowTransport() = default;
    // Makes spec the target and starts opening the window (not awaited).
    virtual void plan(CallWindowSpec spec) = 0;
    // Sends "state" (not awaited; a failure is logged).
    virtual void pushState(QVariantMap state) = 0;
    virtual QCoro::Task<QVariant> invokeMedia(QString method, QVariantMap args = {}) = 0;
    virtual QCoro::Task<bool> alive() = 0;
    // Forgets the window and its target at once, so the next plan opens a
    // window of its own; the forgotten window is told "bye" once beforeBye
    // (when given) completed. gone (when given) is called once the window
    // told "bye" closed, or at once when there was none to tell.
    virtual QCoro::Task<> closeWindow(std::function<QCoro::Task<>()> beforeBye = {},
                                      std::function<void()> gone = {}) = 0;
    // A new call: the window must answer again before a silence means lost.
    virtual void clearAnswered() = 0;
    // The id of the window that serves the current call; none once it was
    // let go.
    [[nodiscard]] virtual std::optional<int> window() const = 0;
};

// The call window through the multi-window service: opened hidden from the
// target's arguments (it shows itself), media commands with attempts of
// 10 s, retried every 300 ms while the window is unreachable, for 15 s in
// all; an answered window that stops answering a ping is lost.
class MultiWindowCallWindowTransport final : public QObject, public CallWindowTransport {
    Q_OBJECT
public:
    static constexpr qint64 kTargetWaitMs = 15000;
    static constexpr qint64 kTargetPollMs = 50;
    static constexpr qint64 kDeadlineMs = 15000;
    static constexpr qint64 kAttemptMs = 10000;
    static constexpr qint64 kRetryMs = 300;
    static constexpr qint64 kPingMs = 800;
    static constexpr qint64 kStateMs = 1500;
    static constexpr qint64 kByeMs = 1200;
    // How long a window that answered "bye" is waited for to close (it
    // closes its media first, within 3 s) before it counts as gone.
    static constexpr qint64 kGoneWaitMs = 4000;

    MultiWindowCallWindowTransport(MultiWindowPort& port, Clock& clock, Scheduler& scheduler,
                                   QObject* parent = nullptr);
    // Over a port of its own.
    MultiWindowCallWindowTransport(std::unique_ptr<MultiWindowPort> port, Clock& clock,
                                   Scheduler& scheduler, QObject* parent = nullptr);
    ~MultiWindowCallWindowTransport() override;

    void plan(CallWindowSpec spec) override;
    void pushState(QVariantMap state) override;
    QCoro::Task<QVariant> invokeMedia(QString method, QVariantMap args = {}) override;
    QCoro::Task<bool> alive() override;
    QCoro::Task<> closeWindow(std::function<QCoro::Task<>()> beforeBye = {},
                              std::function<void()> gone = {}) override;
    void clearAnswered() override { answered_ = false; }

    [[nodiscard]] const std::optional<CallWindowSpec>& target() const { return target_; }
    [[nodiscard]] std::optional<int> window() const override { return window_; }
    [[nodiscard]] bool answered() const { return answered_; }

private:
    QCoro::Task<int> ensureOpen();
    int create();
    [[nodiscard]] bool listed(int window);
    // Waits until the window left the list, kGoneWaitMs at most.
    QCoro::Task<> waitUntilGone(int window);

    std::unique_ptr<MultiWindowPort> ownedPort_;
    MultiWindowPort& port_;
    Clock& clock_;
    Scheduler& scheduler_;
    std::optional<CallWindowSpec> target_;
    std::optional<int> window_;
    bool answered_ = false;
};

// The separate call window is used unless this window runs under tests.
extern const Provider<bool> callWindowEnabledProvider;
// The main window's transport to its call window, over the window hub.
extern const Provider<MultiWindowCallWindowTransport> callWindowTransportProvider;

} // namespace tessaro
