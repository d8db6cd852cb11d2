/*
 * Runs UpdateApi against a fake HTTP server on a fake clock and checks what one manifest fetch
 * returns, how it fails and what it sends. Tests that need a server build their own Harness,
 * script a reply for the manifest path, start fetchManifest inside a TaskProbe and let the event
 * loop run until the probe is done. They then check the value or the error type and text, and
 * mostly the server's request log too. Timeouts are reached by advancing the scheduler, not by
 * waiting.
 */
#include "core/config/app_config.h"
#include "data/api/update_api.h"
#include "data/model/app_update.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;

// Lets Qt Test store a FakeReply in a data column and fetch it back. It has to stand outside any
// namespace and before the first addColumn<FakeReply>.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

const QString kPath = QStringLiteral("/update.json");

// Member order matters: scheduler is built from clock, so clock comes first. Since api is last, it
// is destroyed before the scheduler it was given and the server it calls.
class Harness {
public:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    std::unique_ptr<UpdateApi> api;

    // The server has to be running first, because its origin becomes the API host from which the
    // manifest URL is built. Until this returns true, api is null, so tests verify the result
    // before using it.
    bool start()
    {
        if (!server.start())
            return false;
        const AppConfig config = AppConfig::resolve(server.origin().toUtf8());
        api = std::make_unique<UpdateApi>(UpdateApi::manifestUrlFor(config), scheduler);
        return true;
    }
};

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// written in: "macos" comes out before "windows" here. That makes plain string comparison enough.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestUpdateApi : public QObject {
    Q_OBJECT

private slots:
    void theManifestLiesAtTheRootOfTheApiHost()
    {
        const AppConfig built = AppConfig::build();
        QCOMPARE(UpdateApi::manifestUrlFor(built).toString(),
                 QStringLiteral("https://") + built.host + QStringLiteral("/update.json"));
        // An origin with its own scheme and port must keep both; the Harness relies on this to
        // reach its local server.
        const AppConfig local = AppConfig::resolve("http://127.0.0.1:8123");
        QCOMPARE(UpdateApi::manifestUrlFor(local).toString(),
                 QStringLiteral("http://127.0.0.1:8123/update.json"));
    }

    void repliesGiveAManifestOrAFailure_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("manifest"); // compact JSON; "" = the call fails
        QTest::addColumn<QString>("failure");  // the failure's text, or its start ending in "…"

        const QJsonObject manifest{
            {"windows", QJsonObject{{"url", "https://dl.example/w.exe"}, {"version", "1.2.0"}}},
            {"macos", QJsonObject{{"url", "https://dl.example/m.dmg"}}}};
        // Valid JSON of the wrong shape has this fixed message, while text that does not parse is
        // matched by prefix only, as its tail varies.
        const QString notObject = UpdateManifestFormatError::notAnObjectMessage();

        QTest::newRow("an object") << FakeReply::json(manifest) << compact(manifest) << QString();
        QTest::newRow("served as plain text")
            << FakeReply::raw(200, QJsonDocument(manifest).toJson()) << compact(manifest)
            << QString();
        // "{}" is not an empty string, so this row takes the success branch: a manifest without
        // platforms is still a manifest.
        QTest::newRow("an object without any platform")
            << FakeReply::json(QJsonObject{}) << QStringLiteral("{}") << QString();
        QTest::newRow("a list") << FakeReply::json(QJsonArray{manifest}) << QString() << notObject;
        QTest::newRow("a text") << FakeReply::raw(200, "\"1.2.0\"") << QString() << notObject;
        QTest::newRow("null") << FakeReply::raw(200, "null") << QString() << notObject;
        QTest::newRow("malformed") << FakeReply::raw(200, "{\"windows\":") << QString()
                                   << QStringLiteral("更新清单 JSON 格式错误：…");
        QTest::newRow("an empty body")
            << FakeReply::empty() << QString() << QStringLiteral("更新清单 JSON 格式错误：…");
        QTest::newRow("an HTML page")
            << FakeReply::raw(200, "<html>maintenance</html>", "text/html") << QString()
            << QStringLiteral("更新清单 JSON 格式错误：…");
        // The body is a valid object, so only the status can make this call fail. The 500 row
        // works the same way.
        QTest::newRow("404") << FakeReply::raw(404, "{\"windows\":{}}") << QString()
                             << QStringLiteral("HTTP 404");
        QTest::newRow("500") << FakeReply::json(manifest, 500) << QString()
                             << QStringLiteral("HTTP 500");
        // The value alone fills the limit with one-byte characters; the braces, key and quotes
        // then push the body past it.
        QTest::newRow("a body past the size limit")
            << FakeReply::json(QJsonObject{{"note", QString(UpdateApi::maxBodyBytes, u'x')}})
            << QString() << QStringLiteral("回复太大…");
        // A lone "…" leaves an empty prefix, which every text starts with, so this row pins the
        // error type but not its wording.
        QTest::newRow("reset in the middle of the body")
            << FakeReply::json(QJsonObject{{"pad", QString(400, u'x')}}).resetAfter() << QString()
            << QStringLiteral("…");
    }
    void repliesGiveAManifestOrAFailure()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, manifest);
        QFETCH(QString, failure);

        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath, reply);
        TaskProbe<QJsonObject> call(h.api->fetchManifest());
        QTRY_VERIFY(call.done());
        if (manifest.isEmpty()) {
            QVERIFY(call.failed());
            if (failure.endsWith(u'…')) {
                failure.chop(1);
                QVERIFY2(call.errorText().startsWith(failure), qPrintable(call.errorText()));
            } else {
                QCOMPARE(call.errorText(), failure);
            }
            // The expected type follows from the expected text: manifest format errors share this
            // prefix, and all other failures must be HttpFetchError. Chopping the "…" above leaves
            // the prefix intact.
            if (failure.startsWith(u"更新清单"))
                QVERIFY(call.failedWith<UpdateManifestFormatError>());
            else
                QVERIFY(call.failedWith<HttpFetchError>());
        } else {
            QVERIFY2(call.succeeded(), qPrintable(call.errorText()));
            QCOMPARE(compact(call.value()), manifest);
        }
        // Holds for the failing rows as well, so a failed fetch is not retried.
        QCOMPARE(h.server.requestsTo(kPath).size(), 1);
        const auto& seen = h.server.requests().first();
        QCOMPARE(seen.method, QByteArrayLiteral("GET"));
        // The manifest request must carry neither credentials nor client identifiers.
        for (const char* header : {"Authorization", "clientId", "cid", "Cookie"})
            QVERIFY2(!seen.hasHeader(header), header);
    }

    // Nothing is kept: every call asks the server again.
    void everyCallFetchesAgain()
    {
        Harness h;
        QVERIFY(h.start());
        // The replies are used in order, one per request. The second call starts only after the
        // first has finished, so it is the one that gets the manifest.
        h.server.setReplies(
            kPath, {FakeReply::raw(404, ""), FakeReply::json(QJsonObject{{"ios", QJsonObject{}}})});
        TaskProbe<QJsonObject> first(h.api->fetchManifest());
        QTRY_VERIFY(first.done());
        QVERIFY(first.failed());
        TaskProbe<QJsonObject> second(h.api->fetchManifest());
        QTRY_VERIFY(second.done());
        QVERIFY(second.succeeded());
        QCOMPARE(compact(second.value()), QStringLiteral("{\"ios\":{}}"));
        QCOMPARE(h.server.requestsTo(kPath).size(), 2);
    }

    void aSilentServerTimesOut()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath, FakeReply::json(QJsonObject{}).heldUntilReleased());
        TaskProbe<QJsonObject> call(h.api->fetchManifest());
        // The request must have reached the server before fake time moves, so that the timeout
        // measured is that of a waiting reply.
        QVERIFY(h.server.waitForRequests(1));
        h.scheduler.advance(UpdateApi::receiveTimeoutMs - 1);
        // Gives a timeout that fired too early the chance to finish the call, so the next check
        // would notice it.
        QCoreApplication::processEvents();
        QVERIFY(!call.done());
        // Now exactly receiveTimeoutMs has passed since the request, and the call must end.
        h.scheduler.advance(1);
        QTRY_VERIFY(call.done());
        QVERIFY(call.failedWith<HttpFetchError>());
        QCOMPARE(call.errorText(), QStringLiteral("请求超时"));
        // Released only after the checks, so the held reply cannot complete the call before the
        // timeout does.
        h.server.releaseHeld();
    }

    void aRedirectToAnotherOriginIsNotFollowed()
    {
        Harness h;
        QVERIFY(h.start());
        FakeReply moved = FakeReply::raw(302, "");
        moved.headers.append(qMakePair(QByteArrayLiteral("Location"),
                                       QByteArrayLiteral("https://evil.example/u.json")));
        h.server.setReply(kPath, moved);
        TaskProbe<QJsonObject> call(h.api->fetchManifest());
        QTRY_VERIFY(call.done());
        QVERIFY(call.failedWith<HttpFetchError>());
        // Counts requests to any path, so neither a retry nor a second request to this server goes
        // unnoticed.
        QCOMPARE(h.server.requests().size(), 1);
    }

    // A Linux build has no key in the manifest, so it never finds an update,
    // whatever the manifest holds.
    void aLinuxBuildFindsNoEntry()
    {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
        // Q_OS_LINUX is also defined on Android, hence the exclusion in the condition above.
        Harness h;
        QVERIFY(h.start());
        const QJsonObject entry{{"url", "https://dl.example/x"}, { "version", "9.9.9" }};
        h.server.setReply(kPath, FakeReply::json(QJsonObject{{"android", entry},
                                                             {"ios", entry},
                                                             {"windows", entry},
                                                             {"macos", entry},
                                                             {"linux", entry},
                                                             { "",
                                                               entry }}));
        TaskProbe<QJsonObject> call(h.api->fetchManifest());
        QTRY_VERIFY(call.done());
        QVERIFY(call.succeeded());
        QCOMPARE(appUpdatePlatformKey(), QString());
        // The fetch succeeded and the manifest has entries, even one under "linux", so finding
        // nothing is due to the key alone.
        QVERIFY(!appUpdateEntryOf(call.value(), appUpdatePlatformKey()));
#else
        // Other platforms report the test as skipped rather than passed.
        QSKIP("only a Linux build has no manifest key");
#endif
    }
};

// Creates a QCoreApplication, which supplies the event loop without needing a display. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUpdateApi)
#include "tst_update_api.moc"
