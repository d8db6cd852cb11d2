#include "core/audio/voice_recorder.h"
#include "core/net/speech_to_text_exception.h"
#include "core/net/speech_to_text_service.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/voice_record_controller.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"

#include <QTest>
#include <memory>
#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

Q_DECLARE_METATYPE(tessaro::VoiceRecordZone)

namespace {

// A recorder whose answers the test sets; a start can be held open.
struct FakeRecorder final : VoiceRecorder {
    bool permission = true;
    bool failStart = false;
    bool noRecording = false;
    Gate* startGate = nullptr;
    qint64 durationMs = 1500;
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    QList<Recording> discarded;

    QCoro::Task<bool> hasPermission() override { co_return permission; }
    QCoro::Task<> start() override
    {
        ++starts;
        if (startGate)
            co_await startGate->wait();
        if (failStart)
            throw std::runtime_error("no microphone");
    }
    QCoro::Task<std::optional<Recording>> stop() override
    {
        ++stops;
        if (noRecording)
            co_return std::nullopt;
        co_return Recording{QStringLiteral("/tmp/qx_voice_%1.m4a").arg(stops), durationMs, 4096};
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }
    QCoro::Task<> discard(Recording recording) override
    {
        discarded.append(recording);
        co_return;
    }
};

// Answers every transcription with the text or failure the test sets.
struct FakeSpeech final : SpeechToTextService {
    explicit FakeSpeech(Scheduler& scheduler)
        : SpeechToTextService(scheduler, QUrl(QStringLiteral("http://127.0.0.1:9/stt")),
                              QStringLiteral("secret-key"))
    {
    }
    QString answer;
    std::optional<QString> failure;
    QStringList asked;
    QCoro::Task<QString> transcribe(QString path) override
    {
        asked.append(path);
        if (failure)
            throw SpeechToTextException(*failure, 500);
        co_return answer;
    }
};

// The input bar in voice mode with a fake recorder and speech service.
struct VoiceRig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeRecorder recorder;
    FakeSpeech speech{scheduler};
    std::unique_ptr<ChatInputModel> model = std::make_unique<ChatInputModel>();
    QStringList toasts;
    QList<PickedMedia> sent;

    explicit VoiceRig(double width = 500, double height = 800, bool desktop = false)
    {
        ChatInputActions actions;
        actions.toast = [this](QString key) { toasts.append(key); };
        actions.toastToSettings = [this](QString key) {
            toasts.append(QStringLiteral("settings:") + key);
        };
        actions.sendMedia = [this](PickedMedia media) -> QCoro::Task<> {
            sent.append(media);
            co_return;
        };
        model->setActions(std::move(actions));
        model->setDesktop(desktop);
        voice().setScheduler(&scheduler);
        voice().setRecorder([this] { return &recorder; });
        voice().setSpeechToText([this] { return &speech; });
        voice().setWindow(width, height, width / 750.0);
        model->toggleVoiceMode();
    }
    VoiceRecordController& voice() { return *model->voice(); }
    // Into the zone: send at the bottom, cancel top left, transcribe top right.
    void moveTo(VoiceRecordZone zone)
    {
        const double y = zone == VoiceRecordZone::Send ? 799 : 10;
        const double x = zone == VoiceRecordZone::Transcribe ? 400 : 10;
        voice().move(x, y);
    }
};

} // namespace

class TstVoiceRecordController : public QObject {
    Q_OBJECT

private slots:
    // The zone under the pointer: the bottom band sends (72 px on the
    // desktop card, 220 rpx otherwise), above it the right half
    // transcribes, the left half cancels.
    void zones_data()
    {
        QTest::addColumn<bool>("desktopFeatures");
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<VoiceRecordZone>("zone");
        // Phone 750 wide: 1 rpx = 1 px, the band is 220 px of 1000.
        QTest::newRow("phone-in-band") << false << 750.0 << QPointF(10, 781) << VoiceRecordZone::Send;
        QTest::newRow("phone-band-edge") << false << 750.0 << QPointF(10, 780) << VoiceRecordZone::Cancel;
        QTest::newRow("phone-right-half") << false << 750.0 << QPointF(375, 500) << VoiceRecordZone::Transcribe;
        QTest::newRow("phone-left-of-half") << false << 750.0 << QPointF(374.5, 500) << VoiceRecordZone::Cancel;
        QTest::newRow("card-in-band") << true << 1200.0 << QPointF(10, 929) << VoiceRecordZone::Send;
        QTest::newRow("card-above-band") << true << 1200.0 << QPointF(10, 928) << VoiceRecordZone::Cancel;
        QTest::newRow("card-right") << true << 1200.0 << QPointF(600, 900) << VoiceRecordZone::Transcribe;
        // Desktop features in a window under 900 px: the phone band (220 rpx).
        QTest::newRow("narrow-desktop-band") << true << 899.0 << QPointF(10, 900) << VoiceRecordZone::Send;
    }
    void zones()
    {
        QFETCH(bool, desktopFeatures);
        QFETCH(double, width);
        QFETCH(QPointF, at);
        QFETCH(VoiceRecordZone, zone);
        const VoiceRecordWindow window{.width = width,
                                       .height = 1000,
                                       .rpx = width / 750,
                                       .desktopCard = usesDesktopRecordCard(desktopFeatures, width)};
        QCOMPARE(voiceRecordZoneAt(at, window), zone);
    }

    // 999 ms is too short; 1000 and 1001 ms go out with the length rounded
    // up, as an m4a under a fresh name.
    void lengthOfARecording_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("seconds");
        QTest::newRow("999") << qint64(999) << -1;
        QTest::newRow("1000") << qint64(1000) << 1;
        QTest::newRow("1001") << qint64(1001) << 2;
    }
    void lengthOfARecording()
    {
        QFETCH(qint64, ms);
        QFETCH(int, seconds);
        VoiceRig rig;
        rig.recorder.durationMs = ms;
        rig.voice().press();
        QVERIFY(rig.voice().recording());
        QVERIFY(rig.voice().overlayShown());
        rig.voice().release();
        QVERIFY(!rig.voice().recording());
        QVERIFY(!rig.voice().overlayShown());
        if (seconds < 0) {
            QVERIFY(rig.sent.isEmpty());
            QCOMPARE(rig.toasts, QStringList{QStringLiteral("chat.recordToLow")});
            QCOMPARE(rig.recorder.discarded.size(), 1);
            return;
        }
        QCOMPARE(rig.sent.size(), 1);
        const PickedMedia& voice = rig.sent.first();
        QCOMPARE(voice.kind, MediaKind::voice);
        QCOMPARE(voice.duration, seconds);
        QCOMPARE(voice.fileSize, qint64(4096));
        QVERIFY(voice.fileName.endsWith(QStringLiteral(".m4a")));
        QCOMPARE(voice.fileName.size(), 36 + 4);
        QVERIFY(rig.toasts.isEmpty());
        // After a sent voice message the bar stays in voice mode.
        QVERIFY(rig.model->voiceMode());
    }

    // Where the pointer is at the release decides; moving back into the
    // band sends; a pointer cancel always throws the recording away.
    void releaseByZone_data()
    {
        QTest::addColumn<QList<VoiceRecordZone>>("moves");
        QTest::addColumn<bool>("pointerCancel");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cancel-zone") << QList<VoiceRecordZone>{VoiceRecordZone::Cancel} << false << false;
        QTest::newRow("back-into-band")
            << QList<VoiceRecordZone>{VoiceRecordZone::Cancel, VoiceRecordZone::Send} << false << true;
        QTest::newRow("pointer-cancel-in-band")
            << QList<VoiceRecordZone>{VoiceRecordZone::Send} << true << false;
    }
    void releaseByZone()
    {
        QFETCH(QList<VoiceRecordZone>, moves);
        QFETCH(bool, pointerCancel);
        QFETCH(bool, sent);
        VoiceRig rig;
        rig.voice().press();
        for (const VoiceRecordZone zone : moves) {
            rig.moveTo(zone);
            QCOMPARE(rig.voice().zone(), zone);
        }
        if (pointerCancel)
            rig.voice().pointerCancel();
        else
            rig.voice().release();
        QCOMPARE(rig.sent.size(), sent ? 1 : 0);
        QCOMPARE(rig.recorder.cancels, sent ? 0 : 1);
        QCOMPARE(rig.recorder.stops, sent ? 1 : 0);
        QVERIFY(rig.toasts.isEmpty());
        QVERIFY(!rig.voice().overlayShown());
        QCOMPARE(rig.voice().zone(), VoiceRecordZone::Send);
    }

    // The ticker counts whole seconds; the 60th ends the recording in the
    // zone under the pointer, and the release after it does nothing.
    void sixtySecondsEndIt()
    {
        VoiceRig rig;
        rig.recorder.durationMs = 60000;
        rig.voice().press();
        rig.scheduler.advance(59000);
        QCOMPARE(rig.voice().seconds(), 59);
        QVERIFY(rig.voice().recording());
        rig.moveTo(VoiceRecordZone::Cancel);
        rig.moveTo(VoiceRecordZone::Send);
        rig.scheduler.advance(1000);
        QVERIFY(!rig.voice().recording());
        QCOMPARE(rig.sent.size(), 1);
        QCOMPARE(rig.sent.first().duration, 60);
        rig.voice().release();
        rig.scheduler.advance(5000);
        QCOMPARE(rig.sent.size(), 1);
        QCOMPARE(rig.recorder.stops, 1);
    }

    // A release, or a pointer cancel, while the recorder is still starting
    // ends that recording as soon as it runs: nothing records on unheld.
    void letGoWhileStarting_data()
    {
        QTest::addColumn<bool>("pointerCancel");
        QTest::newRow("release") << false;
        QTest::newRow("pointer-cancel") << true;
    }
    void letGoWhileStarting()
    {
        QFETCH(bool, pointerCancel);
        VoiceRig rig;
        Gate starting;
        rig.recorder.startGate = &starting;
        rig.recorder.durationMs = 200;
        rig.voice().press();
        QCOMPARE(rig.recorder.starts, 1);
        QVERIFY(!rig.voice().recording());
        if (pointerCancel)
            rig.voice().pointerCancel();
        else
            rig.voice().release();
        // A second press meanwhile starts nothing more.
        rig.voice().press();
        QCOMPARE(rig.recorder.starts, 1);
        starting.release();
        QVERIFY(!rig.voice().recording());
        QVERIFY(!rig.voice().overlayShown());
        QVERIFY(rig.sent.isEmpty());
        QCOMPARE(rig.recorder.cancels + rig.recorder.stops, 1);
        QCOMPARE(rig.recorder.cancels, pointerCancel ? 1 : 0);
        QCOMPARE(rig.toasts,
                 pointerCancel ? QStringList{} : QStringList{QStringLiteral("chat.recordToLow")});
        rig.scheduler.advance(120000);
        QCOMPARE(rig.recorder.cancels + rig.recorder.stops, 1);
    }

    // Each way a recording cannot be made gets its toast and leaves the
    // bar idle.
    void failuresToStart_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("muted") << "muted" << "group.noSpeakNoSend";
        QTest::newRow("no-permission") << "permission" << "settings:chat.revordNotAuth";
        QTest::newRow("start-fails") << "start" << "chat.recordFailed";
        QTest::newRow("no-recording") << "stop" << "chat.recordFailed";
    }
    void failuresToStart()
    {
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        VoiceRig rig;
        rig.model->setCanSend(failure != u"muted");
        rig.recorder.permission = failure != u"permission";
        rig.recorder.failStart = failure == u"start";
        rig.recorder.noRecording = failure == u"stop";
        rig.voice().press();
        rig.voice().release();
        QCOMPARE(rig.toasts, QStringList{toast});
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(!rig.voice().recording());
        QVERIFY(!rig.voice().overlayShown());
        // The next press works again.
        rig.toasts.clear();
        rig.model->setCanSend(true);
        rig.recorder.permission = true;
        rig.recorder.failStart = false;
        rig.recorder.noRecording = false;
        rig.voice().press();
        rig.voice().release();
        QCOMPARE(rig.sent.size(), 1);
    }

    // The transcribe zone: the text goes into the field (the bar back in
    // text mode), an empty answer and a failure get their toasts, a text
    // that would pass the field's limit is dropped; the audio always goes.
    void transcription_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("inserted") << "Hi " << "see you soon" << false << "Hi see you soon"
                                  << QStringList{};
        QTest::newRow("empty") << "" << "" << false << "" << QStringList{"chat.transcribeEmpty"};
        QTest::newRow("failed") << "" << "" << true << "" << QStringList{"chat.transcribeFailed"};
        QTest::newRow("over-the-limit") << QString(290, u'a') << "eleven char" << false
                                        << QString(290, u'a') << QStringList{};
    }
    void transcription()
    {
        QFETCH(QString, before);
        QFETCH(QString, answer);
        QFETCH(bool, fails);
        QFETCH(QString, field);
        QFETCH(QStringList, toasts);
        VoiceRig rig;
        LogCapture log;
        rig.model->edited(before);
        rig.speech.answer = answer;
        if (fails)
            rig.speech.failure = QStringLiteral("the service answered 500");
        rig.voice().press();
        rig.moveTo(VoiceRecordZone::Transcribe);
        rig.voice().release();
        QCOMPARE(rig.speech.asked.size(), 1);
        QCOMPARE(rig.model->text(), field);
        QCOMPARE(rig.toasts, toasts);
        QVERIFY(rig.sent.isEmpty());
        QCOMPARE(rig.recorder.discarded.size(), 1);
        QCOMPARE(rig.recorder.discarded.first().path, rig.speech.asked.first());
        QVERIFY(!rig.model->voiceMode());
        QVERIFY(!rig.voice().transcribing());
        QVERIFY(!rig.voice().overlayShown());
        QCOMPARE(log.linesContaining(QStringLiteral("[语音] 转文字失败：")).size(), fails ? 1 : 0);
        QVERIFY(log.linesContaining(QStringLiteral("secret-key")).isEmpty());
    }

    // The bars: always 22, the missing ones 0 at the left, the newest
    // reading rightmost; only the last 22 readings count.
    void levelBars()
    {
        const QList<double> five{0.1, 0.2, 0.3, 0.4, 0.5};
        const QList<double> bars = voiceLevelBars(five);
        QCOMPARE(bars.size(), 22);
        QCOMPARE(bars.mid(0, 17), QList<double>(17, 0.0));
        QCOMPARE(bars.mid(17), five);

        VoiceRig rig;
        rig.voice().press();
        for (int i = 1; i <= 30; ++i)
            emit rig.recorder.amplitude(i / 100.0);
        const QVariantList shown = rig.voice().levelList();
        QCOMPARE(shown.size(), 22);
        QCOMPARE(shown.first().toDouble(), 0.09);
        QCOMPARE(shown.last().toDouble(), 0.30);
    }

    // The bar goes while it records: the recording is cancelled (its file
    // deleted) and the typed draft is still reported.
    void barGoesWhileRecording()
    {
        VoiceRig rig;
        QStringList drafts;
        ChatInputActions actions;
        actions.draftChanged = [&](QString text) { drafts.append(text); };
        rig.model->setActions(std::move(actions));
        rig.model->edited(QStringLiteral(" typed "));
        rig.voice().press();
        QVERIFY(rig.voice().recording());
        rig.model.reset();
        QCOMPARE(rig.recorder.cancels, 1);
        QCOMPARE(drafts, QStringList{QStringLiteral("typed")});
        rig.scheduler.advance(61000);
        QCOMPARE(rig.recorder.stops, 0);
    }
};

QTEST_MAIN(TstVoiceRecordController)
#include "tst_voice_record_controller.moc"
