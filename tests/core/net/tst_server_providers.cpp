/*
 * Builds a window container by hand, reads the two clients from it and lets both talk to a local
 * fake server. The overrides are in place before the first read, and the server's own record is
 * the evidence: a header on the HTTP request and an accepted WebSocket connection.
 */
#include "core/config/app_config.h"
#include "core/net/api_client.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "fake_messaging_server.h"
#include "preference_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

// A window's container hands out one HTTPS client and one WebSocket service,
// both aimed at the window's configured server and reading the window's own
// credential store.
class TestServerProviders : public QObject {
    Q_OBJECT
private slots:
    void clientsFollowTheWindowsConfigurationAndStore()
    {
        test::FakeMessagingServer server;
        QVERIFY(server.start());
        server.setReply(QStringLiteral("/common/ping"), test::FakeReply::ok(QJsonObject{}));

        // Locals die in reverse order, so the container goes before the store, scheduler and clock
        // it was given.
        test::PreferenceFixture prefs;
        std::unique_ptr<CredentialStore> credentials = prefs.openWindow();
        WindowContainer container;
        container.overrideValue(appConfigProvider, AppConfig::resolve(server.origin().toUtf8()));
        container.overrideInstance(credentialStoreProvider, *credentials);
        container.overrideInstance<Scheduler>(schedulerProvider, prefs.scheduler);
        container.overrideInstance<Clock>(clockProvider, prefs.clock);

        ApiClient& api = container.read(apiClientProvider);
        // Compares addresses: a second read must yield the same object.
        QCOMPARE(&container.read(apiClientProvider), &api);
        WsService& ws = container.read(wsServiceProvider);
        QCOMPARE(&container.read(wsServiceProvider), &ws);

        // Stored after the client exists, so the header check below fails if the token was
        // captured at construction.
        credentials->setString(QStringLiteral("authToken"), QStringLiteral("token-1"));
        bool done = false;
        auto call = [&]() -> QCoro::Task<> {
            co_await api.send(QStringLiteral("/common/ping"));
            done = true;
        };
        auto task = call();
        QTRY_VERIFY(done);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().header("Authorization"), QByteArray("token-1"));

        ws.start();
        QVERIFY(server.ws().waitForConnections(1));
    }
};

QTEST_MAIN(TestServerProviders)
#include "tst_server_providers.moc"
