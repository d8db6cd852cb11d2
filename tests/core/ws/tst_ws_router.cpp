/*
 * Checks how WsRouter passes a frame to the handler registered for its type, and what becomes of
 * the task that dispatch returns. Each test registers small coroutine handlers, dispatches parsed
 * frames and watches the result through a TaskProbe. Handlers that must pause wait on a
 * Completion, which the test fulfils itself, so "still running" and "finished" can both be checked
 * without an event loop. Failures and unknown types are judged by the captured log, since dispatch
 * itself succeeds in both cases.
 */
#include "core/store/completion.h"
#include "core/ws/ws_router.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// A frame that does not parse is a mistake in the test itself, so it aborts the run instead of
// failing one check. After that the optional is known to hold a value.
WsEvent frame(const QString& text)
{
    auto event = WsEvent::tryParse(text);
    if (!event)
        qFatal("test frame does not parse");
    return *event;
}

// The type is put into the JSON unescaped, so it must not contain quotes or backslashes.
WsEvent typed(const QString& type)
{
    return frame(QStringLiteral(R"({"type":"%1"})").arg(type));
}

} // namespace

class TestWsRouter : public QObject {
    Q_OBJECT

private slots:
    void routesEachFrameToTheHandlerOfItsType()
    {
        WsRouter router;
        QStringList seen;
        router.registerHandler("simple", [&seen](WsEvent e) -> QCoro::Task<> {
            seen << "simple:" + e.data.value("id").toString();
            co_return;
        });
        router.registerAll({
            {"group",
             [&seen](WsEvent e) -> QCoro::Task<> {
                 seen << "group:" + e.data.value("id").toString();
                 co_return;
             }},
        });

        // These handlers never wait, so each dispatch is finished by the time its probe exists,
        // and seen follows the order of the calls.
        TaskProbe<> a(router.dispatch(frame(R"({"type":"simple","data":{"id":"1"}})")));
        TaskProbe<> b(router.dispatch(frame(R"({"type":"group","data":{"id":"2"}})")));
        TaskProbe<> c(router.dispatch(frame(R"({"type":"simple","data":{"id":"3"}})")));
        QVERIFY(a.succeeded() && b.succeeded() && c.succeeded());
        QCOMPARE(seen, QStringList({"simple:1", "group:2", "simple:3"}));
        QVERIFY(router.unknownTypes().isEmpty());
    }

    void aLaterRegistrationReplacesTheHandler_data()
    {
        QTest::addColumn<bool>("throughRegisterAll");
        QTest::newRow("registerHandler") << false;
        QTest::newRow("registerAll") << true;
    }
    void aLaterRegistrationReplacesTheHandler()
    {
        QFETCH(bool, throughRegisterAll);
        WsRouter router;
        QStringList seen;
        auto handler = [&seen](QString name) {
            // The name is copied into the handler because the parameter is gone when the router
            // calls it; seen lives as long as the test and can be held by reference.
            return [&seen, name](WsEvent) -> QCoro::Task<> {
                seen << name;
                co_return;
            };
        };
        // Both types are registered first so that the end can show a second registerAll adding to
        // the table: "ping" is replaced, "init" stays.
        router.registerAll({{"ping", handler("first ping")}, {"init", handler("first init")}});
        if (throughRegisterAll)
            router.registerAll({{"ping", handler("second ping")}});
        else
            router.registerHandler("ping", handler("second ping"));

        TaskProbe<> ping(router.dispatch(typed("ping")));
        TaskProbe<> init(router.dispatch(typed("init")));
        QCOMPARE(seen, QStringList({"second ping", "first init"}));
    }

    void anUnknownTypeIsLoggedOnceHoweverOftenItComes()
    {
        LogCapture log;
        WsRouter router;
        for (const QString& type : {"mystery", "mystery", "other", "mystery", "other"}) {
            TaskProbe<> dispatched(router.dispatch(typed(type)));
            QVERIFY(dispatched.succeeded());
        }
        // Listed by first appearance, without repeats: five frames give two entries and two log
        // lines.
        QCOMPARE(router.unknownTypes(), QStringList({"mystery", "other"}));
        QCOMPARE(log.lines(), QStringList({"[WS] 收到未处理的事件：mystery（已记入 unknownTypes）",
                                           "[WS] 收到未处理的事件：other（已记入 unknownTypes）"}));
    }

    void aFailingHandlerIsLoggedAndNeverRethrown_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("throws before returning a task") << 0;
        QTest::newRow("throws in its first step") << 1;
        QTest::newRow("throws after waiting") << 2;
        QTest::newRow("throws something that is no exception") << 3;
    }
    void aFailingHandlerIsLoggedAndNeverRethrown()
    {
        QFETCH(int, how);
        LogCapture log;
        WsRouter router;
        auto later = Completion::make();
        WsHandler handler;
        switch (how) {
        case 0:
            // Without co_await or co_return this lambda is a plain function, so it throws during
            // the call, before there is a task to await.
            handler = [](WsEvent) -> QCoro::Task<> { throw std::runtime_error("kaput"); };
            break;
        case 1:
            handler = [](WsEvent) -> QCoro::Task<> {
                throw std::runtime_error("kaput");
                // Never reached, but its presence makes the lambda a coroutine. The exception is
                // then stored in the task and appears when that is awaited.
                co_return;
            };
            break;
        case 2:
            handler = [later](WsEvent) -> QCoro::Task<> {
                co_await awaitCompletion(later);
                throw std::runtime_error("kaput");
            };
            break;
        default:
            handler = [](WsEvent) -> QCoro::Task<> {
                // An int is no std::exception and has no message, so the log falls back to
                // "unknown error".
                throw 42;
                co_return;
            };
        }
        router.registerHandler("boom", handler);

        TaskProbe<> dispatched(router.dispatch(typed("boom")));
        // Only this handler waits. The others have failed by the time the probe is made.
        if (how == 2) {
            QVERIFY(!dispatched.done());
            later->succeed();
        }
        QVERIFY(dispatched.succeeded());
        const QString why = how == 3 ? QStringLiteral("unknown error") : QStringLiteral("kaput");
        QCOMPARE(log.lines(), QStringList({"[WS] 处理事件 boom 失败：" + why}));
    }

    void dispatchWaitsForItsHandler()
    {
        WsRouter router;
        auto release = Completion::make();
        bool finished = false;
        router.registerHandler("slow", [release, &finished](WsEvent) -> QCoro::Task<> {
            co_await awaitCompletion(release);
            finished = true;
        });
        TaskProbe<> dispatched(router.dispatch(typed("slow")));
        QVERIFY(!dispatched.done());
        // The waiting handler resumes inside this call, so finished can be checked right after it.
        release->succeed();
        QVERIFY(finished);
        QVERIFY(dispatched.succeeded());
    }

    void aHandlerReplacedWhileRunningKeepsItsOwnState()
    {
        // The running handler's captures must outlive its replacement.
        WsRouter router;
        auto release = Completion::make();
        QStringList seen;
        const QString name = QStringLiteral("the first handler");
        // A lambda coroutine reads its captures from the closure, not from its own frame. If
        // replacing the handler destroyed that closure, the use of seen and name after the wait
        // would touch freed memory, so the router has to keep it alive until the task ends.
        router.registerHandler("slow", [release, &seen, name](WsEvent) -> QCoro::Task<> {
            co_await awaitCompletion(release);
            seen << name;
        });
        TaskProbe<> dispatched(router.dispatch(typed("slow")));
        router.registerHandler("slow", [](WsEvent) -> QCoro::Task<> { co_return; });
        release->succeed();
        QVERIFY(dispatched.succeeded());
        // Only the first handler adds to the list, so its name shows that it ran to its end after
        // being replaced.
        QCOMPARE(seen, QStringList({name}));
    }
};

QTEST_GUILESS_MAIN(TestWsRouter)
#include "tst_ws_router.moc"
