/*
 * Records a generated tone through a real GStreamer pipeline and checks that the resulting file
 * opens and decodes, that cancelling removes it, and that a bad source or folder makes start fail.
 * A Harness puts the GStreamer recorder inside a SystemVoiceRecorder and gathers the amplitude
 * signals. The sound runs in real time while the injected clock moves when the test sets it, so
 * waits spin the event loop and durations are checked against the clock. A finished file is read
 * back by a separate decoding pipeline, which shares nothing with the recorder but the path.
 */
#include "core/audio/gst_audio_recorder.h"
#include "core/audio/system_voice_recorder.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gst/gst.h>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;

namespace {

// A generated tone instead of a microphone: no sound device needed.
const QString kTone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");

// What a decode of a finished file shows.
struct Decoded {
    // Becomes true when the pipeline reached its end of stream; otherwise error says why and the
    // remaining fields keep their defaults.
    bool ok = false;
    QString error;
    QString profile;
    int rate = 0;
    int channels = 0;
    qint64 durationMs = 0;
};

// Opens the file again with a pipeline of the test's own and plays it to its
// end as fast as it can.
Decoded decode(const QString& path)
{
    Decoded result;
    GError* error = nullptr;
    // qtdemux creates its output pad after it has read the file's header, and the launch syntax
    // completes that link when the pad appears. With sync=false the sink takes buffers without
    // waiting for their timestamps.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! qtdemux ! aacparse name=parse ! avdec_aac ! audioconvert"
        " ! fakesink sync=false",
        &error);
    if (error) {
        result.error = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return result;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The path is set as a property, not pasted into the launch text, so spaces or quotes in it
    // need no escaping.
    g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(src);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks this thread for at most 20 seconds. The bus filter drops other messages, and a null
    // result means that neither an end nor an error came in time.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message) {
        result.error = QStringLiteral("no end of stream");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gst_message_parse_error(message, &e, nullptr);
        result.error = QString::fromUtf8(e->message);
        g_clear_error(&e);
    } else {
        result.ok = true;
        // Caps and duration have to be read while the pipeline is still up: setting it to NULL
        // below deactivates the pads and they lose their caps.
        GstElement* parse = gst_bin_get_by_name(GST_BIN(pipeline), "parse");
        GstPad* pad = gst_element_get_static_pad(parse, "src");
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            if (const char* profile = gst_structure_get_string(s, "profile"))
                result.profile = QString::fromUtf8(profile);
            gst_structure_get_int(s, "rate", &result.rate);
            gst_structure_get_int(s, "channels", &result.channels);
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
        gst_object_unref(parse);
        // GStreamer counts time in nanoseconds, so 1'500'000'000 divided by GST_MSECOND
        // (1'000'000) gives 1500 ms. If the query fails, durationMs stays 0.
        gint64 duration = 0;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration))
            result.durationMs = duration / GST_MSECOND;
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes, or its streaming
    // threads and resources would still be in use.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

// Members are built in declaration order: scheduler needs clock, and recorder comes after clock,
// scheduler and dir so that it is destroyed before them.
struct Harness {
    FakeClock clock{1'700'000'000'000};
    FakeScheduler scheduler{clock};
    QTemporaryDir dir;
    // Borrowed pointer into the object that recorder owns; valid as long as recorder lives.
    GstAudioRecorder* platform = nullptr;
    std::unique_ptr<SystemVoiceRecorder> recorder;
    QList<double> amplitudes;

    explicit Harness(const QString& source = kTone, const QString& folder = {})
    {
        auto gst = std::make_unique<GstAudioRecorder>(source, scheduler);
        // Taken before the move below, after which gst is null.
        platform = gst.get();
        // An empty folder argument stands for the harness's own temporary folder.
        recorder = std::make_unique<SystemVoiceRecorder>(std::move(gst), clock,
                                                         folder.isEmpty() ? dir.path() : folder);
        QObject::connect(recorder.get(), &VoiceRecorder::amplitude,
                         [this](double level) { amplitudes.append(level); });
    }
};

} // namespace

class TestGstAudioRecorder : public QObject {
    Q_OBJECT

private slots:
    // Must succeed before a pipeline is built. gst_init_check reports a failure as false, where
    // gst_init would end the process.
    void initTestCase() { QVERIFY(gst_init_check(nullptr, nullptr, nullptr)); }

    void aToneBecomesAnM4aThatOpensAgain()
    {
        Harness h;
        // The task may need the event loop to finish, so the next line spins it until the probe
        // reports done.
        TaskProbe<> start(h.recorder->start());
        QTRY_VERIFY(start.done());
        QVERIFY2(start.succeeded(), qPrintable(start.errorText()));
        const QString path =
            QDir(h.dir.path()).filePath(QStringLiteral("qx_voice_1700000000000.m4a"));
        QCOMPARE(h.recorder->currentPath().value_or(QString()), path);

        // A few level readings' worth of sound (the tone runs in real time).
        QTRY_VERIFY_WITH_TIMEOUT(h.amplitudes.size() >= 3, 10'000);
        // The clock is moved by hand between start and stop, so the recording's duration is
        // exactly 1'500 ms, however long the tone really ran.
        h.clock.setNowMs(h.clock.nowMs() + 1'500);
        TaskProbe<std::optional<Recording>> stop(h.recorder->stop());
        QTRY_VERIFY_WITH_TIMEOUT(stop.done(), 10'000);
        QVERIFY2(stop.succeeded(), qPrintable(stop.errorText()));
        QVERIFY(stop.value());
        const Recording recording = *stop.value();
        QCOMPARE(recording.path, path);
        QCOMPARE(recording.durationMs, qint64(1'500));
        QVERIFY(recording.size > 0);
        QCOMPARE(recording.size, QFileInfo(path).size());
        QVERIFY(!h.platform->isRecording());

        // A volume of 0.5 is 20*log10(0.5), about -6.02 dBFS. On the scale where -50 dBFS is 0 and
        // 0 dBFS is 1, that gives (50 - 6.02) / 50, about 0.88, hence the bound of 0.8 below.
        for (const double level : std::as_const(h.amplitudes))
            QVERIFY2(level >= 0.0 && level <= 1.0, qPrintable(QString::number(level)));
        // A tone at half scale peaks near -6 dBFS.
        QVERIFY(h.amplitudes.last() > 0.8);

        const Decoded decoded = decode(path);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QCOMPARE(decoded.profile, QStringLiteral("lc"));
        QCOMPARE(decoded.rate, 16'000);
        QCOMPARE(decoded.channels, 1);
        // Not compared with 1'500: the file holds the real length of the sound, which the fake
        // clock knows nothing about.
        QVERIFY(decoded.durationMs > 0);
        // A finished recording leaves no callback waiting in the scheduler.
        QCOMPARE(h.scheduler.pending(), std::size_t(0));
    }

    void cancelEndsTheRecordingAndDeletesTheFile()
    {
        Harness h;
        TaskProbe<> start(h.recorder->start());
        QTRY_VERIFY(start.done());
        QVERIFY2(start.succeeded(), qPrintable(start.errorText()));
        const QString path = *h.recorder->currentPath();
        // Waiting for a first reading makes sure that sound is flowing when cancel is called.
        QTRY_VERIFY_WITH_TIMEOUT(!h.amplitudes.isEmpty(), 10'000);

        TaskProbe<> cancel(h.recorder->cancel());
        // Checked without spinning the event loop: cancel has to be complete, file deletion
        // included, by the time the call returns.
        QVERIFY(cancel.succeeded());
        QVERIFY(!h.platform->isRecording());
        QVERIFY(!QFileInfo::exists(path));
        // Nothing is recording now: stop has no path.
        TaskProbe<std::optional<Recording>> stop(h.recorder->stop());
        QTRY_VERIFY(stop.done());
        QVERIFY(stop.succeeded());
        QVERIFY(!stop.value());
        // No reading arrives from the ended pipeline.
        const auto seen = h.amplitudes.size();
        // Delivers what was already queued for this thread; a late reading would be appended to
        // amplitudes here and change the count.
        QCoreApplication::processEvents();
        QCOMPARE(h.amplitudes.size(), seen);
    }

    void startFailsWithoutAUsableSourceOrFolder_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("permission");

        // The element name does not exist, so the source cannot be built: permission is refused
        // although the folder is fine.
        QTest::newRow("source not installed") << "nosuchaudiosrc" << true << false;
        // The opposite case: the source works, so permission is granted, and start alone trips
        // over the folder.
        QTest::newRow("no folder to write to") << kTone << false << true;
    }
    void startFailsWithoutAUsableSourceOrFolder()
    {
        QFETCH(QString, source);
        QFETCH(bool, folderExists);
        QFETCH(bool, permission);

        QTemporaryDir root;
        // "gone" is a path below root that is not created.
        const QString folder = folderExists ? root.path() : root.filePath(QStringLiteral("gone"));
        Harness h(source, folder);

        TaskProbe<bool> allowed(h.recorder->hasPermission());
        QVERIFY(allowed.succeeded());
        QCOMPARE(allowed.value(), permission);

        TaskProbe<> start(h.recorder->start());
        QTRY_VERIFY(start.done());
        QVERIFY(start.failed());
        QVERIFY(!h.recorder->currentPath());
        QVERIFY(!h.platform->isRecording());
        // Listing a folder that does not exist gives an empty list, so this check matters for the
        // first row: a failed start leaves no file behind.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGstAudioRecorder)
#include "tst_gst_audio_recorder.moc"
