/*
 * Shows a toast, a confirm dialog and a sheet over a sample page and saves the window as a PNG
 * after each. All of a row's pictures come from one window, so an overlay has to be gone before
 * the next is opened or it would appear in the wrong picture. The toast ends by moving the fake
 * scheduler, the other two by a click near the window's corner. A row fails if the dialog or the
 * sheet does not finish or a picture cannot be saved.
 */
#include "core/i18n/app_i18n.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/velic_toast_layer.h"
#include "fake_scheduler.h"
#include "overlay_answer.h"
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QTest>

using namespace tessaro;
using tessaro::test::collect;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::UiTestWindow;

namespace {

// A phone page standing in a 500 px column of a wider window, as screens do.
const QByteArray kScene = R"(
Window {
    id: window
    color: AppTheme.light.background
    property Component sheetContent: Component {
        Column {
            property OverlaySession sheet
            width: parent ? parent.width : 0
            Repeater {
                model: ["拍照", "从相册选择", "<b>Save</b> & share"]
                Rectangle {
                    required property string modelData
                    width: parent.width; height: 112 * Rpx.unit; color: "white"
                    PlainText {
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 34 * Rpx.unit
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.light.hairline }
                }
            }
            Rectangle { width: parent.width; height: 16 * Rpx.unit; color: AppTheme.light.background }
            Rectangle {
                width: parent.width; height: 112 * Rpx.unit; color: "white"
                PlainText { anchors.centerIn: parent; text: "取消"; font.pixelSize: 34 * Rpx.unit }
            }
        }
    }
    RpxScope {
        id: column
        objectName: "page"
        width: Math.min(window.width, 500); height: window.height
        anchors.horizontalCenter: parent.horizontalCenter
        Rectangle {
            width: parent.width; height: Rpx.customBarHeight; color: AppTheme.light.titleBar
            Text { anchors.centerIn: parent; text: "消息"; color: AppTheme.light.titleText; font.pixelSize: 34 * Rpx.unit; font.weight: Font.DemiBold }
        }
        Column {
            y: Rpx.customBarHeight
            width: parent.width
            Repeater {
                model: ["张三", "Project group", "李四", "Design review"]
                HoverHighlight {
                    id: row
                    required property string modelData
                    width: column.width; height: 136 * Rpx.unit
                    Rectangle {
                        anchors.fill: parent; color: "white"
                        Rectangle { x: 24 * Rpx.unit; anchors.verticalCenter: parent.verticalCenter; width: 88 * Rpx.unit; height: width; radius: 8 * Rpx.unit; color: AppTheme.light.brandGreen }
                        PlainText { x: 136 * Rpx.unit; anchors.verticalCenter: parent.verticalCenter; text: row.modelData; font.pixelSize: 32 * Rpx.unit }
                        Rectangle { x: 136 * Rpx.unit; anchors.bottom: parent.bottom; width: parent.width - x; height: 1; color: AppTheme.light.hairline }
                    }
                }
            }
        }
    }
    ToastOverlay { objectName: "toasts" }
}
)";

// The folder lies beside the executable's own: a program in build/tests writes to build/screens.
// mkpath also succeeds when the folder is already there.
QString screensDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// A failed check in here returns from this helper alone. The row is marked as failed, but
// writeScreens goes on with its next step.
void save(UiTestWindow& ui, const QString& name)
{
    ui.render();
    const QImage image = ui.window->grabWindow();
    // The grabbed image is in device pixels: at a ratio of 2, a window of 900 by 760 must give
    // 1800 by 1520.
    QCOMPARE(image.size(), ui.window->size() * ui.window->devicePixelRatio());
    QVERIFY(image.save(screensDir() + u'/' + name + QStringLiteral(".png")));
}

// Jumps an animation to its end. QML animations run on Qt's own timing, which the fake clock does
// not move. A null pointer is passed over, so a missing animation is no error.
void finish(QObject* animations)
{
    if (animations)
        QMetaObject::invokeMethod(animations, "complete");
}

} // namespace

// Writes pictures of the overlays for people to look at; nothing compares pixels.
class TestUiScreens : public QObject {
    Q_OBJECT

private slots:
    // The scene's column is at most 500 px wide: at 900 it leaves 200 px on each side, at 1200 it
    // leaves 350, and at 500 it fills the window. Rows with "all" save three pictures, the last
    // one just the sheet, which makes seven files.
    void writeScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("all");
        QTest::newRow("900") << 900 << true;
        QTest::newRow("1200") << 1200 << true;
        QTest::newRow("500") << 500 << false;
    }
    void writeScreens()
    {
        QFETCH(int, width);
        QFETCH(bool, all);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        AppI18n i18n;
        i18n.load(QStringLiteral("zh-Hans"));
        UiTestWindow ui(kScene, width, 760);
        QVERIFY(ui.window);
        OverlayPresenter presenter(i18n, scheduler);
        VelicToastLayer toasts(scheduler);
        // The toast is drawn by the ToastOverlay in the scene, so the layer must be attached to it
        // before show is called.
        test::findByName(ui.window.get(), QStringLiteral("toasts"))
            ->setProperty("toastLayer", QVariant::fromValue(&toasts));
        QQuickItem* page = test::findItem(ui.window.get(), QStringLiteral("page"));
        // Gives names such as toast-900.png, so the rows do not overwrite each other's pictures.
        const QString suffix = u'-' + QString::number(width);

        if (all) {
            // The callback does nothing, but the action button needs both a label and a callback
            // to appear. The markup in the message should be seen as plain characters in the
            // picture.
            toasts.show(QStringLiteral("网络连接失败，请检查网络设置后重试 <b>(502)</b>"),
                        QStringLiteral("去设置"), [] {});
            // Without this the picture could catch the toast half faded in.
            finish(test::findByName(toasts.view(), QStringLiteral("toastFadeIn")));
            save(ui, QStringLiteral("toast") + suffix);
            // Moves past the time of a toast with an action plus the longest fade, so the toast is
            // gone before the confirm dialog is pictured.
            scheduler.advance(VelicToastLayer::kWithActionMs + VelicToastLayer::kFadeLimitMs);

            ConfirmOptions options;
            options.danger = true;
            options.confirmLabel = QStringLiteral("删除");
            auto confirm = collect(presenter.showVelicConfirm(
                page,
                QStringLiteral("删除后，将清空该聊天的消息记录。<i>Delete the chat history?</i>"),
                options));
            save(ui, QStringLiteral("confirm") + suffix);
            // The point lies outside the dialog, so the click dismisses it and the pending task
            // finishes.
            QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, QPoint(2, 2));
            QVERIFY(confirm->done);
            // Objects given up with deleteLater go when their DeferredDelete event is handled, and
            // sendPostedEvents does that here because it is asked for that type by name. This
            // clears what the dialog left before the sheet opens.
            UiTestWindow::settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // The content is the Component declared in the scene's root, fetched through its property.
        auto sheet = collect(presenter.showAppSheet(
            page, ui.window->property("sheetContent").value<QQmlComponent*>(), Qt::white));
        save(ui, QStringLiteral("sheet") + suffix);
        // At 900 the column starts at x = 200, so this point is beside it; at 500 it is the
        // column's own top left corner. Both must close the sheet.
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(sheet->done);
    }
};

QTEST_MAIN(TestUiScreens)
#include "tst_ui_screens.moc"
