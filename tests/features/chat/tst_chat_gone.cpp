#include "main_window_rig.h"
#include "fake_group_state.h"
#include "qml_harness.h"
#include "raw_ws_client.h"
#include "shown_items.h"

#include <QQuickItem>
#include <QTest>
#include <memory>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

// A group chat open in Ann's window while its owner removes her: the page
// says the conversation does not exist, keeps the group's name in its title
// and offers nothing that would lead into the group.
class TestChatGone : public QObject {
    Q_OBJECT

private slots:
    void aGroupLeftBehindKeepsItsName_data()
    {
        QTest::addColumn<int>("width");
        // The phone layout's route and the desktop frame's chat pane.
        QTest::newRow("phone") << 500;
        QTest::newRow("desktop") << 1200;
    }
    void aGroupLeftBehindKeepsItsName()
    {
        QFETCH(int, width);
        MainWindowRig rig;
        rig.desktop = width >= 900;
        rig.addPeople();
        FakeGroupState groups(rig.server, rig.session, rig.chat, rig.harness.clock());
        const QString group = rig.chat.addGroup(u"Lunch club"_s, rig.bob, {rig.ann, rig.carol});
        QVERIFY(!group.isEmpty());
        QVERIFY(rig.startBound(width));
        QVERIFY(rig.chat.postMessage(rig.bob, group, u"Soup today"_s));
        QVERIFY(rig.openChat(group));
        QQuickItem* page = rig.chatPage();
        const QString more = rig.desktop ? u"chatNavMore"_s : u"chatNavDetail"_s;
        QVERIFY(rig.runUntil([&] { return shownItem(page, more) != nullptr; }));

        // Bob, the owner, removes Ann from another device; the server tells
        // every member, Ann's window too.
        RawWsClient bob(rig.server);
        QVERIFY(bob.waitForInit());
        bob.bind(rig.bob, rig.session.issueToken(rig.bob));
        QVERIFY(rig.runUntil([&] { return !rig.session.connectionsOf(rig.bob).isEmpty(); }));
        const QJsonObject answer = bob.post(FakeGroupState::groupPath.toString() + u"removeUser"_s,
                                            {{"id", group}, {"user_id", rig.ann}, {"is_black", 0}});
        QCOMPARE(answer.value(u"code").toInt(-1), 0);

        QVERIFY(rig.runUntil([&] { return shownItem(page, u"chatNoContact"_s) != nullptr; }));
        rig.settle();
        QCOMPARE(findItem(page, u"chatNavTitle"_s)->property("text").toString(), u"Lunch club"_s);
        QVERIFY(!shownItem(page, u"chatNavDetail"_s));
        QVERIFY(!shownItem(page, u"chatNavMore"_s));
        rig.saveShot(u"chat-gone-group-"_s + QString::number(width));
        rig.stop();
    }
};

QTEST_MAIN(TestChatGone)
#include "tst_chat_gone.moc"
