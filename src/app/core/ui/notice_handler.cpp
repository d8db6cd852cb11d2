#include "core/ui/notice_handler.h"

#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/velic_toast_layer.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/ws_service.h"

namespace tessaro {

WindowNoticeHandler::WindowNoticeHandler(NoticeBus& bus, ShowToast showToast,
                                         SessionStore& session, StopWebSocket stopWebSocket,
                                         QObject* parent)
    : QObject(parent), bus_(bus), showToast_(std::move(showToast)), session_(session),
      stopWebSocket_(std::move(stopWebSocket))
{
}

WindowNoticeHandler::~WindowNoticeHandler()
{
    if (listener_)
        bus_.unlisten(*listener_);
}

void WindowNoticeHandler::start()
{
    if (listener_)
        return;
    listener_ = bus_.listen(this, [this](const AppNotice& notice) { handle(notice); });
}

void WindowNoticeHandler::handle(const AppNotice& notice)
{
    if (const auto* toast = std::get_if<ToastNotice>(&notice)) {
        showToast_(toast->message, toast->actionLabel.value_or(QString()), toast->action);
        return;
    }
    if (const auto* relogin = std::get_if<ReloginNotice>(&notice)) {
        if (relogin->sessionGeneration < session_.generation()) {
            logEvent(logtag::notice, QStringLiteral("上一个会话的重新登录通知，忽略"));
            return;
        }
        showToast_(relogin->message, QString(), {});
        spawn(this->relogin(*relogin), logtag::notice.toString());
    }
}

QCoro::Task<> WindowNoticeHandler::relogin(ReloginNotice notice)
{
    OwnerGuard guard(this);
    if (stopWebSocket_) {
        try {
            co_await guard(stopWebSocket_());
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            // The session must end even when the socket will not stop cleanly.
            logEvent(logtag::notice, QStringLiteral("停止 WebSocket 失败：") + QString::fromUtf8(e.what()));
        }
    }
    // Another relogin of the same session may have finished first.
    if (notice.sessionGeneration < session_.generation())
        co_return;
    // Clearing sends the router to the sign-in page, built before this
    // returns: the reason's time on screen starts once that page is there.
    session_.clearSession();
    if (renewToast_)
        renewToast_(notice.message);
}

namespace {
// A plain coroutine (not a capturing lambda), so the frame owns what it uses.
QCoro::Task<> stopService(QPointer<WsService> ws)
{
    if (ws)
        co_await ws->stop();
}
} // namespace

const Provider<NoticeHandler> noticeHandlerProvider{
    QStringLiteral("noticeHandler"), [](WindowContainer& c) -> std::unique_ptr<NoticeHandler> {
        QPointer<WsService> ws = &c.read(wsServiceProvider);
        VelicToastLayer* toasts = &c.read(velicToastLayerProvider);
        auto showToast = [toasts](const QString& message, const QString& label,
                                  const std::function<void()>& action) {
            toasts->show(message, label, action);
        };
        auto handler = std::make_unique<WindowNoticeHandler>(
            c.read(noticeBusProvider), showToast, c.read(sessionStoreProvider),
            [ws] { return stopService(ws); });
        handler->setRenewToast([toasts](const QString& message) { toasts->renew(message); });
        return handler;
    }};

} // namespace tessaro
