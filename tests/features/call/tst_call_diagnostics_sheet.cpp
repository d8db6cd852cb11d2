/*
 * Tests the text and the actions of a call's diagnostics sheet without a network or real media.
 * The formatter tests fill a CallDiagnostics by hand and compare the lines made from it. The model
 * tests build a SheetRig, whose fake-backed controller produces the record when call() starts a
 * call. The model reads that record through the controller slot and sends its copy and export
 * results to callbacks, which the rig stores in lists for the test to check.
 */
#include "domain/call/call_controller.h"
#include "domain/call/call_media_config.h"
#include "features/call/call_diagnostics_format.h"
#include "features/call/call_diagnostics_sheet_model.h"
#include "fake_call_media_engine.h"
#include "fake_scheduler.h"

#include "core/util/diag_dump.h"
#include "core/util/spawn.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Returns the key followed by " name=value" for each parameter, so expected texts depend on no
// language file and a test can read a parameter back out of a toast.
QString keyOnly(const QString& key, const TranslateParams& params)
{
    QString text = key;
    for (const auto& [name, value] : params)
        text += u' ' + name + u'=' + value;
    return text;
}

// Sets only the fields the rows vary. Loss and jitter keep their defaults, which the expected
// lines show as 0 and 0ms.
CallMediaSample sampleOf(std::optional<qint64> rtt, qint64 sent, qint64 received, QString local,
                         QString remote)
{
    CallMediaSample s;
    s.roundTripMs = rtt;
    s.bytesSent = sent;
    s.bytesReceived = received;
    s.localCandidateType = std::move(local);
    s.remoteCandidateType = std::move(remote);
    return s;
}

// A controller over fakes whose record the sheet shows.
struct SheetRig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeCallTones tones;
    // Not owned: points into the controller the slot's factory built last, and is overwritten each
    // time the factory runs.
    FakeCallMediaEngine* engine = nullptr;
    QStringList toasts;
    QStringList clipboard;
    QStringList opened;
    QList<std::pair<QString, QString>> actionToasts;
    std::function<void()> lastAction;
    QTemporaryDir documents;
    // Declared after the clock, scheduler and tones because its controllers hold raw pointers to
    // them. Members are destroyed in reverse order, so the slot goes before those fakes.
    CallControllerSlot slot{[this](const QString& user) {
        CallControllerParts p;
        auto fake = std::make_unique<FakeCallMediaEngine>();
        // Taken before the move below, which leaves fake null.
        engine = fake.get();
        p.engine = std::move(fake);
        p.tones = &tones;
        p.scheduler = &scheduler;
        p.clock = &clock;
        // The controller's own toasts are dropped, so the toasts list holds only what the sheet
        // says.
        p.toast = [](const QString&) {};
        p.settingsToast = [](const QString&) {};
        // This wait and the send below finish at once, so starting a call never hangs on a
        // connection.
        p.waitForSocket = [](qint64) -> QCoro::Task<bool> { co_return true; };
        p.sendSignal = [](QJsonObject) -> QCoro::Task<QJsonObject> { co_return QJsonObject(); };
        return std::make_unique<CallController>(user, std::move(p));
    }, QStringLiteral("ann")};
    // Last, so it is destroyed first, while the slot and the lists its callbacks write to still
    // exist.
    CallDiagnosticsSheetModel model;

    SheetRig()
    {
        CallDiagnosticsSheetServices s;
        s.translate = keyOnly;
        s.setClipboard = [this](const QString& text) { clipboard << text; };
        // Uses the real dump writer on the temporary directory, so the export tests meet real
        // files and real write errors.
        s.writeDump = [this](const QString& text) {
            return writeTextDump(text, documents.path(), clock);
        };
        s.toast = [this](const QString& text) { toasts << text; };
        s.toastWithAction = [this](const QString& text, const QString& action, std::function<void()> run) {
            actionToasts << std::pair{text, action};
            // Kept instead of run, so a test decides when the user presses the toast's action.
            lastAction = std::move(run);
        };
        s.openFile = [this](const QString& path) { opened << path; };
        model.attach(std::move(s), slot);
    }

    void call()
    {
        CallStart start;
        start.peerId = QStringLiteral("bob");
        start.peerName = QStringLiteral("Bob");
        // The subtitle test sees this type as a video call.
        start.type = 1;
        spawn(slot.current()->start(start), QStringLiteral("test"));
        // Runs what is already due without moving the clock on.
        scheduler.runDue();
    }
};

} // namespace

class TestCallDiagnosticsSheet : public QObject {
    Q_OBJECT

private slots:
    void rates_data()
    {
        QTest::addColumn<double>("kbps");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        // The 0.0 is a filler: present is false, so rates() passes nullopt and expects a dash
        // rather than a zero rate.
        QTest::newRow("absent") << 0.0 << false << QStringLiteral("—");
        QTest::newRow("small") << 12.4 << true << QStringLiteral("12kbps");
        // The unit is chosen before rounding: 999.6 is below 1000, so it stays in kbps and only
        // then rounds to 1000.
        QTest::newRow("rounds up to 1000") << 999.6 << true << QStringLiteral("1000kbps");
        QTest::newRow("one megabit") << 1000.0 << true << QStringLiteral("1.0Mbps");
        QTest::newRow("one and a half") << 1500.0 << true << QStringLiteral("1.5Mbps");
    }

    void rates()
    {
        QFETCH(double, kbps);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QCOMPARE(formatDiagnosticsRate(present ? std::optional<double>(kbps) : std::nullopt), text);
    }

    void connectionLines_data()
    {
        QTest::addColumn<bool>("hasSample");
        QTest::addColumn<CallMediaSample>("sample");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no sample") << false << CallMediaSample{}
                                   << QStringList{QStringLiteral("call.diagNoSample")};
        // A sample with no round trip, bytes or candidate types reads the same as no sample at
        // all.
        QTest::newRow("empty sample") << true << sampleOf(std::nullopt, 0, 0, {}, {})
                                      << QStringList{QStringLiteral("call.diagNoSample")};
        // The 12ms comes from the sample, but the range 3~40 and the rate come from the record
        // that connectionLines() fills. The byte counts appear nowhere in the text.
        QTest::newRow("direct") << true << sampleOf(12, 5000, 4000, QStringLiteral("host"), QStringLiteral("host"))
                                << QStringList{QStringLiteral("host → host"),
                                               QStringLiteral("RTT 12ms（3~40）"),
                                               QStringLiteral("1.5Mbps ↑ / — ↓ · call.diagSamples 2"),
                                               QStringLiteral("call.diagLoss 0 · call.diagJitter 0ms")};
        // One known candidate type is enough to show the lines, with "?" for the other side.
        // Without a round trip the RTT line is left out, though the record has a minimum and
        // maximum.
        QTest::newRow("one side known") << true << sampleOf(std::nullopt, 10, 0, {}, QStringLiteral("relay"))
                                        << QStringList{QStringLiteral("? → relay"),
                                                       QStringLiteral("1.5Mbps ↑ / — ↓ · call.diagSamples 2"),
                                                       QStringLiteral("call.diagLoss 0 · call.diagJitter 0ms")};
    }

    void connectionLines()
    {
        QFETCH(bool, hasSample);
        QFETCH(CallMediaSample, sample);
        QFETCH(QStringList, lines);
        CallDiagnostics d;
        d.startedAt = QDateTime::fromMSecsSinceEpoch(0);
        if (hasSample)
            d.lastSample = sample;
        // Shown as 1.5Mbps. The receive rate stays unset, hence the dash before the down arrow.
        d.sendKbps = 1500;
        d.minRttMs = 3;
        d.maxRttMs = 40;
        d.sampleCount = 2;
        QCOMPARE(diagnosticsConnectionLines(d, keyOnly), lines);
    }

    void countsAndSignals()
    {
        CallDiagnostics d;
        QCOMPARE(diagnosticsKindsText(d.localCandidates, keyOnly), QStringLiteral("call.diagNone"));
        // Listed out of display order on purpose. Kinds without an entry, here srflx and unknown,
        // are left out of the text.
        d.localCandidates = {{IceCandidateKind::relay, 1}, {IceCandidateKind::host, 2}, {IceCandidateKind::prflx, 1}};
        // The sheet's order: host, srflx, prflx, relay, unknown.
        QCOMPARE(diagnosticsKindsText(d.localCandidates, keyOnly),
                 QStringLiteral("host 2 / prflx 1 / relay 1"));
        QCOMPARE(diagnosticsSignalsLine(d, keyOnly), QStringLiteral("call.diagNone"));
        d.signalsSent = {{QStringLiteral("calling"), 1}, {QStringLiteral("iceCandidate"), 4}};
        QCOMPARE(diagnosticsSignalsLine(d, keyOnly), QStringLiteral("calling 1 / iceCandidate 4"));
        d.signalsFailed = {{QStringLiteral("iceCandidate"), 1}};
        // Failures follow in a part of their own and are not subtracted: iceCandidate still counts
        // 4 sent beside 1 failed.
        QCOMPARE(diagnosticsSignalsLine(d, keyOnly),
                 QStringLiteral("calling 1 / iceCandidate 4 ｜ call.diagFailed iceCandidate 1"));
    }

    void subtitleAndTimeline()
    {
        CallDiagnostics d;
        // A record that never started has no subtitle.
        QCOMPARE(diagnosticsSubtitle(d, keyOnly), QString());
        d.startedAt = QDateTime::fromMSecsSinceEpoch(1'000'000);
        d.isVideo = false;
        d.isCaller = true;
        QCOMPARE(diagnosticsSubtitle(d, keyOnly), QStringLiteral("call.voiceCall · call.diagCaller"));
        // The formatter passes a name with markup through unchanged, neither escaped nor stripped.
        d.peerName = QStringLiteral("<b>Bob</b>");
        d.isVideo = true;
        d.isCaller = false;
        QCOMPARE(diagnosticsSubtitle(d, keyOnly),
                 QStringLiteral("call.videoCall · call.diagCallee · <b>Bob</b>"));
        d.events = {{QStringLiteral("开始拨号"), QDateTime::fromMSecsSinceEpoch(1'000'000)},
                    {QStringLiteral("收到信令：acceptRtc（code=904）"), QDateTime::fromMSecsSinceEpoch(1'001'257)}};
        // Times are offsets from startedAt: 1'001'257 - 1'000'000 is 1257 ms, rounded to +1.26s,
        // not cut to 1.25.
        QCOMPARE(diagnosticsTimeline(d),
                 (QStringList{QStringLiteral("+0.00s  开始拨号"),
                              QStringLiteral("+1.26s  收到信令：acceptRtc（code=904）")}));
    }

    void followsTheCallAndCopies()
    {
        SheetRig rig;
        QVERIFY(!rig.model.hasRecord());
        // Attached before the call so that it counts the signals the call causes.
        QSignalSpy changed(&rig.model, &CallDiagnosticsSheetModel::changed);
        rig.call();
        QVERIFY(rig.model.hasRecord());
        QVERIFY(changed.count() > 0);
        QCOMPARE(rig.model.subtitle(), QStringLiteral("call.videoCall · call.diagCaller · Bob"));
        QVERIFY(rig.model.timeline().first().endsWith(QStringLiteral("开始拨号")));
        rig.model.copy();
        QCOMPARE(rig.clipboard, QStringList{buildCallSummary(rig.model.diagnostics())});
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("call.diagCopied")});
        // A new user's controller starts with an empty record.
        rig.slot.setUser(QStringLiteral("carol"));
        QVERIFY(!rig.model.hasRecord());
    }

    void exportWritesNoCredential()
    {
        SheetRig rig;
        // A TURN account reaches the record only as a description.
        const QJsonArray servers{QJsonObject{{QStringLiteral("urls"), QJsonArray{QStringLiteral("turn:127.0.0.1:3478")}},
                                             {QStringLiteral("username"), QStringLiteral("1700000000:ann")},
                                             {QStringLiteral("credential"), QStringLiteral("s3cr3t-turn-pass")}}};
        // Set before the call, so the record it makes carries the description. The cast holds
        // because the rig's factory builds no other engine type.
        static_cast<FakeCallMediaEngine&>(rig.slot.current()->engine()).iceDescription =
            describeIceServers(servers);
        rig.call();
        // Shows that the description did reach the record; without it the checks for absent text
        // below could pass on an empty one.
        QVERIFY(!rig.model.iceServers().isEmpty());
        rig.model.exportSummary();
        // The export is already over when exportSummary() returns, so the test needs no wait.
        QVERIFY(!rig.model.exporting());
        QCOMPARE(rig.actionToasts.size(), 1);
        // keyOnly puts the parameter after "path=", so everything behind the first such mark is
        // the path.
        const QString path = rig.actionToasts.first().first.section(QStringLiteral("path="), 1);
        QVERIFY(path.startsWith(rig.documents.path() + QStringLiteral("/call_diag_")));
        QVERIFY(path.endsWith(QStringLiteral(".txt")));
        QCOMPARE(rig.actionToasts.first().second, QStringLiteral("call.diagOpen"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(text, buildCallSummary(rig.model.diagnostics()));
        QVERIFY(!text.contains(QStringLiteral("s3cr3t")));
        QVERIFY(!text.contains(QStringLiteral("1700000000:ann")));
        // The action opens that file.
        rig.lastAction();
        QCOMPARE(rig.opened, QStringList{path});
    }

    void exportFailureToastsItsReason()
    {
        SheetRig rig;
        rig.call();
        // With the directory gone the dump cannot be written.
        QVERIFY(rig.documents.remove());
        rig.model.exportSummary();
        QCOMPARE(rig.toasts.size(), 1);
        // Only the start is compared, as the reason after it comes from the failed write.
        QVERIFY(rig.toasts.first().startsWith(QStringLiteral("call.diagExportFailed error=")));
        QVERIFY(rig.actionToasts.isEmpty());
        // The flag must drop after a failure too, not only after a finished file.
        QVERIFY(!rig.model.exporting());
    }
};

// Runs on a QCoreApplication, as nothing here opens a window. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCallDiagnosticsSheet)
#include "tst_call_diagnostics_sheet.moc"
