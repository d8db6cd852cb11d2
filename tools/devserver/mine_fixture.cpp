/*
 * Supplies fixed demo data for a fake messaging server: a profile for a given account, and an
 * update manifest. The profile is only returned, for the caller to use, while the manifest is
 * registered on the server as a JSON reply.
 */
#include "mine_fixture.h"

#include "fake_messaging_server.h"
#include "fake_reply.h"

#include <QJsonObject>

using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;

QJsonObject demoProfileOf(const QString& account)
{
    // "demo" is verified (account and password pages run their code steps);
    // the others are not (they verify first, and prove the password by the
    // current one).
    if (account == QLatin1String("demo"))
        return {{QStringLiteral("is_auth"), 1},
                {QStringLiteral("email"), QStringLiteral("demo@tessaro.example")},
                {QStringLiteral("motto"), QStringLiteral("Trying things out")},
                {QStringLiteral("sex"), 1}};
    // Any other account name ends here, even an empty one or "Demo", since the comparison is
    // case-sensitive. No email or sex key is set.
    return {{QStringLiteral("is_auth"), 0},
            {QStringLiteral("motto"), QStringLiteral("Hello from %1").arg(account)}};
}

void addUpdateManifest(FakeMessagingServer& server)
{
    QJsonObject manifest;
    // The four platforms get the same entry. Raising version or code here would offer clients an
    // update.
    for (const char* key : {"android", "ios", "windows", "macos"}) {
        manifest.insert(QLatin1String(key),
                        QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                    {QStringLiteral("code"), 1},
                                    {QStringLiteral("url"), QStringLiteral("https://tessaro.example/download")},
                                    {QStringLiteral("note"), QStringLiteral("The current release.")},
                                    {QStringLiteral("force"), false}});
    }
    server.setReply(QStringLiteral("/update.json"), FakeReply::json(manifest));
}
