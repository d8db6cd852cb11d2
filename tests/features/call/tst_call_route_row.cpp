/*
 * Checks how the STUN/TURN text of a site's configuration becomes the row's value and colour, the
 * lines and warnings of its sheet, and the copied text. Each data row writes a settings file,
 * starts a rig, opens the call settings page and only then applies the configuration to the
 * session store, so the row has to follow a change while it is shown. What the page displays is
 * read back by object name and compared with the expected columns and with the model's route.
 */
#include "../settings/settings_rig.h"
#include "core/model/global_config.h"
#include "core/util/app_paths.h"
#include "domain/call/call_media_config.h"
#include "features/call/call_route_row_model.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Walks the item tree depth first, parent before children, so the texts come in the order of the
// child items and can be compared with a list. A null root gives an empty list.
QStringList textsOf(QQuickItem* root, const QString& name)
{
    QStringList out;
    if (!root)
        return out;
    // isVisible is also false under a hidden parent, so a line that exists but is not shown counts
    // as absent.
    if (root->objectName() == name && root->isVisible())
        out.append(root->property("text").toString());
    for (QQuickItem* child : root->childItems())
        out.append(textsOf(child, name));
    return out;
}

// A settings file naming the built-in STUN list and its fallback (reserved
// names: nothing is contacted), where the rig's windows read it.
bool writeStunSettings(const AppPaths& paths)
{
    const QString file = paths.settingsFile();
    // QFile does not create missing folders, so the open below would fail in a fresh home.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Six servers stand in the list; the check of the copied text counts on that number and on the
    // first entry.
    out.write(R"({"stunServers": ["stun:a.stun.example:3478", "stun:b.stun.example:19302",
        "stun:c.stun.example:19302", "stun:d.stun.example:19302", "stun:e.stun.example:19302",
        "stun:f.stun.example:19302"], "stunFallback": "stun:fallback.stun.example:3478"})");
    // The file is flushed and closed as it leaves scope here, before the caller starts the rig
    // that reads it.
    return true;
}

} // namespace

class TestCallRouteRow : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    // Runs once, ahead of the data rows. The directory is a member so that it lasts as long as the
    // test object.
    void initTestCase() { useTemporaryHome(home_); }

    // The row and its sheet through the real settings page, for the site's
    // call settings as the server hands them out.
    void routeRowAndSheet_data()
    {
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("valueKey");
        QTest::addColumn<QColor>("valueColour");
        // Whether the sheet must show the note on the fallback; siteLines counts the fallback as a
        // site line as well.
        QTest::addColumn<bool>("fallbackNote");
        QTest::addColumn<int>("siteLines");
        QTest::addColumn<QString>("authKey");
        QTest::addColumn<QStringList>("warnedEntries");
        QTest::addColumn<int>("width");

        const QColor green(0x39, 0xB5, 0x4A), orange(0xF3, 0x7B, 0x1D);
        // Separators alone yield no entry, so the one site line is the fallback from the settings
        // file.
        QTest::newRow("blanks and commas: the fallback, STUN only")
            << " , ,, " << "" << "" << "call.routeStunOnly" << orange << true << 1
            << "call.routeNoAuth" << QStringList{} << 500;
        // Comma and blank together separate two entries, and one TURN entry is enough to make the
        // whole route count as TURN.
        QTest::newRow("TURN with a bare host after it")
            << "turn:relay.example.org:3478, stun.example.org" << "u" << "p" << "call.routeTurn"
            << green << false << 2 << "call.routeAuth" << QStringList{} << 1200;
        QTest::newRow("capital TURN scheme counts")
            << "TURN:relay.example.org" << "" << "" << "call.routeTurn" << green << false << 1
            << "call.routeNoAuth" << QStringList{} << 500;
        // Here a blank alone separates the entries. The TURN value comes from turn@relay; turnhost
        // has neither a scheme nor the turn@ form, so it is listed but warned about.
        QTest::newRow("a host beginning with turn is warned about, turn@ is not")
            << "turnhost.example.org turn@relay.example.org" << "" << "secret" << "call.routeTurn"
            << green << false << 2 << "call.routeAuth" << QStringList{"turnhost.example.org"} << 500;
        // The same bare host without a TURN entry beside it: the value falls back to STUN only,
        // which shows that the name alone does not count.
        QTest::newRow("a bare turn host alone: STUN only, warned")
            << "turnhost.example.org" << "" << "" << "call.routeStunOnly" << orange << false << 1
            << "call.routeNoAuth" << QStringList{"turnhost.example.org"} << 1200;
    }

    void routeRowAndSheet()
    {
        QFETCH(QString, stun);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, valueKey);
        QFETCH(QColor, valueColour);
        QFETCH(bool, fallbackNote);
        QFETCH(int, siteLines);
        QFETCH(QString, authKey);
        QFETCH(QStringList, warnedEntries);
        QFETCH(int, width);

        SettingsRig rig;
        // Must come before start, since the windows take the built-in list and the fallback from
        // this file.
        QVERIFY(writeStunSettings(rig.harness.paths()));
        QVERIFY(rig.start({{QStringLiteral("account"), QStringLiteral("ann")}}, width));
        QVERIFY(rig.open(QStringLiteral("/mine/setting/call"), QStringLiteral("callSettingPage")));
        QQuickItem* row = rig.waitFor(QStringLiteral("callRouteRow"));
        QVERIFY(row);
        auto* model = row->property("model").value<CallRouteRowModel*>();
        QVERIFY(model);
        QSignalSpy redraws(model, &CallRouteRowModel::routeChanged);

        // Starts from the current configuration and changes just the three call fields, so the
        // rest of the session stays as it was.
        GlobalConfig config = rig.sessionStore().state().config;
        config.chatInfo.stun = stun;
        config.chatInfo.stunUser = user;
        config.chatInfo.stunPass = pass;
        rig.sessionStore().applyConfig(config);
        // The count after the first change is the baseline, not a fixed number: what matters is
        // that an equal configuration adds no signal to it.
        const int afterChange = int(redraws.count());
        // The same configuration again: no redraw.
        rig.sessionStore().applyConfig(config);
        QCOMPARE(int(redraws.count()), afterChange);

        QCOMPARE(row->property("value").toString(), rig.t(valueKey));
        QCOMPARE(row->property("valueColor").value<QColor>(), valueColour);

        QVERIFY(tapItem(row));
        QQuickItem* sheet = rig.waitFor(QStringLiteral("callRouteSheet"));
        QVERIFY(sheet);
        QVERIFY(rig.runUntil([] { return true; }, 20));
        // The file name takes the first 16 characters of the row's tag with blanks as dashes, for
        // example call-route-sheet-1200-TURN-with-a-bare.
        rig.saveShot(QStringLiteral("call-route-sheet-%1-%2")
                         .arg(width)
                         .arg(QString::fromUtf8(QTest::currentDataTag()).left(16).replace(u' ', u'-')));
        QCOMPARE(textsOf(sheet, QStringLiteral("callRouteFallback")).size(), fallbackNote ? 1 : 0);
        const QStringList site = textsOf(sheet, QStringLiteral("callRouteSiteLine"));
        QCOMPARE(site.size(), siteLines);
        // Compares content and order with the model, where the line above checks the number
        // against the data row.
        QCOMPARE(site, model->route().site);
        QCOMPARE(textsOf(sheet, QStringLiteral("callRouteAuth")), QStringList{rig.t(authKey)});
        const QStringList warnings = textsOf(sheet, QStringLiteral("callRouteWarning"));
        // The sizes must agree first, because the loop indexes both lists with the same i.
        QCOMPARE(warnings.size(), warnedEntries.size());
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(warnings[i].contains(warnedEntries[i]), qPrintable(warnings[i]));

        QVERIFY(rig.click(QStringLiteral("callRouteCopy")));
        QVERIFY(rig.toasted(QStringLiteral("call.routeCopied")));
        // The six built-in URLs head the site's.
        const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
        // One URL a line: 6 + 1 = 7 for the fallback row, 6 + 2 = 8 for a site with two entries.
        // From index 6 on, the lines must be the site's own.
        QCOMPARE(copied.size(), 6 + siteLines);
        QCOMPARE(copied.first(), QStringLiteral("stun:a.stun.example:3478"));
        QCOMPARE(copied.mid(6), model->route().site);
        if (fallbackNote)
            QCOMPARE(site, QStringList{"stun:fallback.stun.example:3478"});
        QVERIFY(rig.click(QStringLiteral("callRouteClose")));
        // The click only asks for the close; the row is done once the model no longer holds a
        // sheet.
        QVERIFY(rig.waitQuietly([&] { return model->sheet() == nullptr; }));
    }
};

// Needs the full GUI application, for the QML page as well as for the clipboard.
QTEST_MAIN(TestCallRouteRow)
#include "tst_call_route_row.moc"
