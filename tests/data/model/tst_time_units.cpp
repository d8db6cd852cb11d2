#include "data/model/time_units.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

class TestTimeUnits : public QObject {
    Q_OBJECT
private slots:
    // Each value is the JSON text of the time as the server sends it, read
    // through the JSON parser so that integers, fractions and texts arrive as
    // they would on the wire; an empty text means the key is missing.
    void toMillis_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        auto row = [](const char* name, const char* json, qint64 expected) {
            QTest::newRow(name) << QByteArray(json) << expected;
        };
        // The boundary between seconds and milliseconds.
        row("1 second", "1", 1000);
        row("last value in seconds", "89999999999", 89999999999000);
        row("first value in milliseconds", "90000000000", 90000000000);
        row("seconds", "1700000000", 1700000000000);
        row("milliseconds kept", "1700000000123", 1700000000123);
        row("largest integer kept exactly", "9223372036854775807", 9223372036854775807);
        // Nothing known.
        row("zero", "0", 0);
        row("negative seconds", "-1", 0);
        row("negative milliseconds", "-1700000000123", 0);
        row("null", "null", 0);
        row("missing", "", 0);
        // Fractions are truncated towards zero before the unit is decided.
        row("seconds with a fraction", "1700000000.9", 1700000000000);
        row("milliseconds with a fraction", "1700000000123.7", 1700000000123);
        row("fraction just below the boundary", "89999999999.99", 89999999999000);
        row("fraction of a second", "0.9", 0);
        row("negative fraction", "-0.5", 0);
        row("beyond every integer", "1e300", 0);
        // Texts are trimmed and read as whole numbers only.
        row("seconds as text", R"("1700000000")", 1700000000000);
        row("milliseconds as text", R"("1700000000123")", 1700000000123);
        row("boundary as text, seconds", R"("89999999999")", 89999999999000);
        row("boundary as text, milliseconds", R"("90000000000")", 90000000000);
        row("text with blanks", R"("  1700000000 ")", 1700000000000);
        row("negative text", R"("-5")", 0);
        row("zero text", R"("0")", 0);
        row("empty text", R"("")", 0);
        row("word", R"("yesterday")", 0);
        row("fraction as text", R"("1700000000.5")", 0);
        row("digits then letters", R"("1700000000abc")", 0);
        row("text beyond every integer", R"("9223372036854775808")", 0);
        // Other kinds are no time; a flag is not the number 1.
        row("true", "true", 0);
        row("false", "false", 0);
        row("list", "[1700000000]", 0);
        row("map", R"({"sendTime":1700000000})", 0);
    }
    void toMillis()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QJsonObject map;
        if (!json.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson("{\"t\":" + json + "}", &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            map = doc.object();
        }
        QCOMPARE(tessaro::toMillis(map.value(u"t")), expected);
    }
};

QTEST_GUILESS_MAIN(TestTimeUnits)
#include "tst_time_units.moc"
