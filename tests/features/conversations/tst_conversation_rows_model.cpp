/*
 * Checks how the rows model passes changes on to a view. Short specs are turned into conversations
 * and set as a whole new list on the source model; the result is read back as the signals the rows
 * model emits and as the lines a QML list view draws. Other tests change what the rows depend on
 * outside the list, or fold the pinned rows away. In each test the source list is declared before
 * the rows model that points to it, and an item model tester checks the signals for consistency.
 */
#include "data/repo/conversation_list_model.h"
#include "features/conversations/conversation_rows_model.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A list view over the rows, one 20 px line a row.
const char* const kView = R"QML(
import QtQuick
Window {
    width: 300; height: 400; visible: true
    property var rows
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: Text {
            objectName: "row_" + model.conversationId
            width: 300; height: 20
            text: model.title + "|" + model.preview
        }
    }
}
)QML";

// "id" a conversation; "id*" a pinned one; "id+" one with a new message.
Conversation conversationOf(const QString& spec, int place)
{
    // One mark at most is read from the end of a spec: e+ gives the id e with the new words, and
    // p* gives a pinned p.
    Conversation c;
    QString id = spec;
    const bool pinned = id.endsWith(u'*');
    const bool fresh = id.endsWith(u'+');
    if (pinned || fresh)
        id.chop(1);
    c.id = id;
    c.displayName = QStringLiteral("Name ") + id;
    c.lastContent = fresh ? QStringLiteral("new words") : QStringLiteral("old words");
    // The first place is the newest, so the times agree with the order of the specs: place 0 gets
    // 1,000,000 and place 4 gets 999,996. A conversation that slips down a place therefore gets
    // another time as well.
    c.lastSendTime = 1'000'000 - place;
    c.isTop = pinned ? 1 : 0;
    return c;
}

QList<Conversation> listOf(const QStringList& specs)
{
    QList<Conversation> out;
    for (int i = 0; i < specs.size(); ++i)
        out.append(conversationOf(specs.at(i), i));
    return out;
}

QStringList idsOf(const QAbstractItemModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i, 0).data(ConversationListModel::IdRole).toString());
    return out;
}

} // namespace

class TestConversationRowsModel : public QObject {
    Q_OBJECT

private slots:
    // A change of the list reaches the view as the row changes it is made
    // of, never as a reset or a layout change, and the view then shows each
    // conversation in its place with its own words.
    void listChangesReachTheViewAsRowChanges_data()
    {
        // before and after hold specs, while shown holds bare ids in the order expected on screen,
        // without the pinned rows when folded. The last three columns count signals.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removals");

        const QStringList five{"a", "b", "c", "d", "e"};
        // One move and nothing else: a removal plus an insertion would end in the same order but
        // make the view drop the line and build it again.
        QTest::addRow("a message re-sorts the last to the top")
            << five << QStringList{"e+", "a", "b", "c", "d"} << false
            << QStringList{"e", "a", "b", "c", "d"} << 1 << 0 << 0;
        QTest::addRow("a message re-sorts one from the middle")
            << five << QStringList{"c+", "a", "b", "d", "e"} << false
            << QStringList{"c", "a", "b", "d", "e"} << 1 << 0 << 0;
        QTest::addRow("a new conversation")
            << five << QStringList{"f+", "a", "b", "c", "d", "e"} << false
            << QStringList{"f", "a", "b", "c", "d", "e"} << 0 << 1 << 0;
        QTest::addRow("a conversation deleted")
            << five << QStringList{"a", "b", "d", "e"} << false << QStringList{"a", "b", "d", "e"}
            << 0 << 0 << 1;
        QTest::addRow("folded: a message re-sorts below the pinned rows")
            << QStringList{"p*", "q*", "r*", "a", "b", "c"}
            << QStringList{"p*", "q*", "r*", "c+", "a", "b"} << true
            << QStringList{"c", "a", "b"} << 1 << 0 << 0;
        // In the full list b only moves up to join the pinned rows, but those are hidden, so the
        // view has to see a plain removal.
        QTest::addRow("folded: a pin takes the row away")
            << QStringList{"p*", "q*", "r*", "a", "b", "c"}
            << QStringList{"p*", "q*", "r*", "b*", "a", "c"} << true << QStringList{"a", "c"}
            << 0 << 0 << 1;
        // r loses its pin and lands between a and b, so it is inserted at row 1 of what is shown,
        // not at the top or the end.
        QTest::addRow("folded: an unpinned row comes back in its place")
            << QStringList{"p*", "q*", "r*", "a", "b", "c"}
            << QStringList{"p*", "q*", "a", "r", "b", "c"} << true
            << QStringList{"a", "r", "b", "c"} << 0 << 1 << 0;
    }

    void listChangesReachTheViewAsRowChanges()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, folded);
        QFETCH(QStringList, shown);
        QFETCH(int, moves);
        QFETCH(int, inserts);
        QFETCH(int, removals);

        ConversationListModel list;
        list.setConversations(listOf(before));
        ConversationRowsModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setList(&list);
        rows.setHidePinned(folded);

        // Made after the models, so the window and its engine are destroyed first and the view
        // does not outlive the rows it shows.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kView, QUrl(QStringLiteral("qrc:/test/Rows.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(&rows))}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        // The view must have its lines up before the change. Otherwise it would build the new list
        // from nothing, and its handling of the row signals would go untested.
        QVERIFY(waitForFirstFrame(window));

        QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&rows, &QAbstractItemModel::layoutChanged);
        list.setConversations(listOf(after));

        QCOMPARE(idsOf(rows), shown);
        QCOMPARE(moved.size(), moves);
        QCOMPARE(inserted.size(), inserts);
        QCOMPARE(removed.size(), removals);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(layout.size(), 0);

        // Each line of the view is its conversation, in its place, with
        // the words it has now.
        const QList<Conversation> now = listOf(after);
        const auto lineOf = [&](const QString& id) {
            for (const Conversation& c : now)
                if (c.id == id)
                    return QStringLiteral("Name ") + id + u'|' + c.lastContent;
            return QString();
        };
        const auto viewMatches = [&] {
            for (int i = 0; i < shown.size(); ++i) {
                QQuickItem* line = findItem(window, QStringLiteral("row_") + shown.at(i));
                // Lines are 20 px high, so the one at place 2 must stand at y 40. A move that the
                // view followed wrongly shows up here even when the model's ids are right.
                if (!line || !line->isVisible() || line->y() != 20.0 * i
                    || line->property("text").toString() != lineOf(shown.at(i)))
                    return false;
            }
            return true;
        };
        // The view lays out on its own frames, so this waits in real time.
        QVERIFY(QTest::qWaitFor(viewMatches, 5000));
        // The loop above looks only for the lines it expects, so a row too many would escape it
        // without this count.
        QCOMPARE(findItem(window, QStringLiteral("list"))->property("count").toInt(),
                 int(shown.size()));
    }

    // A row's decisions follow their inputs once the page says they changed,
    // also for the row that was read last, whose decisions are kept between
    // the reads of its roles.
    void tilesFollowTheirInputsWhenTold_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("after");
        // Three unread messages give a count at first; the mark set by hand outranks it and gives
        // the red dot.
        QTest::newRow("marked unread by hand")
            << "manual" << int(ConversationRowsModel::BadgeRole) << QVariant("count")
            << QVariant("redDot");
        QTest::newRow("a call went live: the preview says so")
            << "live" << int(ConversationRowsModel::PreviewRole) << QVariant("old words")
            << QVariant("call in progress");
        QTest::newRow("a call went live: the row is live")
            << "live" << int(ConversationRowsModel::LiveRole) << QVariant(false) << QVariant(true);
        QTest::newRow("presence no longer shown")
            << "presence" << int(ConversationRowsModel::OnlineRole) << QVariant(true)
            << QVariant(false);
    }

    void tilesFollowTheirInputsWhenTold()
    {
        QFETCH(QString, change);
        QFETCH(int, role);
        QFETCH(QVariant, before);
        QFETCH(QVariant, after);

        ConversationListModel list;
        QList<Conversation> conversations = listOf({"a", "b"});
        conversations[0].isOnline = 1;
        conversations[0].unread = 3;
        list.setConversations(conversations);
        // The inputs below capture both flags by reference, so flipping one changes the answer
        // without the model noticing. That is why a refresh call has to follow.
        bool manual = false;
        bool live = false;
        ConversationRowsModel::Inputs inputs;
        inputs.manualUnread = [&manual](const QString& id) { return manual && id == u"a"; };
        inputs.liveCall = [&live](const QString& id) -> std::optional<QString> {
            if (live && id == u"a")
                return QStringLiteral("call in progress");
            return std::nullopt;
        };
        ConversationRowsModel rows;
        QAbstractItemModelTester tester(&rows,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setInputs(inputs);
        rows.setList(&list);
        const QModelIndex a = rows.index(0, 0);
        QCOMPARE(a.data(role), before);
        // Every role of the row once more, as a tile reads them.
        for (int r = ConversationRowsModel::TitleRole; r <= ConversationRowsModel::TimeLabelRole; ++r)
            (void)a.data(r);

        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        if (change == u"manual") {
            manual = true;
            rows.refreshTiles();
        } else if (change == u"live") {
            live = true;
            rows.refreshLiveCalls();
        } else {
            // The manual mark and the live call are asked for through functions, but this input is
            // a plain value in the struct. The struct is therefore set again, and that has to
            // announce the change by itself.
            inputs.onlineShown = false;
            rows.setInputs(inputs);
        }
        QVERIFY(!changed.isEmpty());
        QCOMPARE(a.data(role), after);
    }

    // Folding and unfolding the pinned rows removes and inserts them; the
    // rows below stay the same rows.
    void foldingMovesNoOtherRow()
    {
        ConversationListModel list;
        list.setConversations(listOf({"p*", "q*", "r*", "a", "b"}));
        ConversationRowsModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setList(&list);
        // Qt moves a persistent index along with its row, so it goes from 3 to 0 when the three
        // pinned rows leave and back to 3 when they return. A reset would leave it invalid.
        const QPersistentModelIndex a = rows.index(3, 0);

        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&rows, &QAbstractItemModel::layoutChanged);
        rows.setHidePinned(true);
        QCOMPARE(idsOf(rows), (QStringList{"a", "b"}));
        QCOMPARE(a.row(), 0);
        rows.setHidePinned(false);
        QCOMPARE(idsOf(rows), (QStringList{"p", "q", "r", "a", "b"}));
        QCOMPARE(a.row(), 3);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(layout.size(), 0);
    }
};

// The tests open a QML window, so they need the GUI application and not just the core one.
QTEST_MAIN(TestConversationRowsModel)
#include "tst_conversation_rows_model.moc"
