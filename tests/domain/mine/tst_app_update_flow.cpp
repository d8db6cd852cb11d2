/*
 * Runs a table of addresses through isOpenableUpdateAddress, which answers yes or no from the text
 * alone. openableAddresses_data fills the table, and QTest then calls openableAddresses once for
 * each row.
 */
#include "domain/mine/app_update_flow.h"

#include <QTest>

using namespace tessaro;

// Which update addresses the flow hands to the system's browser: the web
// over TLS, plain http only on this machine, nothing else.
class TestAppUpdateFlow : public QObject {
    Q_OBJECT

private slots:
    void openableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://dl.example/app-2.0.dmg" << true;
        QTest::newRow("HTTPS upper case") << "HTTPS://dl.example/app" << true;
        QTest::newRow("http elsewhere") << "http://dl.example/app" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/app" << true;
        QTest::newRow("http localhost") << "http://localhost/app" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]/app" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "itms-services://?action=download" << false;
        // The third slash begins the path, so the scheme is an accepted one but the host is empty.
        QTest::newRow("no host") << "https:///app" << false;
        // Scheme and host match the accepted first row; the part before the @ alone turns the
        // answer to no.
        QTest::newRow("user info") << "https://user@dl.example/app" << false;
        QTest::newRow("relative") << "/downloads/app" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank in host") << "https://dl example/app" << false;
    }
    void openableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableUpdateAddress(address), openable);
    }
};

QTEST_MAIN(TestAppUpdateFlow)
#include "tst_app_update_flow.moc"
