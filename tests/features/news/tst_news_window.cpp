// The news window of the wide desktop, opened from the discover tab of the
// real main window over the fake news sites: its title bar.

#include "qml_harness.h"
#include "rest_screens.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The first shown source card under root.
const QQuickItem* firstCard(const QQuickItem* root)
{
    for (const QQuickItem* child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName().startsWith(u"newsSourceCard_"))
            return child;
        if (const QQuickItem* found = firstCard(child))
            return found;
    }
    return nullptr;
}

void save(QQuickWindow* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (!folder.isEmpty())
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestNewsWindow : public QObject {
    Q_OBJECT

private slots:
    // The search button and, once searching, the close button stay inside
    // the column of the cards below them, not against the window's edge, in
    // the window's own size and wider.
    void theSearchButtonStaysInItsColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("as opened") << 0;
        QTest::newRow("widened to 900 px") << 900;
    }
    void theSearchButtonStaysInItsColumn()
    {
        QFETCH(int, width);
        RestScreens rig;
        QVERIFY(rig.start(1200));
        QVERIFY(rig.show(QStringLiteral("discover")));
        QVERIFY(rig.runUntil([&] { return tapItem(findShownItem(rig.window(), QStringLiteral("compassEntry_news"))); }));
        QQuickWindow* window = nullptr;
        QQuickItem* feed = nullptr;
        QVERIFY(rig.runUntil([&] {
            window = rig.newsWindow();
            feed = window ? findShownItem(window, QStringLiteral("newsFeed")) : nullptr;
            return feed != nullptr;
        }));
        if (width > 0)
            window->resize(width, window->height());
        for (const bool searching : {false, true}) {
            QQuickItem* button = nullptr;
            QVERIFY(rig.runUntil([&] {
                button = findShownItem(window, QStringLiteral("newsSearchButton"));
                return button && button->width() > 0;
            }));
            rig.settle();
            save(window, QStringLiteral("news-window-%1%2")
                             .arg(width > 0 ? width : window->width())
                             .arg(searching ? QStringLiteral("-searching") : QString()));
            // The cards' column: its first card's sides, the bar's height.
            const QQuickItem* card = firstCard(window->contentItem());
            const QQuickItem* page = findShownItem(window, QStringLiteral("newsListPage"));
            QVERIFY(card && page);
            const QRectF cards = sceneRect(card);
            const QRectF column(cards.left(), sceneRect(page).top(), cards.width(), sceneRect(page).height());
            const QRectF shown = sceneRect(button);
            QVERIFY2(column.adjusted(-0.5, 0, 0.5, 0).contains(shown),
                     qPrintable(QStringLiteral("button %1..%2 x %3..%4, column %5..%6 x %7..%8")
                                    .arg(shown.left()).arg(shown.right()).arg(shown.top()).arg(shown.bottom())
                                    .arg(column.left()).arg(column.right()).arg(column.top()).arg(column.bottom())));
            if (!searching)
                QVERIFY(tapItem(button));
        }
    }
};

QTEST_MAIN(TestNewsWindow)
#include "tst_news_window.moc"
