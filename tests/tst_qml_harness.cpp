#include "qml_harness.h"

#include <QQuickItem>
#include <QTest>

#include <memory>

using namespace tessaro::test;
using namespace Qt::StringLiterals;

// The screen tests look items up by name on every turn of their waits, in
// windows whose item trees run dozens of levels deep.
class TestQmlHarness : public QObject {
    Q_OBJECT

private slots:
    void findsByNameInADeepTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("the root itself") << u"level.0"_s << true;
        QTest::newRow("the deepest item") << u"level.59"_s << true;
        QTest::newRow("an object that is no item") << u"helper"_s << true;
        QTest::newRow("an item shown under another parent") << u"moved"_s << true;
        // Every node is both the visual and the object child of the one
        // above, so a walk that goes down both ways visits 2^60 nodes.
        QTest::newRow("a name that is not there") << u"missing"_s << false;
    }
    void findsByNameInADeepTree()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        auto root = std::make_unique<QQuickItem>();
        root->setObjectName(u"level.0"_s);
        QQuickItem* leaf = root.get();
        for (int level = 1; level < 60; ++level) {
            leaf = new QQuickItem(leaf);
            leaf->setObjectName(u"level.%1"_s.arg(level));
        }
        (new QObject(leaf))->setObjectName(u"helper"_s);
        auto* moved = new QQuickItem(leaf);
        moved->setObjectName(u"moved"_s);
        moved->setParentItem(root.get());

        QObject* hit = findByName(root.get(), name);
        QCOMPARE(hit != nullptr, found);
        if (found)
            QCOMPARE(hit->objectName(), name);
    }
};

QTEST_MAIN(TestQmlHarness)
#include "tst_qml_harness.moc"
