/*
 * Drives the call page's model through its call phases and media states, checking which layout,
 * control rows, streams and texts it yields. Each test fills a view state, hands it to a fresh
 * model and reads the answers back. Taps and presses go the other way, through the model into a
 * recorder that logs each request as a string in order. Two tests also load the real QML page
 * around the model, to check its opening, closing and drawn phone layout.
 */
#include "call_screen_fixture.h"
#include "features/call/call_page_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// What the page asked of the call, in order.
struct RecordingControls {
    QStringList calls;
    CallMediaStream local{QStringLiteral("local")};
    CallMediaStream remote{QStringLiteral("remote")};

    CallPageControls controls()
    {
        CallPageControls c;
        // Builds one callback per name. Only the pointer is captured, which is sound because each
        // name is a string literal and lives as long as the program.
        const auto rec = [this](const char* name) {
            return [this, name] { calls.append(QString::fromLatin1(name)); };
        };
        c.accept = rec("accept");
        c.hangup = rec("hangup");
        c.toggleMicrophone = rec("mic");
        c.toggleSpeaker = rec("speaker");
        c.toggleCamera = rec("camera");
        c.switchCamera = rec("switchCamera");
        c.toggleLayout = rec("layout");
        c.minimizeToPip = rec("minimize");
        c.opened = rec("opened");
        c.closed = rec("closed");
        c.diagnostics = [this](QQuickItem*) { calls.append(QStringLiteral("diagnostics")); };
        // Packs both arguments into one entry, share:id:audio, with a dash for a missing id. Id 7
        // with audio gives share:7:1; no id and no audio gives share:-:0.
        c.toggleScreenShare = [this](std::optional<QString> id, bool audio) {
            calls.append(QStringLiteral("share:") + id.value_or(QStringLiteral("-")) + u':'
                         + (audio ? u'1' : u'0'));
        };
        c.localStream = [this] { return &local; };
        c.remoteStream = [this] { return &remote; };
        return c;
    }
};

// Flattens the nested control rows into one string per row, keys joined by spaces, so a test can
// compare order and row breaks at once. Two rows of three controls become two strings such as "mic
// speaker camera".
QStringList rowKeys(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows) {
        QStringList keys;
        for (const QVariant& c : row.toList())
            keys.append(c.toMap().value(QStringLiteral("key")).toString());
        out.append(keys.join(u' '));
    }
    return out;
}

// Searches the rows in order and returns the first control with that key. An unknown key gives an
// empty map, whose values then read as false or as an empty string.
QVariantMap controlOf(const QVariantList& rows, const QString& key)
{
    for (const QVariant& row : rows) {
        for (const QVariant& c : row.toList()) {
            if (c.toMap().value(QStringLiteral("key")).toString() == key)
                return c.toMap();
        }
    }
    return {};
}

// The smallest window that hosts the page. The model comes in from C++ as the pageModel property
// when the window is created, and the page is bound to it.
const char* const kPage = R"QML(
import QtQuick
import Tessaro
Window {
    width: 500; height: 900; visible: true; color: "black"
    property CallPageModel pageModel
    CallPage { objectName: "page"; anchors.fill: parent; model: pageModel }
}
)QML";

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test builds its own model and recorder, so nothing carries over
// between rows.
class TestCallPage : public QObject {
    Q_OBJECT

private slots:
    void presentation_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("presentation");

        // The rows pin the precedence by leaving lower-ranked flags on: idle wins although pip and
        // desktop are both true, and pip wins over desktop. The phase travels as an int and is
        // cast back in the test.
        QTest::newRow("idle: empty") << int(CallPhase::idle) << true << true << "none";
        QTest::newRow("picture-in-picture first") << int(CallPhase::connected) << true << true << "pip";
        QTest::newRow("desktop features: desktop layout")
            << int(CallPhase::outgoing) << false << true << "desktop";
        QTest::newRow("else the phone layout") << int(CallPhase::ended) << false << false << "phone";
    }

    void presentation()
    {
        QFETCH(int, phase);
        QFETCH(bool, pip);
        QFETCH(bool, desktop);
        QFETCH(QString, presentation);
        CallPageModel model;
        CallViewState state = callState(CallPhase(phase), true);
        state.inPip = pip;
        model.setViewState(state);
        model.setDesktopFeatures(desktop);
        QCOMPARE(model.presentation(), presentation);
    }

    void phoneControls_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("canShare");
        // One list element is one row of controls. Voice calls and the incoming call expect a
        // single row, the other video cases two.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("hangupLabel");
        QTest::addColumn<bool>("minimize");

        QTest::newRow("incoming: hang up and answer, no minimise")
            << int(CallPhase::incoming) << true << true << QStringList{"hangup answer"}
            << "call.hangup" << false;
        QTest::newRow("outgoing voice: cancel")
            << int(CallPhase::outgoing) << false << false << QStringList{"mic hangup speaker"}
            << "call.cancel" << true;
        QTest::newRow("connected voice")
            << int(CallPhase::connected) << false << true << QStringList{"mic hangup speaker"}
            << "call.hangup" << true;
        QTest::newRow("connected video with screen share")
            << int(CallPhase::connected) << true << true
            << QStringList{"mic speaker camera", "share hangup switchCamera"} << "call.hangup" << true;
        // Without screen share a "space" entry takes the first place of the second row, so hangup
        // stays in the middle just as it does when share is there.
        QTest::newRow("video without screen share keeps the place")
            << int(CallPhase::connecting) << true << false
            << QStringList{"mic speaker camera", "space hangup switchCamera"} << "call.hangup" << true;
    }

    void phoneControls()
    {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, canShare);
        QFETCH(QStringList, rows);
        QFETCH(QString, hangupLabel);
        QFETCH(bool, minimize);
        CallPageModel model;
        CallViewState state = callState(CallPhase(phase), video);
        state.canShareScreen = canShare;
        model.setViewState(state);
        QCOMPARE(rowKeys(model.controlRows()), rows);
        // Labels are compared as text keys: an outgoing call expects call.cancel on the same
        // hangup control that reads call.hangup in the other phases.
        QCOMPARE(controlOf(model.controlRows(), "hangup").value("label").toString(), hangupLabel);
        QCOMPARE(model.minimizeVisible(), minimize);
    }

    // While sharing: only the remote video, the camera controls rest, the
    // peer block tells so; the controls' taps reach the controller.
    void sharingAndTaps()
    {
        RecordingControls rec;
        CallPageModel model;
        model.setControls(rec.controls());
        CallViewState state = callState(CallPhase::connected, true, 12);
        state.hasLocalStream = true;
        state.hasRemoteStream = true;
        state.canShareScreen = true;
        state.screenSharing = true;
        model.setViewState(state);
        QCOMPARE(model.bigStream(), &rec.remote);
        QCOMPARE(model.smallStream(), nullptr);
        QVERIFY(!controlOf(model.controlRows(), "camera").value("enabled").toBool());
        QVERIFY(!controlOf(model.controlRows(), "switchCamera").value("enabled").toBool());
        QVERIFY(controlOf(model.controlRows(), "share").value("active").toBool());
        QVERIFY(model.sharingNotice());
        QVERIFY(!model.avatarVisible());
        // Camera and switchCamera are pressed first while disabled, and the model must swallow
        // both. Seven presses therefore leave five entries in the log.
        for (const char* key : {"camera", "switchCamera", "mic", "speaker", "share", "hangup", "minimize"})
            model.press(QString::fromLatin1(key));
        // The extra parentheses keep the commas inside the braces from splitting the QCOMPARE
        // macro's arguments.
        QCOMPARE(rec.calls, (QStringList{"mic", "speaker", "share:-:0", "hangup", "minimize"}));

        // Not sharing: the remote is big, the local small; a tap on it swaps.
        state.screenSharing = false;
        state.remoteBig = true;
        model.setViewState(state);
        QCOMPARE(model.bigStream(), &rec.remote);
        QCOMPARE(model.smallStream(), &rec.local);
        model.tapSmall();
        // The log still holds the five earlier entries, so only the newest one is checked.
        QCOMPARE(rec.calls.last(), QStringLiteral("layout"));
        // One stream alone fills the page.
        state.hasLocalStream = false;
        model.setViewState(state);
        QCOMPARE(model.bigStream(), &rec.remote);
        QCOMPARE(model.smallStream(), nullptr);
        // A tap on the big video hides the overlay; a voice call never does.
        model.tapBig();
        QVERIFY(!model.controlsVisible());
        QVERIFY(!model.minimizeVisible());
        model.tapBig();
        QVERIFY(model.controlsVisible());
    }

    // A quiet peer shows over controls the user hid: the status line says
    // the call reconnects, the hang-up is at hand; once the peer is back the
    // user's choice holds again.
    void aQuietPeerShowsOverHiddenControls()
    {
        CallPageModel model;
        CallViewState state = callState(CallPhase::connected, true, 30);
        state.hasRemoteStream = true;
        model.setViewState(state);
        model.tapBig();
        QVERIFY(!model.controlsVisible());
        QCOMPARE(model.statusText(), QString());

        state.reconnecting = true;
        model.setViewState(state);
        QVERIFY(model.controlsVisible());
        QVERIFY(model.topShade());
        QCOMPARE(model.statusText(), QStringLiteral("call.reconnecting"));
        QCOMPARE(model.durationText(), QStringLiteral("00:00:30"));

        state.reconnecting = false;
        // No tap happens between the two states, so the controls can only vanish again because the
        // model kept the earlier choice apart from the reconnecting override.
        model.setViewState(state);
        QVERIFY(!model.controlsVisible());
        QCOMPARE(model.statusText(), QString());
    }

    // A long press flips what the automatic rule shows; the choice holds.
    void fillFlipsFromTheAutomaticFit()
    {
        CallPageModel model;
        model.setViewState(callState(CallPhase::connected, true));
        model.setViewSize(390, 844);
        // Before any frame size is known the video covers the view.
        QVERIFY(model.bigCover());
        // The view is tall, 390/844 or about 0.46, while the frame is wide, 640/480 or about 1.33.
        // With shapes this far apart the automatic rule fits the frame instead of cropping it.
        model.bigFrame(640, 480);
        QVERIFY(!model.bigCover());
        model.toggleFill();
        QVERIFY(model.bigCover());
        // A new frame size, now tall at about 0.56, must neither drop the manual choice nor flip
        // it once more. The next toggle then turns covering off.
        model.bigFrame(720, 1280);
        QVERIFY(model.bigCover());
        model.toggleFill();
        QVERIFY(!model.bigCover());
    }

    // The page opens the controller's page flag and resets it when it goes;
    // a back action hangs up; the desktop layout's actions reach the controller.
    void lifecycleAndDesktopActions()
    {
        // Declared outside the block because the page still reports "closed" while it is torn
        // down, and the log is read after that.
        RecordingControls rec;
        {
            CallScreenWindow w;
            CallPageModel model;
            model.setControls(rec.controls());
            CallViewState state = callState(CallPhase::connected, true);
            state.canShareScreen = true;
            model.setViewState(state);
            model.setDesktopFeatures(true);
            QString error;
            // The page gets a bare pointer to the model, so root is declared after it: should a
            // check fail and leave the slot early, the page is destroyed before the model.
            auto root = w.create(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue(&model)}},
                                 &error);
            QVERIFY2(root, qPrintable(error));
            // Loading the page must report itself exactly once, before any action.
            QCOMPARE(rec.calls, QStringList{"opened"});
            model.back();
            model.desktop()->press(QStringLiteral("mic"));
            model.desktop()->press(QStringLiteral("camera"));
            model.desktop()->tapSmall();
            model.desktop()->barHeld();
            // Emits the layout's signal directly, with a source id and audio on, to check that
            // both arguments reach the controller unchanged.
            emit model.desktop()->screenShare(QStringLiteral("7"), true);
            QCOMPARE(rec.calls, (QStringList{"opened", "hangup", "mic", "camera", "layout",
                                             "diagnostics", "share:7:1"}));
            // The page gives the desktop layout the streams it has.
            QCOMPARE(model.desktop()->bigStream(), nullptr);
            // Destroys the page while the model and its controls are still alive, which is what
            // lets the closing call reach the recorder.
            root.reset();
        }
        QCOMPARE(rec.calls.last(), QStringLiteral("closed"));
    }

    void pipView_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<qint64>("callTime");
        QTest::addColumn<bool>("pipVideo");
        QTest::addColumn<bool>("pipLocal");
        QTest::addColumn<QString>("text");

        // A call time of zero gives the waiting text; otherwise seconds become hours, minutes and
        // seconds, so 75 reads 00:01:15. The remote flag is on here, yet a voice call still shows
        // no video.
        QTest::newRow("voice: the card, waiting") << false << true << false << qint64(0) << false
                                                  << false << "call.pipWaiting";
        QTest::newRow("video without remote: the card with the time")
            << true << false << false << qint64(75) << false << false << "00:01:15";
        QTest::newRow("video: remote and local") << true << true << false << qint64(3) << true
                                                 << true << "00:00:03";
        QTest::newRow("video while sharing: no local") << true << true << true << qint64(3) << true
                                                       << false << "00:00:03";
    }

    void pipView()
    {
        QFETCH(bool, video);
        QFETCH(bool, remote);
        QFETCH(bool, sharing);
        QFETCH(qint64, callTime);
        QFETCH(bool, pipVideo);
        QFETCH(bool, pipLocal);
        QFETCH(QString, text);
        RecordingControls rec;
        CallPageModel model;
        model.setControls(rec.controls());
        CallViewState state = callState(CallPhase::connected, video, callTime);
        state.inPip = true;
        // The local stream is there in each row, so a missing local picture comes from the call
        // being voice, the remote being absent or the screen being shared.
        state.hasLocalStream = true;
        state.hasRemoteStream = remote;
        state.screenSharing = sharing;
        model.setViewState(state);
        QCOMPARE(model.pipVideo(), pipVideo);
        QCOMPARE(model.pipLocal() != nullptr, pipLocal);
        QCOMPARE(model.pipText(), text);
    }

    // The phone layout drawn offscreen (desktop features off, as in the
    // harness), with a grab of each phase.
    void phoneLayoutDrawn_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("sharing");

        QTest::newRow("outgoing voice") << "call-phone-outgoing" << int(CallPhase::outgoing) << false
                                        << false;
        QTest::newRow("incoming video") << "call-phone-incoming" << int(CallPhase::incoming) << true
                                        << false;
        QTest::newRow("connected video") << "call-phone-video" << int(CallPhase::connected) << true
                                         << false;
        QTest::newRow("sharing") << "call-phone-sharing" << int(CallPhase::connected) << true << true;
    }

    void phoneLayoutDrawn()
    {
        QFETCH(QString, shot);
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, sharing);
        RecordingControls rec;
        rec.local.setTracks(true, true);
        rec.remote.setTracks(true, true);
        // A plain colour for the local picture and a test pattern for the remote make the two easy
        // to tell apart in the saved grabs.
        QImage mine(240, 320, QImage::Format_ARGB32);
        mine.fill(QColor(0x80, 0x60, 0x40));
        showPicture(rec.local, mine);
        showPicture(rec.remote, testPattern({480, 640}));

        CallScreenWindow w;
        CallPageModel model;
        model.setControls(rec.controls());
        CallViewState state = callState(CallPhase(phase), video, 95);
        state.hasLocalStream = video;
        // The remote picture exists only once connected, so the incoming video row has the local
        // stream alone.
        state.hasRemoteStream = video && phase == int(CallPhase::connected);
        state.remoteBig = true;
        state.canShareScreen = true;
        state.screenSharing = sharing;
        model.setViewState(state);
        QString error;
        auto root = w.create(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue(&model)}},
                             &error);
        QVERIFY2(root, qPrintable(error));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(waitForFirstFrame(window));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        // Saved ahead of the checks below, so a picture is there to look at even when one of them
        // fails.
        saveGrab(window, shot);
        QCOMPARE(model.presentation(), QStringLiteral("phone"));
        QVERIFY(findItem(window, QStringLiteral("callPhoneLayout"))->isVisible());
        // The name contains markup on purpose: the item's text must hold the tags unchanged.
        QCOMPARE(findItem(window, QStringLiteral("callPhoneName"))->property("text").toString(),
                 QStringLiteral("Bob <b>Builder</b>"));
        QQuickItem* hangup = findItem(window, QStringLiteral("callControl_hangup"));
        QVERIFY(hangup->isVisible());
        // Taps the drawn button rather than calling the model, covering the whole way from the
        // item to the recorder.
        QVERIFY(tapItem(hangup));
        QCOMPARE(rec.calls.last(), QStringLiteral("hangup"));
    }
};

// Supplies main() and runs the slots above. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestCallPage)
#include "tst_call_page.moc"
