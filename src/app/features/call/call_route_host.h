#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class AppRouter;
class CallController;
class CallControllerSlot;
struct CallViewState;

// The main window's call host: while the call of the window's current
// controller is live, the call page "/message/call" is on top of the
// router; when the call stops being live the page goes again. A call that a
// separate call window shows gets no page here (`windowServes`).
class CallRouteHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    static constexpr QStringView callPath = u"/message/call";

    explicit CallRouteHost(QObject* parent = nullptr);
    ~CallRouteHost() override;

    // For tests and C++ owners; QML finds its window's parts on completion.
    void attach(CallControllerSlot& slot, AppRouter& router);

    // Asked on every live state: true when a call window shows the call, so
    // the main window pushes no page. None: no call window path.
    std::function<bool(const CallViewState&)> windowServes;

    [[nodiscard]] bool routePushed() const { return routePushed_; }

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void follow(CallController* controller);
    void sync(const CallViewState& state);
    void popPage();

    AppRouter* router_ = nullptr;
    QPointer<CallControllerSlot> slot_;
    QPointer<CallController> controller_;
    QMetaObject::Connection stateConnection_;
    bool routePushed_ = false;
};

} // namespace tessaro
