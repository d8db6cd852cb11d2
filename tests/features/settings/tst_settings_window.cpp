/*
 * Drives the settings pages and the mine tab of the application window by clicks and reads back
 * what the user would see. A test builds its own SettingsRig, starts it, opens a route or sets the
 * home tab index, clicks items by object name and then checks the screen, the router and the
 * session store. What happens after a click arrives through the event loop, so most results are
 * polled with runUntil, waitFor or settleOn and not read straight away. The tests share just the
 * temporary home directory, which has to be in place before the first rig starts.
 */
#include "features/home/home_tab_index.h"
#include "settings_rig.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

class TestSettingsWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    // QtTest runs this before the first test and skips the tests if it fails, so no rig starts
    // without a usable temporary home. The directory is a member and so lives until the test
    // object is destroyed.
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        useTemporaryHome(home_);
    }

    // The card follows the stored user: "is_auth" counts as verified only
    // when it is exactly 1; an empty account leaves the id line empty.
    void theMineTabShowsTheUser_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idLine");
        QTest::addColumn<QString>("authKey");
        // Passing QJsonValue::Undefined leaves the "is_auth" key out, which lets one row test a
        // missing key while others test a wrong number or a wrong type.
        const auto user = [](const QString& account, const QJsonValue& isAuth) {
            QJsonObject out{{QStringLiteral("account"), account},
                            {QStringLiteral("realname"), QStringLiteral("Ann Lee")}};
            if (!isAuth.isUndefined())
                out.insert(QStringLiteral("is_auth"), isAuth);
            return out;
        };
        QTest::newRow("verified") << user(QStringLiteral("ann"), 1) << "Ann Lee"
                                  << "Tessaro ID：ann" << "user.isAuth";
        QTest::newRow("is_auth 2") << user(QStringLiteral("ann"), 2) << "Ann Lee"
                                   << "Tessaro ID：ann" << "user.notAuth";
        QTest::newRow("is_auth text") << user(QStringLiteral("ann"), QStringLiteral("yes"))
                                      << "Ann Lee" << "Tessaro ID：ann" << "user.notAuth";
        QTest::newRow("is_auth missing") << user(QStringLiteral("ann"), QJsonValue::Undefined)
                                         << "Ann Lee" << "Tessaro ID：ann" << "user.notAuth";
        // The two lines of the card are independent: with is_auth 1 and no account the user still
        // shows as verified, and the id line is empty without even its "Tessaro ID" prefix.
        QTest::newRow("no account") << user(QString(), 1) << "Ann Lee" << "" << "user.isAuth";
    }
    void theMineTabShowsTheUser()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, name);
        QFETCH(QString, idLine);
        QFETCH(QString, authKey);
        SettingsRig rig;
        QVERIFY(rig.start(user));
        // The tab is chosen through its provider and not by a click, so this test does not depend
        // on the tab bar. The card appears only after the event loop has run, hence the wait on
        // the next line.
        rig.container().read(homeTabIndexProvider).setIndex(3);
        QVERIFY(rig.waitFor(QStringLiteral("mineProfileCard")));
        QCOMPARE(textOf(findItem(rig.window(), QStringLiteral("mineName"))), name);
        QCOMPARE(textOf(findItem(rig.window(), QStringLiteral("mineIdLine"))), idLine);
        QCOMPARE(textOf(findItem(rig.window(), QStringLiteral("mineAuthText"))), rig.t(authKey));
        // The picture has one fixed name, so a single data row saves it and the other rows do not
        // overwrite it.
        if (QByteArray(QTest::currentDataTag()) == "verified")
            rig.saveShot(QStringLiteral("mine-tab-500"));

        // The card, the settings row and the QR button each open their page.
        QVERIFY(rig.click(QStringLiteral("mineSettingRow")));
        QVERIFY(rig.settleOn(QStringLiteral("/mine/setting")));
        // The next button lies on the mine tab, so the opened page must be popped before it can be
        // clicked.
        rig.router().pop();
        QVERIFY(rig.click(QStringLiteral("mineQrButton")));
        QVERIFY(rig.settleOn(QStringLiteral("/index/qrcode")));
        rig.router().pop();
        QVERIFY(rig.click(QStringLiteral("mineName")));
        QVERIFY(rig.settleOn(QStringLiteral("/mine/profile")));
    }

    // The round-avatar switch changes the card at once, and the rows of a
    // section get a hairline between each two.
    void theDisplaySwitchReshapesTheCard()
    {
        SettingsRig rig;
        QVERIFY(rig.start());
        rig.container().read(homeTabIndexProvider).setIndex(3);
        QQuickItem* avatar = rig.waitFor(QStringLiteral("mineProfileAvatar"));
        QVERIFY(avatar);
        // The radius before the switch is the yardstick: the test asks for a larger one later and
        // not for a fixed number, so a change of avatar size does not break it.
        const qreal square = avatar->property("radius").toReal();
        QVERIFY(rig.open(QStringLiteral("/mine/setting/display"),
                         QStringLiteral("displaySettingPage")));
        QVERIFY(rig.click(QStringLiteral("displayCircleAvatar")));
        // The stored setting is waited for first. The radius is then read with no further wait, so
        // a card that lagged behind the setting would fail on the next line.
        QVERIFY(rig.runUntil([&] { return rig.sessionStore().state().setting.circleAvatar; }));
        QVERIFY(avatar->property("radius").toReal() > square);
        QQuickItem* page = findItem(rig.window(), QStringLiteral("displaySettingPage"));
        // A section of n rows has n - 1 hairlines, so the two rows of this page, round avatar and
        // language, give exactly one.
        QCOMPARE(SettingsRig::countItems(page, QStringLiteral("mineListDivider")), 1);
    }

    // Below 900 px the phone list, from 900 px (desktop features on) the
    // two panes; a category shows its own rows.
    void theSettingsBodyFollowsTheWidth()
    {
        SettingsRig rig;
        // With desktop features on and a width of 899, one pixel short of the limit, the phone
        // list must still appear. This shows that the flag alone does not bring the two panes.
        rig.desktop = true;
        QVERIFY(rig.start({{QStringLiteral("account"), QStringLiteral("ann")}}, 899));
        QVERIFY(rig.open(QStringLiteral("/mine/setting"), QStringLiteral("settingPhoneBody")));
        QVERIFY(rig.waitFor(QStringLiteral("settingRowAbout")));
        rig.saveShot(QStringLiteral("settings-899"));
        // The loader swaps its item when the width crosses the limit, so the item is looked up
        // anew on each call. An empty name comes back while there is no loader or no item, and the
        // polling simply goes on.
        const auto body = [&] {
            QQuickItem* loader = findItem(rig.window(), QStringLiteral("settingBody"));
            auto* item = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return item ? item->objectName() : QString();
        };
        rig.resize(900);
        QVERIFY(SettingsRig::waitQuietly([&] { return body() == u"settingDesktopBody"; }));
        QVERIFY(rig.waitFor(QStringLiteral("settingPaneHeader")));
        QVERIFY(rig.waitFor(QStringLiteral("settingRowProfile")));
        rig.saveShot(QStringLiteral("settings-900"));
        // Searches inside the pane's loaded item and not the whole window, so a row of the same
        // name elsewhere cannot count. It gives false while the pane is empty.
        const auto paneHas = [&](const QString& row) {
            QQuickItem* loader = findItem(rig.window(), QStringLiteral("settingPane"));
            auto* item = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return item && findItem(item, row);
        };
        QVERIFY(rig.click(QStringLiteral("settingCategory3")));
        // Both halves are needed: the new category's row must be there and the profile row of the
        // earlier one gone, otherwise a pane that merely added rows would pass.
        QVERIFY(SettingsRig::waitQuietly([&] {
            return paneHas(QStringLiteral("settingRowAbout")) &&
                   !paneHas(QStringLiteral("settingRowProfile"));
        }));
        // The wait above has just found a row in this pane, so the loader and its item exist and
        // are followed here without null checks.
        QQuickItem* pane = findItem(rig.window(), QStringLiteral("settingPane"))
                               ->property("item")
                               .value<QQuickItem*>();
        QCOMPARE(textOf(findItem(findItem(pane, QStringLiteral("settingRowAbout")),
                                 QStringLiteral("mineListItemValue"))),
                 QStringLiteral("Version 1.0.0"));
        rig.saveShot(QStringLiteral("settings-900-help"));
        // Going back to 899 shows that the layout follows the width in both directions and is not
        // fixed once the panes have appeared.
        rig.resize(899);
        QVERIFY(SettingsRig::waitQuietly([&] { return body() == u"settingPhoneBody"; }));
    }

    // Cancelling the sign-out keeps the session; confirming signs out and
    // leaves only the login page, with the session's stores cleared.
    void signingOutFromSettings()
    {
        SettingsRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/setting"), QStringLiteral("settingPhoneBody")));
        QVERIFY(rig.click(QStringLiteral("settingRowLogout")));
        QVERIFY(rig.click(QStringLiteral("dialogAction0")));
        // The first dialog must be gone before the row is clicked again, or the later look-ups by
        // name could meet the dialog that was cancelled.
        QVERIFY(rig.runUntil([&] { return !findItem(rig.window(), QStringLiteral("velicDialog")); }));
        QVERIFY(rig.sessionStore().state().signedIn());
        QCOMPARE(rig.router().currentPath(), QStringLiteral("/mine/setting"));

        QVERIFY(rig.click(QStringLiteral("settingRowLogout")));
        QCOMPARE(textOf(rig.waitFor(QStringLiteral("dialogActionLabel1"))), rig.t("user.exit"));
        QVERIFY(rig.click(QStringLiteral("dialogAction1")));
        QVERIFY(rig.settleOn(QStringLiteral("/login")));
        // The router's path and the depth of the StackView are separate states. A depth of 1
        // proves that the settings page and the home page have left the view and are not just
        // covered by the login page.
        QVERIFY(rig.runUntil([&] {
            return rig.router().currentPath() == u"/login" &&
                   findItem(rig.window(), QStringLiteral("routerStack"))
                           ->property("depth")
                           .toInt() == 1;
        }));
        QVERIFY(!rig.sessionStore().state().signedIn());
        QVERIFY(!rig.sessionStore().state().user);
        // The token's removal from the secret store is polled, since it may finish after the
        // session state has already turned to signed out.
        QVERIFY(rig.runUntil([&] {
            return !rig.harness.secrets().values.contains(QStringLiteral("authToken"));
        }));
    }

    // A switch stores "appSetting" and publishes it; nothing is sent.
    void aNotificationSwitchPersistsLocally()
    {
        SettingsRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/setting/notification"),
                         QStringLiteral("notificationSettingPage")));
        // Starting the app sends requests of its own, so the count is taken here and
        // mid(sentBefore) below yields only those sent after the click.
        const auto sentBefore = rig.server.requests().size();
        QVERIFY(rig.click(QStringLiteral("notificationVibrate")));
        QVERIFY(rig.runUntil([&] { return !rig.sessionStore().state().setting.vibrateStatus; }));
        QVERIFY(rig.sessionStore().state().setting.voiceStatus);
        // The file may be missing or half written while the app saves it. Either case gives false
        // and the next round reads it again.
        QVERIFY(rig.runUntil([&] {
            QFile file(rig.harness.paths().config() + QStringLiteral("/preferences.json"));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // "appSetting" is a string that itself holds JSON, so the file is parsed once for the
            // outer object and the string a second time for the setting.
            const QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
            const QJsonObject setting =
                QJsonDocument::fromJson(prefs.value(u"appSetting").toString().toUtf8()).object();
            // Comparing with a JSON false and not calling toBool() matters: a missing key is
            // undefined, which toBool() would also turn into false.
            return setting.value(u"vibrateStatus") == QJsonValue(false);
        }));
        const auto sent = rig.server.requests().mid(sentBefore);
        // Unrelated requests may still arrive in the background, so only a path beginning with the
        // update address fails the test.
        for (const RecordedRequest& request : sent)
            QVERIFY2(!request.path.startsWith(u"/enterprise/im/update"), qPrintable(request.path));
        rig.saveShot(QStringLiteral("notification-500"));
    }

    // The language dialog: a language re-translates the window, cancelling
    // changes nothing.
    void theLanguagePickerRetranslates()
    {
        SettingsRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/setting/display"),
                         QStringLiteral("displaySettingPage")));
        QVERIFY(rig.click(QStringLiteral("displayLanguageRow")));
        QVERIFY(rig.waitFor(QStringLiteral("languageRow_de")));
        QQuickItem* check = findItem(findItem(rig.window(), QStringLiteral("languageRow_en")),
                                     QStringLiteral("languageCheck"));
        QVERIFY(check && check->isVisible());
        rig.saveShot(QStringLiteral("language-500"));
        QVERIFY(rig.click(QStringLiteral("dialogAction0")));
        QVERIFY(rig.runUntil([&] { return !findItem(rig.window(), QStringLiteral("languageRow_de")); }));
        // The dialog has closed by now, so an unchanged code shows that cancelling applied
        // nothing.
        QCOMPARE(rig.container().read(appI18nProvider).code(), QStringLiteral("en"));

        QVERIFY(rig.click(QStringLiteral("displayLanguageRow")));
        QVERIFY(rig.click(QStringLiteral("languageRow_de")));
        QVERIFY(rig.runUntil([&] { return rig.container().read(appI18nProvider).code() == u"de"; }));
        // List rows share the title's object name, so the row is found first and the title inside
        // it.
        const auto rowTitle = [&](const QString& row) {
            return textOf(findItem(findItem(rig.window(), row), QStringLiteral("mineListItemTitle")));
        };
        // The display page was open before the language changed, so the German title proves that
        // existing items are translated anew without reopening the page.
        QVERIFY(rig.runUntil(
            [&] { return rowTitle(QStringLiteral("displayCircleAvatar")) == u"Runde Profilbilder"; }));
        QVERIFY(rig.runUntil([&] {
            return findItem(rig.window(), QStringLiteral("displayLanguageRow"))
                       ->property("value")
                       .toString() == u"Deutsch";
        }));
        rig.saveShot(QStringLiteral("display-de-500"));
    }

};

// These tests need windows, so the macro that creates a GUI application is used. The class is
// declared in a .cpp file, which is why its moc output is included below.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
