/*
 * Checks the built-in service settings and how a JSON file changes them. write() stores a test's
 * content in a temporary directory, ServiceSettings::load() reads it back, and the result is
 * compared with buildDefaults(). The tests pin that keys are taken one by one: a bad or missing
 * key keeps its default while good ones still apply.
 */
#include "core/config/service_settings.h"
#include "log_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;

class TestServiceSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Returns the path for load(). Each call reuses the same name and truncates the earlier
    // content. The QFile is destroyed on return, which flushes and closes it, so load() sees the
    // complete text.
    QString write(const QByteArray& content)
    {
        const QString path = dir_.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        file.write(content);
        return path;
    }

private slots:
    // No raw string literal holding "//" in this file: moc reads it as a comment.
    void defaultsAreNeutral()
    {
        // The .example domain is reserved and belongs to no real service, so these defaults cannot
        // point a test at one.
        const auto s = ServiceSettings::buildDefaults();
        QCOMPARE(s.countryLookupUrls.size(), 3);
        for (const auto& url : s.countryLookupUrls)
            QVERIFY(QUrl(url).host().endsWith(u".example"));
        QVERIFY(s.speechToTextToken.isEmpty());
        QVERIFY(QUrl(s.melodeckOrigin).host().endsWith(u".example"));
        // No test or CI run may reach a public STUN host.
        QVERIFY(s.stunServers.isEmpty());
        QVERIFY(s.stunFallback.isEmpty());
    }

    void missingFileGivesDefaults()
    {
        // A file that does not exist is a normal case and stays silent, unlike a malformed one,
        // which logs a line.
        test::LogCapture log;
        QCOMPARE(ServiceSettings::load(dir_.filePath(QStringLiteral("absent.json"))),
                 ServiceSettings::buildDefaults());
        QVERIFY(log.lines().isEmpty());
    }

    void fileOverridesKeyByKey()
    {
        // Adjacent literals join into one JSON object. The parts with "//" use escaped strings
        // because of the moc limit noted above.
        const QString path = write(R"({"speechToTextToken":"abc","webDomain":"www.acme.test",)"
                                   "\"blockedWords\":[\"x\",\"y\"],\"countryLookupUrls\":[\"\",\"http://127.0.0.1:9/geo\",\"\"],"
                                   "\"stunServers\":[\"stun:127.0.0.1:3478\"],\"stunFallback\":\"stun:127.0.0.1:3479\","
                                   "\"demoPassword\":\"246810\"}");
        const auto s = ServiceSettings::load(path);
        QCOMPARE(s.speechToTextToken, QStringLiteral("abc"));
        QCOMPARE(s.webDomain, QStringLiteral("www.acme.test"));
        QCOMPARE(s.blockedWords, QStringList({"x", "y"}));
        // The address is at index 1 because the empty first entry keeps its place instead of being
        // removed.
        QCOMPARE(s.countryLookupUrls.at(1), QStringLiteral("http://127.0.0.1:9/geo"));
        QCOMPARE(s.stunServers, QStringList{QStringLiteral("stun:127.0.0.1:3478")});
        QCOMPARE(s.stunFallback, QStringLiteral("stun:127.0.0.1:3479"));
        // This key is not in the file, so its default must remain.
        QCOMPARE(s.melodeckOrigin, ServiceSettings::buildDefaults().melodeckOrigin);
        QCOMPARE(s.demoPassword, QStringLiteral("246810"));
        // Shows that the value above came from the file and not from the defaults.
        QVERIFY(ServiceSettings::buildDefaults().demoPassword.isEmpty());
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("logLines");
        // An empty text in this column means that the default web domain is expected.
        QTest::addColumn<QString>("webDomain");
        QTest::newRow("malformed json") << QByteArray("{\"webDomain\": ") << 1 << "";
        QTest::newRow("not an object") << QByteArray("[1,2]") << 1 << "";
        // Three values are refused with one line each: a string for a list, a list holding a
        // number, and a number for a string. The valid webDomain beside them is still taken.
        QTest::newRow("wrong types, one good key")
            << QByteArray(R"({"webDomain":"www.ok.test","blockedWords":"x","stunServers":[1],"melodeckOrigin":7})")
            << 3 << "www.ok.test";
        // The misspelled key is reported once, and webDomain keeps its default.
        QTest::newRow("unknown key") << QByteArray(R"({"webDomian":"typo"})") << 1 << "";
    }
    void badInput()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, logLines);
        QFETCH(QString, webDomain);
        test::LogCapture log;
        const auto s = ServiceSettings::load(write(content));
        const auto defaults = ServiceSettings::buildDefaults();
        // Counts all captured lines, so an additional message from the loader would fail the row.
        QCOMPARE(log.lines().size(), logLines);
        QCOMPARE(s.webDomain, webDomain.isEmpty() ? defaults.webDomain : webDomain);
        QCOMPARE(s.blockedWords, defaults.blockedWords);
        QCOMPARE(s.stunServers, defaults.stunServers);
        QCOMPARE(s.melodeckOrigin, defaults.melodeckOrigin);
    }

    void tokenNeverLogged()
    {
        test::LogCapture log;
        // The unknown key "x" makes the loader log something, as in badInput, so the loop below
        // has a line to inspect.
        const auto s = ServiceSettings::load(write(R"({"speechToTextToken":"0123456789abcdef","x":1})"));
        QCOMPARE(s.speechToTextToken, QStringLiteral("0123456789abcdef"));
        for (const auto& line : log.lines())
            QVERIFY(!line.contains(u"0123456789abcdef"));
    }
};

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "tst_service_settings.moc"
