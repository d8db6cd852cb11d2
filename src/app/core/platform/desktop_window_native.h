#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

namespace tessaro {

class WindowContext;

// What a window's engine asks of its own window ("duredirod/child_window").
// Every call but setPip is guarded: a failure (no native side, or its error)
// is one log line and nothing more; a window closing meanwhile is not one.
class DesktopWindowNative : public QObject {
    Q_OBJECT
public:
    explicit DesktopWindowNative(WindowContext* context, QObject* parent = nullptr);

    QCoro::Task<> show();
    QCoro::Task<> center();
    QCoro::Task<> setSize(double width, double height);
    QCoro::Task<> setTitle(QString title);
    QCoro::Task<> close();
    QCoro::Task<> dragBegin();
    QCoro::Task<> dragUpdate();
    QCoro::Task<> dragEnd();
    // Whether the window went into (or out of) picture-in-picture; false on
    // any failure or a missing answer.
    QCoro::Task<bool> setPip(bool on, double width, double height);
    // From now on the window's close button runs handler (not awaited)
    // instead of closing the window; a later call replaces the handler.
    void onCloseRequested(std::function<void()> handler);

    // The answer to a call of the native side: "close_requested" runs the
    // handler and answers {"ok": true}; without one it fails as not
    // implemented, and the native side closes the window itself.
    QCoro::Task<QVariant> answerNative(QString method, QVariant args);

private:
    QCoro::Task<> guarded(QString method, QVariant args);
    QCoro::Task<> declareCloseGuard();

    QPointer<WindowContext> context_;
    std::function<void()> closeHandler_;
};

extern const Provider<DesktopWindowNative> desktopWindowNativeProvider;

} // namespace tessaro
