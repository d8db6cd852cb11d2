/*
 * Runs the desktop side of a QR sign-in over its own WebSocket. start() opens the client and a
 * repeating refresh; server events arrive in onEvent(), which asks for a code, publishes it or
 * passes pushed credentials to onTokenLogin(). Connection changes arrive in onStatus(), and both
 * paths report through setState(). done_ is set while a login is being applied and stays set once
 * it succeeded, which blocks start(), restart() and further requests. teardown() ends timer and
 * client together and is shared by restart, success and destruction.
 */
#include "features/login/qr_login_session.h"

#include "core/util/log.h"
#include "core/util/redact.h"
#include "core/util/json_value.h"
#include "core/util/spawn.h"
#include "core/ws/ws_event.h"

namespace tessaro {

namespace {

constexpr QStringView kQrLoginTag = u"[扫码登录]";
constexpr qsizetype kLoggedChars = 200;

// One message serves two ends: it answers the server's "ping" and asks for a login code, so the
// same object is sent on "init", "ping" and each refresh.
QJsonObject qrRequest()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")},
                       {QStringLiteral("isQrLogin"), true}};
}

} // namespace

QrLoginSession::QrLoginSession(QString address, Scheduler& scheduler, const Clock& clock,
                               LoginCallback login, WsClient::Connector connector,
                               QObject* parent)
    : QObject(parent), address_(std::move(address)), scheduler_(scheduler), clock_(clock),
      login_(std::move(login)), connector_(std::move(connector))
{
}

QrLoginSession::~QrLoginSession()
{
    // The timer's callback captures this, so it must be cancelled before the object goes.
    teardown();
}

void QrLoginSession::start()
{
    if (client_ || done_)
        return;
    WsClient::Options options;
    options.connector = connector_;
    client_ = new WsClient(address_, scheduler_, clock_, options, this);
    connect(client_, &WsClient::events, this, &QrLoginSession::onEvent);
    connect(client_, &WsClient::statusChanges, this, &QrLoginSession::onStatus);
    spawn(client_->connect(), kQrLoginTag.toString());
    scheduleRefresh();
}

void QrLoginSession::restart()
{
    if (done_)
        return;
    teardown();
    // Reset before start(), since onStatus() judges by the stored code: with the old one still
    // there, "connecting" would be ignored and the panel would keep a dead code.
    setState(QrLoginState{});
    start();
}

void QrLoginSession::teardown()
{
    // Both members are emptied as they are read, so a repeated teardown does not close the client
    // twice.
    scheduler_.cancel(std::exchange(refreshTimer_, 0));
    if (WsClient* client = std::exchange(client_, nullptr)) {
        // Unhooked first, so its own "closed" never reaches onStatus.
        disconnect(client, nullptr, this, nullptr);
        spawn(client->close(false), kQrLoginTag.toString());
        client->dispose();
        // Deleted later, not at once: if the login callback finishes without suspending, this runs
        // inside the client's own events signal.
        client->deleteLater();
    }
}

void QrLoginSession::scheduleRefresh()
{
    // A one-shot timer that arms itself again. The id is cleared first because it has already
    // fired, and the chain ends once a login is accepted or the client is gone.
    refreshTimer_ = scheduler_.schedule(kRefreshMs, [this] {
        refreshTimer_ = 0;
        requestQr();
        if (!done_ && client_)
            scheduleRefresh();
    });
}

void QrLoginSession::requestQr()
{
    if (client_ && !done_)
        client_->send(qrRequest());
}

void QrLoginSession::onEvent(const WsEvent& event)
{
    if (event.type == u"init" || event.type == u"ping") {
        requestQr();
    } else if (event.type == u"codeLoginQr") {
        const QString url = asText(event.top(QStringLiteral("qrurl")));
        // An answer without a code keeps the current state, so a code already shown stays.
        if (url.isEmpty())
            return;
        // A code is short; an oversized one is logged by its start only.
        const QString shown = url.size() > kLoggedChars ? url.left(kLoggedChars) + u'…' : url;
        logEvent(kQrLoginTag, QStringLiteral("二维码已就绪：") + redactSecrets(shown));
        setState(state_.copyWith(QrLoginPhase::waiting, url));
    } else if (event.type == u"tokenLogin") {
        spawn(onTokenLogin(event.data), kQrLoginTag.toString());
    }
}

// Takes the data by value, since the event is gone by the time the coroutine resumes.
QCoro::Task<> QrLoginSession::onTokenLogin(QJsonObject data)
{
    if (done_ || data.isEmpty())
        co_return;
    // Set before the await, so a second push during the login is dropped and restart() cannot pull
    // the connection away.
    done_ = true;
    scheduler_.cancel(std::exchange(refreshTimer_, 0));
    logEvent(kQrLoginTag, QStringLiteral("手机已确认，服务端推来了登录态"));
    setState(state_.copyWith(QrLoginPhase::confirmed));
    QPointer<QrLoginSession> self(this);
    QString failure;
    try {
        co_await login_(data);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // An empty failure text means success below, so an exception without a message needs a
        // text of its own.
        if (failure.isEmpty())
            failure = QStringLiteral("登录失败");
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        teardown();
        emit signedIn();
        co_return;
    }
    logEvent(kQrLoginTag, QStringLiteral("登录态落盘失败：") + failure);
    // Reopened after a failure: restart() works again, and another push on this connection would
    // be accepted.
    done_ = false;
    setState(state_.copyWith(QrLoginPhase::failed, std::nullopt, failure));
}

void QrLoginSession::onStatus(WsStatus status)
{
    const bool hasCode = !state_.qrUrl.isEmpty();
    switch (status) {
    case WsStatus::connecting:
        // Once a code was shown, a reconnect goes to failed and keeps the url, so this step is
        // skipped and the failure stays visible until a new code sets waiting.
        if (!hasCode)
            setState(state_.copyWith(QrLoginPhase::connecting));
        break;
    case WsStatus::reconnecting:
        if (hasCode)
            setState(state_.copyWith(QrLoginPhase::failed, std::nullopt,
                                     QStringLiteral("与服务端的连接已断开，正在重连…")));
        else
            setState(state_.copyWith(QrLoginPhase::connecting));
        break;
    case WsStatus::closed:
        // A close after an accepted login is no failure and must not overwrite confirmed.
        if (!done_)
            setState(state_.copyWith(QrLoginPhase::failed, std::nullopt,
                                     QStringLiteral("与服务端的连接已断开")));
        break;
    case WsStatus::idle:
    case WsStatus::connected:
        break;
    }
}

void QrLoginSession::setState(QrLoginState next)
{
    // An equal state sends no signal: the same url arriving again while waiting causes no redraw.
    if (next == state_)
        return;
    state_ = std::move(next);
    emit stateChanged();
}

} // namespace tessaro
