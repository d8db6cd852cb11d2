/*
 * Checks how the engine's window and tray helpers talk to the native side of a window over named
 * channels. A test opens a bare window in the harness, then keeps, removes or replaces the native
 * handler of one channel, runs a helper's coroutine to its end and looks at its result and at the
 * captured log. Calls from engine to native must turn a missing or failing handler into a log line
 * instead of an exception. The close button goes the other way, from the native endpoint into a
 * callback that the helper holds.
 */
#include "core/platform/desktop_window_native.h"
#include "core/platform/native_window_side.h"
#include "core/platform/tray_native.h"
#include "core/platform/window_context.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using tessaro::test::WindowHarness;
using Code = WindowChannelError::Code;

Q_DECLARE_METATYPE(std::optional<WindowChannelError::Code>)

namespace {


// Turns the event loop until the task ends, so a test can read the outcome on its next line.
// Whether the wait succeeded is not returned: a task that stays pending gives an outcome with done
// still false and no value, and the caller's comparison then fails.
template <typename T> std::shared_ptr<test::Outcome<T>> settled(QCoro::Task<T> task)
{
    auto outcome = test::settle<T>(std::move(task));
    test::runEventsUntil([&] { return outcome->done; });
    return outcome;
}

// Wraps a ready value as a task, so that a plain lambda can serve as a handler. The answer is
// taken by value because the coroutine frame then owns it.
QCoro::Task<QVariant> answerWith(QVariant answer)
{
    co_return answer;
}

// Makes the looked-up key visible in the result: tray.open comes back as <tray.open>, so a test
// sees which key each text was asked for.
const Translate kTranslate = [](const QString& key, const TranslateParams&) {
    return QStringLiteral("<") + key + QStringLiteral(">");
};

} // namespace

class TestDesktopWindowNative : public QObject {
    Q_OBJECT

private slots:
    // The last two rows differ only in the log: a null answer counts as a plain "no" and logs
    // nothing, while a missing handler gives the same false plus one line.
    void pictureInPicture_data()
    {
        QTest::addColumn<QString>("native");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("logged");
        QTest::newRow("our native side switches") << "ours" << true << 0;
        QTest::newRow("another native side that switches") << "true" << true << 0;
        QTest::newRow("a null answer") << "null" << false << 0;
        QTest::newRow("no native side") << "none" << false << 1;
    }
    void pictureInPicture()
    {
        QFETCH(QString, native);
        QFETCH(bool, answer);
        QFETCH(int, logged);
        WindowHarness harness;
        test::LogCapture log;
        WindowContext* window = test::openBareWindow(harness, false);
        const QString channel = nativechannel::childWindow.toString();
        // The "ours" row takes neither branch and so runs against the handler the window came
        // with.
        if (native == u"none")
            window->nativeEndpoint().removeHandler(channel);
        else if (native != u"ours")
            window->nativeEndpoint().setHandler(channel, [native](const QString&, const QVariant&) {
                return answerWith(native == u"true" ? QVariant(true) : QVariant());
            });
        DesktopWindowNative calls(window);
        // Without a handler the outcome still has to hold false as a value; an error that escaped
        // setPip would leave it empty and fail the comparison.
        auto outcome = settled(calls.setPip(true, 320, 180));
        QCOMPARE(outcome->value, std::optional<bool>(answer));
        QCOMPARE(log.linesContaining("[窗口] 画中画没做成（保持原样）：").size(), logged);
    }

    // With the handler gone, title, size and close must all swallow the NO_HANDLER error.
    void guardedCallsOnlyLog()
    {
        WindowHarness harness;
        test::LogCapture log;
        WindowContext* window = test::openBareWindow(harness, false);
        window->nativeEndpoint().removeHandler(nativechannel::childWindow.toString());
        DesktopWindowNative calls(window);
        // The coroutine reaches its co_return only if none of the three calls throws. It uses the
        // lambda's captures, and the lambda is a temporary that lives until the end of this
        // statement, so the task has to be run to its end inside it, as settled() does.
        QVERIFY(settled<bool>([&]() -> QCoro::Task<bool> {
                    co_await calls.setTitle(QStringLiteral("t"));
                    co_await calls.setSize(10, 10);
                    co_await calls.close();
                    co_return true;
                }())->value.value_or(false));
        // One line per call: setTitle, setSize and close.
        QCOMPARE(log.linesContaining("[窗口] native 动作失败（忽略）：NO_HANDLER").size(), 3);
    }

    // Follows a close request through three states: no handler on the channel, a handler without a
    // callback, and a handler with one. The order matters, because creating the helper is what
    // puts a handler on the channel.
    void theCloseButton()
    {
        WindowHarness harness;
        test::LogCapture log;
        WindowContext* window = test::openBareWindow(harness, false);
        // The close() further down needs a platform window to act on, which showing creates.
        window->window()->show();
        const QString channel = nativechannel::childWindow.toString();

        // Without a handler nothing answers, and the native side closes the window.
        auto unanswered = settled(window->engineEndpoint().call(channel, "close_requested"));
        QCOMPARE(unanswered->code(), std::optional(Code::NoHandler));

        DesktopWindowNative calls(window);
        // Asked directly before a callback is set, the helper refuses with NotImplemented, which
        // is a different code from the NoHandler of an empty channel.
        auto direct = settled(calls.answerNative("close_requested", {}));
        QCOMPARE(direct->code(), std::optional(Code::NotImplemented));
        QCOMPARE(direct->channelError->message(),
                 QStringLiteral("这扇窗没接 ✕；原生那边会照老路直接销毁"));

        int asked = 0;
        calls.onCloseRequested([&] { ++asked; });
        auto answered = settled(window->engineEndpoint().call(channel, "close_requested"));
        QCOMPARE(answered->value, std::optional<QVariant>(QVariantMap{{"ok", true}}));
        // The reply and the callback are waited for separately, so the callback may run after the
        // reply is in.
        QVERIFY(test::runEventsUntil([&] { return asked == 1; }));
        auto unknown = settled(window->engineEndpoint().call(channel, "minimise"));
        QCOMPARE(unknown->channelError->message(), QStringLiteral("窗口不认识这个调用：minimise"));

        // The real close button now asks the engine and the window stays.
        window->window()->close();
        QVERIFY(test::runEventsUntil([&] { return asked == 2; }));
        QVERIFY(!window->isClosed());
        QVERIFY(log.linesContaining("没能声明").isEmpty());
    }

    void trayTextsAreSentOncePerLanguage()
    {
        WindowHarness harness;
        test::LogCapture log;
        WindowContext* window = test::openBareWindow(harness, true);
        QList<QVariant> sent;
        // Captured by reference, so flipping it changes the behaviour of the handler already
        // installed.
        bool failing = false;
        window->nativeEndpoint().setHandler(
            nativechannel::tray.toString(),
            [&](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
                // Throwing comes before the append, so a failed send leaves the count in sent
                // unchanged.
                if (failing)
                    throw WindowChannelError(Code::Failed, QStringLiteral("no tray"));
                sent.append(QVariantMap{{method, args}});
                co_return QVariant();
            });
        TrayNative tray(window);
        auto configure = [&](const QString& code) {
            auto outcome = settled<bool>([&]() -> QCoro::Task<bool> {
                co_await tray.configure(code, kTranslate);
                co_return true;
            }());
            return outcome->done;
        };
        QVERIFY(configure("en"));
        QVERIFY(configure("en"));
        const QVariantMap texts{{"open", "<tray.open>"}, {"exit", "<tray.exit>"},
                                {"balloon", "<tray.balloon>"}};
        // Two calls with "en" must leave exactly one entry, stored under the method name with the
        // three translated texts as its arguments.
        const QList<QVariant> expected{QVariantMap{{"configure", texts}}};
        QCOMPARE(sent, expected);
        QVERIFY(configure("de"));
        QCOMPARE(sent.size(), 2);

        // A failed send is logged and not retried until the language changes.
        failing = true;
        QVERIFY(configure("fr"));
        QVERIFY(configure("fr"));
        QCOMPARE(log.linesContaining("[托盘] 文案没配上（忽略）：").size(), 1);
        // The handler works again, yet a third "fr" sends nothing and the size stays 2, because
        // the failed language is remembered too. "ja" is a change and brings it to 3.
        failing = false;
        QVERIFY(configure("fr"));
        QCOMPARE(sent.size(), 2);
        QVERIFY(configure("ja"));
        QCOMPARE(sent.size(), 3);
    }

    // Keeps the window's own tray handler. Two languages mean two sends, and the whole log is
    // compared, so a second notice or another stray line would fail the test.
    void theMainWindowsTrayAnswersWithoutADesktopTray()
    {
        WindowHarness harness;
        test::LogCapture log;
        WindowContext* window = test::openBareWindow(harness, true);
        TrayNative tray(window);
        for (const QString code : {"en", "de"}) {
            auto outcome = settled<bool>([&]() -> QCoro::Task<bool> {
                co_await tray.configure(code, kTranslate);
                co_return true;
            }());
            QVERIFY(outcome->done);
        }
        // Offscreen there is no tray: one line, however often the texts come.
        QCOMPARE(log.lines(), QStringList{"[托盘] 这个桌面没有托盘，不放图标"});
    }
};

QTEST_MAIN(TestDesktopWindowNative)
#include "tst_desktop_window_native.moc"
