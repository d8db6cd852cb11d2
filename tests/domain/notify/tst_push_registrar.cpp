/*
 * Checks that the registrar lets concurrent callers share one token reading, keeps failures away
 * from them and releases them when it is destroyed. The fake source stops each reading at a gate,
 * which lets a test look at callers while they wait and then choose when the answer arrives.
 * Expected results are the number of readings, the state of the callers' tasks and the exact log
 * lines.
 */
#include "core/platform/push_token_source.h"
#include "core/store/completion.h"
#include "domain/notify/push_registrar.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

#include <stdexcept>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// A token source that answers only when the test lets it.
class GatedTokenSource final : public PushTokenSource {
public:
    enum class Answer { none, token, failure };

    // Read after the gate opens, so it may be set at any time before the release.
    Answer answer = Answer::none;
    int reads = 0;
    std::shared_ptr<Completion> gate = Completion::make();

    QCoro::Task<std::optional<QString>> current() override
    {
        // Counted before the wait, so reads gives the readings started, including one still held
        // at the gate.
        ++reads;
        co_await awaitCompletion(gate);
        if (answer == Answer::failure)
            throw std::runtime_error("token service down");
        if (answer == Answer::token)
            co_return QStringLiteral("push-token");
        co_return std::nullopt;
    }
};

} // namespace

// QtTest needs the enum as a metatype to use it as a data column. The macro has to stand outside
// the anonymous namespace.
Q_DECLARE_METATYPE(GatedTokenSource::Answer)

class TestPushRegistrar : public QObject {
    Q_OBJECT

private slots:
    void startSaysThereIsNoPushChannel()
    {
        GatedTokenSource source;
        PushRegistrar registrar(source);
        LogCapture log;
        // start() only reports the missing channel. It must not read the token, which the count of
        // 0 confirms.
        registrar.start();
        QCOMPARE(log.lines(), QStringList({"[推送] 这台设备没有推送通道，跳过设备标识登记"}));
        QCOMPARE(source.reads, 0);
    }

    void concurrentCallersShareOneAttempt_data()
    {
        QTest::addColumn<GatedTokenSource::Answer>("answer");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("no token") << GatedTokenSource::Answer::none
                                  << QStringList{"[推送] 没拿到设备标识（推送通道不可用？），这次不登记"};
        QTest::newRow("reading fails") << GatedTokenSource::Answer::failure
                                       << QStringList{"[推送] 读取设备标识失败：token service down"};
        // Nowhere to register it on the desktop, and nothing to complain about.
        QTest::newRow("a token") << GatedTokenSource::Answer::token << QStringList();
    }

    void concurrentCallersShareOneAttempt()
    {
        QFETCH(GatedTokenSource::Answer, answer);
        QFETCH(QStringList, lines);

        GatedTokenSource source;
        source.answer = answer;
        PushRegistrar registrar(source);
        LogCapture log;
        TaskProbe<> first(registrar.ensure());
        TaskProbe<> second(registrar.ensure());
        // The second call joined the pending attempt instead of starting its own, and both callers
        // are still waiting. The log comparison further down also expects at most one line for the
        // two.
        QCOMPARE(source.reads, 1);
        QVERIFY(!first.done() && !second.done());
        source.gate->succeed();
        // Neither caller sees a failure.
        QVERIFY(first.succeeded());
        QVERIFY(second.succeeded());
        QCOMPARE(log.lines(), lines);

        // Once over, the next call is a new attempt.
        QVERIFY(!registrar.attemptPending());
        // The old gate is already open. A new one holds the third reading until it is released.
        source.gate = Completion::make();
        TaskProbe<> third(registrar.ensure());
        QCOMPARE(source.reads, 2);
        source.gate->succeed();
        QVERIFY(third.succeeded());
    }

    void waitersAreReleasedWhenTheRegistrarGoesAway()
    {
        GatedTokenSource source;
        auto registrar = std::make_unique<PushRegistrar>(source);
        TaskProbe<> waiting(registrar->ensure());
        // Destroys the registrar while its reading is still held at the gate. The caller must be
        // completed by this, not left waiting.
        registrar.reset();
        QVERIFY(waiting.succeeded());
        LogCapture log;
        // The source outlives the registrar, so its reading can still resume. With the default
        // answer a living registrar would log that it got no token; the empty log shows that the
        // abandoned attempt does nothing more.
        source.gate->succeed();
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPushRegistrar)
#include "tst_push_registrar.moc"
