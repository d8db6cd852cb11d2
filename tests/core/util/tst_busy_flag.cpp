#include "core/util/busy_flag.h"
#include "gate.h"
#include "task_probe.h"

#include <QObject>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

enum class Way { ends, fails, keeps };

// A page's action: busy while it waits at the gate, then out by the way given.
struct Page {
    QObject owner;
    bool busy = false;
    int told = 0;
    quint64 latest = 0;

    QCoro::Task<> act(Gate& gate, Way way)
    {
        const quint64 mine = ++latest;
        BusyFlag flag(&owner, busy, [this] { ++told; }, [this, mine] { return mine == latest; });
        co_await gate.wait();
        if (way == Way::fails)
            throw std::runtime_error("the store could not be written");
        if (way == Way::keeps)
            flag.keep();
    }
};

} // namespace

Q_DECLARE_METATYPE(Way)

class TestBusyFlag : public QObject {
    Q_OBJECT

private slots:
    // Busy while the action waits; every way out clears it and says so,
    // except the one that keeps it for a page that leaves.
    void everyWayOutClearsTheFlag_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<bool>("busyAfter");
        QTest::addColumn<int>("told");
        QTest::newRow("ends") << Way::ends << false << 2;
        QTest::newRow("fails") << Way::fails << false << 2;
        QTest::newRow("keeps it") << Way::keeps << true << 1;
    }
    void everyWayOutClearsTheFlag()
    {
        QFETCH(Way, way);
        QFETCH(bool, busyAfter);
        QFETCH(int, told);
        Page page;
        Gate gate;
        TaskProbe<> action(page.act(gate, way));
        QVERIFY(page.busy);
        QCOMPARE(page.told, 1);
        gate.release();
        QVERIFY(action.done());
        QCOMPARE(action.failed(), way == Way::fails);
        QCOMPARE(page.busy, busyAfter);
        QCOMPARE(page.told, told);
    }

    // A later action holds the flag when an earlier one ends: the earlier
    // one leaves it to the later one.
    void aLaterActionKeepsItsHold()
    {
        Page page;
        Gate first;
        Gate second;
        TaskProbe<> older(page.act(first, Way::fails));
        TaskProbe<> newer(page.act(second, Way::ends));
        first.release();
        QVERIFY(older.failed());
        QVERIFY(page.busy);
        second.release();
        QVERIFY(newer.done());
        QVERIFY(!page.busy);
    }

    // Once the page is gone nothing of it is touched.
    void aGonePageIsLeftAlone()
    {
        auto owner = std::make_unique<QObject>();
        bool busy = false;
        int told = 0;
        Gate gate;
        const auto act = [&]() -> QCoro::Task<> {
            const BusyFlag flag(owner.get(), busy, [&] { ++told; });
            co_await gate.wait();
        };
        TaskProbe<> action(act());
        owner.reset();
        gate.release();
        QVERIFY(action.done());
        QVERIFY(busy);
        QCOMPARE(told, 1);
    }
};

QTEST_GUILESS_MAIN(TestBusyFlag)
#include "tst_busy_flag.moc"
