#pragma once

#include "core/platform/provider.h"
#include "domain/call/call_machine.h"
#include "domain/call/call_view_state.h"
#include "domain/call/call_window_transport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class CallController;
class CallControllerSlot;
class CallWindowListener;
class CallWindowMediaEngine;
class WindowContext;

// The main window's side of a call served by the call window: while the
// call is live it plans the window once per call (the ICE list with the
// TURN entries), pushes every view state, relays the window's media events
// to the window engine and its actions to the controller, and lets the
// window go when the call is over (a next call gets a window of its own); a
// lost window hangs the call up once. A call whose engine fell back is the
// main window's page's from then on. A controller whose engine is not a
// window engine has no window path.
class CallWindowHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The live call is shown in the call window (the main window shows no page).
    Q_PROPERTY(bool servedByWindow READ servedByWindow NOTIFY servedChanged)

public:
    // How long the main window says why a call ended, once the call window
    // that said it until then has closed.
    static constexpr qint64 kEndReasonShownMs = 3000;

    // The first part of the ICE list (site settings) and the TURN entries.
    struct IceSources {
        std::function<QJsonArray()> site;
        std::function<QCoro::Task<QJsonArray>()> turn;
    };

    explicit CallWindowHost(QObject* parent = nullptr);
    ~CallWindowHost() override;

    void classBegin() override {}
    void componentComplete() override;
    // The main window's start; tests give their own window, transport and ICE.
    void start(WindowContext& window);
    void start(CallControllerSlot& slot, CallWindowTransport& transport, WindowContext* window,
               IceSources ice);

    [[nodiscard]] bool servedByWindow() const;
    // Whether the call window, not a page of the main window, shows this
    // call: it runs on the window engine, which has not fallen back. Holds
    // from the first live state on, whatever the order of the listeners.
    [[nodiscard]] bool serves(const CallViewState& state) const;
    // What the call window sends (the listener's sink).
    void windowEvent(const QString& event, const QVariantMap& fields);
    void windowAction(const QString& action, const QVariantMap& fields);
    [[nodiscard]] const std::optional<CallWindowSpec>& plannedSpec() const { return planned_; }

signals:
    void servedChanged();
    // The call window's user asked for the diagnostics, which open in the
    // main window.
    void diagnosticsRequested();

private:
    void attach(CallController* controller);
    void sync(const CallViewState& state);
    QCoro::Task<> plan(CallSession session, QString key);
    // Lets the window of the ended call go at once, so a next call opens a
    // window of its own; its "bye" (which ends its media) waits until the
    // hang-up that ended the call was posted, so the peer is told before it
    // loses us. A call that ended without its user's choice says why in the
    // window until it closes, then in the main window, in front from then.
    void releaseWindow(const QString& endReason);
    void pushState();
    void windowLost();
    // A message of a call window that was let go (it still closes, and a
    // next call may have a window of its own): its call is over, so what it
    // says or asks is dropped.
    [[nodiscard]] bool fromWindowLetGo(const QString& name, const QVariantMap& fields) const;
    [[nodiscard]] CallWindowMediaEngine* windowEngine() const;

    QPointer<CallControllerSlot> slot_;
    QPointer<CallController> controller_;
    QMetaObject::Connection stateConnection_;
    CallWindowTransport* transport_ = nullptr;
    IceSources ice_;
    // Shows a translation key's text in the main window's toast for
    // kEndReasonShownMs (none without a main window).
    std::function<void(const QString&)> endReasonToast_;
    std::unique_ptr<CallWindowListener> listener_;
    std::optional<CallWindowSpec> planned_;
    QString planKey_;
    bool windowOpen_ = false;
    bool started_ = false;
    // The ended call was handed to the controller's reset once.
    bool resetAsked_ = false;
    // The id of the last call the main window's call page showed (its
    // engine fell back): that page's closing resets the controller.
    std::optional<QString> pagedCall_;
};

// The main window's window path, started with the main window (nothing to
// do where the separate call window is off).
extern const Provider<CallWindowHost> callWindowHostProvider;

// What the call window asks of the main window's screens, for QML: the
// diagnostics, which open over the main window.
class CallWindowRequests : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit CallWindowRequests(QObject* parent = nullptr) : QObject(parent) {}

    void classBegin() override {}
    void componentComplete() override;

signals:
    void diagnostics();
};

} // namespace tessaro
