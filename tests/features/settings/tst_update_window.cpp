/*
 * Tests the update check from the server's manifest to the address handed to the installer, both
 * at start-up and from the about page. A test puts a reply for "/update.json" on the fake server,
 * starts a SettingsRig and then looks at the requests sent, the toasts shown and the installer's
 * list of opened addresses. The reply and the platform are set before start(), because the
 * start-up check can run as soon as the app is up. Claims that nothing more happens are checked
 * after the event loop has run on for a while.
 */
#include "settings_rig.h"

#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Builds a manifest with an entry for macOS alone, so a test that expects an update has to set the
// rig's platform to macos.
QJsonObject manifestWith(const QString& version, const QString& url)
{
    return {{QStringLiteral("macos"),
             QJsonObject{{QStringLiteral("version"), version},
                         {QStringLiteral("code"), 0},
                         {QStringLiteral("url"), url},
                         {QStringLiteral("note"), QStringLiteral("fixes")}}}};
}

} // namespace

class TestUpdateWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    // The home directory is redirected before any rig starts, and a failure here keeps the tests
    // from running at all.
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        useTemporaryHome(home_);
    }

    // The start-up check runs once per process: a sign-out and a new
    // sign-in bring the home screen back without a second check.
    void theStartupCheckRunsOncePerProcess()
    {
        SettingsRig rig;
        rig.platform = TargetPlatform::macos;
        rig.server.setReply(QStringLiteral("/update.json"),
                            FakeReply::json(manifestWith(QStringLiteral("9.0.0"),
                                                         QStringLiteral("https://dl.example/app"))));
        QVERIFY(rig.start());
        // The installer is null-checked on each round because it may not exist yet when start()
        // returns.
        QVERIFY(rig.runUntil([&] { return rig.installer && !rig.installer->opened.isEmpty(); }));
        QCOMPARE(rig.installer->opened, QStringList{QStringLiteral("https://dl.example/app")});

        // The user is copied out first, since clearing the session empties the stored one and the
        // new sign-in needs it again.
        const UserInfo user = *rig.sessionStore().state().user;
        rig.sessionStore().clearSession();
        QVERIFY(rig.settleOn(QStringLiteral("/login")));
        rig.sessionStore().applyLogin(user, rig.session.issueToken(rig.userId));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(rig.waitFor(QStringLiteral("homeTabBar")));
        // The condition is never true, so the event loop runs for the whole time limit. A late
        // second check would show up in the counts below; without this wait they could be read too
        // early.
        rig.runUntil([] { return false; }, 2000);
        QCOMPARE(rig.server.requestsTo(QStringLiteral("/update.json")).size(), 1);
        QCOMPARE(rig.installer->opened.size(), 1);
    }

    // The about page's manual check: its toasts, and only web addresses open.
    void theManualCheck_data()
    {
        QTest::addColumn<bool>("linux");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("toastKey");
        QTest::addColumn<QString>("opened");
        // The manifest is passed on as bytes, so that the same column can also carry replies that
        // are not a manifest, such as "down" or "[1, 2]".
        const auto entry = [](const QString& version, const QString& url) {
            return QJsonDocument(manifestWith(version, url)).toJson();
        };
        const QString web = QStringLiteral("https://dl.example/app");
        QTest::newRow("newer") << false << 200 << entry("2.0", web) << "" << web;
        QTest::newRow("same version") << false << 200 << entry("1.0", web) << "app.noNv" << "";
        // A newer version without an address is treated as no new version, since there would be
        // nothing to open.
        QTest::newRow("empty url") << false << 200 << entry("2.0", "") << "app.noNv" << "";
        QTest::newRow("unreachable") << false << 500 << QByteArray("down") << "app.checkFail"
                                     << "";
        QTest::newRow("not an object") << false << 200 << QByteArray("[1, 2]")
                                       << "app.checkFail" << "";
        // This row and the next two offer a newer version at an address that must not open. Plain
        // http is among them, so of the addresses tried here only the https one reaches the
        // installer.
        QTest::newRow("file address") << false << 200 << entry("2.0", "file:///etc/passwd") << "" << "";
        QTest::newRow("script address") << false << 200 << entry("2.0", "javascript:alert(1)") << "" << "";
        QTest::newRow("plain http") << false << 200 << entry("2.0", "http://dl.example/app") << "" << "";
        // The manifest is the same as in the "newer" row, yet on Linux the answer is "no new
        // version" and the server is not asked.
        QTest::newRow("linux") << true << 200 << entry("2.0", web) << "app.noNv" << "";
    }
    void theManualCheck()
    {
        QFETCH(bool, linux);
        QFETCH(int, status);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, toastKey);
        QFETCH(QString, opened);
        SettingsRig rig;
        if (!linux)
            rig.platform = TargetPlatform::macos;
        // The start-up check of this process has already run.
        rig.harness.hub().claimOnce(QStringLiteral("startupUpdateCheck"));
        rig.server.setReply(QStringLiteral("/update.json"), FakeReply::raw(status, manifest));
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/about"), QStringLiteral("aboutPage")));
        if (QByteArray(QTest::currentDataTag()) == "newer")
            rig.saveShot(QStringLiteral("about-500"));
        QVERIFY(rig.click(QStringLiteral("aboutUpdateRow")));
        if (!toastKey.isEmpty())
            QVERIFY(rig.toasted(toastKey));
        // An empty value skips the wait. That nothing was opened is then shown by the count after
        // the quiet time.
        if (!opened.isEmpty())
            QVERIFY(rig.runUntil(
                [&] { return rig.installer && rig.installer->opened == QStringList{opened}; }));
        rig.runUntil([] { return false; }, 2000);
        // The installer can still be null when nothing was opened, which counts as 0.
        QCOMPARE(rig.installer ? rig.installer->opened.size() : 0, opened.isEmpty() ? 0 : 1);
        // Compares two booleans: on Linux there must be no request, and on macOS at least one.
        QCOMPARE(rig.server.requestsTo(QStringLiteral("/update.json")).isEmpty(), linux);
    }
};

QTEST_MAIN(TestUpdateWindow)
#include "tst_update_window.moc"
