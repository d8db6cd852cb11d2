#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                               | QFileDevice::ExeOwner);
}

// scripts/run over a build folder of stand-ins: a `cmake` on the PATH that
// writes down how it was called, a server that says it listens and leaves,
// and a client that quits at once.
struct RunScriptRig {
    QTemporaryDir dir;
    QString build = dir.filePath(QStringLiteral("build"));
    QString calls = dir.filePath(QStringLiteral("cmake-calls"));

    bool prepare()
    {
        const QString tools = dir.filePath(QStringLiteral("tools"));
        return dir.isValid() && QDir().mkpath(build + QStringLiteral("/bin")) && QDir().mkpath(tools)
               && writeScript(tools + QStringLiteral("/cmake"),
                              "echo \"$*\" >> '" + calls.toUtf8() + "'\n")
               && writeScript(build + QStringLiteral("/bin/tessaro-devserver"),
                              "echo \"listening on http://127.0.0.1:$2\"\n")
               && writeScript(build + QStringLiteral("/bin/Tessaro"), "exit 0\n");
    }

    // The cmake calls of one start, one line each; empty when it failed.
    QStringList run()
    {
        QFile::remove(calls);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   dir.filePath(QStringLiteral("tools")) + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("BUILD_DIR"), build);
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("TESSARO_SERVER"));
        env.remove(QStringLiteral("TESSARO_PROFILE"));
        QProcess script;
        script.setProcessEnvironment(env);
        script.setWorkingDirectory(QStringLiteral(TESSARO_SOURCE_DIR));
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral("scripts/run")});
        if (!script.waitForFinished(120'000) || script.exitCode() != 0) {
            qWarning().noquote() << script.readAll();
            return {};
        }
        QFile file(calls);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

private slots:
    // A build folder that is set up only builds; an empty one is set up first.
    void configuresOnlyAnEmptyBuildFolder()
    {
        RunScriptRig rig;
        QVERIFY(rig.prepare());

        const QStringList fresh = rig.run();
        QCOMPARE(fresh.size(), 2);
        QVERIFY2(fresh.at(0).startsWith(QStringLiteral("-S . -B ") + rig.build), qPrintable(fresh.at(0)));
        QVERIFY2(fresh.at(1).startsWith(QStringLiteral("--build ") + rig.build), qPrintable(fresh.at(1)));

        // What the configure step leaves behind.
        QFile ninja(rig.build + QStringLiteral("/build.ninja"));
        QVERIFY(ninja.open(QIODevice::WriteOnly));
        ninja.close();
        const QStringList again = rig.run();
        QCOMPARE(again.size(), 1);
        QVERIFY2(again.at(0).startsWith(QStringLiteral("--build ") + rig.build), qPrintable(again.at(0)));
    }
};

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_run_script.moc"
