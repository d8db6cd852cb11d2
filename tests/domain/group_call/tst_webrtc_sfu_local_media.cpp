// The member's own media in a group call, over injected sources (test tones
// and patterns, a missing device), and the desktop capture helpers it shares
// with one-to-one calls.
#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"
#include "core/store/state_error.h"
#include "core/util/app_paths.h"
#include "domain/call/call_media_failure.h"
#include "domain/call/desktop_screen_capture.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/webrtc_sfu_local_media.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// Names a device path that does not exist, so opening it fails and the path turns up in the error
// text, where tests look for it. It stands in for sound sources as well, since only the failure
// matters.
MediaSourceSpec missingDevice(bool video)
{
    return MediaSourceSpec::customSource(
        video, QStringLiteral("v4l2src device=/dev/tessaro-no-such-device"));
}

// The usual test patterns, except that the screen source ignores the share id it is given and
// yields a 320 by 240 picture.
CallMediaSources testSources()
{
    CallMediaSources sources = CallMediaSources::testPatterns();
    sources.screen = [](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return MediaSourceSpec::picture(320, 240);
    };
    return sources;
}

// Keeps the order of the tracks, since the tests also check in which order they are listed.
QStringList namesOf(const QList<SfuLocalTrack>& tracks)
{
    QStringList names;
    for (const SfuLocalTrack& track : tracks)
        names.append(track.name);
    return names;
}

// Runs a task that finishes without waiting on anything.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    // An empty text means that the task did not fail, which is why the tests compare with
    // QString().
    return probe.failed() ? probe.errorText() : QString();
}

} // namespace

// The capture tests build their media object from a function that returns the sources, so a test
// can break a single source and leave the others working. Tracks are looked up by the names mic,
// camera, screen and screen-audio; an empty pointer means that nothing is held under that name.
class TestWebrtcSfuLocalMedia : public QObject {
    Q_OBJECT

private slots:
    void theMicrophoneOpensOnceAndMutes()
    {
        WebrtcSfuLocalMedia media([] { return testSources(); });
        QVERIFY(!media.trackOf(QStringLiteral("mic")));
        // The microphone is listed for publishing even before it has been started, while trackOf()
        // still has nothing to give.
        QCOMPARE(namesOf(media.publishableTracks()), QStringList{QStringLiteral("mic")});

        QCOMPARE(failureOf(media.startMicrophone()), QString());
        const SfuMediaTrackPtr mic = media.trackOf(QStringLiteral("mic"));
        QVERIFY(mic);
        QCOMPARE(mic->kind(), QStringLiteral("audio"));
        QCOMPARE(mic->source(), CallMediaSources::testPatterns().microphone);
        // Starting again succeeds and keeps the same track object. A second capture would leave
        // whoever holds the first pointer with a track that is no longer the current one.
        QCOMPARE(failureOf(media.startMicrophone()), QString());
        QCOMPARE(media.trackOf(QStringLiteral("mic")), mic);

        // Muting switches the existing track off instead of releasing it, so the pointer taken
        // above sees both changes.
        media.setMicrophoneEnabled(false);
        QVERIFY(!mic->enabled());
        media.setMicrophoneEnabled(true);
        QVERIFY(mic->enabled());
        QVERIFY(!media.trackOf(QStringLiteral("camera")));
    }

    void aMissingMicrophoneFailsAndHoldsNothing()
    {
        WebrtcSfuLocalMedia media([] {
            CallMediaSources sources = testSources();
            sources.microphone = missingDevice(false);
            return sources;
        });
        // The probe is kept here, because the test needs both the failed state and the error text.
        TaskProbe<> started(media.startMicrophone());
        QVERIFY(started.failed());
        QVERIFY2(started.errorText().contains(u"/dev/tessaro-no-such-device"),
                 qPrintable(started.errorText()));
        QVERIFY(!media.trackOf(QStringLiteral("mic")));
        // There is no result to check: the call just has to return when no microphone is held.
        media.setMicrophoneEnabled(false);
    }

    // A share: its picture and sound, listed after the microphone; a second
    // start keeps the first capture; stop releases it.
    void aScreenShareWithItsSound()
    {
        WebrtcSfuLocalMedia media([] { return testSources(); });
        QCOMPARE(failureOf(media.startMicrophone()), QString());
        QCOMPARE(failureOf(media.startScreen(QStringLiteral("4242"), true)), QString());
        QVERIFY(media.hasScreen());
        QVERIFY(media.screenAudioSharing());
        // The share id is remembered as it was asked for, even though the test source does not use
        // it.
        QCOMPARE(media.screenSourceId(), std::optional<QString>(QStringLiteral("4242")));
        // Asked and sharing are separate answers: a share can ask for sound and still go on
        // without it, as sharesThatFallShort() shows.
        QVERIFY(media.screenAudioAsked());
        QCOMPARE(namesOf(media.publishableTracks()),
                 (QStringList{QStringLiteral("mic"), QStringLiteral("screen"),
                              QStringLiteral("screen-audio")}));
        // These pointers are used again after stopScreen(), when trackOf() no longer gives the
        // tracks out.
        const SfuMediaTrackPtr screen = media.trackOf(QStringLiteral("screen"));
        const SfuMediaTrackPtr sound = media.trackOf(QStringLiteral("screen-audio"));
        QVERIFY(screen && sound);
        QCOMPARE(screen->kind(), QStringLiteral("video"));
        QCOMPARE(sound->kind(), QStringLiteral("audio"));
        QCOMPARE(sound->source(), *CallMediaSources::testPatterns().computerSound);

        // This start asks for something else, no id and no sound, yet the running share stays as
        // it is and the call does not fail.
        QCOMPARE(failureOf(media.startScreen(std::nullopt, false)), QString());
        QCOMPARE(media.trackOf(QStringLiteral("screen")), screen);

        // The spy has to be in place before the stop, since ended is emitted during stopScreen().
        // It must come exactly once.
        QSignalSpy ended(screen.get(), &SfuMediaTrack::ended);
        media.stopScreen();
        QCOMPARE(ended.size(), 1);
        QVERIFY(sound->stopped());
        QVERIFY(!media.hasScreen());
        QVERIFY(!media.trackOf(QStringLiteral("screen")));
        QVERIFY(!media.trackOf(QStringLiteral("screen-audio")));
        // Stopping the share takes away both of its tracks and leaves the microphone listed and
        // enabled.
        QCOMPARE(namesOf(media.publishableTracks()), QStringList{QStringLiteral("mic")});
        QVERIFY(media.trackOf(QStringLiteral("mic"))->enabled());
    }

    // Shares that yield no picture, a picture that cannot be captured, or
    // no sound: the stream with what it could capture, or nothing at all.
    void sharesThatFallShort_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("pictureWorks");
        QTest::addColumn<int>("sound"); // 0 none on this machine, 1 works, 2 fails
        // A piece of the expected error text; empty means that the share has to start.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("publishable");
        // The start of a log line that must appear exactly once; the log is not checked where this
        // is empty.
        QTest::addColumn<QString>("logged");

        const QStringList micOnly{QStringLiteral("mic")};
        const QStringList picture{QStringLiteral("mic"), QStringLiteral("screen")};
        // The sound would work here, but without a picture the whole share fails, so no share of
        // sound alone comes about.
        QTest::newRow("no picture")
            << false << true << 1 << QStringLiteral("屏幕流里没有画面") << micOnly << QString();
        QTest::newRow("the display cannot be captured")
            << true << false << 1 << QStringLiteral("/dev/tessaro-no-such-device") << micOnly
            << QString();
        QTest::newRow("no sound on this machine")
            << true << true << 0 << QString() << picture << QString();
        // A failure of the sound is only logged and the picture is shared anyway, whereas a
        // failure of the picture ends the share.
        QTest::newRow("the sound cannot be captured")
            << true << true << 2 << QString() << picture
            << QStringLiteral("[桌面共享] 取不到电脑声音（只共享画面）：");
    }

    void sharesThatFallShort()
    {
        QFETCH(bool, picture);
        QFETCH(bool, pictureWorks);
        QFETCH(int, sound);
        QFETCH(QString, failure);
        QFETCH(QStringList, publishable);
        QFETCH(QString, logged);

        // The row's values are copied into the function, and the inner screen function copies them
        // again, so both can run later without reaching back into this scope.
        WebrtcSfuLocalMedia media([=] {
            CallMediaSources sources = testSources();
            sources.screen = [=](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
                if (!picture)
                    return std::nullopt;
                return pictureWorks ? MediaSourceSpec::picture(320, 240) : missingDevice(true);
            };
            // An empty computerSound stands for a machine that offers no sound capture, which is
            // not an error and logs nothing that the row looks for. A missing device stands for
            // one that offers it and then fails.
            if (sound == 0)
                sources.computerSound.reset();
            else if (sound == 2)
                sources.computerSound = missingDevice(false);
            return sources;
        });
        LogCapture log;
        const QString error = failureOf(media.startScreen(std::nullopt, true));
        if (failure.isEmpty())
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains(failure), qPrintable(error));
        QCOMPARE(media.hasScreen(), failure.isEmpty());
        QCOMPARE(namesOf(media.publishableTracks()), publishable);
        // Holds in each row: the first two have no share at all, and the last two go on without
        // sound although it was asked for.
        QVERIFY(!media.screenAudioSharing());
        if (!logged.isEmpty())
            QCOMPARE(log.linesContaining(logged).size(), 1);
    }

    // Leaving a call: the screen released before the microphone, the
    // listeners dropped; the next call starts with new captures.
    void disposeReleasesTheScreenFirst()
    {
        WebrtcSfuLocalMedia media([] { return testSources(); });
        QCOMPARE(failureOf(media.startMicrophone()), QString());
        QCOMPARE(failureOf(media.startScreen(std::nullopt, false)), QString());
        // Taken before dispose(), because trackOf() gives nothing for them afterwards.
        const SfuMediaTrackPtr mic = media.trackOf(QStringLiteral("mic"));
        const SfuMediaTrackPtr screen = media.trackOf(QStringLiteral("screen"));
        QStringList order;
        // The handlers note the order in which the tracks end, which is the order in which
        // dispose() lets them go.
        connect(mic.get(), &SfuMediaTrack::ended, this,
                [&] { order.append(QStringLiteral("mic")); });
        connect(screen.get(), &SfuMediaTrack::ended, this,
                [&] { order.append(QStringLiteral("screen")); });
        int calls = 0;
        // Two listeners, of which only the first has its handle kept, so that removing it can be
        // tried after dispose() while the other is never removed by hand.
        const int handle = media.addScreenTrackReplacedListener([&] { ++calls; });
        media.addScreenTrackReplacedListener([&] { ++calls; });

        media.dispose();
        QCOMPARE(order, (QStringList{QStringLiteral("screen"), QStringLiteral("mic")}));
        QVERIFY(!media.hasScreen());
        QVERIFY(!media.trackOf(QStringLiteral("mic")));
        // Removing a listener after dispose() must be accepted. The count stays 0 because letting
        // go of a screen track is not a replacement.
        media.removeScreenTrackReplacedListener(handle);
        QCOMPARE(calls, 0);

        // The same object serves the next call, and the new microphone track has an id of its own,
        // so the two captures cannot be confused.
        QCOMPARE(failureOf(media.startMicrophone()), QString());
        QVERIFY(media.trackOf(QStringLiteral("mic")));
        QVERIFY(media.trackOf(QStringLiteral("mic"))->id() != mic->id());
    }

    // The window's local media takes test sources only where the settings
    // file asks for them; otherwise the devices, even where they fail.
    void theWindowsMediaUsesTestSourcesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("asked") << true;
        QTest::newRow("not asked") << false;
    }

    void theWindowsMediaUsesTestSourcesOnlyWhenAsked()
    {
        QFETCH(bool, asked);
        QTemporaryDir root;
        const AppPaths paths = AppPaths::under(root.path());
        QVERIFY(!paths.prepare());
        QFile settings(paths.settingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The file is written and closed before the container first reads the media provider, so
        // the setting is already on disk when the sources are chosen.
        settings.write(asked ? "{\"callTestMedia\": true}" : "{}");
        settings.close();
        WindowContainer container;
        // Points the container at the temporary directory. It must come before the read below, or
        // the media would be built from other paths.
        container.overrideValue(appPathsProvider, paths);

        SfuLocalMedia& media = container.read(sfuLocalMediaProvider);
        // The outcome depends on the machine when devices are used, so the probe is kept and only
        // done() is required in both rows.
        TaskProbe<> screen(media.startScreen(std::nullopt, false));
        QVERIFY(screen.done());
        const SfuMediaTrackPtr picture = media.trackOf(QStringLiteral("screen"));
        if (asked) {
            QVERIFY(picture);
            QCOMPARE(picture->source().kind, MediaSourceKind::testPattern);
            QCOMPARE(failureOf(media.startMicrophone()), QString());
            QCOMPARE(media.trackOf(QStringLiteral("mic"))->source().kind,
                     MediaSourceKind::testTone);
        } else {
            // The display: captured where there is one, a failure where
            // there is none; a test pattern never.
            QCOMPARE(bool(picture), screen.succeeded());
            // Without a display there is no track whose source could be compared; the check above
            // has then already tied its absence to a failed start.
            if (picture)
                QCOMPARE(picture->source().kind, MediaSourceKind::screen);
        }
    }

    void desktopSourcesByShareId_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<MediaSourceSpec>("source");
        const MediaSourceSpec screen = MediaSourceSpec::of(MediaSourceKind::screen);
        QTest::newRow("none") << std::optional<QString>() << screen;
        // Blanks around the id are ignored, and 0 means the whole screen.
        QTest::newRow("the screen") << std::optional<QString>(QStringLiteral(" 0 ")) << screen;
        QTest::newRow("a window") << std::optional<QString>(QStringLiteral(" 4242 "))
                                  << MediaSourceSpec::windowCapture(4242);
        // A negative number names no window, so it falls back to the screen instead of failing.
        QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-5")) << screen;
        // The digits at the end are not picked out: an id must be a number as a whole, otherwise
        // the screen is shared.
        QTest::newRow("not a number")
            << std::optional<QString>(QStringLiteral("window:12")) << screen;
    }

    void desktopSourcesByShareId()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(MediaSourceSpec, source);
        QCOMPARE(desktopScreenSource(id), source);
        // The desktop sources must agree with the helper for each id, and they give a source even
        // when there is no id.
        QCOMPARE(CallMediaSources::desktop().screen(id), std::optional<MediaSourceSpec>(source));
        // Nothing is compared here; the call only has to return for each kind of id, including
        // none and one that is no number.
        watchSharedWindow(id);
    }
};

// Unlike the guiless mains of the other tests, QTEST_MAIN sets up a GUI application when Qt's GUI
// modules are linked.
QTEST_MAIN(TestWebrtcSfuLocalMedia)
#include "tst_webrtc_sfu_local_media.moc"
