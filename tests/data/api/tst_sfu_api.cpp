/*
 * Drives the SFU client interface against a scripted HTTP server and checks four things: how
 * replies are read, how failures are classified, what each request posts, and what reaches the
 * log. A test row signs in one client on a fresh rig, sets the reply for a path under the SFU
 * prefix, starts a coroutine call and holds it in a probe until the event loop has finished it.
 * Results and failures are compared as one-line texts, which the helpers at the top build. The
 * reply must be set before the call starts, and a probe's value may be read only once it is done.
 */
#include "core/net/api_exception.h"
#include "data/api/sfu_api.h"
#include "fake_reply.h"
#include "log_capture.h"
#include "sfu_signalling_rig.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::SfuClient;
using tessaro::test::SfuSignallingRig;
using tessaro::test::TaskProbe;

// Test table cells travel through Qt's meta-type system, so a FakeReply column needs this
// declaration. It has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

QString text(const std::optional<QString>& value)
{
    // An absent value prints as a dash and an empty string as nothing, so a row can tell the two
    // apart: "mic:-::" has no mid, "mic:::" would have an empty one.
    return value ? *value : u"-"_s;
}

// One line per model, every field shown, so a table row states the whole
// reading of a reply.
QString describe(const SfuExchangeResult& result)
{
    QStringList tracks;
    for (const SfuTrackResult& t : result.tracks)
        tracks.append(t.trackName + u':' + text(t.mid) + u':' + t.errorCode + u':' +
                      t.errorDescription);
    QStringList failed;
    for (const SfuTrackResult& t : result.failedTracks())
        failed.append(t.trackName);
    // The arg overload with several strings replaces all markers in one pass, so a percent sign
    // followed by a digit inside a reply's text is not taken for another marker.
    return u"answer=%1 offer=%2 tracks=[%3] failed=[%4]"_s.arg(
        text(result.answer), text(result.offer), tracks.join(u','), failed.join(u','));
}

QString describe(const SfuRoomState& state)
{
    QStringList members;
    // Fields are joined without regard to emptiness, so a member with nothing in it still shows
    // up, as ":::open".
    for (const SfuRoomMember& m : state.members)
        members.append(m.userId + u':' + m.sessionId + u':' + m.tracks.join(u'+') + u':' +
                       (m.muted ? u"muted"_s : u"open"_s));
    QStringList publishers;
    for (const SfuRoomMember& m : state.publishers())
        publishers.append(m.userId);
    // The epoch may be filled in by a separate arg call because a number's text cannot contain a
    // marker. The two lists go in together for the reason that they can.
    return u"epoch=%1 members=[%2] publishers=[%3]"_s.arg(state.epoch)
        .arg(members.join(u','), publishers.join(u','));
}

QString describe(const SfuLeaveResult& leave)
{
    return u"announce=%1 duration=%2 participants=%3"_s.arg(leave.announce ? u"true"_s : u"false"_s)
        .arg(leave.duration)
        .arg(leave.participants);
}

// Runs one operation of the client to its end and describes its result.
QString callAndDescribe(SfuClient& client, const QString& operation)
{
    SfuApi& api = *client.api;
    // Generic over task and formatter, so each operation below supplies only its call and the way
    // to show its value.
    const auto run = [](auto task, auto show) -> QString {
        using Probe = TaskProbe<typename decltype(task)::value_type>;
        // The probe takes over the task and outlives the wait. The wait runs the event loop,
        // without which the network reply could not arrive. After 10 s without an end the text
        // "(no answer)" makes the comparison fail instead of blocking the run.
        Probe probe(std::move(task));
        if (!QTest::qWaitFor([&] { return probe.done(); }, 10000))
            return u"(no answer)"_s;
        if (probe.failed())
            return u"failed: "_s + probe.errorText();
        if constexpr (std::is_void_v<typename decltype(task)::value_type>)
            return u"done"_s;
        else
            return show(probe.value());
    };
    if (operation == u"session")
        return run(api.createSession(u"publish"_s, u"g1"_s),
                   [](const QString& id) { return u"id="_s + id; });
    if (operation == u"publish")
        return run(api.publish(u"s1"_s, u"v=0"_s, {{u"mic"_s, u"0"_s}}),
                   [](const SfuExchangeResult& r) { return describe(r); });
    if (operation == u"room")
        return run(api.roomState(u"g1"_s), [](const SfuRoomState& r) { return describe(r); });
    if (operation == u"heartbeat")
        return run(api.heartbeat(u"g1"_s),
                   [](const SfuHeartbeat& h) { return u"epoch=%1"_s.arg(h.epoch); });
    if (operation == u"leave")
        return run(api.leave(u"g1"_s, {u"s1"_s}, true),
                   [](const SfuLeaveResult& r) { return describe(r); });
    // A misspelt operation in a table row ends here and fails the comparison with a telling text.
    return u"unknown operation"_s;
}

// The SfuFailure a call ended with; none when it succeeded. Any other error
// passes on and fails the probe.
template <typename T> QCoro::Task<std::optional<SfuFailure>> failureOf(QCoro::Task<T> call)
{
    try {
        // The call is a by-value parameter, so the task lives in this coroutine's frame until it
        // ends. Its result is dropped, which lets the same template serve tasks with and without a
        // value.
        co_await std::move(call);
    } catch (const SfuFailure& failure) {
        co_return failure;
    }
    co_return std::nullopt;
}

QString sfuPath(const QString& operation)
{
    // Both the scripted replies and the lookup of received requests go through this prefix, so
    // they cannot drift apart: "heartbeat" gives "/enterprise/sfu/heartbeat".
    return u"/enterprise/sfu/"_s + operation;
}

QString compact(const QJsonValue& value)
{
    // A QJsonDocument holds only an object or an array, so the value is wrapped in a one-element
    // array and the two brackets are cut off again: 7 becomes "[7]" and then "7".
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .chopped(1)
        .mid(1);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus "_data"
// first to fill its table. Every row builds its own rig, so no scripted reply or sign-in carries
// over to the next.
class TestSfuApi : public QObject {
    Q_OBJECT

private slots:
    // The lenient reading of every reply model, through the real client and
    // the server's envelope.
    void repliesAreReadLeniently_data()
    {
        // Column names and types must match the QFETCH lines of the test exactly, and each row
        // must stream its cells in this order.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("reading");

        const auto ok = [](const QJsonValue& data) { return FakeReply::ok(data); };
        // The reading when nothing usable is found: the descriptions are absent, not empty, and
        // the call still succeeds.
        const QString none = u"answer=- offer=- tracks=[] failed=[]"_s;

        // The reply also has requires_renegotiation, which leaves no trace in the reading.
        QTest::newRow("sdp with answer and offer: both")
            << u"publish"_s
            << ok(QJsonObject{{"sdp", QJsonObject{{"answer", "A"}, {"offer", "O"}}},
                              {"requires_renegotiation", true}})
            << u"answer=A offer=O tracks=[] failed=[]"_s;
        // A textual sdp is taken neither as answer nor as offer; only the top-level sdp_offer
        // counts here.
        QTest::newRow("sdp as text: the top-level offer")
            << u"publish"_s << ok(QJsonObject{{"sdp", "v=0"}, {"sdp_offer", "O2"}})
            << u"answer=- offer=O2 tracks=[] failed=[]"_s;
        // An empty nested answer counts as absent, so the search goes on to sdp_answer and finds
        // "A2".
        QTest::newRow("empty sdp.answer: the top-level answer")
            << u"publish"_s
            << ok(QJsonObject{{"sdp", QJsonObject{{"answer", ""}}}, {"sdp_answer", "A2"}})
            << u"answer=A2 offer=- tracks=[] failed=[]"_s;
        QTest::newRow("sdp.answer wins over sdp_answer")
            << u"publish"_s
            << ok(QJsonObject{{"sdp", QJsonObject{{"answer", "A"}}}, {"sdp_answer", "A2"}})
            << u"answer=A offer=- tracks=[] failed=[]"_s;
        // The second track shows the camelCase key and an empty mid that reads as absent, giving
        // "screen:-:E1:". Its error code puts it among the failed tracks, while the first has none
        // and stays out.
        QTest::newRow("a refused track has no mid and is the only failure")
            << u"publish"_s
            << ok(QJsonObject{
                   {"tracks",
                    QJsonArray{
                        QJsonObject{{"track_name", "mic"}, {"mid", "0"}, {"status", "ok"}},
                        QJsonObject{{"trackName", "screen"}, {"mid", ""}, {"error_code", "E1"}}}}})
            << u"answer=- offer=- tracks=[mic:0::,screen:-:E1:] failed=[screen]"_s;
        // The null track_name gives way to trackName, but error_code "x" is present and beats
        // errorCode "y". The numbers 3 and 12 turn into text, which gives "mic:3:x:12".
        QTest::newRow("snake_case wins unless null; numbers as text")
            << u"publish"_s
            << ok(QJsonObject{{"tracks", QJsonArray{QJsonObject{{"track_name", QJsonValue::Null},
                                                                {"trackName", "mic"},
                                                                {"mid", 3},
                                                                {"error_code", "x"},
                                                                {"errorCode", "y"},
                                                                {"errorDescription", 12}}}}})
            << u"answer=- offer=- tracks=[mic:3:x:12] failed=[mic]"_s;
        QTest::newRow("tracks not a list, items not objects")
            << u"publish"_s << ok(QJsonObject{{"tracks", QJsonObject{{"mic", "0"}}}}) << none;
        // The 7 is not skipped but becomes a track with an empty name and no mid, ":-::". Without
        // an error code it is not a failure.
        QTest::newRow("an item that is not an object reads as empty")
            << u"publish"_s << ok(QJsonObject{{"tracks", QJsonArray{7}}})
            << u"answer=- offer=- tracks=[:-::] failed=[]"_s;
        QTest::newRow("data that is a list") << u"publish"_s << ok(QJsonArray{1, 2}) << none;
        QTest::newRow("data as JSON text holding an object")
            << u"publish"_s << ok(u"{\"sdp\":{\"answer\":\"T\"}}"_s)
            << u"answer=T offer=- tracks=[] failed=[]"_s;
        QTest::newRow("no data") << u"publish"_s << ok(QJsonValue::Null) << none;

        // The user id 7 and the track 3 become text, the empty track name is dropped, and "1"
        // counts as muted. The member has tracks but an empty session id, and so is no publisher.
        QTest::newRow("a member with a number id, no session, mixed tracks")
            << u"room"_s
            << ok(QJsonObject{
                   {"members", QJsonArray{QJsonObject{{"userId", 7},
                                                      {"session_id", ""},
                                                      {"tracks", QJsonArray{"mic", "", 3}},
                                                      {"muted", "1"}}}},
                   {"epoch", "12"}})
            << u"epoch=12 members=[7::mic+3:muted] publishers=[]"_s;
        // Member "a" has a session but no tracks, since the text "mic" is not a list, and is still
        // a publisher: the session decides, not the tracks. The stray string becomes an empty
        // member that keeps its place in the list but does not publish.
        QTest::newRow("camelCase session behind a null snake_case one; publishers in order")
            << u"room"_s
            << ok(QJsonObject{{"members", QJsonArray{QJsonObject{{"user_id", "a"},
                                                                 {"session_id", QJsonValue::Null},
                                                                 {"sessionId", "s1"},
                                                                 {"tracks", "mic"}},
                                                     "not a member",
                                                     QJsonObject{{"user_id", "b"},
                                                                 {"sessionId", "s2"},
                                                                 {"tracks", QJsonArray{"screen"}},
                                                                 {"muted", true}}}},
                              {"epoch", 4}})
            << u"epoch=4 members=[a:s1::open,:::open,b:s2:screen:muted] publishers=[a,b]"_s;
        // The text "a,b" is not split into members, and an epoch that is no number reads as 0
        // rather than failing the call.
        QTest::newRow("members not a list, unreadable epoch")
            << u"room"_s << ok(QJsonObject{{"members", "a,b"}, {"epoch", "soon"}})
            << u"epoch=0 members=[] publishers=[]"_s;

        // Blanks around the number are tolerated: " 9 " reads as 9.
        QTest::newRow("heartbeat epoch as text, member count ignored")
            << u"heartbeat"_s << ok(QJsonObject{{"epoch", " 9 "}, {"member_count", 3}})
            << u"epoch=9"_s;
        QTest::newRow("heartbeat without data")
            << u"heartbeat"_s << ok(QJsonValue::Null) << u"epoch=0"_s;

        QTest::newRow("leave with empty data")
            << u"leave"_s << ok(QJsonObject{}) << u"announce=false duration=0 participants=0"_s;
        // Each field arrives in another form: 1 counts as true, "125" becomes 125 and 3.0 becomes
        // 3. The extra key closed does not show in the reading.
        QTest::newRow("leave announcing, numbers as text")
            << u"leave"_s
            << ok(QJsonObject{
                   {"announce", 1}, {"duration", "125"}, {"participants", 3.0}, {"closed", true}})
            << u"announce=true duration=125 participants=3"_s;

        QTest::newRow("session id as a number")
            << u"session"_s << ok(QJsonObject{{"sessionId", 42}}) << u"id=42"_s;
        // The key "id" is not one of those read. The call succeeds with an empty id, so a caller
        // has to expect that.
        QTest::newRow("session without an id")
            << u"session"_s << ok(QJsonObject{{"id", "x"}}) << u"id="_s;
        // For this field only a null or missing snake_case key gives way to the camelCase one. An
        // empty string is kept, unlike an empty sdp.answer, which falls through.
        QTest::newRow("an empty snake_case session id is still taken")
            << u"session"_s << ok(QJsonObject{{"session_id", ""}, {"sessionId", "x"}}) << u"id="_s;
    }
    void repliesAreReadLeniently()
    {
        QFETCH(QString, operation);
        QFETCH(FakeReply, reply);
        QFETCH(QString, reading);

        SfuSignallingRig rig;
        QVERIFY(rig.start());
        SfuClient& alice = rig.signIn(u"alice"_s, u"Alice"_s);
        // Set after sign-in and before the call, so the scripted reply answers exactly the
        // operation under test.
        rig.server.setReply(sfuPath(operation), reply);
        QCOMPARE(callAndDescribe(alice, operation), reading);
    }

    // Every failure of the server access layer becomes an SfuFailure of the
    // kind that says whether the session can still be used; none raises a
    // notice, also not the ones that would ask for a new sign-in.
    void failuresAreMappedByKind_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure");
        // In this table a rebuild goes with the kinds sessionGone and unknownOutcome; rejected,
        // sessionConflict and unauthorized leave the session as it is.
        QTest::addColumn<bool>("rebuild");

        // Default texts are fetched from the exception classes, so a change of wording there does
        // not break these rows.
        const QString busy = ServerException::defaultMessage();
        QTest::newRow("4001") << FakeReply::envelope(4001, u"没有可用的 track"_s)
                              << u"SfuFailure(rejected, code=4001, heartbeat): 没有可用的 track"_s
                              << false;
        QTest::newRow("4002") << FakeReply::envelope(4002, u"gone"_s)
                              << u"SfuFailure(sessionGone, code=4002, heartbeat): gone"_s << true;
        QTest::newRow("4003") << FakeReply::envelope(4003, u"busy"_s)
                              << u"SfuFailure(sessionConflict, code=4003, heartbeat): busy"_s
                              << false;
        QTest::newRow("4004") << FakeReply::envelope(4004, u"no"_s)
                              << u"SfuFailure(unauthorized, code=4004, heartbeat): no"_s << false;
        QTest::newRow("4005") << FakeReply::envelope(4005, u"maybe"_s)
                              << u"SfuFailure(unknownOutcome, code=4005, heartbeat): maybe"_s
                              << true;
        // The envelope has no message here, so the expected text is the default one for 4999, and
        // the code is kept in the failure.
        QTest::newRow("an unknown code") << FakeReply::envelope(4999)
                                         << u"SfuFailure(rejected, code=4999, heartbeat): "_s +
                                                BusinessException::defaultMessage(4999)
                                         << false;
        // A code sent as text is read as the number and maps to the same kind as 4002 above.
        QTest::newRow("code as text")
            << FakeReply::envelope(u"4002"_s, u"gone"_s)
            << u"SfuFailure(sessionGone, code=4002, heartbeat): gone"_s << true;
        // An expired session becomes unauthorized like 4004, but the failure text shows no code.
        // The server's own message is kept.
        QTest::newRow("session expired in the envelope")
            << FakeReply::envelope(-1, u"token 失效"_s)
            << u"SfuFailure(unauthorized, heartbeat): token 失效"_s << false;
        QTest::newRow("HTTP 401") << FakeReply::raw(401, "")
                                  << u"SfuFailure(unauthorized, heartbeat): "_s +
                                         UnauthorizedException::defaultMessage()
                                  << false;
        // The HTTP status decides, even though the envelope carries code 0. A server error leaves
        // open whether the request took effect, hence unknownOutcome and a rebuild.
        QTest::newRow("HTTP 500") << FakeReply::envelope(0, {}, QJsonValue::Null, 0, 500)
                                  << u"SfuFailure(unknownOutcome, heartbeat): "_s + busy << true;
        QTest::newRow("HTTP 503") << FakeReply::raw(503, "down")
                                  << u"SfuFailure(unknownOutcome, heartbeat): "_s + busy << true;
        // The access layer reads an envelope without a code as a refusal.
        QTest::newRow("a reply that is not JSON")
            << FakeReply::raw(200, "<html>gateway</html>", "text/html")
            << u"SfuFailure(rejected, code=-999, heartbeat): …"_s << false;
        // The pad of 300 characters lengthens the body that the cut interrupts. The expected text
        // ends in an ellipsis because only its beginning is fixed.
        QTest::newRow("connection cut in the reply")
            << FakeReply::ok(QJsonObject{{"epoch", 1}, {"pad", QString(300, u'x')}}).resetAfter()
            << u"SfuFailure(unknownOutcome, heartbeat): …"_s << true;
    }
    void failuresAreMappedByKind()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        QFETCH(bool, rebuild);

        SfuSignallingRig rig;
        QVERIFY(rig.start());
        SfuClient& alice = rig.signIn(u"alice"_s, u"Alice"_s);
        rig.server.setReply(sfuPath(u"heartbeat"_s), reply);
        // The wrapper turns an SfuFailure into an ordinary value, so succeeded() below means that
        // no other type of exception escaped, and has_value() that the call did fail.
        TaskProbe<std::optional<SfuFailure>> call(failureOf(alice.api->heartbeat(u"g1"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
        QVERIFY2(call.succeeded(), qPrintable(call.errorText()));
        QVERIFY(call.value().has_value());
        const SfuFailure& got = *call.value();
        // A trailing ellipsis in the table asks for a comparison of the beginning only. It is a
        // single UTF-16 unit, so chopped(1) removes just that and leaves the prefix.
        if (failure.endsWith(u'…'))
            QVERIFY2(got.toString().startsWith(failure.chopped(1)), qPrintable(got.toString()));
        else
            QCOMPARE(got.toString(), failure);
        // what() has to be the UTF-8 form of the same text; the rows with Chinese messages would
        // expose another encoding.
        QCOMPARE(QString::fromUtf8(got.what()), got.toString());
        QCOMPARE(got.operation(), u"heartbeat"_s);
        QCOMPARE(got.requiresRebuild(), rebuild);
        QCOMPARE(alice.deliveredNotices(), 0);
    }

    // Time-outs run on the window's scheduler and wait 30 s, not the
    // client's usual 10 s; what the SFU did is then unknown.
    void aSilentServerFailsAfterThirtySecondsOfVirtualTime()
    {
        SfuSignallingRig rig;
        QVERIFY(rig.start());
        SfuClient& alice = rig.signIn(u"alice"_s, u"Alice"_s);
        rig.server.setReply(sfuPath(u"heartbeat"_s),
                            FakeReply::ok(QJsonObject{{"epoch", 1}}).heldUntilReleased());
        TaskProbe<SfuHeartbeat> call(alice.api->heartbeat(u"g1"_s));
        // The clock moves only once the server holds the request, so the virtual time below counts
        // against a call that is really under way.
        QTRY_COMPARE(rig.server.heldCount(), 1);
        QCoreApplication::processEvents();

        // The first step passes the default limit by 1 ms, and the second stops 99 ms short of the
        // SFU limit, at 29,901 of 30,000 ms. A call still running then cannot have used the
        // default limit.
        rig.scheduler.advance(ApiClient::defaultTimeoutMs + 1);
        rig.scheduler.advance(SfuApi::timeoutMs - ApiClient::defaultTimeoutMs - 100);
        QCoreApplication::processEvents();
        QVERIFY(!call.done());

        // Progress that reached the client late only moves the limit on.
        for (int step = 0; step < 40 && !call.done(); ++step) {
            // Each round moves virtual time by 1 s and real time by about 1 ms, which lets pending
            // events run. Up to 40 rounds cover a whole 30 s limit again, should late progress
            // have restarted it.
            rig.scheduler.advance(1000);
            QTest::qWait(1);
        }
        QTRY_VERIFY(call.done());
        QCOMPARE(call.errorText(), u"SfuFailure(unknownOutcome, heartbeat): "_s +
                                       NetworkUnavailableException::timeoutMessage());
        QCOMPARE(alice.deliveredNotices(), 0);
        // The answer that comes after the limit changes nothing.
        rig.server.releaseHeld();
        QCoreApplication::processEvents();
        // The probe keeps its failed state although the held reply has now been released.
        QVERIFY(call.failed());
    }

    // Each operation posts its own path and body and names itself in its
    // failures. JSON objects go out with sorted keys; the values and the
    // set of keys are what the SFU reads.
    void eachOperationPostsItsBodyAndNamesItsFailures_data()
    {
        // The operation picks the call to make, while path gives both the URL and the name
        // expected in the failure. They differ where one endpoint is called in two ways:
        // "close-force" posts to "close" and "leave-side" to "leave".
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");

        QTest::newRow("session") << u"session"_s << u"session"_s
                                 << QJsonObject{{"room_id", "g1"}, {"purpose", "receive"}};
        QTest::newRow("publish")
            << u"publish"_s << u"publish"_s
            << QJsonObject{
                   {"session_id", "s1"},
                   {"sdp_offer", "v=0 offer"},
                   {"tracks", QJsonArray{QJsonObject{{"track_name", "mic"}, {"mid", "0"}},
                                         QJsonObject{{"track_name", "screen"}, {"mid", "1"}}}}};
        // Both tracks are called "mic", so only the session_id in each item tells them apart. The
        // outer session_id is the one that receives.
        QTest::newRow("subscribe")
            << u"subscribe"_s << u"subscribe"_s
            << QJsonObject{{"session_id", "r1"},
                           {"tracks",
                            QJsonArray{QJsonObject{{"session_id", "s7"}, {"track_name", "mic"}},
                                       QJsonObject{{"session_id", "s8"}, {"track_name", "mic"}}}}};
        QTest::newRow("renegotiate") << u"renegotiate"_s << u"renegotiate"_s
                                     << QJsonObject{{"session_id", "r1"}, {"sdp_answer", "v=0 a"}};
        QTest::newRow("close with an offer") << u"close"_s << u"close"_s
                                             << QJsonObject{{"session_id", "s1"},
                                                            {"mids", QJsonArray{"1", "2"}},
                                                            {"sdp_offer", "v=0 o"},
                                                            {"force", false}};
        // Without an offer the key sdp_offer is left out altogether, not sent as null or empty.
        QTest::newRow("close without an offer")
            << u"close-force"_s << u"close"_s
            << QJsonObject{{"session_id", "s1"}, {"mids", QJsonArray{"9"}}, {"force", true}};
        QTest::newRow("room") << u"room"_s << u"room"_s << QJsonObject{{"room_id", "g1"}};
        QTest::newRow("mute") << u"mute"_s << u"mute"_s
                              << QJsonObject{{"room_id", "g1"}, {"muted", true}};
        QTest::newRow("heartbeat")
            << u"heartbeat"_s << u"heartbeat"_s << QJsonObject{{"room_id", "g1"}};
        QTest::newRow("leave") << u"leave"_s << u"leave"_s
                               << QJsonObject{{"room_id", "g1"},
                                              {"session_ids", QJsonArray{"s1", "r1"}},
                                              {"closing", true}};
        // The matching call leaves out the last argument, and its default must still be sent as
        // closing false.
        QTest::newRow("leave one side")
            << u"leave-side"_s << u"leave"_s
            << QJsonObject{
                   {"room_id", "g1"}, {"session_ids", QJsonArray{"r1"}}, {"closing", false}};
    }
    void eachOperationPostsItsBodyAndNamesItsFailures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);

        SfuSignallingRig rig;
        QVERIFY(rig.start());
        SfuClient& alice = rig.signIn(u"alice"_s, u"Alice"_s);
        const QString fullPath = sfuPath(path);
        // The replies are used in order, a success without data and then a 4003. The loop below
        // relies on this order with its false and true.
        rig.server.setReplies(fullPath, {FakeReply::ok(), FakeReply::envelope(4003, u"taken"_s)});

        for (const bool failing : {false, true}) {
            SfuApi& api = *alice.api;
            // The closure is a temporary that is gone after this declaration, while the coroutine
            // may still be suspended. This works because the task starts at once and reads its
            // captures before it first suspends; do not use operation or api after a co_await in
            // here.
            TaskProbe<> call([&]() -> QCoro::Task<> {
                if (operation == u"session")
                    co_await api.createSession(u"receive"_s, u"g1"_s);
                else if (operation == u"publish")
                    co_await api.publish(u"s1"_s, u"v=0 offer"_s,
                                         {{u"mic"_s, u"0"_s}, {u"screen"_s, u"1"_s}});
                else if (operation == u"subscribe")
                    co_await api.subscribe(u"r1"_s, {{u"s7"_s, u"mic"_s}, {u"s8"_s, u"mic"_s}});
                else if (operation == u"renegotiate")
                    co_await api.renegotiate(u"r1"_s, u"v=0 a"_s);
                else if (operation == u"close")
                    co_await api.closeTracks(u"s1"_s, {u"1"_s, u"2"_s}, u"v=0 o"_s, false);
                else if (operation == u"close-force")
                    co_await api.closeTracks(u"s1"_s, {u"9"_s}, std::nullopt, true);
                else if (operation == u"room")
                    co_await api.roomState(u"g1"_s);
                else if (operation == u"mute")
                    co_await api.setMuted(u"g1"_s, true);
                else if (operation == u"heartbeat")
                    co_await api.heartbeat(u"g1"_s);
                else if (operation == u"leave")
                    co_await api.leave(u"g1"_s, {u"s1"_s, u"r1"_s}, true);
                else if (operation == u"leave-side")
                    co_await api.leave(u"g1"_s, {u"r1"_s});
            }());
            QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
            if (!failing) {
                QVERIFY2(call.succeeded(), qPrintable(call.errorText()));
                continue;
            }
            // The failure names the path, not the table's operation, so the "close-force" row
            // expects "close".
            QCOMPARE(call.errorText(),
                     u"SfuFailure(sessionConflict, code=4003, %1): taken"_s.arg(path));
        }
        const auto requests = rig.server.requestsTo(fullPath);
        // One request per round, so the refused call was not repeated on its own.
        QCOMPARE(requests.size(), 2);
        for (const auto& request : requests) {
            QCOMPARE(request.method, QByteArrayLiteral("POST"));
            // Both sides are written as text with sorted keys, so an extra, missing or differing
            // key fails the comparison and both bodies appear in the message.
            QCOMPARE(compact(request.json), compact(body));
            QVERIFY(!request.header("Authorization").isEmpty());
        }
        QCOMPARE(alice.deliveredNotices(), 0);
    }

    // A session description holds the ICE password: even the developer's
    // protocol log shows only its length, and no line carries the token.
    void noLogLineCarriesASessionDescriptionOrTheToken()
    {
        SfuSignallingRig rig;
        QVERIFY(rig.start());
        SfuClient& alice = rig.signIn(u"alice"_s, u"Alice"_s);
        // The protocol log must be on, since it is the place where request and reply bodies could
        // show up.
        alice.client->protocolLog().setEnabled(true);
        // Each description has its own marker, so a hit tells where it came from: the nested
        // answer and the top-level offer of the reply, the offer sent by publish, or the answer
        // sent by renegotiate.
        rig.server.setReply(sfuPath(u"publish"_s),
                            FakeReply::ok(QJsonObject{
                                {"sdp", QJsonObject{{"answer", "v=0\r\na=ice-pwd:ANSWERPWD"}}},
                                {"sdp_offer", "v=0\r\na=ice-pwd:OFFERPWD"}}));
        // The second call is refused, so the failure path's log lines are searched as well.
        rig.server.setReply(sfuPath(u"renegotiate"_s), FakeReply::envelope(4002, u"gone"_s));

        LogCapture logs;
        TaskProbe<SfuExchangeResult> publish(
            alice.api->publish(u"s1"_s, u"v=0\r\na=ice-pwd:LOCALPWD"_s, {{u"mic"_s, u"0"_s}}));
        QTRY_VERIFY(publish.done());
        QVERIFY(publish.succeeded());
        TaskProbe<> renegotiate(alice.api->renegotiate(u"s1"_s, u"v=0\r\na=ice-pwd:MYPWD"_s));
        QTRY_VERIFY(renegotiate.done());
        QVERIFY(renegotiate.failed());

        // These two checks come first because an empty log would pass the search below. They prove
        // that the call was logged and that a placeholder stands in for the description.
        QVERIFY(!logs.linesContaining(u"/enterprise/sfu/publish"_s).isEmpty());
        QVERIFY(!logs.linesContaining(u"<sdp "_s).isEmpty());
        for (const QString& secret :
             {u"ANSWERPWD"_s, u"OFFERPWD"_s, u"LOCALPWD"_s, u"MYPWD"_s, alice.token}) {
            // On a hit the message lists the offending lines, which shows which log statement
            // wrote them.
            QVERIFY2(logs.linesContaining(secret).isEmpty(),
                     qPrintable(logs.linesContaining(secret).join(u'\n')));
        }
    }
};

// Runs with a QCoreApplication and no GUI, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSfuApi)
#include "tst_sfu_api.moc"
