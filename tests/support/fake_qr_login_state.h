#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;

// The QR sign-in side of the fake messaging server. A connection that asks
// with {"type":"pong","isQrLogin":true} gets a fresh code in "codeLoginQr"
// (the top-level "qrurl": the server's origin, "/qrlogin/" and the code);
// each request replaces that connection's code. A signed-in user confirms a
// code through "/enterprise/im/tokenLogin" {"token": code}, or a test or the
// local server confirms it for any user with confirm(); the server then
// pushes "tokenLogin" {authToken, userInfo} on the connection that asked, once.
class FakeQrLoginState final : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView tokenLoginPath = u"/enterprise/im/tokenLogin";

    struct Pending {
        int connection = -1;
        QString code;
        QString qrUrl;
    };

    FakeQrLoginState(FakeMessagingServer& server, FakeSessionState& session,
                     QObject* parent = nullptr);
    ~FakeQrLoginState() override;

    // Codes still waiting for a phone, oldest first (one per connection).
    [[nodiscard]] QList<Pending> pending() const;
    // The code the connection holds now; empty when none.
    [[nodiscard]] QString codeOf(int connection) const;
    // Confirms the code for the user (by account): a fresh session token and
    // the "tokenLogin" push. False when the code or the user is unknown, or
    // the connection that asked is gone.
    bool confirm(const QString& code, const QString& account);
    // How many "codeLoginQr" frames went out.
    [[nodiscard]] int codesSent() const { return codesSent_; }

signals:
    void codeIssued(int connection, const QString& code);
    void confirmed(int connection, const QString& account);

private:
    void onFrame(int connection, const QString& text);
    void onDisconnected(int connection);

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    // Connection -> its current code, in order of issue.
    QList<Pending> pending_;
    int codesSent_ = 0;
};

} // namespace tessaro::test
