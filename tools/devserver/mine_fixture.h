#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro::test {
class FakeMessagingServer;
}

// The demo data of the "mine" pages: each demo user's profile beyond the
// name (e-mail, motto, verification), and the update manifest, whose
// entries name the client's own version, so a check finds nothing newer.
[[nodiscard]] QJsonObject demoProfileOf(const QString& account);
void addUpdateManifest(tessaro::test::FakeMessagingServer& server);
