/*
 * Runs one table of raw names through safeMediaFileName and SystemAppInstaller::packageFileName
 * and compares each result with its own expected column. Qt Test calls the _data slot first, then
 * the test slot once per row, where QFETCH reads the columns by name. The media and package
 * columns differ only in the rows where nothing usable is left of the name and the fallback takes
 * over.
 */
#include "core/media/media_saver.h"
#include "core/platform/app_installer.h"
#include "core/util/safe_file_name.h"

#include <QTest>

using namespace tessaro;

class TestSafeFileName : public QObject {
    Q_OBJECT

private slots:
    // Media downloads fall back to "download", update packages to "update.apk";
    // both follow the same rules otherwise.
    void namesFromOutsideAreMadeSafe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("package");

        // 96 letters plus the four characters of ".png" make 100, so right(80) is 76 letters with
        // the suffix still whole.
        const QString hundred = QStringLiteral("%1.png").arg(QString(96, u'n'));
        const QString emoji = QStringLiteral("😀");
        // An emoji takes two QChars, so these 81 are 162 units long. A limit counted in QChars
        // would keep only 40 of them, while the expected text keeps 80.
        QString emojis;
        for (int i = 0; i < 81; ++i)
            emojis += emoji;
        QString lastEighty;
        for (int i = 0; i < 80; ++i)
            lastEighty += emoji;

        QTest::newRow("a plain name stays") << "photo.png"
                                            << "photo.png"
                                            << "photo.png";
        // The two dots together become one underscore and the slash a second one, hence "__" in
        // front; the single dot before "png" stays.
        QTest::newRow("climbing out, a colon and a question mark") << "../a:b?.png"
                                                                   << "__a_b_.png"
                                                                   << "__a_b_.png";
        QTest::newRow("a slash and a colon") << "a/b:c"
                                             << "a_b_c"
                                             << "a_b_c";
        QTest::newRow("every refused character") << "a\\b/c:d*e?f\"g<h>i|j"
                                                 << "a_b_c_d_e_f_g_h_i_j"
                                                 << "a_b_c_d_e_f_g_h_i_j";
        // The name is joined from pieces because a plain C string would end at the NUL.
        QTest::newRow("NUL and control characters")
            << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\nc.txt") << "a_b_c.txt"
            << "a_b_c.txt";
        QTest::newRow("two dots") << ".."
                                  << "_"
                                  << "_";
        QTest::newRow("a single dot names a folder") << "."
                                                     << "download"
                                                     << "update.apk";
        QTest::newRow("blanks around") << "  a b.png \t"
                                       << "a b.png"
                                       << "a b.png";
        QTest::newRow("empty") << ""
                               << "download"
                               << "update.apk";
        QTest::newRow("blanks only") << "   "
                                     << "download"
                                     << "update.apk";
        QTest::newRow("100 characters keep the last 80")
            << hundred << hundred.right(80) << hundred.right(80);
        QTest::newRow("exactly 80 stay")
            << hundred.right(80) << hundred.right(80) << hundred.right(80);
        QTest::newRow("cut by whole characters") << emojis << lastEighty << lastEighty;
    }
    void namesFromOutsideAreMadeSafe()
    {
        QFETCH(QString, name);
        QFETCH(QString, media);
        QFETCH(QString, package);

        QCOMPARE(safeMediaFileName(name), media);
        QCOMPARE(SystemAppInstaller::packageFileName(name), package);
        // Reached only if the comparisons above passed, so media equals the real result here.
        QVERIFY(!media.contains(u'/'));
    }
};

// No window is needed, so the test runs without a GUI application. The .moc include below is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSafeFileName)
#include "tst_safe_file_name.moc"
