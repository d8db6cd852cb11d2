/*
 * Checks how an update manifest is turned into the entry for one platform, how entries compare,
 * and how a release note is split into lines. Entries are compared through their text form, so one
 * string per row covers all fields at once, and an empty string stands for no entry. That makes
 * the format of `toString` part of what these tests fix.
 */
#include "data/model/app_update.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

namespace {

// Text that is not a JSON object gives an empty object, which then looks like a manifest without
// platforms.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestAppUpdate : public QObject {
    Q_OBJECT

private slots:
    void entriesAreReadLeniently_data()
    {
        // The rows pass plain C strings; QTest stores those as QString, so the columns must be
        // declared with that type.
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // text form; "" = none

        // Blanks around address and version are there to be trimmed. The note is two characters, a
        // line break and two more, which the text form reports as a length of 5 instead of
        // printing it.
        const char* full =
            "{\"windows\":{\"url\":\" https://dl.example/w.exe \",\"version\":\" 1.2.0 \","
            "\"code\":12,\"note\":\"修复\\n提速\",\"force\":true}}";
        QTest::newRow("a full entry")
            << full << "windows"
            << "AppUpdateInfo(1.2.0+12 force=true https://dl.example/w.exe note=5字 )";
        // The address is all an entry needs: the version stays empty, the code is 0, force is
        // false and the note part is left out.
        QTest::newRow("only a url") << "{\"macos\":{\"url\":\"https://dl.example/m.dmg\"}}"
                                    << "macos"
                                    << "AppUpdateInfo(+0 force=false https://dl.example/m.dmg )";
        QTest::newRow("code as numeric text, force as the text 1")
            << "{\"android\":{\"url\":\"u\",\"version\":\"2.0\",\"code\":\"37\",\"force\":\"1\"}}"
            << "android"
            << "AppUpdateInfo(2.0+37 force=true u )";
        // A code that cannot be read becomes 0 and does not discard the entry.
        QTest::newRow("code as a word, force as 0")
            << "{\"ios\":{\"url\":\"u\",\"code\":\"many\",\"force\":0}}"
            << "ios"
            << "AppUpdateInfo(+0 force=false u )";
        QTest::newRow("version as a number") << "{\"ios\":{\"url\":\"u\",\"version\":3}}"
                                             << "ios"
                                             << "AppUpdateInfo(3+0 force=false u )";
        // The address is trimmed before the test for emptiness, so blanks count as none and the
        // valid version does not save the entry.
        QTest::newRow("a url of blanks is no entry")
            << "{\"windows\":{\"url\":\"   \",\"version\":\"1.0\"}}"
            << "windows"
            << "";
        QTest::newRow("no url is no entry") << "{\"windows\":{\"version\":\"1.0\"}}"
                                            << "windows"
                                            << "";
        QTest::newRow("an entry that is a list") << "{\"windows\":[\"u\"]}"
                                                 << "windows"
                                                 << "";
        QTest::newRow("an entry that is a text") << "{\"windows\":\"https://x\"}"
                                                 << "windows"
                                                 << "";
        QTest::newRow("a missing platform") << full << "macos"
                                            << "";
        // An empty key finds nothing, even when the manifest has an entry under exactly that key.
        QTest::newRow("an empty key") << "{\"\":{\"url\":\"u\"}}"
                                      << ""
                                      << "";
        QTest::newRow("keys are exact") << full << "Windows"
                                        << "";
    }
    void entriesAreReadLeniently()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        const auto entry = appUpdateEntryOf(parse(manifest.toUtf8().constData()), key);
        // A missing entry becomes a null QString, which compares equal to the empty expected text.
        QCOMPARE(entry ? entry->toString() : QString(), expected);
    }

    void equalityCoversEveryField()
    {
        const AppUpdateInfo base{QStringLiteral("1.0"), 3, QStringLiteral("u"), QStringLiteral("n"),
                                 false};
        QCOMPARE(base, base);
        // The copy is reset from `base` before each change, so only one field differs at a time.
        // Without the reset, the earlier difference would hide a field that equality forgets.
        AppUpdateInfo other = base;
        other.version = QStringLiteral("1.1");
        QVERIFY(!(other == base));
        other = base;
        other.code = 4;
        QVERIFY(!(other == base));
        other = base;
        other.url = QStringLiteral("v");
        QVERIFY(!(other == base));
        other = base;
        other.note = QString();
        QVERIFY(!(other == base));
        other = base;
        other.force = true;
        QVERIFY(!(other == base));
    }

    void noteLines_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("lines");

        // Lines are cut at the line feed, trimmed, and dropped when nothing is left.
        QTest::newRow("two lines, an empty one between, blanks around the second")
            << "修复了若干问题\n\n  提升了稳定性  "
            << QStringList{"修复了若干问题", "提升了稳定性"};
        // The carriage return goes with the trimming at the end of each line, and the final break
        // adds no empty line.
        QTest::newRow("CRLF") << "a\r\nb\r\n" << QStringList{"a", "b"};
        // Trimming reaches only the ends, and a carriage return is no separator, so one in the
        // middle survives.
        QTest::newRow("a lone CR stays inside its line") << "a\rb" << QStringList{"a\rb"};
        QTest::newRow("only blanks") << " \n\t\n" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }
    void noteLines()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, lines);
        QCOMPARE(appUpdateLines(note), lines);
    }
};

QTEST_GUILESS_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
