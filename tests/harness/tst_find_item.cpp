#include "qml_harness.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro::test;

// The window lookup every screen test leans on. A screen is deep (frame,
// stack, page, list, delegate, bubble, ...) and every item sits in two lists
// of its parent, so a lookup that walks both at every level never ends on a
// name that is not there: a test asking "is there a fourth menu entry?"
// waited forever.
class TestFindItem : public QObject {
    Q_OBJECT

    // A chain of items, each the visual child and the QObject child of the
    // one above it; the last one is named "bottom".
    static QQuickItem* chain(QObject* owner, int depth)
    {
        auto* top = new QQuickItem;
        top->setParent(owner);
        QQuickItem* at = top;
        for (int i = 1; i < depth; ++i) {
            at = new QQuickItem(at);
        }
        at->setObjectName(QStringLiteral("bottom"));
        return top;
    }

private slots:
    void lookupsEndInADeepTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("present at the bottom") << QStringLiteral("bottom") << true;
        QTest::newRow("absent") << QStringLiteral("appMenuItem3") << false;
    }
    void lookupsEndInADeepTree()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QObject owner;
        QQuickItem* top = chain(&owner, 80);
        QQuickItem* hit = findItem(top, name);
        QCOMPARE(hit != nullptr, found);
        if (hit)
            QCOMPARE(hit->objectName(), name);
    }

    // Items reached only through one of the two lists are still found: a
    // popup's content is a QObject child, a reparented delegate only a
    // visual one.
    void itemsInEitherListAreFound()
    {
        QObject owner;
        auto* root = new QQuickItem;
        root->setParent(&owner);
        auto* visualOnly = new QQuickItem;
        visualOnly->setParent(&owner);
        visualOnly->setParentItem(root);
        visualOnly->setObjectName(QStringLiteral("visualOnly"));
        auto* objectOnly = new QQuickItem(nullptr);
        objectOnly->setParent(root);
        objectOnly->setObjectName(QStringLiteral("objectOnly"));
        QCOMPARE(findItem(root, QStringLiteral("visualOnly")), visualOnly);
        QCOMPARE(findItem(root, QStringLiteral("objectOnly")), objectOnly);
    }
};

QTEST_MAIN(TestFindItem)
#include "tst_find_item.moc"
