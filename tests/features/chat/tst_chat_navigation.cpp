#include "core/router/app_router.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

class TestChatNavigation : public QObject {
    Q_OBJECT

private slots:
    // The bar's back button closes the chat over the list, and leads home
    // from a chat that is the only page (opened alone, as a notification or
    // a link opens it) instead of doing nothing.
    void backLeadsHome_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::newRow("over the list") << false;
        QTest::newRow("the only page") << true;
    }
    void backLeadsHome()
    {
        QFETCH(bool, alone);
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startWithStoredChat(rig.bob, 2));
        const QString chat = QStringLiteral("/message/chat?id=") + rig.bob;
        if (alone)
            rig.router().go(chat);
        else
            rig.router().push(chat);
        QQuickItem* back = nullptr;
        QVERIFY(rig.runUntil([&] {
            back = rig.chatPage() ? findItem(rig.chatPage(), QStringLiteral("chatNavBack")) : nullptr;
            return back && back->isVisible() && back->width() > 0;
        }));
        QCOMPARE(rig.depth(), alone ? 1 : 2);
        QVERIFY(tapItem(back));
        rig.settle();
        QCOMPARE(rig.path(), QStringLiteral("/"));
        QVERIFY(rig.runUntil([&] {
            return !rig.chatPage() && rig.inTop(QStringLiteral("conversationTile_") + rig.bob);
        }));
        QCOMPARE(rig.depth(), 1);
        rig.stop();
    }
};

QTEST_MAIN(TestChatNavigation)
#include "tst_chat_navigation.moc"
