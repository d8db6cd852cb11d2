/*
 * Puts windows of one hub side by side and checks how they call each other over a named channel,
 * what such a call may carry and what each window owns for itself. A typical channel test follows
 * one path: a harness makes the hub, the hub makes a caller and a target, the target gets a
 * handler, invokeWindow starts the call and test::settle collects its result in an Outcome. A call
 * is not delivered until runEventsUntil turns the event loop, and a timeout passes when the test
 * advances the harness's clock. The order start, wait, advance, check therefore matters.
 */
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/async.h"
#include "window_harness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QJsonValue>
#include <QTest>
#include <QUrl>

using namespace tessaro;
using tessaro::test::WindowHarness;
using Code = WindowChannelError::Code;

// Test columns hold their cells as metatypes, so the enum is made known to QMetaType for
// addColumn<Code> and QFETCH. The macro belongs at global scope, outside the namespace below.
Q_DECLARE_METATYPE(WindowChannelError::Code)

namespace {

const QString kChannel = QStringLiteral("tessaro/window/test");

// A window that answers on kChannel:
//   "echo"  -> its argument;  "hang" -> never;  "fail" -> throws;
//   "object" -> a reply holding an object pointer;  anything else -> not implemented.
struct Answerer {
    explicit Answerer(WindowHarness& h) : harness(h) {}
    WindowHarness& harness;
    QObject replyObject;
    // Counts handler entries, including calls that then throw or do not finish. A test can so tell
    // a call refused before delivery (0) from one whose reply was refused (1).
    int calls = 0;
    // Number of handler bodies on the stack right now, with the peak kept in maxDepth. Two calls
    // one after the other give a peak of 1; a call delivered inside another would give 2.
    int depth = 0;
    int maxDepth = 0;
    std::function<void()> during;

    // The lambda captures this, so the Answerer must stay at its address and alive for as long as
    // the window may run the handler. Each call starts a coroutine of its own, but all of them
    // share the counters.
    ChannelHandler handler()
    {
        return [this](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
            ++calls;
            maxDepth = std::max(maxDepth, ++depth);
            if (during)
                during();
            // Lowered before the first co_await: a call that merely sleeps is off the stack and
            // must not count as nested.
            --depth;
            if (method == u"echo")
                co_return args;
            if (method == u"hang") {
                // One day on the harness's clock, 86,400,000 ms. The test that uses "hang"
                // advances it by 800 at most, so the sleep does not end and the call stays open.
                co_await sleep(harness.scheduler(), 24LL * 3600 * 1000);
                co_return QVariant();
            }
            // An ordinary exception, not a WindowChannelError: the caller is expected to see it as
            // Code::Failed with the text of what().
            if (method == u"fail")
                throw std::runtime_error("boom");
            if (method == u"object")
                co_return QVariantMap{{QStringLiteral("o"), QVariant::fromValue(&replyObject)}};
            throw WindowChannelError::notImplemented(QStringLiteral("窗口不认识这个调用：") +
                                                     method);
        };
    }
};

} // namespace

class TestWindowHub : public QObject {
    Q_OBJECT

private slots:
    // An empty situation means the target is open and has its handler. An empty message means that
    // the code is compared but the error text is not.
    void channelErrors_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<Code>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("no handler on the channel") << "echo"
                                                   << "no handler" << Code::NoHandler << "";
        QTest::newRow("window already closed")
            << "echo"
            << "closed before" << Code::ChannelUnregistered << "";
        QTest::newRow("window closes while the call waits")
            << "hang"
            << "closes while pending" << Code::ChannelUnregistered << "";
        QTest::newRow("no such window") << "echo"
                                        << "unknown id" << Code::ChannelUnregistered << "";
        QTest::newRow("never answered") << "hang"
                                        << "" << Code::Timeout << "";
        QTest::newRow("unknown method")
            << "frobnicate"
            << "" << Code::NotImplemented << "窗口不认识这个调用：frobnicate";
        QTest::newRow("handler fails") << "fail"
                                       << "" << Code::Failed << "boom";
    }
    // Builds the row's situation around one call with a timeout of 800 and expects an error, not a
    // value. The situation takes effect at one of three points: when the handler is set, just
    // before the call, or while the call is pending.
    void channelErrors()
    {
        QFETCH(QString, method);
        QFETCH(QString, situation);
        QFETCH(Code, code);
        QFETCH(QString, message);

        WindowHarness harness;
        WindowHub& hub = harness.hub();
        WindowContext* caller = hub.createWindow({});
        WindowContext* target = hub.createWindow({QStringLiteral("target")});
        Answerer answerer(harness);
        // Without a handler the window exists but its channel does not, which has to read as
        // NoHandler; a window that is gone gives ChannelUnregistered instead.
        if (situation != u"no handler")
            target->setChannelHandler(kChannel, answerer.handler());
        // Taken while the context is alive. A closed context is deleted, so the call below works
        // with the number and not with the pointer.
        int targetId = target->id();
        if (situation == u"closed before")
            QVERIFY(hub.close(targetId));
        if (situation == u"unknown id")
            targetId = 99;

        auto outcome = test::settle(caller->invokeWindow(targetId, kChannel, method, {}, 800));
        // Refused calls end by themselves while "hang" does not, so the wait also stops once the
        // handler has been entered. Closing or advancing earlier would test a call that had not
        // arrived yet.
        QVERIFY(test::runEventsUntil([&] { return outcome->done || answerer.calls > 0; }));
        if (situation == u"closes while pending")
            QVERIFY(hub.close(targetId));
        // Pins the limit exactly: after 799 the call must still be open, and one more millisecond
        // makes 800 and ends it.
        if (!outcome->done && code == Code::Timeout) {
            harness.advance(799);
            QVERIFY(!outcome->done);
            harness.advance(1);
        }
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QVERIFY(!outcome->value);
        QCOMPARE(outcome->code(), std::optional(code));
        if (!message.isEmpty())
            QCOMPARE(outcome->channelError->message(), message);
    }

    // The caller gives up at 800 while the handler answers at 1000. The late answer must not turn
    // the finished timeout into a value.
    void aLateReplyAfterTheTimeOutIsDropped()
    {
        WindowHarness harness;
        WindowContext* caller = harness.hub().createWindow({});
        WindowContext* target = harness.hub().createWindow({QStringLiteral("target")});
        int replies = 0;
        target->setChannelHandler(kChannel,
                                  [&](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                                      co_await sleep(harness.scheduler(), 1000);
                                      ++replies;
                                      co_return QStringLiteral("late");
                                  });
        auto outcome = test::settle(
            caller->invokeWindow(target->id(), kChannel, QStringLiteral("x"), {}, 800));
        // Both timers, the caller's timeout and the handler's sleep, have to be registered before
        // the clock moves. A sleep that began only after the first advance would end at 1800
        // rather than 1000.
        QVERIFY(test::runEventsUntil([&] { return harness.scheduler().pending() == 2; }));
        harness.advance(800);
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->code(), std::optional(Code::Timeout));
        // 800 + 200 = 1000, when the handler's sleep ends. Waiting for replies == 1 proves that
        // the handler got as far as its answer, so the last check does not pass merely because no
        // reply was made.
        harness.advance(200);
        QVERIFY(test::runEventsUntil([&] { return replies == 1; }));
        QVERIFY(!outcome->value);
    }

    // Sent and received differ where a container changes its type on the way: a QStringList
    // arrives as a QVariantList, a QJsonObject as a QVariantMap. The other rows come back equal.
    void valuesThatCross_data()
    {
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QVariant>("received");

        const QVariantMap nested{
            {QStringLiteral("text"), QStringLiteral("中文 &=+#%")},
            {QStringLiteral("list"), QVariantList{1, 2.5, true, QVariant::fromValue(nullptr)}},
            {QStringLiteral("map"), QVariantMap{{QStringLiteral("deep"), QStringLiteral("x")}}},
        };
        QTest::newRow("nested map") << QVariant(nested) << QVariant(nested);
        QTest::newRow("text") << QVariant(QStringLiteral("t")) << QVariant(QStringLiteral("t"));
        // 1 << 40 is 1099511627776, more than 32 bits hold, so a path that narrowed numbers to int
        // would show here.
        QTest::newRow("number") << QVariant(qint64(1) << 40) << QVariant(qint64(1) << 40);
        QTest::newRow("bool") << QVariant(false) << QVariant(false);
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QVariant::fromValue(nullptr);
        QTest::newRow("list of texts")
            << QVariant(QStringList{"a", "b"}) << QVariant(QVariantList{"a", "b"});
        QTest::newRow("JSON object")
            << QVariant(QJsonObject{{"k", 1}, {"n", QJsonValue::Null}})
            << QVariant(QVariantMap{{"k", 1}, {"n", QVariant::fromValue(nullptr)}});
    }
    void valuesThatCross()
    {
        QFETCH(QVariant, sent);
        QFETCH(QVariant, received);

        WindowHarness harness;
        WindowContext* caller = harness.hub().createWindow({});
        WindowContext* target = harness.hub().createWindow({QStringLiteral("target")});
        Answerer answerer(harness);
        target->setChannelHandler(kChannel, answerer.handler());

        auto outcome = test::settle(
            caller->invokeWindow(target->id(), kChannel, QStringLiteral("echo"), sent));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QVERIFY2(outcome->value,
                 qPrintable(outcome->channelError ? outcome->channelError->message() : ""));
        QCOMPARE(*outcome->value, received);
    }

    // handlerCalls tells the two directions apart: 0 when the argument is refused before the
    // target hears of it, 1 when the handler runs and its reply is refused.
    void valuesThatDoNotCross_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<int>("handlerCalls");

        // Static because the rows keep its address after this function has returned and the test
        // reads them later.
        static QObject object;
        QTest::newRow("an object") << "echo" << QVariant::fromValue(&object) << 0;
        QTest::newRow("an object deep in a map")
            << "echo"
            << QVariant(QVariantMap{{"list", QVariantList{1, QVariant::fromValue(&object)}}}) << 0;
        QTest::newRow("bytes") << "echo" << QVariant(QByteArray("raw")) << 0;
        QTest::newRow("a date") << "echo" << QVariant(QDateTime::fromMSecsSinceEpoch(0)) << 0;
        QTest::newRow("an address") << "echo" << QVariant(QUrl("https://a.example")) << 0;
        // The invalid QVariant sent here is itself allowed; otherwise the handler would not run
        // and the count would be 0.
        QTest::newRow("a reply holding an object") << "object" << QVariant() << 1;
    }
    void valuesThatDoNotCross()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, sent);
        QFETCH(int, handlerCalls);

        WindowHarness harness;
        WindowContext* caller = harness.hub().createWindow({});
        WindowContext* target = harness.hub().createWindow({QStringLiteral("target")});
        Answerer answerer(harness);
        target->setChannelHandler(kChannel, answerer.handler());

        auto outcome = test::settle(caller->invokeWindow(target->id(), kChannel, method, sent));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->code(), std::optional(Code::InvalidValue));
        QVERIFY(!outcome->value);
        QCOMPARE(answerer.calls, handlerCalls);
    }

    void theReceiverGetsItsOwnCopy()
    {
        WindowHarness harness;
        WindowContext* caller = harness.hub().createWindow({});
        WindowContext* target = harness.hub().createWindow({QStringLiteral("target")});
        QVariant seen;
        target->setChannelHandler(
            kChannel, [&](const QString&, const QVariant& args) -> QCoro::Task<QVariant> {
                seen = args;
                co_return QVariant();
            });
        QVariantMap sent{{QStringLiteral("id"), QStringLiteral("before")}};
        auto outcome =
            test::settle(caller->invokeWindow(target->id(), kChannel, QStringLiteral("m"), sent));
        sent[QStringLiteral("id")] = QStringLiteral("after"); // changed before delivery
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QCOMPARE(seen.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("before"));
    }

    // One window is caller and target at once, so a hub that ran handlers directly would re-enter
    // this one.
    void deliveryIsQueuedNeverReentrant()
    {
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        Answerer answerer(harness);
        window->setChannelHandler(kChannel, answerer.handler());

        // The handler calls its own window again while it runs: the inner call
        // must wait for a later turn instead of running inside the outer one.
        std::shared_ptr<test::Outcome<QVariant>> inner;
        // The hook also runs for the inner call. Testing inner first stops the chain there, so two
        // calls are made and no more.
        answerer.during = [&] {
            if (!inner)
                inner = test::settle(
                    window->invokeWindow(window->id(), kChannel, QStringLiteral("echo"), 2));
        };
        auto outer =
            test::settle(window->invokeWindow(window->id(), kChannel, QStringLiteral("echo"), 1));
        QCOMPARE(answerer.calls, 0); // nothing runs inside invokeWindow itself
        QVERIFY(!outer->done);

        QVERIFY(test::runEventsUntil([&] { return outer->done && inner && inner->done; }));
        QCOMPARE(answerer.calls, 2);
        QCOMPARE(answerer.maxDepth, 1);
        QCOMPARE(outer->value, std::optional(QVariant(1)));
        QCOMPARE(inner->value, std::optional(QVariant(2)));
    }

    void theReplyResumesTheCallerOnALaterTurn()
    {
        WindowHarness harness;
        WindowContext* caller = harness.hub().createWindow({});
        WindowContext* target = harness.hub().createWindow({QStringLiteral("target")});
        bool inHandler = false;
        bool callerRanInsideHandler = false;
        target->setChannelHandler(kChannel,
                                  [&](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                                      inHandler = true;
                                      // Answers without suspending, the case in which the reply is
                                      // ready while the handler's event is still being handled.
                                      co_return QVariant(1);
                                  });
        // Kept in a named local because the coroutine reads its captures through the lambda
        // object, which therefore has to outlive the task.
        auto body = [&]() -> QCoro::Task<> {
            QCoro::Task<QVariant> call =
                caller->invokeWindow(target->id(), kChannel, QStringLiteral("m"));
            co_await std::move(call);
            callerRanInsideHandler = inHandler;
        };
        auto task = body();
        // Give the handler's event its turn, then clear the mark: a caller
        // resumed inside the handler's event would still have seen it set.
        QVERIFY(test::runEventsUntil([&] { return inHandler; }, 1000));
        inHandler = false;
        QVERIFY(test::runEventsUntil([&] { return task.isReady(); }));
        QVERIFY(!callerRanInsideHandler);
    }

    void windowsAreListedShownAndClosed()
    {
        WindowHarness harness;
        WindowHub& hub = harness.hub();
        WindowContext* main = hub.createWindow({});
        WindowContext* child =
            hub.createWindow({QStringLiteral("multi_window"), QStringLiteral("1"),
                              QStringLiteral("tessaro://news")});
        QCOMPARE(main->id(), 0);
        QCOMPARE(hub.list(), (QList<WindowInfo>{{0, ""}, {1, "tessaro://news"}}));
        QVERIFY(!hub.show(child->id())); // no root window yet
        QVERIFY(!hub.show(7));

        // Watches the context object itself. close takes the window out of the list at once, while
        // the object may go in a later turn, hence the wait further down.
        QPointer<WindowContext> gone = child;
        QVERIFY(hub.close(child->id()));
        QCOMPARE(hub.list(), (QList<WindowInfo>{{0, ""}}));
        QVERIFY(!hub.close(child->id()));
        QVERIFY(test::runEventsUntil([&] { return gone.isNull(); }));
        QCOMPARE(hub.mainWindow(), main);
    }

    // A root window being deleted still sends events (hide, surface teardown)
    // while it is no longer a QQuickWindow: the context's filter must be off it
    // by then.
    void theFilterIsOffTheRootBeforeItIsDeleted()
    {
        // Records what the filter receives during deletion and still passes it on, so the context
        // goes on behaving as a plain WindowContext.
        struct ProbeContext final : WindowContext {
            using WindowContext::WindowContext;
            bool deleting = false;
            QList<QEvent::Type> seenWhileDeleting;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (deleting)
                    seenWhileDeleting.append(event->type());
                return WindowContext::eventFilter(watched, event);
            }
        };
        ProbeContext context(5, {QStringLiteral("probe")}, nullptr);
        QCOMPARE(context.loadRoot(QStringLiteral("tests/BareWindow.qml")), QString());
        QPointer<QQuickWindow> window = context.window();
        window->show();
        // The window must be on screen first: deleting one that was not exposed might send no hide
        // or surface events, and the test would prove nothing.
        QVERIFY(test::runEventsUntil([&] { return window->isExposed(); }));

        context.deleting = true;
        context.deleteRoot();
        // Checked without turning the event loop, so deleteRoot has to delete the window before it
        // returns.
        QVERIFY(window.isNull());
        QVERIFY(!context.window());
        QCOMPARE(context.seenWhileDeleting, QList<QEvent::Type>{});
    }

    void eachWindowHasItsOwnContainerAndSingletons()
    {
        WindowHarness harness;
        // The second window is switched to desktop behaviour through its container.
        int made = 0;
        // Runs for each window the hub creates and is therefore installed before the first one.
        // made++ == 1 picks the second window: the counter reads 0 for the first and 1 for the
        // second.
        harness.setWindowSetup([&](WindowContext& window) {
            if (made++ == 1)
                window.container().overrideValue(desktopFeaturesProvider, true);
        });
        WindowContext* first = harness.hub().createWindow({});
        WindowContext* second = harness.hub().createWindow({QStringLiteral("second")});
        QVERIFY(&first->container() != &second->container());
        QVERIFY(first->engine() != second->engine());
        QCOMPARE(WindowContext::of(first->engine()), first);
        QCOMPARE(WindowContext::of(second->engine()), second);
        QQmlEngine outsider;
        QCOMPARE(WindowContext::of(&outsider), nullptr);

        const QByteArray qml = "import QtQml\nimport Tessaro\nQtObject {\n"
                               "  property bool features: DesktopFlags.desktopFeatures\n"
                               "  property bool wide: DesktopFlags.wideLayout(1200)\n"
                               "  property QtObject flags: DesktopFlags\n}\n";
        // The component is gone when this returns, but the object it created lives on with the
        // caller. a and b are declared after the harness, so they are destroyed before the engines
        // they run on.
        const auto load = [&](QQmlEngine* engine) {
            QQmlComponent component(engine);
            component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
            QObject* object = component.create();
            if (!object)
                qWarning() << component.errorString();
            return std::unique_ptr<QObject>(object);
        };
        const auto a = load(first->engine());
        const auto b = load(second->engine());
        QVERIFY(a && b);
        QCOMPARE(a->property("features").toBool(), false); // under tests
        // The same width of 1200 counts as wide only where desktop features are on, so the two
        // windows disagree.
        QCOMPARE(a->property("wide").toBool(), false);
        QCOMPARE(b->property("features").toBool(), true);
        QCOMPARE(b->property("wide").toBool(), true);
        QVERIFY(a->property("flags").value<QObject*>() != b->property("flags").value<QObject*>());
    }

    // Two clients in one process (two hubs) write under their own folders
    // only; a container of no window keeps the user's standard folders.
    void eachHubsWindowsUseItsOwnFolders()
    {
        WindowHarness one;
        WindowHarness two;
        WindowContext* a = one.hub().createWindow({});
        WindowContext* b = two.hub().createWindow({});
        const AppPaths& pathsA = a->container().read(appPathsProvider);
        const AppPaths& pathsB = b->container().read(appPathsProvider);
        QCOMPARE(pathsA.documents(), one.paths().documents());
        QCOMPARE(pathsA.settingsFile(), one.paths().settingsFile());
        QCOMPARE(pathsB.temp(), two.paths().temp());
        QVERIFY(pathsA.documents() != pathsB.documents());
        QVERIFY(pathsA.config() != pathsB.config());

        // Belongs to no hub, so no harness has replaced its folders.
        WindowContainer outside;
        QCOMPARE(outside.read(appPathsProvider).documents(),
                 AppPaths::standard().documents());
    }
};

// Starts a GUI application, which the tests need to show a QQuickWindow.
QTEST_MAIN(TestWindowHub)
#include "tst_window_hub.moc"
