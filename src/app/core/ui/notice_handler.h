#pragma once

#include "core/platform/provider.h"
#include "core/ui/notice_bus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tessaro {

class SessionStore;

// Shows the window's notices: toasts, and the end of a session that is no longer valid.
class NoticeHandler {
public:
    virtual ~NoticeHandler() = default;
    // Starts listening to the window's notice bus; notices posted earlier are not shown.
    virtual void start() = 0;
};

// The main window's handler: every notice becomes a toast; a relogin notice
// also stops the WebSocket and then clears the session, unless it comes from
// an earlier session than the current one (a late failure of a session that
// already ended must not end the next one).
class WindowNoticeHandler final : public QObject, public NoticeHandler {
    Q_OBJECT
public:
    using StopWebSocket = std::function<QCoro::Task<>()>;
    // The window's toast layer: message, action label (may be empty), action (may be empty).
    using ShowToast =
        std::function<void(const QString&, const QString&, const std::function<void()>&)>;

    WindowNoticeHandler(NoticeBus& bus, ShowToast showToast, SessionStore& session,
                        StopWebSocket stopWebSocket, QObject* parent = nullptr);
    ~WindowNoticeHandler() override;

    void start() override;
    // The window's toast layer giving a shown message its whole time anew:
    // a relogin's reason stays its full time on the sign-in page, however
    // long that page took to come.
    using RenewToast = std::function<void(const QString&)>;
    void setRenewToast(RenewToast renew) { renewToast_ = std::move(renew); }

private:
    void handle(const AppNotice& notice);
    QCoro::Task<> relogin(ReloginNotice notice);

    NoticeBus& bus_;
    ShowToast showToast_;
    SessionStore& session_;
    StopWebSocket stopWebSocket_;
    RenewToast renewToast_;
    std::optional<NoticeBus::ListenerId> listener_;
};

extern const Provider<NoticeHandler> noticeHandlerProvider;

} // namespace tessaro
