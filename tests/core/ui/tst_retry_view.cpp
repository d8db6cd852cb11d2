/*
 * Puts one RetryView in a window and checks that its texts appear literally and that a click on
 * the button, but not elsewhere, raises its retry signal. Each test builds a fresh window from
 * kView, sets the texts as properties and renders before it looks at items or clicks, because
 * click points come from the laid out geometry.
 */
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QQuickItem>
#include <QTest>

using tessaro::test::findItem;
using tessaro::test::UiTestWindow;

namespace {

// The root counts retry signals in a property, which the tests read from C++ without connecting to
// the view.
const QByteArray kView = R"(
Window {
    id: root
    property int retries: 0
    RetryView {
        objectName: "view"
        anchors.fill: parent
        onRetry: root.retries += 1
    }
}
)";

// Gives the item's middle in window coordinates, as mouseClick expects. The item must have been
// laid out, or its size and position are not final.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestRetryView : public QObject {
    Q_OBJECT

private slots:
    // The rows hold text that rich text would change: "a &amp; b" must keep its entity and not
    // turn into "a & b".
    void showsItsTextsAsWritten_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "Failed to load"
                               << "Retry";
        QTest::newRow("markup") << "<b>down</b> <img src=\"http://127.0.0.1:1/x.png\">"
                                << "<i>again</i>";
        QTest::newRow("entities and line break") << "a &amp; b\nsecond line"
                                                 << "&lt;retry&gt;";
    }
    void showsItsTextsAsWritten()
    {
        QFETCH(QString, message);
        QFETCH(QString, label);
        UiTestWindow ui(kView, 375, 600);
        QVERIFY(ui.window);
        QQuickItem* view = findItem(ui.window.get(), QStringLiteral("view"));
        view->setProperty("message", message);
        view->setProperty("label", label);
        ui.render();

        // Pairs the object name of each text item with the string it must show.
        for (const auto& [name, text] : {std::pair{QStringLiteral("retryMessage"), message},
                                         std::pair{QStringLiteral("retryLabel"), label}}) {
            QQuickItem* shown = findItem(view, name);
            QCOMPARE(shown->property("text").toString(), text);
            QCOMPARE(shown->property("textFormat").toInt(), 0); // Text.PlainText
            QVERIFY(shown->isVisible());
        }
        // A long message wraps inside the view.
        QVERIFY(findItem(view, QStringLiteral("retryMessage"))->width() <= view->width());
    }

    // Clicks on the message and in a corner come first and must leave the counter at 0. The two
    // button clicks then take it to 1 and 2, so the button has to keep working after its first
    // use.
    void callsBackOnlyForTheButton()
    {
        UiTestWindow ui(kView, 375, 600);
        QVERIFY(ui.window);
        QQuickItem* view = findItem(ui.window.get(), QStringLiteral("view"));
        view->setProperty("message", QStringLiteral("Failed to load"));
        view->setProperty("label", QStringLiteral("Retry"));
        ui.render();

        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {},
                          centreOf(findItem(view, QStringLiteral("retryMessage"))));
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(ui.window->property("retries").toInt(), 0);

        QQuickItem* button = findItem(view, QStringLiteral("retryButton"));
        // An item without a size would have no area to click, and the failure would show up later
        // as a wrong count.
        QVERIFY(button->width() > 0 && button->height() > 0);
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, centreOf(button));
        QCOMPARE(ui.window->property("retries").toInt(), 1);
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, centreOf(button));
        QCOMPARE(ui.window->property("retries").toInt(), 2);
    }
};

QTEST_MAIN(TestRetryView)
#include "tst_retry_view.moc"
