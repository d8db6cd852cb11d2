/*
 * Checks how a site name is normalised and how the application's addresses are derived from its
 * scheme and host. The rest covers the server override handled by AppConfig::resolve(). A loopback
 * address replaces the built-in server without a log line about it, while other values are dropped
 * with exactly one such line and leave the result equal to AppConfig::build().
 */
#include "core/config/app_config.h"
#include "core/config/app_info.h"
#include "log_capture.h"

#include <QTest>

using namespace tessaro;

class TestAppConfig : public QObject {
    Q_OBJECT
private slots:
    // The rows show that case, surrounding whitespace, hyphens and underscores are ignored when a
    // name is compared with the known ones: " I-m " counts as "im" and yields "Tessaro".
    void siteName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server default") << "Im" << "Tessaro";
        QTest::newRow("empty") << "" << "Tessaro";
        QTest::newRow("capitals, blanks, hyphen") << " I-m " << "Tessaro";
        QTest::newRow("tab and underscore") << "\tI_M\n" << "Tessaro";
        QTest::newRow("quenvar") << "Quenvar" << "Tessaro";
        QTest::newRow("quenvar im, capitals and underscore") << "QUENVAR_IM" << "Tessaro";
        QTest::newRow("duredirod") << "Dure-Dirod" << "Tessaro";
        // Names that do not match come back untouched, including blanks and capitals, so the
        // clean-up serves the comparison only. "imx" shows that the whole name must match, not
        // just its beginning.
        QTest::newRow("other name kept as given") << "My IM" << "My IM";
        QTest::newRow("blanks and capitals kept") << "  Acme Chat " << "  Acme Chat ";
        QTest::newRow("near miss") << "imx" << "imx";
    }
    void siteName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(AppInfo::siteName(name), expected);
    }

    // The footer names the system the build is for: "Tessaro for 1.0.0" left
    // the reader asking "for what".
    void footer() { QCOMPARE(AppInfo::footer(QStringLiteral("Tessaro")), QStringLiteral("Tessaro for Linux 1.0.0")); }

    void addressesFollowSchemeAndHost()
    {
        // Only the host is set, so the expected values also pin the defaults: scheme https and
        // environment prod.
        AppConfig config;
        config.host = QStringLiteral("im.example");
        QCOMPARE(config.apiBase(), QStringLiteral("https://im.example"));
        QCOMPARE(config.wssUrl(), QStringLiteral("wss://im.example/wss"));
        QCOMPARE(config.newMessageSoundUrl(), QStringLiteral("https://im.example/static/voice/notify.mp3"));
        QCOMPARE(config.hangUpToneUrl(), QStringLiteral("https://im.example/static/voice/guaduan.mp3"));
        QCOMPARE(config.toString(), QStringLiteral("AppConfig(prod, https://im.example)"));
        QCOMPARE(appEnvText(config.env), QStringLiteral("AppEnv.prod"));
    }

    void wssStaysSecureWhateverTheScheme()
    {
        AppConfig config;
        // The http scheme does not weaken the socket address for an ordinary host. Compare the
        // rows of loopbackOverride, where http on a loopback host gives ws.
        config.scheme = QStringLiteral("http");
        config.host = QStringLiteral("im.example");
        QVERIFY(config.wssUrl().startsWith(u"wss://"));
    }

    void loopbackOverride_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("wssUrl");
        QTest::newRow("ipv4 with port") << QByteArray("http://127.0.0.1:8080") << "http://127.0.0.1:8080"
                                        << "ws://127.0.0.1:8080/wss";
        QTest::newRow("trailing slash") << QByteArray("http://127.0.0.1:9/") << "http://127.0.0.1:9"
                                        << "ws://127.0.0.1:9/wss";
        QTest::newRow("other loopback") << QByteArray("http://127.1.2.3:1") << "http://127.1.2.3:1"
                                        << "ws://127.1.2.3:1/wss";
        QTest::newRow("localhost") << QByteArray("http://localhost:7000") << "http://localhost:7000"
                                   << "ws://localhost:7000/wss";
        // The brackets have to survive in both addresses, as they separate the IPv6 address from
        // the port.
        QTest::newRow("ipv6") << QByteArray("http://[::1]:7000") << "http://[::1]:7000"
                              << "ws://[::1]:7000/wss";
        QTest::newRow("https loopback keeps wss") << QByteArray("https://127.0.0.1:8443")
                                                  << "https://127.0.0.1:8443" << "wss://127.0.0.1:8443/wss";
    }
    void loopbackOverride()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, apiBase);
        QFETCH(QString, wssUrl);
        test::LogCapture log;
        const AppConfig config = AppConfig::resolve(value);
        QCOMPARE(config.apiBase(), apiBase);
        QCOMPARE(config.wssUrl(), wssUrl);
        // An accepted override is not reported; a line naming the variable marks a refusal.
        QVERIFY(log.linesContaining(QStringLiteral("TESSARO_SERVER")).isEmpty());
    }

    void nonLoopbackOverrideIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("private address") << QByteArray("http://192.168.0.1:8080");
        QTest::newRow("public host") << QByteArray("http://evil.example");
        // The host only starts like a loopback address, so a prefix comparison would wrongly
        // accept it.
        QTest::newRow("loopback-looking name") << QByteArray("http://127.0.0.1.evil.example");
        // Text before "@" in a URL is user information. The host is what follows it, and that is
        // not loopback.
        QTest::newRow("userinfo trick") << QByteArray("http://127.0.0.1@evil.example/");
        QTest::newRow("other scheme") << QByteArray("ftp://127.0.0.1:21");
        // The host is loopback here, but a path beyond a lone "/" is enough for refusal.
        QTest::newRow("path") << QByteArray("http://127.0.0.1:80/api");
        QTest::newRow("not a url") << QByteArray("127.0.0.1:8080");
        QTest::newRow("unspecified") << QByteArray("http://0.0.0.0:80");
    }
    void nonLoopbackOverrideIsIgnored()
    {
        QFETCH(QByteArray, value);
        test::LogCapture log;
        // A refused value must not leak in part: the whole configuration has to equal the built-in
        // one.
        QCOMPARE(AppConfig::resolve(value), AppConfig::build());
        QCOMPARE(log.linesContaining(QStringLiteral("TESSARO_SERVER")).size(), 1);
        // The size check above guarantees a first line, because a failed QCOMPARE leaves the
        // function.
        QVERIFY(log.lines().constFirst().startsWith(u"[配置] "));
    }

    void noOverrideIsTheBuild()
    {
        test::LogCapture log;
        // An empty value means that no override was given, so unlike a refused one it logs nothing
        // at all.
        QCOMPARE(AppConfig::resolve({}), AppConfig::build());
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(AppConfig::build().scheme, QStringLiteral("https"));
        QVERIFY(AppConfig::build().wssUrl().startsWith(u"wss://"));
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_app_config.moc"
