/*
 * Exercises writeTextDump against real temporary folders: the file name it derives from the clock,
 * replacement within one second, its report of failures and the masking of credentials in the
 * text. A FakeClock supplies both the instant and the time zone, so the expected names are fixed;
 * the tests then read the folder back from disk rather than relying on the returned path alone.
 * The failure cases go through tryWrite, which turns a returned path or a thrown DumpWriteError
 * into an Outcome that plain assertions can inspect.
 */
#include "core/util/diag_dump.h"
#include "fake_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;

namespace {

// The fields are taken as UTC, so the instants in the rows do not depend on the zone of the
// machine that runs the tests.
qint64 utcMs(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so a comparison with non-empty expected bytes fails
    // in the calling test.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Exactly one side is meant to be filled: path after a normal return, error after a
// DumpWriteError.
struct Outcome {
    std::optional<QString> path;
    QString error;
};

Outcome tryWrite(const QString& text, const QString& folder, const Clock& clock)
{
    Outcome outcome;
    try {
        outcome.path = writeTextDump(text, folder, clock);
    } catch (const DumpWriteError& e) {
        // The assignment to path never completed when this runs, so path is still empty. Other
        // exception types are not caught here.
        outcome.error = e.reason();
    }
    return outcome;
}

} // namespace

class TestDiagDump : public QObject {
    Q_OBJECT
private slots:
    void nameIsTheLocalTime_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QString>("name");
        // 20:05:07.999 UTC plus 8 hours is 04:05:07 on the 14th. Rounding the 999 ms instead of
        // dropping them would end the name in 08.
        QTest::newRow("UTC+8, already the next day; milliseconds dropped")
            << utcMs(2026, 3, 13, 20, 5, 7, 999) << 8 * 3600 << "call_diag_20260314T040507.txt";
        QTest::newRow("UTC+8, single-digit hour padded")
            << utcMs(2026, 3, 14, 1, 5, 7) << 8 * 3600 << "call_diag_20260314T090507.txt";
        // The offset is -12600 seconds, so 02:00 UTC on 1 January becomes 22:30 on 31 December
        // 2025. Date and year must come from the shifted time, not from UTC.
        QTest::newRow("UTC-3:30, still the old year")
            << utcMs(2026, 1, 1, 2, 0, 0) << -(3 * 3600 + 1800) << "call_diag_20251231T223000.txt";
        QTest::newRow("UTC+14, late evening")
            << utcMs(2026, 6, 30, 9, 59, 59) << 14 * 3600 << "call_diag_20260630T235959.txt";
        // This instant is built directly in UTC+1, so the local fields are the ones given. Year
        // 987 keeps three digits, which makes the date part seven characters long instead of
        // eight.
        QTest::newRow("year written unpadded")
            << QDateTime(QDate(987, 1, 2), QTime(3, 4, 5), QTimeZone(3600)).toMSecsSinceEpoch()
            << 3600 << "call_diag_9870102T030405.txt";
    }
    void nameIsTheLocalTime()
    {
        QFETCH(qint64, nowMs);
        QFETCH(int, offsetSeconds);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const FakeClock clock(nowMs, QTimeZone(offsetSeconds));
        const QString path = writeTextDump(QStringLiteral("x"), dir.path(), clock);
        QCOMPARE(path, dir.path() + u'/' + name);
        QCOMPARE(readAll(path), QByteArray("x"));
    }

    void sameSecondReplaces()
    {
        QTemporaryDir dir;
        FakeClock clock(utcMs(2026, 3, 14, 1, 5, 7, 100), QTimeZone(8 * 3600));
        const QString first = writeTextDump(QStringLiteral("第一次 first\n"), dir.path(), clock);
        // 100 ms plus 850 ms is 950 ms, still inside 09:05:07, so both writes arrive at the same
        // name.
        clock.setNowMs(clock.nowMs() + 850);
        const QString second = writeTextDump(QStringLiteral("第二次 second\n"), dir.path(), clock);
        QCOMPARE(second, first);
        QCOMPARE(readAll(second), QStringLiteral("第二次 second\n").toUtf8());
        // One file and no leftover temporary file beside it.
        const QDir folder(dir.path());
        // Hidden entries are listed too, because a temporary file whose name starts with a dot
        // would otherwise go unnoticed.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("call_diag_20260314T090507.txt")});

        // The next second is a new file; the earlier one stays.
        clock.setNowMs(clock.nowMs() + 100);
        // 950 ms plus 100 ms crosses into 09:05:08.
        const QString third = writeTextDump(QStringLiteral("third"), dir.path(), clock);
        QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("call_diag_20260314T090508.txt"));
        QCOMPARE(readAll(first), QStringLiteral("第二次 second\n").toUtf8());
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void failuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no documents folder") << "empty";
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("folder is a regular file") << "file";
        QTest::newRow("folder under a regular file") << "under-file";
        QTest::newRow("a folder holds the file's name") << "name-taken";
    }
    // Each setup word prepares one obstacle. "missing" has no branch because the documents folder
    // is not created in the fresh root.
    void failuresReachTheCaller()
    {
        QFETCH(QString, setup);
        QTemporaryDir root;
        const FakeClock clock(utcMs(2026, 3, 14, 1, 5, 7), QTimeZone(8 * 3600));
        const QString blocker = root.filePath(QStringLiteral("blocker"));
        QString folder = root.filePath(QStringLiteral("documents"));
        if (setup == u"empty") {
            folder.clear();
        } else if (setup == u"file" || setup == u"under-file") {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
            folder = setup == u"file" ? blocker : blocker + QStringLiteral("/documents");
        } else if (setup == u"name-taken") {
            // mkpath creates the documents folder and, inside it, a directory with the very name
            // the clock yields. The folder itself is usable; just the final name is occupied.
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/call_diag_20260314T090507.txt")));
        }

        const Outcome outcome = tryWrite(QStringLiteral("summary"), folder, clock);
        // If a path did come back, it is shown in the failure message; value_or supplies a string
        // for the other case.
        QVERIFY2(!outcome.path, qPrintable(outcome.path.value_or(QString())));
        QVERIFY(!outcome.error.isEmpty());

        // Nothing was written anywhere, and what stood in the way is untouched.
        if (setup == u"name-taken") {
            QVERIFY(QFileInfo(folder + QStringLiteral("/call_diag_20260314T090507.txt")).isDir());
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else if (setup == u"file" || setup == u"under-file") {
            QCOMPARE(readAll(blocker), QByteArray("keep"));
        } else if (setup == u"missing") {
            QVERIFY(!QFileInfo::exists(folder));
        }
    }

    // The secrets sit in two JSON fields, a query parameter and a bearer header. The checks on the
    // first line, the server address and the last line make sure that masking does not pass by
    // simply dropping the text around them.
    void secretsAreMasked()
    {
        QTemporaryDir dir;
        const FakeClock clock(utcMs(2026, 3, 14, 1, 5, 7), QTimeZone(8 * 3600));
        const QString summary =
            QStringLiteral("通话诊断 · 2026-03-14 09:05:07 · 视频 / 主叫\n"
                           "ICE 服务器：\n"
                           "  "
                           "{\"urls\":[\"turn:turn.example:3478\"],\"username\":\"turnUser1\","
                           "\"credential\":\"turnPass1\"}\n"
                           "  signal url wss://im.example/wss?token=S3cr3t-token\n"
                           "Authorization: Bearer S3cr3t-bearer\n"
                           "信令：offer 1 / candidate 4\n");
        const QString path = writeTextDump(summary, dir.path(), clock);
        const QString written = QString::fromUtf8(readAll(path));
        for (const char* secret : {"turnUser1", "turnPass1", "S3cr3t-token", "S3cr3t-bearer"})
            QVERIFY2(!written.contains(QLatin1String(secret)), qPrintable(written));
        QVERIFY(written.startsWith(QStringLiteral("通话诊断 · 2026-03-14 09:05:07")));
        QVERIFY(written.contains(QStringLiteral("turn:turn.example:3478")));
        QVERIFY(written.endsWith(QStringLiteral("信令：offer 1 / candidate 4\n")));
    }
};

QTEST_GUILESS_MAIN(TestDiagDump)
#include "tst_diag_dump.moc"
