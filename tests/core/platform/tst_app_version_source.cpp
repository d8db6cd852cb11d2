/*
 * Checks how the app learns its own version, from a window's native channel up to the value object
 * that keeps the answer. PlatformAppVersionSource is read against a window whose handler replies,
 * throws, is missing or closes the window; the test runs the event loop until the read is done,
 * then compares the result and the captured log. AppVersionInfoValue is tested without windows:
 * HeldSource keeps its answer back until its gate opens, so a test decides in which order reads
 * start, wait, get replaced and finish. Sources are declared before the value that reads them, so
 * they outlive it.
 */
#include "build_settings.h"
#include "core/platform/app_version_info_value.h"
#include "core/platform/app_version_source.h"
#include "core/platform/native_window_side.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/owner_guard.h"
#include "gate.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::WindowHarness;

namespace {

// Start of the line logged when the version cannot be read and the constant is used instead. It is
// matched as a prefix; two rows below append an error code to it, and the text after that is left
// free.
const QString kFallbackLine = QStringLiteral("[版本] 读不到本机版本，用常量兜底：");

// How the window's native side answers "version" in a row.
enum class NativeSide { Replies, Throws, Missing, NoWindow };

// A source whose answer waits until the test opens its gate.
class HeldSource final : public AppVersionSource {
public:
    // The answer is fixed here, but read() hands it out only after the gate has opened.
    explicit HeldSource(AppVersionInfo info) : info_(std::move(info)) {}
    QCoro::Task<AppVersionInfo> read() override
    {
        // Counted before the wait, so a test can see that a read has started while its answer is
        // still held back.
        ++reads;
        co_await gate.wait();
        co_return info_;
    }
    test::Gate gate;
    int reads = 0;

private:
    AppVersionInfo info_;
};

} // namespace

// Has to stand at global scope because it specialises a Qt template. It lets the enum be stored in
// a QVariant, which is how the data table carries its columns.
Q_DECLARE_METATYPE(NativeSide)

class TestAppVersionSource : public QObject {
    Q_OBJECT

private slots:
    // An empty "logged" column means the read must stay silent. The fallback 1.0.0+0 comes both
    // ways: silently when the reply is empty or has an empty name, and with a log line when the
    // reply has the wrong type or no reply could be had.
    void readsTheNativeVersion_data()
    {
        QTest::addColumn<NativeSide>("side");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");

        const auto map = [](QVariantMap m) { return QVariant(m); };
        QTest::newRow("code as a number")
            << NativeSide::Replies << map({{"name", "2.3.1"}, {"code", 45}})
            << "AppVersionInfo(2.3.1+45)"
            << "";
        QTest::newRow("code as numeric text")
            << NativeSide::Replies << map({{"name", "2.3.1"}, {"code", "45"}})
            << "AppVersionInfo(2.3.1+45)"
            << "";
        // Name and code are taken together or not at all here: with the name empty, the valid code
        // 45 is dropped too and the result is 1.0.0+0, not 1.0.0+45.
        QTest::newRow("empty name: fallback whatever the code")
            << NativeSide::Replies << map({{"name", ""}, {"code", 45}}) << "AppVersionInfo(1.0.0+0)"
            << "";
        QTest::newRow("no code") << NativeSide::Replies << map({{"name", "2.3.1"}})
                                 << "AppVersionInfo(2.3.1+0)"
                                 << "";
        // The reverse case: a bad code costs only the code. "45b" is not read as 45 but as 0, and
        // the name 2.3.1 stays.
        QTest::newRow("code not a number")
            << NativeSide::Replies << map({{"name", "2.3.1"}, {"code", "45b"}})
            << "AppVersionInfo(2.3.1+0)"
            << "";
        QTest::newRow("no reply") << NativeSide::Replies << QVariant() << "AppVersionInfo(1.0.0+0)"
                                  << "";
        // A bare string is not searched for a version, even though it looks like one. Unlike the
        // empty reply above, it counts as a failure and is logged.
        QTest::newRow("reply not a map") << NativeSide::Replies << QVariant(QStringLiteral("2.3.1"))
                                         << "AppVersionInfo(1.0.0+0)" << kFallbackLine;
        QTest::newRow("native side throws")
            << NativeSide::Throws << QVariant() << "AppVersionInfo(1.0.0+0)"
            << kFallbackLine + "FAILED: ";
        QTest::newRow("no native handler")
            << NativeSide::Missing << QVariant() << "AppVersionInfo(1.0.0+0)"
            << kFallbackLine + "NO_HANDLER: ";
        QTest::newRow("no window")
            << NativeSide::NoWindow << QVariant() << "AppVersionInfo(1.0.0+0)" << kFallbackLine;
    }
    void readsTheNativeVersion()
    {
        QFETCH(NativeSide, side);
        QFETCH(QVariant, reply);
        QFETCH(QString, text);
        QFETCH(QString, logged);

        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        const QString channel = nativechannel::appInfo.toString();
        switch (side) {
        case NativeSide::Replies:
            window->nativeEndpoint().setHandler(
                channel, [reply](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                    co_return reply;
                });
            break;
        case NativeSide::Throws:
            window->nativeEndpoint().setHandler(
                channel, [](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                    // The co_return below is never reached, but it makes the lambda a coroutine.
                    // The exception is therefore kept in the task and comes out where the task is
                    // awaited, not at the call of the handler.
                    throw std::runtime_error("native side broke");
                    co_return QVariant();
                });
            break;
        case NativeSide::Missing:
            window->nativeEndpoint().removeHandler(channel);
            break;
        case NativeSide::NoWindow:
            window = nullptr;
            break;
        }

        // Started after the window and its handler are set up, so the line count below covers only
        // the source and its read.
        test::LogCapture log;
        PlatformAppVersionSource source(window);
        const auto outcome = test::settle(source.read());
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QVERIFY2(outcome->value, qPrintable(outcome->otherError));
        QCOMPARE(outcome->value->toString(), text);
        // Exactly one line is allowed on failure, so a fallback that is reported twice fails as
        // well.
        if (logged.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().startsWith(logged), qPrintable(log.lines().first()));
        }
    }

    // The window closing while the version is asked for ends the read with
    // the window-closed signal, not with the fallback and its line.
    void aClosedWindowEndsTheRead()
    {
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        // The id is copied up front and captured by value, so the handler can close the window
        // without going through the window pointer.
        const int id = window->id();
        WindowHub& hub = harness.hub();
        window->nativeEndpoint().setHandler(
            nativechannel::appInfo.toString(),
            [&hub, id](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                // The window goes away before the reply is given. An empty reply alone would yield
                // the silent fallback 1.0.0+0, so the missing value checked below shows that the
                // close takes precedence.
                hub.close(id);
                co_return QVariant();
            });
        test::LogCapture log;
        PlatformAppVersionSource source(window);
        const auto outcome = test::settle(source.read());
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QVERIFY(!outcome->value);
        QCOMPARE(outcome->otherError, QString::fromUtf8(OwnerGone{}.what()));
        QCOMPARE(log.lines(), QStringList{});
    }

    // The window's own native side gives the project's version.
    void theWindowAnswersWithTheProjectVersion()
    {
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        test::LogCapture log;
        // No handler is set in this test, so the answer comes from what the window already has.
        // The source is taken from the window's container, not built by hand.
        const auto outcome =
            test::settle(window->container().read(appVersionSourceProvider).read());
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->value->name, QString::fromLatin1(build::kVersionName));
        // The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(outcome->value->code, qint64(build::kBuildNumber));
        QVERIFY(log.lines().isEmpty());
    }

    // Follows one value through two sources. A read starts when a source is handed over, get()
    // joins the read that is running, and changed fires once per answer.
    void theValueIsReadOnceAndAgainForANewSource()
    {
        HeldSource first({QStringLiteral("2.3.1"), 45});
        HeldSource second({QStringLiteral("2.4.0"), 50});
        AppVersionInfoValue value(first);
        QSignalSpy changed(&value, &AppVersionInfoValue::changed);
        // The constructor alone has started the read; the count is still 1 after get() and after
        // the answer, so waiting never asks the source again.
        QCOMPARE(first.reads, 1);
        QVERIFY(!value.current());
        const auto waiting = test::settle(value.get());
        QVERIFY(!waiting->done);

        // The test runs no event loop between this release and the checks, so the waiter has to be
        // finished by the time release() returns.
        first.gate.release();
        QVERIFY(waiting->done);
        QVERIFY(waiting->value);
        QCOMPARE(waiting->value->toString(), QStringLiteral("AppVersionInfo(2.3.1+45)"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(first.reads, 1);

        value.setSource(second);
        QCOMPARE(second.reads, 1);
        second.gate.release();
        QVERIFY(value.current());
        QCOMPARE(value.current()->toString(), QStringLiteral("AppVersionInfo(2.4.0+50)"));
        QCOMPARE(changed.size(), 2);
    }

    // A source replaced while it still reads: its late answer is dropped.
    void aLateAnswerOfAReplacedSourceIsDropped()
    {
        // The newer source answers first and sets 2.4.0+50. Then the older one delivers 2.3.1+45,
        // which would win if the last answer to arrive were simply stored.
        HeldSource first({QStringLiteral("2.3.1"), 45});
        HeldSource second({QStringLiteral("2.4.0"), 50});
        AppVersionInfoValue value(first);
        value.setSource(second);
        second.gate.release();
        first.gate.release();
        QVERIFY(value.current());
        QCOMPARE(value.current()->toString(), QStringLiteral("AppVersionInfo(2.4.0+50)"));
    }

    // The inner scope destroys the value while the gate is still closed. The waiter must then end
    // without a value instead of hanging.
    void aWaiterEndsWhenTheValueGoesFirst()
    {
        HeldSource source({QStringLiteral("2.3.1"), 45});
        std::shared_ptr<test::Outcome<AppVersionInfo>> waiting;
        {
            AppVersionInfoValue value(source);
            waiting = test::settle(value.get());
        }
        QVERIFY(waiting->done);
        QVERIFY(!waiting->value);
        // Lets the read that is still suspended run to its end after its value is gone; it must
        // not touch the destroyed object. The source itself is still alive here.
        source.gate.release();
    }
};

QTEST_GUILESS_MAIN(TestAppVersionSource)
#include "tst_app_version_source.moc"
