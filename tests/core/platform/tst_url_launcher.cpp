/*
 * Checks which addresses and files UrlLauncher hands on, with a callback in place of the system:
 * the callback stores the URL in a Recorder and returns a preset answer. Table-driven tests take
 * their rows from the slot of the same name ending in _data, and QFETCH reads the current row. The
 * returned bool and the recorded list are compared separately, because a false answer can go with
 * an empty list, with the address itself or with a file's folder.
 */
#include "core/platform/url_launcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;

namespace {

// Records what would have been handed to the system.
struct Recorder {
    QList<QUrl> opened;
    // Read when a URL is handed over, not when the launcher is made, so a test may change it at
    // any point before the call.
    bool answer = true;

    [[nodiscard]] UrlLauncher launcher()
    {
        // The lambda keeps a pointer to this Recorder, so the Recorder has to outlive the launcher
        // and stay where it is. The tests declare it first, which destroys it last.
        return UrlLauncher([this](const QUrl& url) {
            opened.append(url);
            return answer;
        });
    }
};

// Returns false if opening, writing the full length or setting the permissions fails, so a caller
// can stop before it tests a file that isn't as described.
bool writeFile(const QString& path, const QByteArray& bytes,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

} // namespace

class TestUrlLauncher : public QObject {
    Q_OBJECT

private slots:
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened"); // "" = refused, nothing handed on

        QTest::newRow("https") << "https://example.org/a?b=c#d"
                               << "https://example.org/a?b=c#d";
        QTest::newRow("http with a port") << "http://127.0.0.1:8080/x"
                                          << "http://127.0.0.1:8080/x";
        // QUrl lowercases scheme and host while parsing, so the expected address is written in its
        // normal form.
        QTest::newRow("scheme in capitals") << "HTTPS://Example.org/"
                                            << "https://example.org/";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("mailto") << "mailto:someone@example.org"
                                << "";
        QTest::newRow("a custom scheme") << "tessaro-evil://run"
                                         << "";
        // The scheme is fine here, but three slashes leave the host empty.
        QTest::newRow("no host") << "https:///path"
                                 << "";
        QTest::newRow("not an address") << "just words"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
        // The C++ escape yields one backslash. Parsers differ on whether it ends the host, so
        // either name could be taken as the target; the row expects a refusal.
        QTest::newRow("a backslash in the authority") << "https://good.example\\@evil.example/"
                                                      << "";
        // Expects that a leading blank is not trimmed away to make the address valid.
        QTest::newRow("a blank before the scheme") << " https://example.org/"
                                                   << "";
        QTest::newRow("a control character") << "https://exa\tmple.org/"
                                             << "";
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);

        Recorder recorder;
        const UrlLauncher launcher = recorder.launcher();
        // The recorder answers true in this test, so a false result has to come from the
        // launcher's own refusal.
        QCOMPARE(launcher.openUrl(address), !opened.isEmpty());
        if (opened.isEmpty())
            QVERIFY(recorder.opened.isEmpty());
        else
            QCOMPARE(recorder.opened, QList<QUrl>{QUrl(opened)});
    }

    void theSystemsAnswerIsPassedOn()
    {
        Recorder recorder;
        recorder.answer = false;
        const UrlLauncher launcher = recorder.launcher();
        QVERIFY(!launcher.openUrl(QStringLiteral("https://example.org/")));
        // One recorded URL tells this false apart from a refusal, which would leave the list
        // empty.
        QCOMPARE(recorder.opened.size(), 1);
    }

    // Files that would run something are never handed to the system: their
    // folder is shown instead and the answer is false.
    void filesThatRunSomethingOnlyShowTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executableBit");
        QTest::addColumn<bool>("opens");

        // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
        // The length 20 is given since the bytes contain zeros, at which a plain C string would
        // end.
        const QByteArray elf("\x7f"
                             "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                             20);
        QTest::newRow("shell script") << "run.sh" << QByteArray("echo hi\n") << false << false;
        QTest::newRow("script without extension")
            << "tool" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << false;
        QTest::newRow("python script") << "a.py" << QByteArray("print(1)\n") << false << false;
        QTest::newRow("desktop launcher")
            << "app.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n") << false
            << false;
        // Same bytes as the row above under a harmless name: the content has to decide, not the
        // extension.
        QTest::newRow("launcher named as a picture")
            << "photo.jpg" << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n") << false
            << false;
        QTest::newRow("program without extension") << "prog" << elf << false << false;
        QTest::newRow("windows program")
            << "setup.exe" << QByteArray("MZ\x90\0", 4) << false << false;
        QTest::newRow("package") << "update.deb" << QByteArray("!<arch>\n") << false << false;
        // Differs from the plain text row below only in the executable bit, so that bit alone must
        // turn the answer to false.
        QTest::newRow("executable bit on a text")
            << "notes.txt" << QByteArray("hello\n") << true << false;
        QTest::newRow("plain text") << "notes.txt" << QByteArray("hello\n") << false << true;
        QTest::newRow("picture") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << false
                                 << true;
        QTest::newRow("document") << "report.pdf" << QByteArray("%PDF-1.4\n") << false << true;
    }
    void filesThatRunSomethingOnlyShowTheirFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executableBit);
        QFETCH(bool, opens);

        QTemporaryDir dir;
        const QString path = dir.path() + u'/' + name;
        auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executableBit)
            permissions |= QFileDevice::ExeOwner;
        QVERIFY(writeFile(path, content, permissions));
        // Taken after the file is written, because canonicalFilePath() is empty for a missing
        // file. It also resolves links in the temporary path, which the recorded URL is expected
        // to have resolved too.
        const QString canonical = QFileInfo(path).canonicalFilePath();

        // A plain path and its file: URL must give the same result.
        for (const QString& given : {path, QUrl::fromLocalFile(path).toString()}) {
            Recorder recorder;
            const UrlLauncher launcher = recorder.launcher();
            QCOMPARE(launcher.openFile(given), opens);
            const QUrl expected = opens ? QUrl::fromLocalFile(canonical)
                                        : QUrl::fromLocalFile(QFileInfo(canonical).absolutePath());
            QCOMPARE(recorder.opened, QList<QUrl>{expected});
        }
    }

    void aMissingFileOpensNothing()
    {
        QTemporaryDir dir;
        Recorder recorder;
        const UrlLauncher launcher = recorder.launcher();
        // Unlike a refused file, a missing one doesn't get its folder shown either.
        QVERIFY(!launcher.openFile(dir.path() + QStringLiteral("/absent.txt")));
        QVERIFY(!launcher.openFile(QString()));
        QVERIFY(recorder.opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"
