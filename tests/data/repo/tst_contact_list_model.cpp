/*
 * Checks that ContactListModel turns a new list into the smallest honest set of signals. Each data
 * row gives a list before and after in a short text form; the test loads the first, attaches
 * signal spies, sets the second and compares both the signals and what the roles return. Qt's
 * model tester watches throughout and fails the test when the row signals do not match the model's
 * contents.
 */
#include "data/repo/contact_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

namespace {

// "a" -> contact a; "a*" -> contact a renamed; "a@" -> contact a with another account.
Contact contactOf(const QString& spec)
{
    // The id is only the first character, so "b", "b*" and "b@" are one contact with different
    // contents: the model has to treat them as a change of a row, not as another row.
    Contact c;
    c.id = spec.left(1);
    c.displayName = spec.endsWith(u'*') ? QStringLiteral("renamed ") + c.id : c.id;
    c.account = spec.endsWith(u'@') ? QStringLiteral("other") : QStringLiteral("acc");
    return c;
}

// Keeps order and repeats, which the cases with a repeated id depend on.
QList<Contact> listOf(const QStringList& specs)
{
    QList<Contact> out;
    for (const QString& s : specs)
        out.append(contactOf(s));
    return out;
}

// Reads through the roles, as a view would, and joins them: "b@" shows as "b:b:other". The account
// is included so that a change of it alone is visible.
QStringList shown(const ContactListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i).data(ContactListModel::IdRole).toString() + u':'
                   + model.index(i).data(ContactListModel::DisplayNameRole).toString() + u':'
                   + model.index(i).data(ContactListModel::AccountRole).toString());
    return out;
}

} // namespace

// One table-driven test; a new way of changing a list is covered by adding a data row.
class TestContactListModel : public QObject {
    Q_OBJECT

private slots:
    // Every new list lands as row changes under the model tester; only a list
    // that repeats an id resets.
    void newListsAreAppliedRowByRow_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("reset");
        // Compared with the number of dataChanged signals, not of rows. It stays 0 for pure moves,
        // inserts and removals, and for resets.
        QTest::addColumn<int>("changedRows");

        QTest::newRow("insert in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << false << 0;
        QTest::newRow("remove runs") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "d"} << false << 0;
        // Contact c moves from row 2 to row 0 and gets a new name, so one dataChanged is expected
        // on top of the move.
        QTest::newRow("move up and rename") << QStringList{"a", "b", "c"} << QStringList{"c*", "a", "b"} << false << 1;
        QTest::newRow("move down") << QStringList{"a", "b", "c"} << QStringList{"b", "c", "a"} << false << 0;
        QTest::newRow("reverse") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "b", "a"} << false << 0;
        QTest::newRow("account only changes") << QStringList{"a", "b"} << QStringList{"a", "b@"} << false << 1;
        QTest::newRow("everything new") << QStringList{"a", "b"} << QStringList{"c", "d"} << false << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << false << 0;
        // "b" and "b*" share the id b, so rows can no longer be matched by id and the model falls
        // back to a reset.
        QTest::newRow("repeated id resets") << QStringList{"a"} << QStringList{"b", "b*"} << true << 0;
        // Rows kept at either end are only compared; a list that repeats one
        // of them in between is still no list of rows.
        QTest::newRow("repeat of the kept first row resets")
            << QStringList{"a", "b", "c"} << QStringList{"a", "b*", "a"} << true << 0;
        QTest::newRow("repeat of the kept last row resets")
            << QStringList{"a", "b", "c"} << QStringList{"c", "b*", "c"} << true << 0;
        // a, b and f stay in place; e moves from row 4 to row 2 and is renamed, which accounts for
        // the single change.
        QTest::newRow("up between kept ends") << QStringList{"a", "b", "c", "d", "e", "f"}
                                              << QStringList{"a", "b", "e*", "c", "d", "f"} << false << 1;
        QTest::newRow("down between kept ends") << QStringList{"a", "b", "c", "d", "e"}
                                                << QStringList{"a", "c", "d", "b", "e"} << false << 0;
        QTest::newRow("insert and remove between kept ends")
            << QStringList{"a", "b", "c", "d"} << QStringList{"a", "x", "c", "y", "d"} << false << 0;
    }
    void newListsAreAppliedRowByRow()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, reset);
        QFETCH(int, changedRows);

        ContactListModel model;
        // Attached before the first list, so loading an empty model is checked as well.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setContacts(listOf(before));
        // The spies come after the first load and count only what the second list causes.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy published(&model, &ContactListModel::contactsChanged);

        model.setContacts(listOf(after));
        QCOMPARE(resets.size(), reset ? 1 : 0);
        QCOMPARE(changes.size(), changedRows);
        // One signal for the whole list, however many row signals went out, so a listener does not
        // react to half-applied states.
        QCOMPARE(published.size(), 1);
        QStringList expected;
        for (const Contact& c : listOf(after))
            expected.append(c.id + u':' + c.displayName + u':' + c.account);
        QCOMPARE(shown(model), expected);

        // The same list again changes nothing.
        model.setContacts(listOf(after));
        // Still 1 from before: an equal list is recognised and not announced.
        QCOMPARE(published.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestContactListModel)
#include "tst_contact_list_model.moc"
