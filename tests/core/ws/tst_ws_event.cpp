/*
 * Checks the parts of the WebSocket code that need neither a socket nor a clock: turning text into
 * a WsEvent, reading values from it, the table of retry delays, and the status names. The larger
 * tests are tables, where a _data slot lists inputs with expected results and the slot of the same
 * name runs once for each row. Rows sit on both sides of a limit where there is one, such as the
 * longest frame that is read and the frame one character longer. Nothing is shared between rows
 * except two helpers, a marker for "no value" and a builder for frames of exact length.
 */
#include "core/ws/ws_client.h"
#include "core/ws/ws_event.h"
#include "core/ws/ws_status.h"

#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace tessaro;

namespace {

// Stands for "no value" in the table of intValue results, since a column cannot leave a number
// out. No row may expect this number as a real result, because the has_value() check would take it
// for a missing one.
constexpr qint64 kNone = std::numeric_limits<qint64>::min();

// Gives a valid frame of exactly the requested length. The JSON around the filler takes 36 + 3 =
// 39 characters, so bigFrame(100) holds 61 x's. A request below 39 cannot be met.
QString bigFrame(qsizetype chars)
{
    const QString head = QStringLiteral(R"({"type":"simple","data":{"content":")");
    const QString tail = QStringLiteral(R"("}})");
    return head + QString(chars - head.size() - tail.size(), u'x') + tail;
}

} // namespace

class TestWsEvent : public QObject {
    Q_OBJECT

private slots:
    void tryParse_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("type");
        // Left empty when the data is not to be compared, as for the largest frame, whose contents
        // would only bloat the table.
        QTest::addColumn<QString>("data"); // compact JSON of data

        QTest::newRow("type and data") << R"({"type":"simple","data":{"id":5}})" << true << "simple"
                                       << R"({"id":5})";
        QTest::newRow("no data") << R"({"type":"pong"})" << true << "pong"
                                 << "{}";
        // Data that is not an object does not spoil the frame: the event is kept and its data is
        // an empty object.
        QTest::newRow("data is a list") << R"({"type":"simple","data":[1,2]})" << true << "simple"
                                        << "{}";
        QTest::newRow("data is text") << R"({"type":"simple","data":"x"})" << true << "simple"
                                      << "{}";
        QTest::newRow("numeric type") << R"({"type":12})" << true << "12"
                                      << "{}";
        // A number as type becomes text without its fraction part, so 12 and 12.0 lead to the same
        // type.
        QTest::newRow("numeric type written as a float") << R"({"type":12.0})" << true << "12"
                                                         << "{}";
        // An ordinary literal instead of a raw one, because \n has to become a real line break.
        QTest::newRow("blank padding around the object") << " \n{\"type\":\"ping\"}\n"
                                                         << true << "ping"
                                                         << "{}";

        QTest::newRow("empty message") << "" << false << ""
                                       << "";
        QTest::newRow("not JSON") << "hello" << false << ""
                                  << "";
        QTest::newRow("cut-off JSON") << R"({"type":"simple")" << false << ""
                                      << "";
        // The outermost value must be an object; a usable one inside an array does not count.
        QTest::newRow("array") << R"([{"type":"simple"}])" << false << ""
                               << "";
        QTest::newRow("JSON text") << R"("simple")" << false << ""
                                   << "";
        QTest::newRow("JSON number") << "42" << false << ""
                                     << "";
        QTest::newRow("type missing") << R"({"data":{"id":1}})" << false << ""
                                      << "";
        QTest::newRow("type empty") << R"({"type":""})" << false << ""
                                    << "";
        QTest::newRow("type null") << R"({"type":null})" << false << ""
                                   << "";
        // The limit is inclusive: a frame of maxFrameChars characters is read, and one more
        // character is enough to refuse it although the JSON is valid.
        QTest::newRow("largest frame read") << bigFrame(WsEvent::maxFrameChars) << true << "simple"
                                            << "";
        QTest::newRow("huge frame") << bigFrame(WsEvent::maxFrameChars + 1) << false << ""
                                    << "";
    }
    void tryParse()
    {
        QFETCH(QString, raw);
        QFETCH(bool, parsed);
        QFETCH(QString, type);
        QFETCH(QString, data);

        const std::optional<WsEvent> event = WsEvent::tryParse(raw);
        QCOMPARE(event.has_value(), parsed);
        // For a refused frame nothing is left to compare; its type and data columns are ignored.
        if (!event)
            return;
        QCOMPARE(event->type, type);
        if (!data.isEmpty())
            QCOMPARE(QString::fromUtf8(QJsonDocument(event->data).toJson(QJsonDocument::Compact)),
                     data);
        // The text form names the type only, so data does not leak into logs through it.
        QCOMPARE(event->toString(), QStringLiteral("WsEvent(%1)").arg(type));
    }

    void topReadsTheWholeFrame()
    {
        const auto event = WsEvent::tryParse(
            R"({"type":"offline","client_id":"c-1","data":{"id":3},"isMobile":1})");
        QVERIFY(event);
        QCOMPARE(event->top(QStringLiteral("client_id")).toString(), QStringLiteral("c-1"));
        QCOMPARE(event->top(QStringLiteral("isMobile")).toInt(), 1);
        QCOMPARE(event->top(QStringLiteral("data")).toObject().value("id").toInt(), 3);
        // A missing key gives Undefined, which stays distinguishable from a key that is present
        // with the value null.
        QVERIFY(event->top(QStringLiteral("missing")).isUndefined());
    }

    void intValueReadsTheEpoch_data()
    {
        QTest::addColumn<QString>("data"); // JSON of the frame's data
        QTest::addColumn<qint64>("expected");

        QTest::newRow("integer") << R"({"epoch":42})" << qint64(42);
        QTest::newRow("negative") << R"({"epoch":-7})" << qint64(-7);
        QTest::newRow("milliseconds beyond 32 bits")
            << R"({"epoch":1700000000123})" << qint64(1700000000123);
        // A double holds whole numbers exactly only up to 2^53, so this row fails if the value
        // takes a detour through one.
        QTest::newRow("largest 64-bit integer")
            << R"({"epoch":9223372036854775807})" << std::numeric_limits<qint64>::max();
        QTest::newRow("fraction cut") << R"({"epoch":3.99})" << qint64(3);
        // Cutting goes toward zero: -3.99 gives -3, where rounding down would give -4.
        QTest::newRow("negative fraction cut toward zero") << R"({"epoch":-3.99})" << qint64(-3);
        QTest::newRow("text") << R"({"epoch":"17"})" << qint64(17);
        QTest::newRow("signed text") << R"({"epoch":"-17"})" << qint64(-17);
        // Text is read strictly. It must be a whole decimal number with an optional sign; blanks,
        // fractions and hex are refused, not trimmed or cut, even though a JSON number may have a
        // fraction.
        QTest::newRow("text with blanks") << R"({"epoch":" 17"})" << kNone;
        QTest::newRow("text with a trailing blank") << R"({"epoch":"17 "})" << kNone;
        QTest::newRow("text with a fraction") << R"({"epoch":"1.5"})" << kNone;
        QTest::newRow("hex text") << R"({"epoch":"0x1F"})" << kNone;
        // Values that do not fit give no value at all; they are not clamped to the nearest limit.
        QTest::newRow("text beyond 64 bits") << R"({"epoch":"99999999999999999999"})" << kNone;
        QTest::newRow("number beyond 64 bits") << R"({"epoch":1e30})" << kNone;
        QTest::newRow("empty text") << R"({"epoch":""})" << kNone;
        QTest::newRow("boolean") << R"({"epoch":true})" << kNone;
        QTest::newRow("null") << R"({"epoch":null})" << kNone;
        QTest::newRow("missing") << R"({"other":1})" << kNone;
    }
    void intValueReadsTheEpoch()
    {
        QFETCH(QString, data);
        QFETCH(qint64, expected);
        // The row's JSON becomes the data object, the only place where intValue looks for the
        // epoch.
        const auto event = WsEvent::tryParse(QStringLiteral(R"({"type":"t","data":%1})").arg(data));
        QVERIFY(event);
        const std::optional<qint64> value = event->intValue();
        QCOMPARE(value.value_or(kNone), expected);
        QCOMPARE(value.has_value(), expected != kNone);
    }

    void epochAtTheTopLevelIsNotRead()
    {
        const auto event = WsEvent::tryParse(R"({"type":"t","epoch":5})");
        QVERIFY(event);
        QVERIFY(!event->intValue());
    }

    // The delay doubles from 1000 ms, so attempt 5 waits 1000 * 16 = 16,000. Attempt 6 would be
    // 32,000 and is held at 30,000. Numbers below 1 count as the first attempt. Jitter is not part
    // of the result.
    void backoffTable_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("negative") << -3 << qint64(1'000);
        QTest::newRow("0") << 0 << qint64(1'000);
        QTest::newRow("1") << 1 << qint64(1'000);
        QTest::newRow("2") << 2 << qint64(2'000);
        QTest::newRow("3") << 3 << qint64(4'000);
        QTest::newRow("4") << 4 << qint64(8'000);
        QTest::newRow("5") << 5 << qint64(16'000);
        QTest::newRow("6 reaches the ceiling") << 6 << qint64(30'000);
        QTest::newRow("7") << 7 << qint64(30'000);
        QTest::newRow("17") << 17 << qint64(30'000);
        // Doubling 63 times would exceed 64 bits, so the ceiling must take hold before the
        // multiplication does.
        QTest::newRow("64 does not overflow") << 64 << qint64(30'000);
        QTest::newRow("largest int") << std::numeric_limits<int>::max() << qint64(30'000);
    }
    void backoffTable()
    {
        QFETCH(int, attempt);
        QFETCH(qint64, delayMs);
        QCOMPARE(WsClient::backoffFor(attempt), delayMs);
    }

    // Pins the numeric values as well as the names: a status inserted in the middle shifts those
    // after it and fails here. A new status has to be added to this list by hand.
    void statusOrderAndNames()
    {
        const QList<std::pair<WsStatus, QString>> expected = {
            {WsStatus::idle, "idle"},           {WsStatus::connecting, "connecting"},
            {WsStatus::connected, "connected"}, {WsStatus::reconnecting, "reconnecting"},
            {WsStatus::closed, "closed"},
        };
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(int(expected[i].first), i);
            QCOMPARE(wsStatusName(expected[i].first), expected[i].second);
        }
    }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestWsEvent)
#include "tst_ws_event.moc"
