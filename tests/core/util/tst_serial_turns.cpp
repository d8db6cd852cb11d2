#include "task_probe.h"

#include "core/util/serial_turns.h"
#include "gate.h"

#include <QCoroTask>
#include <QStringList>
#include <QTest>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::Gate;
using tessaro::test::TaskProbe;

namespace {

// Takes a turn, notes "<name> in", waits for its gate, notes "<name> out".
QCoro::Task<> section(SerialTurns& turns, QStringList& log, QString name, Gate& gate,
                      bool fail = false)
{
    const SerialTurns::Turn turn = co_await turns.take();
    log.append(name + QStringLiteral(" in"));
    co_await gate.wait();
    log.append(name + QStringLiteral(" out"));
    if (fail)
        throw std::runtime_error("failed inside its turn");
}

} // namespace

class TestSerialTurns : public QObject {
    Q_OBJECT

private slots:
    // Sections run one at a time in the order they asked, and a section that
    // fails still hands the turn on.
    void oneAtATimeInOrder()
    {
        SerialTurns turns;
        QStringList log;
        Gate a, b, c;
        TaskProbe<> first(section(turns, log, "a", a, true));
        TaskProbe<> second(section(turns, log, "b", b));
        TaskProbe<> third(section(turns, log, "c", c));
        QCOMPARE(log, QStringList{"a in"});
        QCOMPARE(turns.waiting(), std::size_t(2));

        c.release(); // an open gate further back changes nothing
        QCOMPARE(log, QStringList{"a in"});
        a.release();
        QVERIFY(first.failed());
        QCOMPARE(log, (QStringList{"a in", "a out", "b in"}));
        b.release();
        QVERIFY(second.succeeded() && third.succeeded());
        QCOMPARE(log, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!turns.busy());

        Gate d;
        d.release();
        TaskProbe<> later(section(turns, log, "d", d));
        QVERIFY(later.succeeded());
        QVERIFY(!turns.busy());
    }
};

QTEST_GUILESS_MAIN(TestSerialTurns)
#include "tst_serial_turns.moc"
