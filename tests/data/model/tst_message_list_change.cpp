/*
 * Feeds pairs of short message lists to diffMessageLists and checks the steps it gives for turning
 * the old list into the new one. Each table row spells both lists as texts, which listOf makes
 * into messages, next to the change expected between them. Removed positions count in the old list
 * and inserted ones in the new list. Where the order changes, an id repeats or a message has no
 * stored id, a reload is expected in place of steps.
 */
#include "data/model/message_list_change.h"

#include <QTest>

using namespace tessaro;

Q_DECLARE_METATYPE(MessageListChange)

namespace {

// Messages by stored id; a letter after the id marks a changed content, and
// "-" a message without a stored id.
QList<Message> listOf(const QStringList& spec)
{
    QList<Message> list;
    for (const QString& item : spec) {
        Message m;
        if (item != u"-") {
            // The id is the first character alone, so ids here have one digit: "2x" gives id 2
            // with content "2x", the same message as "2" with other content.
            m.localId = item.left(1).toLongLong();
            m.content = item;
        }
        list.append(m);
    }
    return list;
}

// The parameters share one type, so swapped arguments would still compile; keep the order removed,
// inserted, updated.
MessageListChange change(QList<int> removed, QList<int> inserted, QList<int> updated)
{
    MessageListChange c;
    c.removed = std::move(removed);
    c.inserted = std::move(inserted);
    c.updated = std::move(updated);
    return c;
}

// The position lists stay empty, so a diff that ends in a reload must not hand out positions it
// had already collected.
MessageListChange reload()
{
    MessageListChange c;
    c.reload = true;
    return c;
}

} // namespace

class TestMessageListChange : public QObject {
    Q_OBJECT

private slots:
    void diffs_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<MessageListChange>("expected");

        QTest::newRow("the same list") << QStringList{"1", "2"} << QStringList{"1", "2"}
                                       << MessageListChange{};
        QTest::newRow("a first delivery")
            << QStringList{} << QStringList{"1", "2"} << change({}, {0, 1}, {});
        QTest::newRow("a new message at the newest end")
            << QStringList{"1", "2"} << QStringList{"1", "2", "3"} << change({}, {2}, {});
        QTest::newRow("an older page at the oldest end")
            << QStringList{"3", "4"} << QStringList{"1", "2", "3", "4"} << change({}, {0, 1}, {});
        QTest::newRow("a message in the middle")
            << QStringList{"1", "3"} << QStringList{"1", "2", "3"} << change({}, {1}, {});
        QTest::newRow("an update")
            << QStringList{"1", "2", "3"} << QStringList{"1", "2x", "3"} << change({}, {}, {1});
        QTest::newRow("a removal")
            << QStringList{"1", "2", "3"} << QStringList{"1", "3"} << change({1}, {}, {});
        QTest::newRow("the oldest pushed out by a new one")
            << QStringList{"1", "2", "3"} << QStringList{"2", "3", "4"} << change({0}, {2}, {});
        // Message 1 leaves old position 0; 0 and 4 arrive at new positions 0 and 3; 2x is updated
        // at position 1, its place before the removal is applied.
        QTest::newRow("everything at once")
            << QStringList{"1", "2", "3", "5"} << QStringList{"0", "2x", "3", "4", "5"}
            << change({0}, {0, 3}, {1});
        QTest::newRow("everything gone") << QStringList{"1", "2"} << QStringList{}
                                         << change({0, 1}, {}, {});
        QTest::newRow("a reorder") << QStringList{"1", "2", "3"} << QStringList{"1", "3", "2"}
                                   << reload();
        QTest::newRow("a message without its stored id")
            << QStringList{"1", "2"} << QStringList{"1", "2", "-"} << reload();
        QTest::newRow("an id twice in the new list")
            << QStringList{"1", "2"} << QStringList{"1", "2", "2x"} << reload();
        QTest::newRow("an id twice in the old list")
            << QStringList{"1", "1x"} << QStringList{"1"} << reload();
    }
    void diffs()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(MessageListChange, expected);
        const MessageListChange got = diffMessageLists(listOf(before), listOf(after));
        QCOMPARE(got.reload, expected.reload);
        QCOMPARE(got.removed, expected.removed);
        QCOMPARE(got.inserted, expected.inserted);
        QCOMPARE(got.updated, expected.updated);
        // Reload rows have differing lists but no positions, so isEmpty() has to take the reload
        // flag into account.
        QCOMPARE(got.isEmpty(), before == after);
    }
};

QTEST_GUILESS_MAIN(TestMessageListChange)
#include "tst_message_list_change.moc"
