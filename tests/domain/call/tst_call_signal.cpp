/*
 * Checks both directions of call signalling: building the outgoing JSON request and reading an
 * incoming message into a CallSignal. ICE candidates are covered in each direction, as text inside
 * a request and as an object or text inside a message. The parsing table compares the signal's
 * text form plus the sender and candidate, and later slots cover fields which that text leaves
 * out. A recurring rule is that malformed or oversized parts read as empty while the rest of the
 * message is kept.
 */
#include "domain/call/call_signal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using tessaro::buildSignalRequest;
using tessaro::CallSignal;
using tessaro::decodeIceCandidate;
using tessaro::encodeIceCandidate;
using tessaro::parseCallSignal;
using tessaro::SignalExtras;

namespace {

// Bad JSON gives a null document and hence an empty object, with no error reported. The table test
// below therefore parses for itself, since it must notice broken input and also pass arrays on.
QJsonObject parse(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestCallSignal : public QObject {
    Q_OBJECT

private slots:
    void requestAlwaysCarriesTheTenKeys()
    {
        // The extras are filled by position: three unset optionals, then the SDP text and an empty
        // candidate.
        const QJsonObject offer = buildSignalRequest(u"c-1"_s, QString(), u"9"_s, 1, u"offer"_s,
                                                     {std::nullopt, std::nullopt, std::nullopt,
                                                      u"v=0"_s, {}});
        // The count is what catches a missing key, because toString() returns empty text for an
        // absent key as well.
        QCOMPARE(offer.size(), 10);
        QCOMPARE(offer.value(u"id").toString(), u"c-1"_s);
        QCOMPARE(offer.value(u"msg_id").toString(), QString());
        QCOMPARE(offer.value(u"toContactId").toString(), u"9"_s);
        QCOMPARE(offer.value(u"type").toInteger(), 1);
        QCOMPARE(offer.value(u"event").toString(), u"offer"_s);
        // Unset extras are sent as empty strings, neither dropped nor sent as 0. QJsonValue
        // compares type as well as content, so a null or a number would fail here.
        for (const char16_t* key : {u"status", u"code", u"callTime", u"iceCandidate"})
            QCOMPARE(offer.value(QStringView(key)), QJsonValue(QString()));
        QCOMPARE(offer.value(u"sdp").toString(), u"v=0"_s);

        SignalExtras hangup;
        hangup.code = 906;
        // Zero is a real duration, for instance when a call ends before it connects, and must go
        // out as the number 0. Testing the value instead of whether the optional is set would turn
        // it into an empty string.
        hangup.callTime = 0;
        const QJsonObject end = buildSignalRequest(u"c-1"_s, u"r-1"_s, u"9"_s, 0, u"hangup"_s, hangup);
        QCOMPARE(end.value(u"code"), QJsonValue(906));
        QCOMPARE(end.value(u"callTime"), QJsonValue(0));
        QCOMPARE(end.value(u"status"), QJsonValue(QString()));
    }

    void candidateText_data()
    {
        QTest::addColumn<QJsonObject>("candidate");
        QTest::addColumn<QString>("text");
        // Just three keys are written, so usernameFragment disappears. QJsonObject keeps its keys
        // sorted, which makes the exact text predictable.
        QTest::newRow("all three, extra keys dropped")
            << QJsonObject{{u"candidate"_s, u"candidate:1 typ host"_s},
                           {u"sdpMLineIndex"_s, 0},
                           {u"sdpMid"_s, u"0"_s},
                           {u"usernameFragment"_s, u"u"_s}}
            << u"{\"candidate\":\"candidate:1 typ host\",\"sdpMLineIndex\":0,\"sdpMid\":\"0\"}"_s;
        // A missing sdpMid is written as an explicit null, so the key itself remains present.
        QTest::newRow("no sdpMid")
            << QJsonObject{{u"candidate"_s, u"candidate:1"_s}, {u"sdpMLineIndex"_s, 1}}
            << u"{\"candidate\":\"candidate:1\",\"sdpMLineIndex\":1,\"sdpMid\":null}"_s;
        // No candidate means empty text, not "{}" or three nulls; requests for other events rely
        // on this.
        QTest::newRow("empty map") << QJsonObject() << QString();
    }

    void candidateText()
    {
        QFETCH(QJsonObject, candidate);
        QFETCH(QString, text);
        QCOMPARE(encodeIceCandidate(candidate), text);
        SignalExtras extras;
        extras.iceCandidate = candidate;
        // The request must embed the very same text as a JSON string, not as a nested object.
        QCOMPARE(buildSignalRequest(u"c"_s, {}, u"9"_s, 0, u"iceCandidate"_s, extras)
                     .value(u"iceCandidate")
                     .toString(),
                 text);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("fromId");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QJsonObject>("candidate");

        const QJsonObject line{{u"candidate"_s, u"candidate:1 typ host"_s}, {u"sdpMid"_s, u"0"_s}};
        // Ids arrive as numbers here, 77 and 9, and are turned into text, so they can be compared
        // with ids held as strings.
        QTest::newRow("full")
            << u"{\"id\":\"c-1\",\"msg_id\":77,\"fromUser\":{\"id\":9,\"displayName\":\"Bo\",\"avatar\":\"/b\"}, \"extends\":{\"event\":\"calling\",\"code\":901,\"status\":3,\"type\":1,\"isMobile\":1}}"_s
            << u"CallSignal(calling, code=901, status=3, id=c-1, msg=77)"_s << u"9"_s << u"Bo"_s
            << QJsonObject();
        QTest::newRow("missing status, code, type")
            << u"{\"id\":\"c-1\",\"extends\":{\"event\":\"offer\"}}"_s
            << u"CallSignal(offer, code=0, status=0, id=c-1, msg=)"_s << QString() << QString()
            << QJsonObject();
        // Looser than a strict reader: "903" becomes 903 and true becomes 1. The unusable type "x"
        // must not spoil the other fields.
        QTest::newRow("numbers as text, booleans")
            << u"{\"id\":\"c-1\",\"extends\":{\"event\":\"hangup\",\"code\":\"903\",\"status\":true,\"type\":\"x\"}}"_s
            << u"CallSignal(hangup, code=903, status=1, id=c-1, msg=)"_s << QString() << QString()
            << QJsonObject();
        QTest::newRow("no extends") << u"{\"id\":\"c-1\",\"fromUser\":{\"id\":\"9\"}}"_s
                                    << u"CallSignal(, code=0, status=0, id=c-1, msg=)"_s << u"9"_s
                                    << QString() << QJsonObject();
        // Wrong containers count as absent, so the outer id c-1 still comes through.
        QTest::newRow("extends not a map")
            << u"{\"id\":\"c-1\",\"extends\":\"calling\",\"fromUser\":[1]}"_s
            << u"CallSignal(, code=0, status=0, id=c-1, msg=)"_s << QString() << QString()
            << QJsonObject();
        // The second name of a field is consulted when the first key is absent, which gives 7 and
        // Rae here. The next row has the first keys present but empty, and then the empty text
        // stands.
        QTest::newRow("user_id only when id is absent")
            << u"{\"fromUser\":{\"user_id\":\"7\",\"realname\":\"Rae\"},\"extends\":{}}"_s
            << u"CallSignal(, code=0, status=0, id=, msg=)"_s << u"7"_s << u"Rae"_s
            << QJsonObject();
        QTest::newRow("empty id kept")
            << u"{\"fromUser\":{\"id\":\"\",\"user_id\":\"7\",\"displayName\":\"\",\"realname\":\"Rae\"}}"_s
            << u"CallSignal(, code=0, status=0, id=, msg=)"_s << QString() << QString()
            << QJsonObject();
        QTest::newRow("candidate as an object")
            << u"{\"extends\":{\"event\":\"iceCandidate\",\"iceCandidate\":{\"candidate\":\"candidate:1 typ host\",\"sdpMid\":\"0\"}}}"_s
            << u"CallSignal(iceCandidate, code=0, status=0, id=, msg=)"_s << QString()
            << QString() << line;
        // The same candidate encoded once more as a string, hence the doubled escapes. It must
        // decode to the same object as the row above.
        QTest::newRow("candidate as text")
            << u"{\"extends\":{\"event\":\"iceCandidate\",\"iceCandidate\":\"{\\\"candidate\\\":\\\"candidate:1 typ host\\\",\\\"sdpMid\\\":\\\"0\\\"}\"}}"_s
            << u"CallSignal(iceCandidate, code=0, status=0, id=, msg=)"_s << QString()
            << QString() << line;
        // Each value is a raw JSON fragment pasted into the message, so the text cases bring their
        // own quotes. The outer message stays valid and just the candidate reads as empty.
        for (const auto& [name, value] :
             {std::pair{"garbage text", u"\"{not json\""_s}, std::pair{"blank text", u"\"  \""_s},
              std::pair{"JSON list", u"\"[1,2]\""_s}, std::pair{"a number", u"12"_s},
              std::pair{"line with a line break",
                        u"{\"candidate\":\"candidate:1\\r\\na=inject\",\"sdpMid\":\"0\"}"_s}}) {
            QTest::newRow(name) << u"{\"extends\":{\"event\":\"iceCandidate\",\"iceCandidate\":"_s +
                                       value + u"}}"_s
                                << u"CallSignal(iceCandidate, code=0, status=0, id=, msg=)"_s
                                << QString() << QString() << QJsonObject();
        }
        QTest::newRow("data not a map") << u"[1]"_s
                                        << u"CallSignal(, code=0, status=0, id=, msg=)"_s
                                        << QString() << QString() << QJsonObject();
    }

    void parsing()
    {
        QFETCH(QString, data);
        QFETCH(QString, expected);
        QFETCH(QString, fromId);
        QFETCH(QString, fromName);
        QFETCH(QJsonObject, candidate);
        const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
        // Guards the table itself: a typo in a row's JSON would otherwise read as an empty message
        // and could pass where empty fields are expected.
        QVERIFY2(!doc.isNull(), qPrintable(data));
        // A document holds an object or an array, and the array has to reach the parser as it is
        // for the last row to mean anything.
        const CallSignal signal =
            parseCallSignal(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
        QCOMPARE(signal.toString(), expected);
        QCOMPARE(signal.fromId, fromId);
        QCOMPARE(signal.fromName, fromName);
        QCOMPARE(signal.iceCandidate, candidate);
    }

    void fieldsBeyondTheTextForm()
    {
        const CallSignal signal = parseCallSignal(parse(
            u"{\"id\":\"c\",\"fromUser\":{\"id\":9,\"avatar\":\"/b.png\"}, \"extends\":{\"event\":\"offer\",\"type\":1,\"sdp\":\"v=0\",\"isMobile\":\"1\"}}"_s));
        QCOMPARE(signal.type, 1);
        QCOMPARE(signal.sdp, u"v=0"_s);
        // The text "1" counts as true.
        QVERIFY(signal.isMobile);
        QCOMPARE(signal.fromAvatar, u"/b.png"_s);
        // The sender's numeric 9 matches the text "9". An empty own id matches nobody, not even a
        // signal without a sender; otherwise such a signal would pass for one's own echo before
        // the user's id is known.
        QVERIFY(signal.isEchoOf(u"9"_s));
        QVERIFY(!signal.isEchoOf(QString()));
        QVERIFY(!CallSignal().isEchoOf(QString()));
    }

    void oversizedTextsReadAsEmpty()
    {
        // The prefix pushes the length past the limit by five characters. The SDP is emptied
        // rather than cut, as a shortened description would be misleading, and the event survives.
        const QString sdp = u"v=0\r\n"_s + QString(tessaro::kMaxSignalSdpChars, u'a');
        const CallSignal big = parseCallSignal(QJsonObject{
            {u"extends"_s, QJsonObject{{u"event"_s, u"offer"_s}, {u"sdp"_s, sdp}}}});
        QCOMPARE(big.sdp, QString());
        QCOMPARE(big.event, u"offer"_s);

        // Ten characters over the limit, so the candidate becomes an empty object. The short line
        // after it shows that a candidate without sdpMid or index is still accepted unchanged.
        const QString longLine = u"candidate:"_s + QString(tessaro::kMaxCandidateLineChars, u'1');
        QCOMPARE(decodeIceCandidate(QJsonObject{{u"candidate"_s, longLine}}), QJsonObject());
        const QJsonObject fine{{u"candidate"_s, u"candidate:1 typ host"_s}};
        QCOMPARE(decodeIceCandidate(fine), fine);
    }
};

// No GUI is needed for these checks, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCallSignal)
#include "tst_call_signal.moc"
