/*
 * Pins down how NoticeBus hands notices to its listeners: posting only queues, and delivery
 * happens in a later turn of the event loop, in posting order. The tests stand in for that turn
 * with nextTurn(), which flushes one bus at a time, and most of them collect what arrives as text
 * lines in a Recorder. They cover who receives a notice when listeners join or leave around the
 * post, notices posted from inside a listener, listeners that throw, and buses destroyed with
 * deliveries pending.
 */
#include "core/ui/notice_bus.h"
#include "log_capture.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::LogCapture;

namespace {

// A notice as one comparable line: "toast:<message>|<label or ->|<has action>"
// or "relogin:<message>|<generation>".
QString describe(const AppNotice& notice)
{
    if (const auto* toast = std::get_if<ToastNotice>(&notice))
        return QStringLiteral("toast:%1|%2|%3")
            .arg(toast->message, toast->actionLabel.value_or(QStringLiteral("-")),
                 toast->action ? QStringLiteral("action") : QStringLiteral("none"));
    // std::get throws for any other kind of notice, so a new kind in the variant needs its own
    // branch here.
    const auto& relogin = std::get<ReloginNotice>(notice);
    return QStringLiteral("relogin:%1|%2").arg(relogin.message).arg(relogin.sessionGeneration);
}

// Runs the bus's pending delivery, as the next turn of the event loop would.
void nextTurn(NoticeBus& bus)
{
    // Sends only the queued calls addressed to this bus. Those of other buses stay pending, which
    // lets a test decide the order in which buses deliver.
    QCoreApplication::sendPostedEvents(&bus, QEvent::MetaCall);
}

// Collects notices as text. The listener it hands out keeps a pointer to the Recorder, so the
// Recorder must stay in place and alive while the bus can still deliver.
struct Recorder {
    QStringList seen;
    NoticeBus::Listener listener()
    {
        return [this](const AppNotice& notice) { seen.append(describe(notice)); };
    }
};

} // namespace

class TestNoticeBus : public QObject {
    Q_OBJECT

private slots:
    void deliversEveryKindLaterAndInOrder()
    {
        NoticeBus bus;
        Recorder recorder;
        // A null context ties the listener to no object's lifetime.
        bus.listen(nullptr, recorder.listener());
        int actions = 0;

        bus.toast(QStringLiteral("已保存"));
        bus.requireRelogin(QStringLiteral("登录状态已过期，请重新登录"), 4);
        bus.toastWithAction(QStringLiteral("需要麦克风"), QStringLiteral("去设置"),
                            [&actions] { ++actions; });
        // A label without an action passes through as it came.
        bus.toastWithAction(QStringLiteral("仅标签"), QStringLiteral("好"), {});
        QVERIFY2(recorder.seen.isEmpty(), "a listener must never run inside the emitting call");

        nextTurn(bus);
        QCOMPARE(recorder.seen, (QStringList{
                                    QStringLiteral("toast:已保存|-|none"),
                                    QStringLiteral("relogin:登录状态已过期，请重新登录|4"),
                                    QStringLiteral("toast:需要麦克风|去设置|action"),
                                    QStringLiteral("toast:仅标签|好|none"),
                                }));
        // Delivering a notice hands the action over; running it is left to the listener.
        QCOMPARE(actions, 0);
    }

    // The listener keeps a copy of the action and the test calls it after delivery has ended, so
    // the action must not depend on the notice still existing.
    void theActionTravelsWithTheNotice()
    {
        NoticeBus bus;
        std::function<void()> received;
        bus.listen(nullptr, [&received](const AppNotice& notice) {
            received = std::get<ToastNotice>(notice).action;
        });
        int opened = 0;
        bus.toastWithAction(QStringLiteral("m"), QStringLiteral("l"), [&opened] { ++opened; });
        nextTurn(bus);
        QVERIFY(received);
        received();
        QCOMPARE(opened, 1);
    }

    // Only listeners present when a notice is posted receive it.
    void listenersSeeOnlyNoticesPostedWhileTheyListen_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<QStringList>("expected");
        // 0: listen before both posts; 1: between the posts, before delivery;
        // 2: after both posts, before delivery; 3: after delivery.
        QTest::newRow("listening from the start")
            << 0 << QStringList{QStringLiteral("toast:a|-|none"), QStringLiteral("toast:b|-|none")};
        QTest::newRow("listening after the first post")
            << 1 << QStringList{QStringLiteral("toast:b|-|none")};
        QTest::newRow("listening after both posts") << 2 << QStringList();
        QTest::newRow("listening after delivery") << 3 << QStringList();
    }
    void listenersSeeOnlyNoticesPostedWhileTheyListen()
    {
        QFETCH(int, when);
        QFETCH(QStringList, expected);

        NoticeBus bus;
        Recorder late;
        // Called at exactly one of the four points below, chosen by the row.
        const auto join = [&] { bus.listen(nullptr, late.listener()); };
        if (when == 0)
            join();
        bus.toast(QStringLiteral("a"));
        if (when == 1)
            join();
        bus.toast(QStringLiteral("b"));
        if (when == 2)
            join();
        nextTurn(bus);
        if (when == 3)
            join();
        // A second turn, so that a listener who joined after delivery would be caught receiving
        // something old.
        nextTurn(bus);
        QCOMPARE(late.seen, expected);
    }

    // A notice delivered to nobody is not kept for later: the recorder joins after that turn and
    // sees only what is posted from then on.
    void noticesWithoutListenersAreLost()
    {
        NoticeBus bus;
        bus.toast(QStringLiteral("nobody hears this"));
        nextTurn(bus);
        Recorder recorder;
        bus.listen(nullptr, recorder.listener());
        nextTurn(bus);
        QVERIFY(recorder.seen.isEmpty());
        bus.toast(QStringLiteral("heard"));
        nextTurn(bus);
        QCOMPARE(recorder.seen, QStringList{QStringLiteral("toast:heard|-|none")});
    }

    // A listener can leave in two ways, by its id or through the destruction of its context
    // object, and both must behave alike.
    void leavingStopsDelivery_data()
    {
        QTest::addColumn<bool>("byContext");
        QTest::newRow("unlisten") << false;
        QTest::newRow("context destroyed") << true;
    }
    void leavingStopsDelivery()
    {
        QFETCH(bool, byContext);

        NoticeBus bus;
        auto context = std::make_unique<QObject>();
        Recorder leaving;
        Recorder staying;
        const auto id = bus.listen(context.get(), leaving.listener());
        bus.listen(nullptr, staying.listener());
        QCOMPARE(bus.listenerCount(), 2);

        // Posted while both listened, but the first leaves before delivery.
        bus.toast(QStringLiteral("x"));
        if (byContext)
            context.reset();
        else
            bus.unlisten(id);
        // The count drops at once, without waiting for the event loop. The notice is still queued
        // at this point, so delivery has to look at who is listening then as well as at who was
        // there when it was posted.
        QCOMPARE(bus.listenerCount(), 1);
        nextTurn(bus);
        QVERIFY(leaving.seen.isEmpty());
        QCOMPARE(staying.seen, QStringList{QStringLiteral("toast:x|-|none")});
    }

    // The flag is up only while the listener is posting. A bus that delivered straight from
    // toast() would re-enter the listener during that time and fail the check.
    void noticesPostedDuringDeliveryWaitForTheNextTurn()
    {
        NoticeBus bus;
        QStringList seen;
        bool insideFirst = false;
        bus.listen(nullptr, [&](const AppNotice& notice) {
            const QString text = describe(notice);
            QVERIFY2(!insideFirst, "delivered inside another listener call");
            seen.append(text);
            if (text.startsWith(u"toast:first")) {
                insideFirst = true;
                bus.toast(QStringLiteral("second"));
                insideFirst = false;
            }
        });
        bus.toast(QStringLiteral("first"));
        // Two turns, so that the notice posted during the first delivery has arrived before the
        // comparison.
        nextTurn(bus);
        nextTurn(bus);
        QCOMPARE(seen, (QStringList{QStringLiteral("toast:first|-|none"),
                                    QStringLiteral("toast:second|-|none")}));
    }

    void aFailingListenerDoesNotStopTheOthers()
    {
        LogCapture log;
        NoticeBus bus;
        // Registered before the recorder: with delivery in that order, an exception that escaped
        // the loop would keep the recorder from seeing the notice.
        bus.listen(nullptr, [](const AppNotice&) { throw std::runtime_error("boom"); });
        Recorder recorder;
        bus.listen(nullptr, recorder.listener());
        bus.toast(QStringLiteral("t"));
        nextTurn(bus);
        QCOMPARE(recorder.seen, QStringList{QStringLiteral("toast:t|-|none")});
        // The failure is not swallowed silently: exactly one tagged log line is expected, and the
        // last line has to carry the exception's text.
        QCOMPARE(log.linesContaining(QStringLiteral("[通知]")).size(), 1);
        QVERIFY(log.lines().last().contains(u"boom"));
    }

    void eachWindowHasItsOwnBus()
    {
        NoticeBus mainWindow;
        NoticeBus childWindow;
        Recorder mainSeen;
        Recorder childSeen;
        mainWindow.listen(nullptr, mainSeen.listener());
        childWindow.listen(nullptr, childSeen.listener());
        childWindow.requireRelogin(QStringLiteral("child"), 1);
        // Both buses get their turn, so an empty main list means the notice did not cross over,
        // not that it was still waiting.
        nextTurn(mainWindow);
        nextTurn(childWindow);
        QVERIFY(mainSeen.seen.isEmpty());
        QCOMPARE(childSeen.seen, QStringList{QStringLiteral("relogin:child|1")});
    }

    void aBusDestroyedBeforeDeliveryDeliversNothing()
    {
        // Declared outside the block so that a stray delivery after the bus is gone would be
        // recorded in a live object and seen.
        Recorder recorder;
        {
            NoticeBus bus;
            bus.listen(nullptr, recorder.listener());
            bus.toast(QStringLiteral("late"));
        }
        // Runs the whole event loop because there is no bus left to pass to nextTurn().
        QCoreApplication::processEvents();
        QVERIFY(recorder.seen.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNoticeBus)
#include "tst_notice_bus.moc"
