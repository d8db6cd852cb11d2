/*
 * Pins down the exact text that fileSize, durationText, localFilePathOf and fileNameFromUrl
 * return. The first four pairs of slots are table driven: Qt Test runs the slot ending in _data
 * first, then calls its partner once per row. The partner reads the row by column name through
 * QFETCH, so names and types must agree on both sides. Rows share no state, which lets them be
 * added or reordered freely.
 */
#include "core/util/media_format.h"

#include <QTest>
#include <QUrl>
#include <limits>

using namespace tessaro;

class TestMediaFormat : public QObject {
    Q_OBJECT
private slots:
    void sizes_data()
    {
        // The type given here must be the one QFETCH uses, or the test aborts. The char literals
        // streamed below fit a QString column because Qt Test stores them as QString.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0B";
        QTest::newRow("1") << qint64(1) << "1B";
        // Last value shown as bare bytes: no blank before the unit and no decimals. From 1024 on,
        // the text has a blank and two decimals.
        QTest::newRow("1023") << qint64(1023) << "1023B";
        QTest::newRow("1024") << qint64(1024) << "1.00 KB";
        // 1126 / 1024 = 1.0996, which must round to 1.10 and not be cut to 1.09.
        QTest::newRow("1126 rounds") << qint64(1126) << "1.10 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        // Just below a unit: the quotient rounds up in the text but stays in KB.
        QTest::newRow("1048575") << qint64(1048575) << "1024.00 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
        QTest::newRow("1.5 GiB") << qint64(1610612736) << "1.50 GB";
        // The parentheses make this a shift; without them 40 would be streamed as a value of its
        // own. The shift starts from qint64(1) because a 32-bit int cannot hold 2^40.
        QTest::newRow("2^40") << (qint64(1) << 40) << "1.00 TB";
        // TB is the last unit: 2^50 / 2^40 = 1024 is printed as it is instead of moving on to a
        // larger one.
        QTest::newRow("2^50 stays in TB") << (qint64(1) << 50) << "1024.00 TB";
        QTest::newRow("2^60 stays in TB") << (qint64(1) << 60) << "1048576.00 TB";
        // 2^63 - 1 divided by 2^40 is a hair under 2^23 = 8388608, so two decimals round it up to
        // the full number. It also shows that the top of the range does not overflow.
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8388608.00 TB";
    }

    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(fileSize(bytes), expected);
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "00:00";
        QTest::newRow("9") << qint64(9) << "00:09";
        QTest::newRow("59") << qint64(59) << "00:59";
        QTest::newRow("60") << qint64(60) << "01:00";
        QTest::newRow("75") << qint64(75) << "01:15";
        // 59 * 60 + 59, the last value without an hours part. One second more adds the hours,
        // which are not padded to two digits, while the minutes then still are.
        QTest::newRow("3599") << qint64(3599) << "59:59";
        QTest::newRow("3600") << qint64(3600) << "1:00:00";
        // 3725 = 1 * 3600 + 2 * 60 + 5, so both the minutes and the seconds need their leading
        // zero.
        QTest::newRow("3725") << qint64(3725) << "1:02:05";
        QTest::newRow("10 hours") << qint64(36000) << "10:00:00";
        // 360059 = 100 * 3600 + 59: hours run past two digits and are not turned into days.
        QTest::newRow("100 hours") << qint64(360059) << "100:00:59";
        // Negative lengths are shown as zero, with no minus sign, even when they span more than an
        // hour as in the next row.
        QTest::newRow("-5") << qint64(-5) << "00:00";
        QTest::newRow("-3725") << qint64(-3725) << "00:00";
    }

    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(durationText(seconds), expected);
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file URL") << "file:///tmp/voice.m4a"
                                  << "/tmp/voice.m4a";
        QTest::newRow("escaped blank") << "file:///tmp/my%20voice.m4a"
                                       << "/tmp/my voice.m4a";
        // A bare # would start the fragment of a URL, so a # in a file name arrives as %23 and has
        // to be decoded back into the path.
        QTest::newRow("escaped hash") << "file:///tmp/a%23b.png"
                                      << "/tmp/a#b.png";
        // Each of the two characters is three UTF-8 bytes, so the escapes must be joined as bytes
        // before they are read as text.
        QTest::newRow("escaped UTF-8") << "file:///home/u/%E6%96%87%E4%BB%B6.pdf"
                                       << "/home/u/文件.pdf";
        QTest::newRow("unescaped UTF-8") << "file:///home/u/文件.pdf"
                                         << "/home/u/文件.pdf";
        // Round trip through QUrl: a blank, a # and a % in a local name must all survive being
        // turned into a URL string and back.
        QTest::newRow("from QUrl")
            << QUrl::fromLocalFile("/tmp/a b#c%d.txt").toString() << "/tmp/a b#c%d.txt";
        // Plain paths are taken as they are, escapes included.
        QTest::newRow("plain path") << "/tmp/my%20voice.m4a"
                                    << "/tmp/my%20voice.m4a";
        QTest::newRow("relative path") << "media/a.png"
                                       << "media/a.png";
        QTest::newRow("empty") << ""
                               << "";
        // Only file URLs are turned into paths; an address with another scheme comes back whole.
        QTest::newRow("web address") << "https://x.example/a.png"
                                     << "https://x.example/a.png";
    }

    void localPaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(localFilePathOf(text), expected);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        const QString dl = "download";

        QTest::newRow("empty") << "" << dl << dl;
        QTest::newRow("plain") << "https://x.example/files/report.pdf" << dl << "report.pdf";
        QTest::newRow("two dots") << "https://x.example/a/b.tar.gz" << dl << "b.tar.gz";
        // The query holds a dot of its own (n=a.b), so it has to be cut off before the last
        // segment is taken.
        QTest::newRow("query") << "https://x.example/files/report.pdf?token=1&n=a.b" << dl
                               << "report.pdf";
        QTest::newRow("fragment") << "https://x.example/files/report.pdf#page=2.5" << dl
                                  << "report.pdf";
        // The only dot is in the query. The path ends in "get", which has no dot, so the fallback
        // is used.
        QTest::newRow("query on a dotless name") << "https://x.example/get?name=a.pdf" << dl << dl;
        QTest::newRow("no dot") << "https://x.example/files/README" << dl << dl;
        QTest::newRow("trailing slash") << "https://x.example/files/" << dl << dl;
        // Empty segments at the end are skipped, which leaves b.zip. In the row before, the same
        // step leaves "files", and that fails the dot test.
        QTest::newRow("trailing slash after a name")
            << "https://x.example/a/b.zip/" << dl << "b.zip";
        QTest::newRow("doubled slashes") << "https://x.example//a//b.zip" << dl << "b.zip";
        // The host has a dot too, but it is not part of the path and must not be taken for a file
        // name.
        QTest::newRow("host only") << "https://x.example" << dl << dl;
        QTest::newRow("root") << "https://x.example/" << dl << dl;
        // The name keeps its escapes, unlike the result of localFilePathOf, which is decoded.
        QTest::newRow("stays encoded")
            << "https://x.example/%E6%96%87%E4%BB%B6.pdf" << dl << "%E6%96%87%E4%BB%B6.pdf";
        QTest::newRow("escaped blank")
            << "https://x.example/my%20file.txt" << dl << "my%20file.txt";
        QTest::newRow("own fallback") << "https://x.example/img/"
                                      << "image.jpg"
                                      << "image.jpg";
        QTest::newRow("relative") << "photos/cat.jpg" << dl << "cat.jpg";
        QTest::newRow("name only") << "cat.jpg" << dl << "cat.jpg";

        // Names that would leave the folder they are saved in.
        QTest::newRow("..") << "https://x.example/a/.." << dl << dl;
        QTest::newRow(".") << "https://x.example/a/." << dl << dl;
        // Comparing the raw text with ".." would miss this: the name has to be judged in its
        // decoded form, in either letter case and also when only one dot is escaped.
        QTest::newRow("%2e%2e") << "https://x.example/a/%2e%2e" << dl << dl;
        QTest::newRow("%2E%2E") << "https://x.example/a/%2E%2E" << dl << dl;
        QTest::newRow(".%2e") << "https://x.example/a/.%2e" << dl << dl;
        QTest::newRow("%2e") << "https://x.example/a/%2e" << dl << dl;
        QTest::newRow("%2e%2e with query") << "https://x.example/a/%2e%2e?x=1" << dl << dl;
        // Splitting at / sees a single segment, a%2Fb.txt, with a dot in it. Only decoding shows
        // the separator, and the whole name is then given up for the fallback, not shortened to
        // b.txt.
        QTest::newRow("encoded slash") << "https://x.example/a%2Fb.txt" << dl << dl;
        QTest::newRow("encoded slash, lower case") << "https://x.example/a%2fb.txt" << dl << dl;
        QTest::newRow("encoded traversal")
            << "https://x.example/..%2F..%2Fetc%2Fpasswd.txt" << dl << dl;
        // A backslash separates folders on Windows, so it rules a name out just as a slash does.
        QTest::newRow("backslash") << "https://x.example/dir\\..\\evil.txt" << dl << dl;
        QTest::newRow("encoded backslash") << "https://x.example/a%5Cb.txt" << dl << dl;
        QTest::newRow("encoded NUL") << "https://x.example/a%00.txt" << dl << dl;
        // Joined from parts around an explicit QChar, because a plain char literal turned into a
        // QString would end at the NUL.
        QTest::newRow("raw NUL") << QStringLiteral("https://x.example/a") + QChar(u'\0') +
                                        QStringLiteral(".txt")
                                 << dl << dl;
        // Texts that are no valid URL are split as they are.
        QTest::newRow("invalid URL")
            << "http://x.example:99999/dl/report.pdf" << dl << "report.pdf";
        // The blank in the host makes the URL invalid, so QUrl offers no path to work on. The same
        // names must be turned down on this route as well.
        QTest::newRow("invalid URL, ..") << "http://bad host/dl/.." << dl << dl;
        QTest::newRow("invalid URL, .%2e") << "http://bad host/dl/.%2e" << dl << dl;
        QTest::newRow("invalid URL, backslash") << "http://bad host/dl/a\\b.txt" << dl << dl;
        QTest::newRow("invalid URL, encoded slash") << "http://bad host/dl/a%2Fb.txt" << dl << dl;
    }

    void fileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        const QString name = fileNameFromUrl(url, fallback);
        QCOMPARE(name, expected);
        // Whatever comes back is one plain name, as written and once decoded.
        for (const QString& form : {name, QUrl::fromPercentEncoding(name.toUtf8())}) {
            // Does not depend on the expected column, so a new row whose expected text is itself a
            // path still fails here. The decoded form matters because the name is returned with
            // its escapes.
            QVERIFY(form != "." && form != "..");
            QVERIFY(!form.contains(u'/') && !form.contains(u'\\') && !form.contains(QChar(u'\0')));
        }
    }

    // Leaves out the second argument to fix its default value, once for a last segment without a
    // dot and once for a name that is turned down.
    void defaultFallback()
    {
        QCOMPARE(fileNameFromUrl("https://x.example/files/"), QStringLiteral("download"));
        QCOMPARE(fileNameFromUrl("https://x.example/%2e%2e"), QStringLiteral("download"));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMediaFormat)
#include "tst_media_format.moc"
