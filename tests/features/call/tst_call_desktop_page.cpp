/*
 * Checks the desktop call page in two layers. The first feeds a CallDesktopPageModel through its
 * setters and compares what it offers back: button lists, texts, stream placement and signals. The
 * second puts the same model behind the real QML page in a harness window, then reads pixels from
 * a grab or sends mouse events and watches the signals that come out. Tables in the _data slots
 * supply the rows, and a row's values must follow the order of its columns. Models without a
 * translator report raw label keys such as "call.hangup", which the button tests compare directly.
 */
#include "call_screen_fixture.h"
#include "features/call/call_desktop_page_model.h"
#include "task_probe.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Keeps the order of the buttons, so comparing the result with an expected list checks their
// arrangement as well as their presence. A button without a key adds an empty string instead of
// being skipped, which also makes such a comparison fail.
QStringList keysOf(const QVariantList& buttons)
{
    QStringList keys;
    for (const QVariant& b : buttons)
        keys.append(b.toMap().value(QStringLiteral("key")).toString());
    return keys;
}

// Returns the first button with this key, or an empty map if there is none. Reading from the empty
// map gives an empty string or false, so a check that expects false can't tell a missing button
// from a disabled one; callers compare the key list first.
QVariantMap buttonOf(const QVariantList& buttons, const QString& key)
{
    for (const QVariant& b : buttons) {
        if (b.toMap().value(QStringLiteral("key")).toString() == key)
            return b.toMap();
    }
    return {};
}

// The root is a Window, which is why the tests can cast the created object to QQuickWindow. The
// model comes in as the initial property pageModel, so the page is bound to it from the start. The
// pixel checks further down are worked out from the 600 by 700 size; change both together.
const char* const kPage = R"QML(
import QtQuick
import Tessaro
Window {
    width: 600; height: 700; visible: true; color: "black"
    property CallDesktopPageModel pageModel
    CallDesktopPage { objectName: "page"; anchors.fill: parent; model: pageModel }
}
)QML";

// What the picker of a test answers, and how often it was opened.
struct FakePicker {
    // Empty means the picker was dismissed. A default ScreenShareChoice is a different answer: one
    // was given, but it names no source.
    std::optional<ScreenShareChoice> answer;
    int opened = 0;
    CallDesktopPageModel::Picker fn()
    {
        // The lambda captures this, so the FakePicker must stay alive and in place as long as the
        // model can open it. The answer is read when the picker runs, which lets a test change it
        // between two presses without setting the picker again.
        return [this](QQuickItem*) -> QCoro::Task<std::optional<ScreenShareChoice>> {
            ++opened;
            co_return answer;
        };
    }
};

// A pan with the left button from `from` by `by`, in steps, as a hand moves.
void pan(QWindow* window, QPoint from, QPoint by)
{
    // The button stays down through several moves because a drag is recognised only after the
    // pointer has travelled some distance; the later steps then arrive as movement of a drag
    // already under way. With by = (60, 30), step 4 is (240, 120) / 8 = (30, 15) from the start,
    // and step 8 lands exactly on the release point.
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
        QTest::mouseMove(window, from + by * i / kSteps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + by);
}

} // namespace

// The class holds no fields: each test builds its own model, streams and window, so the slots can
// run alone or in another order. Qt Test pairs a slot with the one of the same name plus _data and
// runs it once for each row.
class TestCallDesktopPage : public QObject {
    Q_OBJECT

private slots:
    void buttonsOfEachPhase_data()
    {
        // The phase travels through the table as an int and is cast back to CallPhase in the test.
        // shareOffered and pipOffered say what the window's owner supports; the expected bars show
        // when that support really leads to a button.
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<bool>("shareOffered");
        QTest::addColumn<bool>("pipOffered");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QStringList>("pipBar");
        QTest::addColumn<bool>("barCameraEnabled");

        const int in = int(CallPhase::incoming), out = int(CallPhase::outgoing),
                  on = int(CallPhase::connected);
        // Picture-in-picture is offered here but appears only in the small bar, not in the full
        // one. The last column has no effect in rows whose bar has no camera.
        QTest::newRow("incoming video: hang up and answer only")
            << in << true << false << true << true << QStringList{"hangup", "answer"}
            << QStringList{"hangup", "answer", "pip"} << true;
        // Sharing is offered and still absent from the bar: a voice call gets neither share nor
        // camera.
        QTest::newRow("outgoing voice: no camera, no share")
            << out << false << false << true << false << QStringList{"mic", "hangup"}
            << QStringList{"mic", "hangup"} << true;
        QTest::newRow("connected video, window actions")
            << on << true << false << true << true
            << QStringList{"mic", "camera", "share", "pip", "hangup"}
            << QStringList{"mic", "camera", "hangup", "pip"} << true;
        QTest::newRow("connected video without the screen-share action")
            << on << true << false << false << false << QStringList{"mic", "camera", "hangup"}
            << QStringList{"mic", "camera", "hangup"} << true;
        // The camera button stays in the bar while the screen is shared, but disabled, so the
        // expected key list still contains it.
        QTest::newRow("sharing: the bar's camera rests")
            << on << true << true << true << false << QStringList{"mic", "camera", "share", "hangup"}
            << QStringList{"mic", "camera", "hangup"} << false;
    }

    void buttonsOfEachPhase()
    {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, sharing);
        QFETCH(bool, shareOffered);
        QFETCH(bool, pipOffered);
        QFETCH(QStringList, bar);
        QFETCH(QStringList, pipBar);
        QFETCH(bool, barCameraEnabled);

        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase(phase), video);
        state.screenSharing = sharing;
        model.setViewState(state);
        model.setScreenShareOffered(shareOffered);
        model.setPipOffered(pipOffered);
        QCOMPARE(keysOf(model.buttons()), bar);
        // Hang-up reads "call.hangup" in every phase, outgoing included.
        QCOMPARE(buttonOf(model.buttons(), QStringLiteral("hangup")).value("label").toString(),
                 QStringLiteral("call.hangup"));
        // The guard matters: without a camera button buttonOf returns an empty map, enabled reads
        // as false, and the rows that expect true would fail.
        if (bar.contains(QStringLiteral("camera")))
            QCOMPARE(buttonOf(model.buttons(), QStringLiteral("camera")).value("enabled").toBool(),
                     barCameraEnabled);

        // Switching to picture-in-picture comes after the checks of the full bar. The two bars are
        // separate lists, buttons() and pipButtons(), built from the same view state.
        model.setPip(true);
        QCOMPARE(model.presentation(), QStringLiteral("pip"));
        QCOMPARE(keysOf(model.pipButtons()), pipBar);
        // The picture-in-picture bar's camera works while sharing.
        if (pipBar.contains(QStringLiteral("camera")))
            QVERIFY(buttonOf(model.pipButtons(), QStringLiteral("camera")).value("enabled").toBool());
        // The pip button does double duty: in the small window its label offers the way back to
        // the full page.
        if (pipOffered)
            QCOMPARE(buttonOf(model.pipButtons(), QStringLiteral("pip")).value("label").toString(),
                     QStringLiteral("call.pipRestore"));
    }

    void switchesShowTheirState_data()
    {
        // labels and icons are matched by position with the keys mic, camera and share in the
        // test, so their entries must keep that order.
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("icons");

        QTest::newRow("all on") << true << true << false
                                << QStringList{"call.micOnState", "call.cameraOnState", "call.screenShare"}
                                << QStringList{"mic", "camera", "screen-share"};
        // The three switches flip together: muting and turning the camera off change to the "off"
        // label and icon, while sharing changes to the action that stops it.
        QTest::newRow("muted, camera off, sharing")
            << false << false << true
            << QStringList{"call.micOffState", "call.cameraOffState", "call.stopShare"}
            << QStringList{"mic-off", "camera-off", "screen-stop"};
    }

    void switchesShowTheirState()
    {
        QFETCH(bool, mic);
        QFETCH(bool, camera);
        QFETCH(bool, sharing);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, icons);

        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase::connected, true);
        state.microphoneEnabled = mic;
        state.cameraEnabled = camera;
        state.screenSharing = sharing;
        model.setViewState(state);
        model.setScreenShareOffered(true);
        const QStringList keys{"mic", "camera", "share"};
        for (int i = 0; i < keys.size(); ++i) {
            const QVariantMap b = buttonOf(model.buttons(), keys[i]);
            QCOMPARE(b.value("label").toString(), labels[i]);
            QCOMPARE(b.value("icon").toString(), icons[i]);
        }
        // The colour is checked for the microphone only. Qt reads an eight-digit colour as alpha
        // first, so #2BFFFFFF is white at 0x2B / 255, about 17 percent opacity: a switch that is
        // off turns translucent, not grey.
        const bool on = mic;
        QCOMPARE(buttonOf(model.buttons(), "mic").value("color").toString(),
                 on ? QStringLiteral("#FFFFFF") : QStringLiteral("#2BFFFFFF"));
    }

    void peerBlock_data()
    {
        // visible, top and avatar are independent answers: a block can be placed at the top and
        // have no avatar, and top still has a value when the block is hidden. An empty status or
        // duration means that the line has no text.
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("hideControls");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<int>("avatarPx");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("reconnecting");

        // The peer's name contains markup on purpose. The expected status keeps the tags as they
        // are, so the name must be inserted without being interpreted or stripped.
        QTest::newRow("voice outgoing, centred")
            << int(CallPhase::outgoing) << false << false << false << true << false << true << 112
            << "Waiting for Bob <b>Builder</b> to answer…" << "" << false;
        // A request to hide the controls is made here too, but has no effect in a voice call,
        // where there is no picture to uncover.
        QTest::newRow("voice controls cannot hide")
            << int(CallPhase::connected) << false << false << true << true << false << true << 112
            << "" << "00:01:05" << false;
        QTest::newRow("incoming video, centred")
            << int(CallPhase::incoming) << true << false << false << true << false << true << 112
            << "Bob <b>Builder</b> invites you to a video call" << "" << false;
        QTest::newRow("outgoing video at the top")
            << int(CallPhase::outgoing) << true << false << false << true << true << true << 72
            << "Waiting for Bob <b>Builder</b> to answer…" << "" << false;
        // Hiding the controls does not hide the block here: with no remote picture yet, the block
        // remains visible although the controls are gone.
        QTest::newRow("connecting video: no avatar")
            << int(CallPhase::connecting) << true << false << true << true << true << false << 72
            << "" << "00:01:05" << false;
        QTest::newRow("remote video with the controls hidden: no block")
            << int(CallPhase::connected) << true << true << true << false << true << false << 72
            << "" << "00:01:05" << false;
        // Same as the row before except for reconnecting, which overrides the hidden controls and
        // fills the status line. The duration goes on showing beside it.
        QTest::newRow("a quiet peer brings the block and its line back")
            << int(CallPhase::connected) << true << true << true << true << true << false << 72
            << "Reconnecting to Bob <b>Builder</b>…" << "00:01:05" << true;
        QTest::newRow("a quiet peer in a voice call")
            << int(CallPhase::connected) << false << false << false << true << false << true << 112
            << "Reconnecting to Bob <b>Builder</b>…" << "00:01:05" << true;
    }

    void peerBlock()
    {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, remote);
        QFETCH(bool, hideControls);
        QFETCH(bool, visible);
        QFETCH(bool, top);
        QFETCH(bool, avatar);
        QFETCH(int, avatarPx);
        QFETCH(QString, status);
        QFETCH(QString, duration);
        QFETCH(bool, reconnecting);

        // Declared before the model so that it is destroyed after it: the model is given a
        // translator that comes from this window's container. The English table loaded there is
        // what turns the keys into the sentences expected above.
        CallScreenWindow w;
        CallDesktopPageModel model;
        model.setTranslate(w.context->container().read(appI18nProvider).translator());
        // 65 seconds of call time is one minute and five seconds, hence "00:01:05" in the rows
        // that show a duration.
        CallViewState state = callState(CallPhase(phase), video, 65);
        state.hasRemoteStream = remote;
        state.reconnecting = reconnecting;
        model.setViewState(state);
        if (hideControls)
            model.toggleControls();
        // Controls vanish only if hiding was asked for, the call has video and the peer is not
        // reconnecting. For the row with remote video and hidden controls this gives false ||
        // false || false, so they are hidden; with reconnecting the last term makes it true.
        QCOMPARE(model.controlsVisible(), !hideControls || !video || reconnecting);
        QCOMPARE(model.peerInfoVisible(), visible);
        QCOMPARE(model.topArrangement(), top);
        QCOMPARE(model.avatarVisible(), avatar);
        QCOMPARE(model.avatarPx(), avatarPx);
        QCOMPARE(model.statusText(), status);
        QCOMPARE(model.durationText(), duration);
        QCOMPARE(model.nameSize(), video ? 20 : 22);
    }

    void videoLayers_data()
    {
        // big and small name the stream expected in each place, by its id; an empty string means
        // that the place has no stream. Contain shows the whole picture, and fill asks for the
        // place to be covered instead.
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("remoteBig");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("big");
        QTest::addColumn<QString>("small");
        QTest::addColumn<bool>("bigContain");
        QTest::addColumn<bool>("smallContain");

        QTest::newRow("both, remote big") << true << true << true << false << false
                                          << "remote" << "local" << true << false;
        QTest::newRow("both, local big, filled") << true << true << false << false << true
                                                 << "local" << "remote" << false << false;
        // remoteBig asks for the remote stream, but there is none, so the local one keeps the big
        // place and the small one stays empty. The next row is the mirror case.
        QTest::newRow("only local stays big") << true << false << true << false << true
                                               << "local" << "" << false << false;
        QTest::newRow("only remote takes the big place") << false << true << false << false << false
                                                         << "remote" << "" << true << false;
        // While sharing, the local stream is the screen, and cropping would cut off parts of it.
        // It therefore stays contained even with fill on, and this follows the stream: big in this
        // row, small in the next, where the remote picture is filled as usual.
        QTest::newRow("shared screen big stays contain") << true << true << false << true << true
                                                         << "local" << "remote" << true << false;
        QTest::newRow("shared screen small is contain") << true << true << true << true << true
                                                        << "remote" << "local" << false << true;
        QTest::newRow("nothing") << false << false << true << false << false << "" << "" << true
                                 << false;
    }

    void videoLayers()
    {
        QFETCH(bool, local);
        QFETCH(bool, remote);
        QFETCH(bool, remoteBig);
        QFETCH(bool, sharing);
        QFETCH(bool, fill);
        QFETCH(QString, big);
        QFETCH(QString, small);
        QFETCH(bool, bigContain);
        QFETCH(bool, smallContain);

        // The model receives plain pointers to the streams, so these are declared first and
        // outlive it.
        CallMediaStream localStream(QStringLiteral("local"));
        CallMediaStream remoteStream(QStringLiteral("remote"));
        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase::connected, true);
        state.remoteBig = remoteBig;
        state.screenSharing = sharing;
        model.setViewState(state);
        model.setStreams(local ? &localStream : nullptr, remote ? &remoteStream : nullptr);
        // The fit starts as contain, so a single toggle is enough to reach fill in the rows that
        // need it.
        QVERIFY(!model.fill());
        if (fill)
            model.toggleFill();
        // An absent stream is read as an empty id, which lets one comparison cover both the right
        // stream and no stream at all.
        QCOMPARE(model.bigStream() ? model.bigStream()->id() : QString(), big);
        QCOMPARE(model.smallStream() ? model.smallStream()->id() : QString(), small);
        QCOMPARE(model.bigContain(), bigContain);
        QCOMPARE(model.smallContain(), smallContain);
    }

    // Every control reaches its action; resting controls and hidden ones do not.
    void actionsReachTheOwner()
    {
        CallDesktopPageModel model;
        FakePicker picker;
        model.setPicker(picker.fn());
        CallViewState state = callState(CallPhase::connected, true);
        model.setViewState(state);
        QSignalSpy accept(&model, &CallDesktopPageModel::accept);
        QSignalSpy hangup(&model, &CallDesktopPageModel::hangup);
        QSignalSpy mic(&model, &CallDesktopPageModel::mic);
        QSignalSpy camera(&model, &CallDesktopPageModel::camera);
        QSignalSpy layout(&model, &CallDesktopPageModel::layout);
        QSignalSpy diagnostics(&model, &CallDesktopPageModel::diagnostics);
        QSignalSpy share(&model, &CallDesktopPageModel::screenShare);
        QSignalSpy pip(&model, &CallDesktopPageModel::pipRequested);

        // press() works by key and not by the list of buttons on show: "answer" raises accept
        // although this call is already connected.
        for (const char* key : {"answer", "hangup", "mic", "camera"})
            model.press(QString::fromLatin1(key));
        // These two have no key of their own: tapping the small video raises layout, and holding
        // the bar raises diagnostics. The loop below expects exactly one signal from each spy,
        // which also catches an action that raises a neighbour's signal.
        model.tapSmall();
        model.barHeld();
        for (const QSignalSpy* spy : {&accept, &hangup, &mic, &camera, &layout, &diagnostics})
            QCOMPARE(spy->count(), 1);
        // Without the owner's screen share and picture-in-picture, nothing.
        model.press(QStringLiteral("share"));
        model.press(QStringLiteral("pip"));
        QVERIFY(runEventsUntil([] { return true; }));
        QCOMPARE(share.count(), 0);
        QCOMPARE(pip.count(), 0);
        QCOMPARE(picker.opened, 0);

        model.setScreenShareOffered(true);
        model.setPipOffered(true);
        // Unlike sharing, this request has nothing to wait for, so its signal is counted right
        // after the press.
        model.press(QStringLiteral("pip"));
        QCOMPARE(pip.count(), 1);

        // A dismissed picker changes nothing.
        model.press(QStringLiteral("share"));
        // The wait is for the picker to open, not for a signal, because a dismissed picker must
        // produce none. The answer is still the empty optional at this point.
        QVERIFY(runEventsUntil([&] { return picker.opened == 1; }));
        QCOMPARE(share.count(), 0);

        // A chosen window goes out with its sound choice.
        picker.answer = ScreenShareChoice{QStringLiteral("0x3a00007"), true};
        // The signal carries the source id first and the sound choice second. Sharing runs through
        // the picker's coroutine, so the test waits for the signal before it reads the arguments.
        model.press(QStringLiteral("share"));
        QVERIFY(runEventsUntil([&] { return share.count() == 1; }));
        QCOMPARE(share.at(0).at(0), QVariant(QStringLiteral("0x3a00007")));
        QCOMPARE(share.at(0).at(1).toBool(), true);

        // A machine without sources answers without a source: passed on unchanged.
        picker.answer = ScreenShareChoice{};
        model.press(QStringLiteral("share"));
        QVERIFY(runEventsUntil([&] { return share.count() == 2; }));
        // A null variant means "no source named", unlike the string id of the chosen window above.
        // The owner gets the signal all the same and can act on it.
        QVERIFY(share.at(1).at(0).isNull());

        // While sharing: stop at once, without the picker; the bar's camera rests.
        state.screenSharing = true;
        model.setViewState(state);
        // Stopping also sends a null source, so the arguments alone don't prove that the picker
        // was skipped. The count does: it stands at 3 after the dismissed, the chosen and the
        // empty answer, and must still be 3 after the stop.
        const int pickerOpenings = picker.opened;
        model.press(QStringLiteral("share"));
        QVERIFY(runEventsUntil([&] { return share.count() == 3; }));
        QVERIFY(share.at(2).at(0).isNull());
        QCOMPARE(share.at(2).at(1).toBool(), false);
        QCOMPARE(picker.opened, pickerOpenings);
        // The count stays at the 1 left from the first loop, since the full bar's camera is
        // disabled while sharing. In picture-in-picture the same key goes through and makes it 2.
        model.press(QStringLiteral("camera"));
        QCOMPARE(camera.count(), 1);
        model.setPip(true);
        model.press(QStringLiteral("camera"));
        QCOMPARE(camera.count(), 2);
    }

    // A model that was never given a view state has no call to show, and asking for
    // picture-in-picture must not bring up an empty small window.
    void idleShowsNothing()
    {
        CallDesktopPageModel model;
        QCOMPARE(model.presentation(), QStringLiteral("none"));
        model.setPip(true);
        QCOMPARE(model.presentation(), QStringLiteral("none"));
    }

    // The page drawn offscreen in every phase, with a grab of each.
    void drawnInEachPhase_data()
    {
        // shot is the file name of the saved grab and has to differ between rows, or one picture
        // would overwrite another. Grabs are written only when TESSARO_SHOT_DIR is set; the pixel
        // checks run either way.
        QTest::addColumn<QString>("shot");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<bool>("reconnecting");

        QTest::newRow("outgoing video") << "call-desktop-outgoing" << int(CallPhase::outgoing)
                                        << true << true << false << false << false << false;
        QTest::newRow("incoming voice") << "call-desktop-incoming" << int(CallPhase::incoming)
                                        << false << false << false << false << false << false;
        QTest::newRow("connected voice") << "call-desktop-voice" << int(CallPhase::connected)
                                         << false << false << false << false << false << false;
        QTest::newRow("connected video") << "call-desktop-video" << int(CallPhase::connected)
                                         << true << true << true << false << false << false;
        QTest::newRow("sharing") << "call-desktop-sharing" << int(CallPhase::connected) << true
                                 << true << true << true << false << false;
        QTest::newRow("picture-in-picture") << "call-desktop-pip" << int(CallPhase::connected)
                                            << true << true << true << false << true << false;
        QTest::newRow("reconnecting") << "call-desktop-reconnecting" << int(CallPhase::connected)
                                      << true << true << true << false << false << true;
    }

    void drawnInEachPhase()
    {
        QFETCH(QString, shot);
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, local);
        QFETCH(bool, remote);
        QFETCH(bool, sharing);
        QFETCH(bool, pip);
        QFETCH(bool, reconnecting);

        // The order of declarations sets the order of destruction: the QML root goes first, then
        // the model it is bound to, then the streams the model points to, and last the window
        // context with the engine.
        CallScreenWindow w;
        CallMediaStream localStream(QStringLiteral("local"));
        CallMediaStream remoteStream(QStringLiteral("remote"));
        localStream.setTracks(true, true);
        remoteStream.setTracks(true, true);
        // A plain brown that does not occur in the test pattern, so a single pixel tells the own
        // picture from the remote one.
        QImage mine(320, 240, QImage::Format_ARGB32);
        mine.fill(QColor(0x80, 0x60, 0x40));
        showPicture(localStream, mine);
        showPicture(remoteStream, testPattern());

        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase(phase), video, 83);
        state.hasLocalStream = local;
        state.hasRemoteStream = remote;
        state.remoteBig = true;
        state.canShareScreen = video;
        state.screenSharing = sharing;
        state.reconnecting = reconnecting;
        model.setViewState(state);
        model.setStreams(local ? &localStream : nullptr, remote ? &remoteStream : nullptr);
        model.setScreenShareOffered(true);
        model.setPipOffered(true);
        model.setPip(pip);

        QString error;
        auto root = w.create(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue(&model)}},
                             &error);
        QVERIFY2(root, qPrintable(error));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        // The resize comes before the first frame, so the page is laid out at the small size by
        // the time of the grab.
        if (pip)
            window->resize(320, 180);
        QVERIFY(waitForFirstFrame(window));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        // One grab serves the pixel checks below. colourAt uses scene coordinates directly as
        // image pixels, so the points are right when one scene unit is one pixel of the grab.
        const QImage grab = window->grabWindow();
        saveGrab(window, shot);

        QQuickItem* page = findItem(window, QStringLiteral("page"));
        // Contained in 320 by 180, the 320 by 240 pattern shrinks to 240 by 180 and leaves bands
        // of 40 on the left and right. Each bar is then 30 wide, so x = 60 lies in the first one,
        // which runs from 40 to 70. The checks after this branch are for the full page.
        if (pip) {
            // The remote pattern fills the small window; the bar has its buttons.
            QVERIFY(findItem(window, QStringLiteral("callPipBar"))->isVisible());
            // Contain: the 4:3 pattern sits between dark bands; its first bar is white.
            QCOMPARE(colourAt(grab, page, {60, 60}), QColor(Qt::white));
            return;
        }
        const QString hangupName = QStringLiteral("callButton_hangup");
        QQuickItem* hangupButton = findItem(window, hangupName);
        QVERIFY(hangupButton->isVisible());
        // The hang-up circle is red.
        QCOMPARE(colourAt(grab, hangupButton, {42, 28}), QColor(0xE5, 0x4D, 0x42));
        QCOMPARE(findItem(window, QStringLiteral("callPeerName"))->property("text").toString(),
                 QStringLiteral("Bob <b>Builder</b>"));
        QQuickItem* status = findItem(window, QStringLiteral("callStatusText"));
        // The status line shows while the call is not yet connected, and again when a connected
        // peer goes quiet; in an ordinary connected call it is hidden.
        QCOMPARE(status->isVisible(), reconnecting || phase != int(CallPhase::connected));
        if (reconnecting) {
            // The line over the remote picture lies on the shade.
            QVERIFY(status->property("text").toString().startsWith(QStringLiteral("Reconnecting")));
            QVERIFY(colourAt(grab, status, QPointF(4, status->height() / 2)).lightness() < 150);
        }
        if (video && remote) {
            // The remote test pattern fills the page behind the controls (contain:
            // bars across the width, dark above and below).
            const QColor middle = colourAt(grab, page, {600 * 5.5 / 8, 350});
            // Contained in the width of 600, the pattern is 450 high with 125 free above and
            // below, so y = 350 is its middle. Each of the eight bars is 75 wide; 5.5 bars is x =
            // 412.5, the centre of the sixth one, red.
            QCOMPARE(middle, QColor(Qt::red));
            QQuickItem* small = findItem(window, QStringLiteral("callSmallVideo"));
            QVERIFY(small->isVisible());
            // The small video shows the own picture (below the top shade) with
            // rounded corners.
            QCOMPARE(colourAt(grab, small, {96, 130}), QColor(0x80, 0x60, 0x40));
            // A point next to the lower left corner, outside the rounding. Only "not the own
            // picture" is asked for, because whatever lies behind shows there.
            QVERIFY(colourAt(grab, small, {1, 143}) != QColor(0x80, 0x60, 0x40));
            // A tap on the small video asks to swap.
            QSignalSpy layout(&model, &CallDesktopPageModel::layout);
            // The tap goes through the drawn item instead of calling tapSmall(), so it proves the
            // link from the QML page to the model's signal.
            QVERIFY(tapItem(findItem(window, QStringLiteral("callSmallVideo"))));
            QCOMPARE(layout.count(), 1);
        }
    }

    // Shrunk to picture-in-picture, the page is the window's drag handle: a
    // pan over the picture or over the peer block drags the window, a tap
    // only flips the bar, and a pan does not count as a tap.
    void pipPanDragsTheWindow_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("over the picture") << true;
        QTest::newRow("over the peer block") << false;
    }

    void pipPanDragsTheWindow()
    {
        // Without the picture the model gets neither a stream nor the hasRemoteStream flag, so the
        // pan starts over the peer block. The check of bigStream() below confirms that each row
        // really has the surface it names.
        QFETCH(bool, picture);
        CallScreenWindow w;
        CallMediaStream remote(QStringLiteral("remote"));
        remote.setTracks(true, true);
        showPicture(remote, testPattern());
        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase::connected, true, 83);
        state.hasRemoteStream = picture;
        state.remoteBig = true;
        model.setViewState(state);
        model.setStreams(nullptr, picture ? &remote : nullptr);
        model.setPipOffered(true);
        model.setPip(true);

        QString error;
        auto root = w.create(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue(&model)}},
                             &error);
        QVERIFY2(root, qPrintable(error));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        window->resize(320, 180);
        QVERIFY(waitForFirstFrame(window));
        QVERIFY(runEventsUntil([] { return true; }, 20));
        QCOMPARE(bool(model.bigStream()), picture);
        QQuickItem* page = findItem(window, QStringLiteral("page"));
        // The signals are named as text because QQuickItem does not declare them in C++; they
        // belong to the QML page type and are looked up by name at run time.
        QSignalSpy started(page, SIGNAL(dragStarted()));
        QSignalSpy moved(page, SIGNAL(dragMoved()));
        QSignalSpy ended(page, SIGNAL(dragEnded()));

        // A tap above the bar flips the bar and drags nothing.
        QVERIFY(model.controlsShown());
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(80, 40));
        QVERIFY(runEventsUntil([&] { return !model.controlsShown(); }));
        QCOMPARE(started.count(), 0);

        // Runs from (200, 50) to (260, 80), inside the 320 by 180 window. The tap before it has
        // left the bar hidden, so a pan mistaken for a tap would show the bar again and fail the
        // check at the end.
        pan(window, QPoint(200, 50), QPoint(60, 30));
        // The end is the last signal of a drag, so once it has come the other two can be counted.
        // Start and end must come exactly once; the number of moves depends on when the drag is
        // recognised, so one is enough.
        QVERIFY(runEventsUntil([&] { return ended.count() > 0; }));
        QCOMPARE(started.count(), 1);
        QVERIFY(moved.count() >= 1);
        QCOMPARE(ended.count(), 1);
        // The pan was no tap: the bar stays hidden, the fit unchanged.
        QVERIFY(runEventsUntil([] { return true; }, 20));
        QVERIFY(!model.controlsShown());
        QVERIFY(!model.fill());
    }
};

// Supplies main() with the application object that the windows need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCallDesktopPage)
#include "tst_call_desktop_page.moc"
