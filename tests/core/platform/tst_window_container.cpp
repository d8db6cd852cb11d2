/*
 * Exercises WindowContainer, which makes objects from providers and families when they are first
 * read and owns them until it is disposed or destroyed. Most fixtures write "+name" and "-name" to
 * a journal, so one list comparison checks which objects were made, in what order, and when they
 * went. The providers are shared constants without state of their own; they reach the journal
 * through a global pointer that init() sets before each test. Further providers read themselves or
 * each other to provoke cycles, and the int ones carry a plain value that tests can change or
 * replace.
 */
#include "core/platform/window_container.h"

#include <QTest>

using namespace tessaro;

namespace {

// Records its own construction and destruction in a shared journal.
struct Journaled {
    // Both parameters hide the members of the same name. The body says this->name because the
    // parameter has already been moved from.
    Journaled(QStringList& journal, QString name) : journal(journal), name(std::move(name))
    {
        journal.append(QStringLiteral("+") + this->name);
    }
    // Virtual because a UsesB is owned through a provider of Journaled and must still run its own
    // destructor.
    virtual ~Journaled() { journal.append(QStringLiteral("-") + name); }
    // A reference, so the list has to outlive the object, including its destructor.
    QStringList& journal;
    QString name;
};

// The journal lives outside the container; providers are recipes, the
// journal they write to is handed in through this one test-only slot.
QStringList* journal = nullptr;

// The pointer is followed when the recipe runs, not when this constant is built, at which time it
// is still null.
const Provider<Journaled> aProvider{QStringLiteral("a"), [](WindowContainer&) {
                                        return std::make_unique<Journaled>(*journal, "a");
                                    }};
// b uses a, c uses b: made in the order a, b, c whatever is read first.
const Provider<Journaled> bProvider{QStringLiteral("b"), [](WindowContainer& c) {
                                        // The result is dropped; the read is there only to force a
                                        // to exist before b.
                                        c.read(aProvider);
                                        return std::make_unique<Journaled>(*journal, "b");
                                    }};
// Keeps a reference to another item of the container, so it depends on that item being destroyed
// later than itself.
struct UsesB : Journaled {
    UsesB(QStringList& j, Journaled& b) : Journaled(j, "c"), b(b) {}
    // Reads its dependency while it is destroyed: it must still be there.
    ~UsesB() override { journal.append(QStringLiteral("c saw ") + b.name); }
    Journaled& b;
};
const Provider<Journaled> cProvider{QStringLiteral("c"), [](WindowContainer& c) {
                                        // The argument is evaluated before the constructor runs,
                                        // so "+b" is in the journal before "+c".
                                        return std::make_unique<UsesB>(*journal, c.read(bProvider));
                                    }};

const Family<QString, Journaled> roomFamily{
    QStringLiteral("room"), [](WindowContainer&, const QString& id) {
        // The key becomes part of the name, which lets the journal tell the rooms apart: key x
        // gives "room x".
        return std::make_unique<Journaled>(*journal, QStringLiteral("room ") + id);
    }};

const Provider<int> counterProvider{QStringLiteral("counter"),
                                    [](WindowContainer&) { return std::make_unique<int>(1); }};

// Cycles: self -> self; ping -> pong -> ping (through a third, innocent one).
extern const Provider<int> selfProvider;
const Provider<int> selfProvider{QStringLiteral("self"), [](WindowContainer& c) {
                                     // The addition is never reached, as the inner read throws
                                     // first.
                                     return std::make_unique<int>(c.read(selfProvider) + 1);
                                 }};
// Declared ahead of its definition because the two recipes name each other.
extern const Provider<int> pongProvider;
const Provider<int> pingProvider{QStringLiteral("ping"), [](WindowContainer& c) {
                                     return std::make_unique<int>(c.read(pongProvider));
                                 }};
const Provider<int> pongProvider{QStringLiteral("pong"), [](WindowContainer& c) {
                                     return std::make_unique<int>(c.read(pingProvider));
                                 }};
// Leads into the cycle without being part of it, so its name must not appear in the reported
// chain.
const Provider<int> outerProvider{QStringLiteral("outer"), [](WindowContainer& c) {
                                      return std::make_unique<int>(c.read(pingProvider));
                                  }};
// Reading key 3 makes 3, 2, 1 and 0 on the way down; 0 gives 0, and each level adds one, so the
// result is 3.
const Family<int, int> chainFamily{QStringLiteral("chain"), [](WindowContainer& c, const int& n) {
                                       // Reads itself with another key: a chain, not a cycle;
                                       // with the same key it would be one.
                                       return std::make_unique<int>(
                                           n <= 0 ? 0 : c.read(chainFamily, n - 1) + 1);
                                   }};
// Passes its key on unchanged, so the same item is asked for while it is still being made.
const Family<int, int> loopFamily{QStringLiteral("loop"), [](WindowContainer& c, const int& n) {
                                      return std::make_unique<int>(c.read(loopFamily, n));
                                  }};

} // namespace

class TestWindowContainer : public QObject {
    Q_OBJECT

    QStringList journal_;

private slots:
    // Qt Test calls this before every test function and every data row, so no journal entry
    // carries over from one to the next.
    void init()
    {
        journal_.clear();
        journal = &journal_;
    }

    void makesOnFirstReadAndOnlyOnce()
    {
        WindowContainer container;
        // Asking must not create: the journal is still empty afterwards.
        QVERIFY(!container.isCreated(aProvider));
        QVERIFY(journal_.isEmpty());
        Journaled& first = container.read(aProvider);
        Journaled& second = container.read(aProvider);
        // Addresses are compared, since two separate objects could have equal contents.
        QCOMPARE(&first, &second);
        QVERIFY(container.isCreated(aProvider));
        QCOMPARE(journal_, QStringList{"+a"});
    }

    void destroysNewestFirst()
    {
        {
            WindowContainer container;
            // One read is enough for three objects, because c pulls in b and b pulls in a.
            container.read(cProvider);
            container.read(roomFamily, QStringLiteral("x"));
            QCOMPARE(journal_, QStringList({"+a", "+b", "+c", "+room x"}));
        }
        // The second half mirrors the first. "c saw b" comes before "-c" because the derived
        // destructor runs before the base one, and it shows that b was still alive then.
        QCOMPARE(journal_, QStringList({"+a", "+b", "+c", "+room x", "-room x", "c saw b", "-c",
                                        "-b", "-a"}));
    }

    void disposedContainerMakesNothingNew()
    {
        WindowContainer container;
        container.read(aProvider);
        container.dispose();
        QCOMPARE(journal_, QStringList({"+a", "-a"}));
        // Even an item that had been made before is refused now, as its object is gone.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(aProvider));
        container.dispose(); // twice is harmless
        // Still just "+a" and "-a": neither the refused read nor the second dispose() left a
        // trace.
        QCOMPARE(journal_.size(), 2);
    }

    // A watched item lives while a hold is left, and only then; a hold that
    // outlives its container does nothing.
    void watchedItemsGoWithTheirLastHold()
    {
        // On the heap, so that the container can be destroyed below while holds on its items still
        // exist.
        auto container = std::make_unique<WindowContainer>();
        Watched<Journaled> one = container->watch(roomFamily, QStringLiteral("x"));
        Watched<Journaled> two = container->watch(roomFamily, QStringLiteral("x"));
        // A copy counts as a hold of its own, which makes three on the same item.
        const Watched<Journaled> copy = one;
        QCOMPARE(one.get(), two.get());
        container->read(aProvider);
        one.reset();
        two.reset();
        // No "-room x" yet, because the copy still holds it.
        QCOMPARE(journal_, QStringList({QStringLiteral("+room x"), QStringLiteral("+a")}));
        QCOMPARE(copy->name, QStringLiteral("room x"));
        Watched<Journaled> other = container->watch(roomFamily, QStringLiteral("y"));
        {
            // Adds a hold and drops it at the end of the block; the item has to survive, as the
            // one it was copied from remains.
            const Watched<Journaled> last = copy;
        }
        QCOMPARE(journal_.last(), QStringLiteral("+room y"));
        const_cast<Watched<Journaled>&>(copy).reset();
        QCOMPARE(journal_.last(), QStringLiteral("-room x"));
        QVERIFY(!container->isCreated(roomFamily, QStringLiteral("x")));
        // Read again: a fresh item.
        Watched<Journaled> again = container->watch(roomFamily, QStringLiteral("x"));
        QCOMPARE(journal_.last(), QStringLiteral("+room x"));
        // Ends the remaining items despite their holds. The order of creation was a, room y, then
        // the new room x, so a goes last.
        container.reset();
        QCOMPARE(journal_.last(), QStringLiteral("-a"));
        // These holds now point to a container that is gone. Nothing is compared afterwards; the
        // resets just have to do nothing.
        other.reset();
        again.reset();
    }

    void familyKeepsOneObjectPerKey()
    {
        WindowContainer container;
        Journaled& x = container.read(roomFamily, QStringLiteral("x"));
        Journaled& y = container.read(roomFamily, QStringLiteral("y"));
        // Different keys give different objects, while the next check expects the same object for
        // a repeated key.
        QVERIFY(&x != &y);
        QCOMPARE(&container.read(roomFamily, QStringLiteral("x")), &x);
        QVERIFY(container.isCreated(roomFamily, QStringLiteral("y")));
        QVERIFY(!container.isCreated(roomFamily, QStringLiteral("z")));
        QCOMPARE(journal_, QStringList({"+room x", "+room y"}));
        QCOMPARE(container.read(chainFamily, 3), 3);
        // Key 0 was only read from inside the recipe, yet it is kept like an item read directly.
        QVERIFY(container.isCreated(chainFamily, 0));
    }

    void containersShareNothing()
    {
        WindowContainer one;
        WindowContainer two;
        // read() returns a reference, so this writes into the object that the first container
        // owns.
        one.read(counterProvider) = 5;
        QCOMPARE(two.read(counterProvider), 1);
        QVERIFY(&one.read(aProvider) != &two.read(aProvider));
    }

    void fakesTakeThePlaceOfAServiceBeforeItsFirstRead()
    {
        WindowContainer container;
        container.override(aProvider, [this](WindowContainer&) {
            return std::make_unique<Journaled>(journal_, "fake a");
        });
        // Replaces the recipe's result with a fixed value, so the read below gives 42 instead of
        // 1.
        container.overrideValue(counterProvider, 42);
        container.override(roomFamily, [this](WindowContainer&, const QString& id) {
            return std::make_unique<Journaled>(journal_, QStringLiteral("fake room ") + id);
        });
        // Others that read the replaced one get the fake too.
        container.read(bProvider);
        container.read(roomFamily, QStringLiteral("x"));
        QCOMPARE(container.read(counterProvider), 42);
        // "+fake a" comes first because b keeps its real recipe, which reads a. The counter writes
        // no journal and so has no entry.
        QCOMPARE(journal_, QStringList({"+fake a", "+b", "+fake room x"}));
    }

    void anInstanceOwnedElsewhereIsNotDestroyed()
    {
        int outside = 7;
        {
            WindowContainer container;
            // The container uses this int but must not delete it: it lives on the stack and has to
            // outlive the container.
            container.overrideInstance(counterProvider, outside);
            container.read(counterProvider) = 8;
        }
        // The 8 was written through the container, so it works on the given object itself and not
        // on a copy.
        QCOMPARE(outside, 8);
    }

    void replacingAfterTheFirstReadIsRefused()
    {
        WindowContainer container;
        container.read(counterProvider);
        container.read(roomFamily, QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.overrideValue(counterProvider, 2));
        // One item made under a single key is enough to refuse a replacement for the whole family.
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, container.override(roomFamily, [](WindowContainer&, const QString&) {
                // An empty pointer will do, since the override is refused and this recipe never
                // runs.
                return std::unique_ptr<Journaled>();
            }));
        QCOMPARE(container.read(counterProvider), 1);
    }

    void cyclesAreReportedNotFollowed_data()
    {
        QTest::addColumn<QString>("start");
        // The chain runs from the first name in the cycle to its repetition, so reading outer
        // reports ping, pong, ping.
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("reads itself") << "self" << QStringList{"self", "self"};
        QTest::newRow("two read each other") << "ping" << QStringList{"ping", "pong", "ping"};
        QTest::newRow("a cycle below the first read")
            << "outer" << QStringList{"ping", "pong", "ping"};
        // A family item is listed with a fixed mark in place of its key, which is 1 in this row.
        QTest::newRow("a family item that reads itself")
            << "loop" << QStringList{"loop(…)", "loop(…)"};
    }
    void cyclesAreReportedNotFollowed()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, chain);
        WindowContainer container;
        // A lambda, so that the same read can be repeated after the failure.
        const auto readStart = [&] {
            if (start == u"self")
                container.read(selfProvider);
            else if (start == u"ping")
                container.read(pingProvider);
            else if (start == u"outer")
                container.read(outerProvider);
            else
                container.read(loopFamily, 1);
        };
        // Caught by hand because the chain has to be inspected; the macro used further down only
        // checks the type.
        try {
            readStart();
            QFAIL("no cycle reported");
        } catch (const ProviderCycleError& e) {
            QCOMPARE(e.chain(), chain);
        }
        // Nothing half-made stays behind: the container still works, and a
        // second attempt reports the same cycle instead of a stale object.
        QVERIFY(!container.isCreated(pingProvider));
        QVERIFY(!container.isCreated(outerProvider));
        QVERIFY_THROWS_EXCEPTION(ProviderCycleError, readStart());
        // A provider outside the cycle can still be made after two failures.
        QCOMPARE(container.read(counterProvider), 1);
    }

    void aFailingFactoryLeavesNothingBehind()
    {
        WindowContainer container;
        int attempts = 0;
        // Throws on the first call and succeeds on the second. The counter is captured by
        // reference because it has to survive between the calls.
        container.override(counterProvider, [&](WindowContainer&) -> std::unique_ptr<int> {
            if (++attempts == 1)
                throw std::runtime_error("not yet");
            return std::make_unique<int>(3);
        });
        // The recipe's own exception has to arrive with its type unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(counterProvider));
        QVERIFY(!container.isCreated(counterProvider));
        // The 3 shows that the recipe ran again and that the override outlasted the failure; the
        // original one would give 1.
        QCOMPARE(container.read(counterProvider), 3);
    }
};

// Runs with a core application, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWindowContainer)
#include "tst_window_container.moc"
