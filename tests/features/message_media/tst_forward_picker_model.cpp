/*
 * Exercises the model of the forward sheet the way its window would: targets are set, rows
 * toggled, a keyword typed, and the choice completed. A Picker wraps the model, records its toasts
 * and translates rows into ids, so the tests speak of people instead of row numbers. The answer of
 * complete() is fed back through targetsOfAnswer, which checks both ends of that exchange
 * together.
 */
#include "features/message_media/forward_picker_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

namespace {

// Leaves isGroup at its default, which groupOf then overrides.
ForwardTarget friendOf(const QString& id, const QString& name, const QString& pinyin = {})
{
    ForwardTarget t;
    t.id = id;
    t.displayName = name;
    t.namePy = pinyin;
    return t;
}

// A group gets no pinyin, so a keyword can find it only through its display name.
ForwardTarget groupOf(const QString& id, const QString& name)
{
    ForwardTarget t = friendOf(id, name);
    t.isGroup = 1;
    return t;
}

// Six friends and a group, as the window's candidates would arrive.
QList<ForwardTarget> candidates()
{
    return {friendOf("u1", "Ann", "an"),     friendOf("u2", "李雷", "lilei"),
            friendOf("u3", "Cora", "cora"),  friendOf("u4", "Dan", "dan"),
            friendOf("u5", "Eve", "eve"),    friendOf("u6", "Fay", "fay"),
            groupOf("g1", "Team")};
}

// The model is declared before the tester, which is given its address: it is built first and
// destroyed last.
struct Picker {
    ForwardPickerModel model;
    // Watches the model's signals and turns a broken row or reset sequence into a test failure,
    // even in tests that look only at the choice.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QStringList toasts;

    Picker()
    {
        // The toast lambda holds this pointer, so a Picker must stay where it was built and not be
        // copied or moved. The translator returns the key itself, so the tests compare keys.
        model.setTexts([](const QString& key, const TranslateParams&) { return key; },
                       [this](const QString& text) { toasts.append(text); });
    }

    // Searches only the rows now shown, so an id hidden by the keyword gives -1. Rows shift when
    // the keyword changes, so the number should be looked up anew each time.
    int rowOf(const QString& id) const
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row), ForwardPickerModel::IdRole).toString() == id)
                return row;
        }
        return -1;
    }
    // The id must be among the shown rows; otherwise the model is handed -1.
    bool toggle(const QString& id) { return model.toggle(rowOf(id)); }
    QStringList chosenIds() const
    {
        QStringList ids;
        for (const ForwardTarget& t : model.chosen())
            ids.append(t.id);
        return ids;
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.data(model.index(row), ForwardPickerModel::IdRole).toString());
        return ids;
    }
};

} // namespace

class TestForwardPickerModel : public QObject {
    Q_OBJECT

private slots:
    // Choices keep their order; one taken back and chosen again goes last;
    // a sixth is refused with the toast and changes nothing.
    void choosingUpToFiveInOrder()
    {
        Picker p;
        // A new model counts as loading until it is given targets.
        QVERIFY(p.model.loading());
        p.model.setTargets(candidates());
        QVERIFY(!p.model.loading());
        // Chosen in an order that differs from the list's, so that a result sorted by row would
        // fail below.
        for (const char* id : {"u3", "g1", "u1", "u5", "u2"})
            QVERIFY(p.toggle(QString::fromLatin1(id)));
        QCOMPARE(p.chosenIds(), (QStringList{"u3", "g1", "u1", "u5", "u2"}));
        QVERIFY(!p.toggle("u6"));
        QCOMPARE(p.toasts, QStringList{"message.forwardLimit"});
        QCOMPARE(p.model.chosenCount(), 5);
        // The refused row must not look checked either, or the sheet would show six marks for five
        // choices.
        QVERIFY(!p.model.data(p.model.index(p.rowOf("u6")), ForwardPickerModel::CheckedRole).toBool());

        // Taking u3 back leaves four, u6 fills the fifth place, and so u3 is now refused in its
        // turn.
        QVERIFY(p.toggle("u3"));
        QVERIFY(p.toggle("u6"));
        QVERIFY(p.toggle("u3") == false);
        QCOMPARE(p.chosenIds(), (QStringList{"g1", "u1", "u5", "u2", "u6"}));
        // With u1 gone there is room again, and u3 returns at the end instead of at its old first
        // place.
        QVERIFY(p.toggle("u1"));
        QVERIFY(p.toggle("u3"));
        QCOMPARE(p.chosenIds(), (QStringList{"g1", "u5", "u2", "u6", "u3"}));

        // The round trip through the answer has to keep both the order and the group mark; g1
        // comes first here, so the first entry must still be a group.
        const QList<ForwardTarget> answer =
            ForwardPickerModel::targetsOfAnswer(p.model.complete());
        QStringList ids;
        for (const ForwardTarget& t : answer)
            ids.append(t.id);
        QCOMPARE(ids, p.chosenIds());
        QCOMPARE(answer.first().isGroup, 1);
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("shown");
        // Shown rows keep the order in which the targets were set, so these lists check the order
        // too.
        QTest::newRow("none keeps all") << "" << QStringList{"u1", "u2", "u3", "u4", "u5", "u6", "g1"};
        QTest::newRow("blanks keep all") << "   " << QStringList{"u1", "u2", "u3", "u4", "u5", "u6", "g1"};
        // Found through the pinyin "lilei", since the name holds only Chinese characters.
        QTest::newRow("upper-case pinyin") << "LILEI" << QStringList{"u2"};
        QTest::newRow("name in any case") << "team" << QStringList{"g1"};
        QTest::newRow("characters") << "李" << QStringList{"u2"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, shown);
        Picker p;
        p.model.setTargets(candidates());
        p.model.setKeyword(keyword);
        QCOMPARE(p.shownIds(), shown);
    }

    // A choice hidden by the keyword stays chosen, counts and is returned.
    void theChoiceSurvivesFiltering()
    {
        Picker p;
        p.model.setTargets(candidates());
        QVERIFY(p.toggle("u4"));
        p.model.setKeyword("team");
        // u4 is hidden at this moment, and the count of 2 below includes it.
        QVERIFY(p.toggle("g1"));
        QCOMPARE(p.model.chosenCount(), 2);
        p.model.setKeyword("");
        // The keyword had to be cleared first, because rowOf cannot find a hidden row.
        QVERIFY(p.model.data(p.model.index(p.rowOf("u4")), ForwardPickerModel::CheckedRole).toBool());
        QCOMPARE(ForwardPickerModel::targetsOfAnswer(p.model.complete()).size(), 2);
    }

    // Groups carry the translated mark in full-width brackets, friends none.
    void labels()
    {
        Picker p;
        p.model.setTargets(candidates());
        // The part in brackets is the key user.group, as the translator here returns keys
        // unchanged.
        QCOMPARE(p.model.data(p.model.index(p.rowOf("g1")), ForwardPickerModel::LabelRole).toString(),
                 QStringLiteral("Team（user.group）"));
        QCOMPARE(p.model.data(p.model.index(p.rowOf("u1")), ForwardPickerModel::LabelRole).toString(),
                 QStringLiteral("Ann"));
    }

    // Completing with nobody toasts and keeps the sheet; a failed list offers
    // nobody, so completing only toasts.
    void completingWithNobody_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("loaded") << false;
        QTest::newRow("friend list failed") << true;
    }
    void completingWithNobody()
    {
        QFETCH(bool, failed);
        Picker p;
        if (failed)
            p.model.setFailed();
        else
            p.model.setTargets(candidates());
        QCOMPARE(p.model.failed(), failed);
        // An invalid variant means that there is no answer to return.
        QVERIFY(!p.model.complete().isValid());
        QCOMPARE(p.toasts, QStringList{"message.chooseUser"});
        // The seven rows are six friends and one group; a failed list has none.
        QCOMPARE(p.model.rowCount(), failed ? 0 : 7);
    }

    void answersThatAreNoChoice_data()
    {
        QTest::addColumn<QVariant>("answer");
        // Three shapes that hold no usable target: nothing at all, a plain text instead of a list,
        // and a list whose only row lacks an id. Each must give an empty list.
        QTest::newRow("undefined") << QVariant();
        QTest::newRow("text") << QVariant(QStringLiteral("u1"));
        QTest::newRow("rows without id") << QVariant(QVariantList{QVariantMap{{"displayName", "x"}}});
    }
    void answersThatAreNoChoice()
    {
        QFETCH(QVariant, answer);
        QVERIFY(ForwardPickerModel::targetsOfAnswer(answer).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestForwardPickerModel)
#include "tst_forward_picker_model.moc"
