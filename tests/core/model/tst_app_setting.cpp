/*
 * Checks how AppSetting reads, stores, copies and compares its three flags. Expected values come
 * from one small builder, and JSON texts pass through the shared parse() fixture before fromJson
 * reads them. Each data-driven test takes its rows from the slot of the same name with the _data
 * ending. The toString specialization only serves failure messages, yet it has to stand ahead of
 * the test class whose comparisons use it.
 */
#include "core/model/app_setting.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;
using tessaro::test::parse;

// QTest columns store values through Qt's meta-type system, so Changes is registered for addColumn
// and QFETCH. The macro specializes a Qt template and must stay outside any namespace.
Q_DECLARE_METATYPE(AppSetting::Changes)

namespace {

// The argument order is voice, vibrate, circle throughout. Three bools compile in any order, so a
// swapped pair shows only when a comparison fails.
AppSetting setting(bool voice, bool vibrate, bool circle)
{
    AppSetting s;
    s.voiceStatus = voice;
    s.vibrateStatus = vibrate;
    s.circleAvatar = circle;
    return s;
}

} // namespace

namespace QTest {
template <> char* toString(const AppSetting& s)
{
    // QTest releases the returned text with delete[], so it must be a heap copy from qstrdup and
    // not a pointer into the temporary QByteArray.
    return qstrdup(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace QTest

class TestAppSetting : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const AppSetting s;
        QCOMPARE(s.voiceStatus, true);
        QCOMPARE(s.vibrateStatus, true);
        QCOMPARE(s.circleAvatar, false);
        QCOMPARE(AppSetting::fromJson({}), s);
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AppSetting>("expected");
        auto row = [](const char* name, const char* json, const AppSetting& expected) {
            QTest::newRow(name) << QByteArray(json) << expected;
        };
        // A field missing from the JSON is expected at its default, so this row gives false, true,
        // false.
        row("only voiceStatus 0", R"({"voiceStatus":0})", setting(false, true, false));
        row("all false as flags",
            R"({"voiceStatus":false,"vibrateStatus":false,"circleAvatar":false})",
            setting(false, false, false));
        row("circleAvatar true", R"({"circleAvatar":true})", setting(true, true, true));
        row("circleAvatar 1", R"({"circleAvatar":1})", setting(true, true, true));
        row("circleAvatar text 1", R"({"circleAvatar":"1"})", setting(true, true, true));
        row("circleAvatar text TRUE with blanks", R"({"circleAvatar":" TRUE "})",
            setting(true, true, true));
        row("circleAvatar 2", R"({"circleAvatar":2})", setting(true, true, true));
        row("voiceStatus text 0", R"({"voiceStatus":"0"})", setting(false, true, false));
        row("vibrateStatus text false", R"({"vibrateStatus":"FALSE"})",
            setting(true, false, false));
        // Empty text reads as false, not as missing: voiceStatus defaults to true, so a fallback
        // would fail here.
        row("voiceStatus empty text", R"({"voiceStatus":""})", setting(false, true, false));
        row("vibrateStatus 0.0", R"({"vibrateStatus":0.0})", setting(true, false, false));
        // Unusable values give each field its own default.
        row("unknown words", R"({"voiceStatus":"yes","vibrateStatus":"off","circleAvatar":"on"})",
            setting(true, true, false));
        row("nulls", R"({"voiceStatus":null,"vibrateStatus":null,"circleAvatar":null})",
            setting(true, true, false));
        row("lists and maps", R"({"voiceStatus":[0],"vibrateStatus":{},"circleAvatar":[1]})",
            setting(true, true, false));
        row("unknown keys only", R"({"sound":false})", setting(true, true, false));
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(AppSetting, expected);
        QCOMPARE(AppSetting::fromJson(parse(json)), expected);
    }

    void copyWith_data()
    {
        QTest::addColumn<AppSetting::Changes>("changes");
        QTest::addColumn<AppSetting>("expected");
        QTest::newRow("nothing") << AppSetting::Changes{} << setting(true, false, true);
        QTest::newRow("voice off")
            << AppSetting::Changes{.voiceStatus = false} << setting(false, false, true);
        QTest::newRow("vibrate on")
            << AppSetting::Changes{.vibrateStatus = true} << setting(true, true, true);
        QTest::newRow("circle off")
            << AppSetting::Changes{.circleAvatar = false} << setting(true, false, false);
        QTest::newRow("same value given")
            << AppSetting::Changes{.voiceStatus = true} << setting(true, false, true);
        QTest::newRow("all three") << AppSetting::Changes{.voiceStatus = false,
                                                          .vibrateStatus = true,
                                                          .circleAvatar = false}
                                   << setting(false, true, false);
    }
    void copyWith()
    {
        QFETCH(AppSetting::Changes, changes);
        QFETCH(AppSetting, expected);
        // The base differs from the defaults in vibrateStatus and circleAvatar, so a copy that
        // started from a fresh AppSetting would fail the "nothing" row.
        const AppSetting base = setting(true, false, true);
        QCOMPARE(base.copyWith(changes), expected);
        QCOMPARE(base, setting(true, false, true));
    }

    void roundTrip_data()
    {
        QTest::addColumn<AppSetting>("value");
        for (int bits = 0; bits < 8; ++bits) {
            // Bit 0 is voice, bit 1 vibrate, bit 2 circle: 5 gives true, false, true and the row
            // name 101, while 1 gives 100.
            const AppSetting s = setting(bits & 1, bits & 2, bits & 4);
            QTest::addRow("%d%d%d", s.voiceStatus, s.vibrateStatus, s.circleAvatar) << s;
        }
    }
    void roundTrip()
    {
        QFETCH(AppSetting, value);
        const QJsonObject stored = value.toJson();
        // Comparing whole objects also rejects extra keys. The outer parentheses keep the macro
        // from splitting the initializer at its commas.
        QCOMPARE(stored, (QJsonObject{{"voiceStatus", value.voiceStatus},
                                      {"vibrateStatus", value.vibrateStatus},
                                      {"circleAvatar", value.circleAvatar}}));
        QCOMPARE(AppSetting::fromJson(stored), value);
    }
};

QTEST_GUILESS_MAIN(TestAppSetting)
#include "tst_app_setting.moc"
