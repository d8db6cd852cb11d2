/*
 * Hands out sign-in codes over WebSocket connections and turns a confirmed code into a signed-in
 * session on the connection that asked. A request frame makes onFrame add an entry to pending_;
 * confirm, called directly or through the HTTP route, takes that entry out, has the session state
 * issue a token and pushes it. pending_ ties the steps together and holds at most one entry per
 * connection, which a disconnect drops.
 */
#include "fake_qr_login_state.h"

#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace tessaro::test {

namespace {

// Each pass draws a number from 0 to 15 and prints it in base 16, so 11 adds "b" and the result is
// always 16 characters long.
QString randomCode()
{
    QString out;
    for (int i = 0; i < 16; ++i)
        out += QString::number(QRandomGenerator::global()->bounded(16), 16);
    return out;
}

} // namespace

FakeQrLoginState::FakeQrLoginState(FakeMessagingServer& server, FakeSessionState& session,
                                   QObject* parent)
    : QObject(parent), server_(server), session_(session)
{
    connect(&server_.ws(), &FakeWsHub::frameReceived, this, &FakeQrLoginState::onFrame);
    connect(&server_.ws(), &FakeWsHub::disconnected, this, &FakeQrLoginState::onDisconnected);
    session_.addAuthorizedRoute(tokenLoginPath.toString(),
                                [this](const RecordedRequest& request, const FakeUser& user) {
                                    const QString code =
                                        request.jsonObject().value(u"token").toString();
                                    // The account comes from the signed-in user, not from the
                                    // body, so a request can confirm a code only for its own
                                    // sender. A used code and a vanished connection get the same
                                    // refusal.
                                    if (!confirm(code, user.account))
                                        return FakeReply::envelope(
                                            FakeSessionState::refusedCode,
                                            shown(QStringLiteral("二维码已失效"),
                                                  QStringLiteral("QR code expired")));
                                    return FakeReply::envelope(
                                        0, shown(QStringLiteral("已确认登录"),
                                                 QStringLiteral("Sign-in confirmed")));
                                });
}

FakeQrLoginState::~FakeQrLoginState() = default;

QList<FakeQrLoginState::Pending> FakeQrLoginState::pending() const
{
    return pending_;
}

QString FakeQrLoginState::codeOf(int connection) const
{
    for (const Pending& p : pending_)
        if (p.connection == connection)
            return p.code;
    return {};
}

void FakeQrLoginState::onFrame(int connection, const QString& text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    // The flag must be the JSON value true; 1 or "true" does not count. Text that is not a JSON
    // object parses to an empty one and is ignored here as well.
    if (frame.value(u"type").toString() != u"pong" || frame.value(u"isQrLogin") != QJsonValue(true))
        return;
    // The connection's earlier code is dropped before a new one is made, so confirming the old one
    // now fails. Appending the new entry at the end keeps the list oldest first.
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        if (pending_.at(i).connection == connection) {
            pending_.removeAt(i);
            break;
        }
    }
    Pending next{connection, randomCode(), {}};
    next.qrUrl = server_.origin() + QStringLiteral("/qrlogin/") + next.code;
    pending_.append(next);
    ++codesSent_;
    server_.ws().pushFrame(connection, QStringLiteral("codeLoginQr"), QJsonValue::Undefined,
                           QJsonObject{{QStringLiteral("qrurl"), next.qrUrl}});
    // Emitted after the entry is stored, so a directly connected slot can pass the code straight
    // to confirm.
    emit codeIssued(connection, next.code);
}

void FakeQrLoginState::onDisconnected(int connection)
{
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        if (pending_.at(i).connection == connection) {
            pending_.removeAt(i);
            return;
        }
    }
}

bool FakeQrLoginState::confirm(const QString& code, const QString& account)
{
    if (code.isEmpty())
        return false;
    // The user is looked up before pending_ is touched, so an unknown account does not use up the
    // code.
    const std::optional<FakeUser> user = session_.userByAccount(account);
    if (!user)
        return false;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        const Pending p = pending_.at(i);
        if (p.code != code)
            continue;
        // The code is spent before the push, so a second confirm returns false even when the push
        // did not get through. p is a copy because the removal would invalidate a reference into
        // the list.
        pending_.removeAt(i);
        const QString token = session_.issueToken(user->id);
        const bool sent = server_.ws().pushFrame(
            p.connection, QStringLiteral("tokenLogin"),
            QJsonObject{{QStringLiteral("authToken"), token},
                        {QStringLiteral("userInfo"), session_.userInfoOf(*user)}});
        if (sent)
            emit confirmed(p.connection, account);
        return sent;
    }
    return false;
}

} // namespace tessaro::test
