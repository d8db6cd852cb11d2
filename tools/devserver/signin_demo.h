#pragma once

#include "fake_messaging_server.h"
#include "fake_qr_login_state.h"
#include "fake_session_state.h"

#include <QJsonObject>
#include <memory>

// Both ways in on one machine: the QR sign-in on the WebSocket, the page
// "/qrlogin" where a demo user confirms a waiting QR code without a phone
// (and "/qrlogin/<code>", the address in the QR code, for that code alone),
// and "/country", the country lookup the client's settings file points at,
// answering {"country": country}.
std::unique_ptr<tessaro::test::FakeQrLoginState>
addSignInDemo(tessaro::test::FakeMessagingServer& server, tessaro::test::FakeSessionState& session,
              const QString& country);

// The client settings that point the desktop login's country check at this
// server (written with --client-settings).
QJsonObject signInClientSettings(const tessaro::test::FakeMessagingServer& server);
