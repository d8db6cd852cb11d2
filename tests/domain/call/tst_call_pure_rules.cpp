/*
 * Checks the calling feature's value functions with fixed inputs: picture fit, STUN and TURN
 * routes, the payloads that carry call state and media samples, media error classes, remote stream
 * choice and window handles. Table-driven slots take their rows from the slot of the same name
 * ending in _data, and Qt Test runs the check once per row. The others build a value, send it
 * through one or two functions and compare fields. The slots share no mutable state, so their
 * order does not matter; the one common input is a constant STUN set.
 */
#include "core/model/chat_info.h"
#include "domain/call/call_media_config.h"
#include "domain/call/call_media_failure.h"
#include "domain/call/call_route_info.h"
#include "domain/call/call_window_codec.h"
#include "domain/call/video_fit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using tessaro::BuiltInStun;
using tessaro::CallMediaFailure;
using tessaro::CallPhase;
using tessaro::CallRouteInfo;
using tessaro::ChatInfo;
using tessaro::RemoteStreamAction;
using tessaro::VideoFit;

namespace {

// Six head entries and one fallback. The expectations below depend on these counts: seven copied
// lines are the six here plus one site entry, so adding a head entry means changing that number
// too. The .test domain is reserved, so none of these hosts can be a real server.
const BuiltInStun kStun{{u"stun:p1.test"_s, u"stun:p2.test:19302"_s, u"stun:p3.test:19302"_s,
                         u"stun:p4.test:19302"_s, u"stun:p5.test:19302"_s,
                         u"stun:p6.test:19302"_s},
                        u"stun:fallback.test"_s};

} // namespace

class TestCallPureRules : public QObject {
    Q_OBJECT

private slots:
    // The expected fraction is the share of the frame left visible when it is scaled to cover the
    // view. For 640x480 in 390x844 the larger scale is 844/480 = 1.758, which makes the picture
    // 1125.3 wide, and 390/1125.3 = 0.3466.
    void coverOrContain_data()
    {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<double>("visible");
        QTest::addColumn<VideoFit>("fit");
        // Covering would hide about 65 % of the picture, so it is shown whole instead. The 16:9
        // portrait row keeps 390/474.75 = 0.8215 and may fill the view.
        QTest::newRow("landscape in a phone") << QSizeF(640, 480) << QSizeF(390, 844) << 0.3466
                                              << VideoFit::contain;
        QTest::newRow("portrait 4:3") << QSizeF(480, 640) << QSizeF(390, 844) << 0.6161
                                      << VideoFit::contain;
        QTest::newRow("portrait 16:9") << QSizeF(720, 1280) << QSizeF(390, 844) << 0.8215
                                       << VideoFit::cover;
        QTest::newRow("wide in wide") << QSizeF(1280, 720) << QSizeF(1000, 720) << 0.7812
                                      << VideoFit::cover;
        // Neither orientation nor size decides, just the visible share: the scale is 700/1080 =
        // 0.648, the width becomes 1244.4, and 600/1244.4 = 0.4821 is too little to cover.
        QTest::newRow("full HD in the call window") << QSizeF(1920, 1080) << QSizeF(600, 700)
                                                    << 0.4821 << VideoFit::contain;
        QTest::newRow("same aspect") << QSizeF(640, 480) << QSizeF(320, 240) << 1.0
                                     << VideoFit::cover;
        // Pins the boundary as inclusive: a visible share of exactly 0.65 still covers. A strict
        // comparison in fitFor would turn this row into contain, while the 0.6161 row above would
        // not notice.
        QTest::newRow("exactly 35 % cropped") << QSizeF(100, 100) << QSizeF(65, 100) << 0.65
                                              << VideoFit::cover;
        // An empty size has no usable ratio, so a missing view or frame counts as fully visible
        // and yields cover. Without this rule the scale would involve a division by zero.
        QTest::newRow("no view yet") << QSizeF(640, 480) << QSizeF(0, 0) << 1.0 << VideoFit::cover;
        QTest::newRow("no frame yet") << QSizeF(0, 0) << QSizeF(390, 844) << 1.0
                                      << VideoFit::cover;
    }

    void coverOrContain()
    {
        QFETCH(QSizeF, frame);
        QFETCH(QSizeF, view);
        QFETCH(double, visible);
        QFETCH(VideoFit, fit);
        // The table holds fractions cut to four decimals, such as 0.7812 for 1000/1280 = 0.78125,
        // so the comparison needs a tolerance rather than equality.
        QVERIFY(qAbs(tessaro::coverVisibleFraction(frame, view) - visible) < 0.0001);
        QCOMPARE(tessaro::fitFor(frame, view), fit);
    }

    void aFillChoiceDecidesAlone()
    {
        // No frame size at all gives the same answer as an empty one.
        QCOMPARE(tessaro::fitFor(std::nullopt, QSizeF(390, 844)), VideoFit::cover);
        // The optional third argument overrides the computed choice in both directions. True
        // forces cover where the fraction is 0.3466 and would give contain; false forces contain
        // for identical sizes, where nothing would be cropped.
        QCOMPARE(tessaro::fitFor(QSizeF(640, 480), QSizeF(390, 844), true), VideoFit::cover);
        QCOMPARE(tessaro::fitFor(QSizeF(1, 1), QSizeF(1, 1), false), VideoFit::contain);
    }

    // Columns are the three chat fields, then the expected results. Values in a row must follow
    // the order and the types of the addColumn calls, because Qt Test matches them by position.
    void routeInfo_data()
    {
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QStringList>("site");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("hasAuth");
        QTest::addColumn<bool>("hasTurn");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("empty") << QString() << QString() << QString()
                               << QStringList{u"stun:fallback.test"_s} << true << false << false
                               << QStringList();
        // Text made of separators alone yields no entries, so it must behave exactly like an empty
        // field and use the fallback, not produce a blank URL.
        QTest::newRow("blanks and commas") << u" , ,\t"_s << QString() << QString()
                                           << QStringList{u"stun:fallback.test"_s} << true
                                           << false << false << QStringList();
        // Comma and blank both separate entries. A full URL keeps its query, while a bare host
        // gets the stun: prefix. One site entry is enough to turn the fallback off.
        QTest::newRow("TURN URL and a bare host")
            << u"turn:r.test:3478?transport=udp, s.test"_s << QString() << QString()
            << QStringList{u"turn:r.test:3478?transport=udp"_s, u"stun:s.test"_s} << false
            << false << true << QStringList();
        // The scheme is recognised whatever its case, yet the text is kept as typed. A user name
        // without a password already counts as credentials.
        QTest::newRow("capital scheme") << u"TURNS:r.test"_s << u"u"_s << QString()
                                        << QStringList{u"TURNS:r.test"_s} << false << true << true
                                        << QStringList();
        // Two spellings of one host differ in meaning: the bare name becomes a STUN entry and is
        // listed as a warning, whereas turn@ becomes a turn: URL without one. A password without a
        // user name also sets hasAuth.
        QTest::newRow("bare turn host warns, turn@ does not")
            << u"turnhost.test turn@turnhost.test"_s << QString() << u"pw"_s
            << QStringList{u"stun:turnhost.test"_s, u"turn:turnhost.test"_s} << false << true
            << true << QStringList{u"turnhost.test"_s};
        // The name is matched without regard to case, but the warning does not change the route:
        // the entry stays STUN, so hasTurn remains false.
        QTest::newRow("only a bare turn host")
            << u"TurnHost.test"_s << QString() << QString()
            << QStringList{u"stun:TurnHost.test"_s} << false << false << false
            << QStringList{u"TurnHost.test"_s};
    }

    void routeInfo()
    {
        QFETCH(QString, stun);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QStringList, site);
        QFETCH(bool, fallback);
        QFETCH(bool, hasAuth);
        QFETCH(bool, hasTurn);
        QFETCH(QStringList, warnings);
        ChatInfo chat;
        chat.stun = stun;
        chat.stunUser = user;
        chat.stunPass = pass;
        const CallRouteInfo info = CallRouteInfo::of(chat, kStun);
        QCOMPARE(info.site, site);
        QCOMPARE(info.fallback, fallback);
        QCOMPARE(info.hasAuth, hasAuth);
        QCOMPARE(info.hasTurn(), hasTurn);
        QCOMPARE(info.turnWithoutScheme, warnings);
        // The sheet shows what a call uses.
        const QJsonArray ice = tessaro::CallMediaConfig::iceServers(chat, kStun);
        // The last ICE server entry carries the site's URLs, or the fallback when the site has
        // none. Comparing its count with info.site ties the displayed route to the configuration a
        // call receives; a second parser that drifted would show up here.
        QCOMPARE(ice.last().toObject().value(u"urls").toArray().size(), site.size());
    }

    void routeInfoValue()
    {
        ChatInfo chat;
        chat.stun = u"turn:r.test"_s;
        const CallRouteInfo info = CallRouteInfo::of(chat, kStun);
        // Six built-in head entries plus the one from the chat.
        QCOMPARE(info.copyLines().size(), 7);
        QCOMPARE(info.copyText(), kStun.head.join(u'\n') + u"\nturn:r.test"_s);
        QCOMPARE(info.toString(), u"CallRouteInfo(site: [turn:r.test], fallback: false, turn: true)"_s);
        // Two separately built values must be equal and hash alike, otherwise they could not serve
        // as keys in a hash container.
        QCOMPARE(CallRouteInfo::of(chat, kStun), info);
        QCOMPARE(qHash(CallRouteInfo::of(chat, kStun)), qHash(info));
        // Adding a password changes hasAuth from false to true while the site list stays the same.
        // Equality must include that flag, even though toString() does not print it.
        chat.stunPass = u"x"_s;
        QVERIFY(!(CallRouteInfo::of(chat, kStun) == info));
        // A build without public STUN hosts lists nothing it would not use.
        const CallRouteInfo bare = CallRouteInfo::of(ChatInfo{}, BuiltInStun{});
        // With no fallback host configured, the flag still reports that the chat supplied nothing,
        // but the list stays empty instead of holding an empty URL.
        QVERIFY(bare.fallback);
        QVERIFY(bare.site.isEmpty());
        QCOMPARE(bare.copyText(), QString());
    }

    void callStateCodec()
    {
        tessaro::CallViewState state;
        // Filled by position, so reordering the session's fields would silently shift these
        // values. Most differ from the defaults, so that a field lost on the way shows up below.
        state.session = {CallPhase::connected, u"9"_s, u"Bo"_s, u"/b"_s, 1, true, u"call-id"_s,
                         u"r-1"_s, 42, 0};
        state.microphoneEnabled = false;
        state.speakerEnabled = false;
        state.hasRemoteStream = true;
        state.inPip = true;
        state.reconnecting = true;
        state.soundUnheard = true;
        state.endReason = u"network.disconnect"_s;
        const QVariantMap payload = tessaro::callStatePayload(state);
        QCOMPARE(payload.value(u"phase"_s), QVariant(u"connected"_s));
        // The ids are left out of the payload, which is why they come back empty further down
        // although they were set here.
        QVERIFY(!payload.contains(u"id"_s));
        const auto back = tessaro::callViewStateFrom(payload);
        QCOMPARE(back.session.phase, CallPhase::connected);
        QCOMPARE(back.session.peerName, u"Bo"_s);
        QCOMPARE(back.session.type, 1);
        QCOMPARE(back.session.callTime, 42);
        QCOMPARE(back.session.id, QString());
        QCOMPARE(back.session.serverId, QString());
        QVERIFY(!back.microphoneEnabled);
        // The speaker and picture-in-picture settings do not survive the trip: false returns as
        // true and true returns as false. The microphone setting, also false, does survive, so the
        // two kinds must not be mixed up.
        QVERIFY(back.speakerEnabled);
        QVERIFY(!back.inPip);
        QVERIFY(back.hasRemoteStream);
        QVERIFY(back.reconnecting);
        QVERIFY(back.soundUnheard);
        QCOMPARE(back.endReason, u"network.disconnect"_s);

        // Wrongly typed values are not coerced. An unknown phase becomes idle, 12.7 is cut to 12,
        // and a number or text where a boolean belongs leaves the default: cameraEnabled stays
        // true despite the 0, and reconnecting stays false despite the 1.
        const auto odd = tessaro::callViewStateFrom({{u"phase"_s, u"ringing"_s},
                                                     {u"callTime"_s, 12.7},
                                                     {u"isCaller"_s, 1},
                                                     {u"cameraEnabled"_s, 0},
                                                     {u"video"_s, u"true"_s},
                                                     {u"reconnecting"_s, 1},
                                                     {u"soundUnheard"_s, u"true"_s}});
        QCOMPARE(odd.session.phase, CallPhase::idle);
        QCOMPARE(odd.session.callTime, 12);
        QVERIFY(!odd.session.isCaller);
        QVERIFY(odd.cameraEnabled);
        QVERIFY(odd.microphoneEnabled);
        QCOMPARE(odd.session.type, 0);
        QVERIFY(!odd.reconnecting);
        QVERIFY(!odd.soundUnheard);
        QCOMPARE(tessaro::callViewStateFrom({}).session.phase, CallPhase::idle);
    }

    void sampleCodec()
    {
        tessaro::CallMediaSample sample;
        sample.roundTripMs = 31;
        sample.protocol = u"udp"_s;
        // Larger than 32 bits can hold (4,294,967,295), so a narrowing conversion anywhere in the
        // codec would change the number.
        sample.bytesSent = 5'000'000'000;
        sample.videoFramesSent = 9;
        const auto back = tessaro::callSampleFrom(tessaro::callSamplePayload(sample));
        QCOMPARE(back.roundTripMs, std::optional<qint64>(31));
        QCOMPARE(back.bytesSent, 5'000'000'000);
        QCOMPARE(back.protocol, u"udp"_s);
        // The frame count of 9 is not restored, and videoCounted turns false so that this zero can
        // be told apart from a measured one.
        QCOMPARE(back.videoFramesSent, 0);
        // So its log line says where the video is counted, never a flow of
        // zeros beside pictures that move.
        QVERIFY(sample.videoCounted);
        QVERIFY(!back.videoCounted);
        QCOMPARE(sample.logLine(), u"video sent=9 帧/0KB·recv=0 帧/decoded=0 帧/0KB rtt=31ms"_s);
        QCOMPARE(back.logLine(), u"video 帧数由通话窗口记录 rtt=31ms"_s);

        // A fractional number is truncated, 4.9 to 4, while a number given as text is not parsed
        // and reads as 0. An invalid QVariant leaves the round trip unset.
        const auto partial = tessaro::callSampleFrom(
            {{u"jitterMs"_s, 4.9}, {u"packetsLost"_s, u"3"_s}, {u"roundTripMs"_s, QVariant()}});
        QVERIFY(!partial.roundTripMs);
        QCOMPARE(partial.jitterMs, 4);
        QCOMPARE(partial.packetsLost, 0);
        // An unmeasured round trip must stay absent through both conversions; reading it as 0
        // would claim an instant connection.
        QVERIFY(!tessaro::callSampleFrom(tessaro::callSamplePayload({})).roundTripMs);
    }

    void mediaFailures_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("video");
        QTest::addColumn<CallMediaFailure>("failure");
        // When the message names no device, the call type decides: a video call blames both, a
        // voice call the microphone.
        QTest::newRow("denied, no kind, video") << u"NotAllowedError: Permission denied"_s << true
                                                << CallMediaFailure::both;
        QTest::newRow("denied, no kind, voice") << u"Permission denied"_s << false
                                                << CallMediaFailure::microphone;
        // The text matches two classes, so the order of the checks matters: a missing device wins
        // over a refused permission.
        QTest::newRow("not found beats denied")
            << u"NotFoundError: device not found, permission denied"_s << true
            << CallMediaFailure::device;
        // A device named in the message outranks the call type, so camera results even with video
        // false. The Chinese row shows the same the other way round: microphone despite video
        // true.
        QTest::newRow("camera denied") << u"Camera permission denied"_s << false
                                       << CallMediaFailure::camera;
        QTest::newRow("microphone, Chinese") << u"没有麦克风权限"_s << true
                                             << CallMediaFailure::microphone;
        QTest::newRow("both named") << u"audio and video not allowed"_s << false
                                    << CallMediaFailure::microphone;
        QTest::newRow("overconstrained") << u"OverconstrainedError"_s << true
                                         << CallMediaFailure::device;
        QTest::newRow("anything else") << u"pipeline stalled"_s << true
                                       << CallMediaFailure::unknown;
    }

    void mediaFailures()
    {
        QFETCH(QString, error);
        QFETCH(bool, video);
        QFETCH(CallMediaFailure, failure);
        QCOMPARE(tessaro::classifyMediaFailure(error, video), failure);
    }

    // A stream marked as provided is adopted. A bare track is wrapped when both flags are false
    // and the kind is video; setting the first flag or changing the kind to audio makes it
    // ignored.
    void remoteStreams()
    {
        using tessaro::chooseRemoteStreamAction;
        QCOMPARE(chooseRemoteStreamAction(true, true, u"video"_s), RemoteStreamAction::adoptProvided);
        QCOMPARE(chooseRemoteStreamAction(false, false, u"video"_s), RemoteStreamAction::wrapTrack);
        QCOMPARE(chooseRemoteStreamAction(true, false, u"video"_s), RemoteStreamAction::ignore);
        QCOMPARE(chooseRemoteStreamAction(false, false, u"audio"_s), RemoteStreamAction::ignore);
    }

    // Optionals are spelled out in full because a row value must have exactly the column's type; a
    // plain string or number would not match.
    void windowHandles_data()
    {
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<std::optional<qint64>>("handle");
        QTest::newRow("none") << std::optional<QString>() << std::optional<qint64>();
        QTest::newRow("empty") << std::optional<QString>(u""_s) << std::optional<qint64>();
        // Blanks are trimmed before the number is read, and 0 or a negative number is no handle.
        // So " 0 " gives nothing, while " 4194307 " gives 4194307.
        QTest::newRow("zero with blanks") << std::optional<QString>(u" 0 "_s)
                                          << std::optional<qint64>();
        QTest::newRow("negative") << std::optional<QString>(u"-5"_s) << std::optional<qint64>();
        QTest::newRow("screen id") << std::optional<QString>(u"screen:0"_s)
                                   << std::optional<qint64>();
        QTest::newRow("digits with blanks") << std::optional<QString>(u" 4194307 "_s)
                                            << std::optional<qint64>(4194307);
    }

    void windowHandles()
    {
        QFETCH(std::optional<QString>, source);
        QFETCH(std::optional<qint64>, handle);
        QCOMPARE(tessaro::windowHandleOf(source), handle);
    }
};

QTEST_GUILESS_MAIN(TestCallPureRules)
#include "tst_call_pure_rules.moc"
