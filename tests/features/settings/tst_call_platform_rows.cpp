#include "main_window_rig.h"
#include "qml_harness.h"

#include "core/platform/background_health.h"
#include "core/platform/call_keep_alive.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "features/settings/call_platform_rows.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// After the Qt headers: moc cannot read <coroutine> before them.
#include "gate.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kPath = QStringLiteral("/mine/setting/call");

// Answers at once, or while held when the test lets the answers go; counts
// the asks (the window's health notifier asks the health adapter too).
struct AnswerSource {
    bool hold = false;
    bool value = true;
    int asked = 0;
    std::vector<std::unique_ptr<Gate>> waiting;

    QCoro::Task<bool> answer()
    {
        ++asked;
        if (hold) {
            waiting.push_back(std::make_unique<Gate>());
            co_await waiting.back()->wait();
        }
        co_return value;
    }
    void letGo()
    {
        hold = false;
        for (const auto& gate : waiting)
            gate->release();
    }
};

class FakeKeepAlive final : public CallKeepAlive {
public:
    AnswerSource source;
    QCoro::Task<bool> isEnabled() override { return source.answer(); }
    QCoro::Task<> start(bool) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
};

class FakeHealth final : public BackgroundHealth {
public:
    AnswerSource source;
    QCoro::Task<bool> isHealthy() override { return source.answer(); }
    QCoro::Task<> fix(const QString&) override { co_return; }
};

// The real main window with both adapters replaced, on the call settings.
struct Rig : MainWindowRig {
    FakeKeepAlive keepAlive;
    FakeHealth health;

    bool openCallSettings(int width)
    {
        windowSetup = [this](WindowContext& w) {
            w.container().overrideInstance<CallKeepAlive>(callKeepAliveProvider, keepAlive);
            w.container().overrideInstance<BackgroundHealth>(backgroundHealthProvider, health);
        };
        if (!start(true, width) || !settleOn(QStringLiteral("/")) || !runUntil([] { return true; }, 50))
            return false;
        keepAliveBefore = keepAlive.source.asked;
        healthBefore = health.source.asked;
        router().push(kPath);
        return settleOn(kPath) && runUntil([&] { return inTop(QStringLiteral("callRouteRow")); });
    }

    // The asks of both adapters since the window settled on its first page.
    [[nodiscard]] int keepAliveAsks() const { return keepAlive.source.asked - keepAliveBefore; }
    [[nodiscard]] int healthAsks() const { return health.source.asked - healthBefore; }
    int keepAliveBefore = 0;
    int healthBefore = 0;

    template <typename Model>
    Model* rowModel(const QString& name) const
    {
        QQuickItem* row = inTop(name);
        return row ? row->property("model").value<Model*>() : nullptr;
    }
};

} // namespace

class TestCallPlatformRows : public QObject {
    Q_OBJECT

private slots:
    // Both rows ask their adapter once when the page shows, whatever the
    // answer, and take no room: the list is as high as the route row alone.
    void rowsAskOnceAndTakeNoRoom_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("width");
        QTest::newRow("yes, narrow window") << true << 500;
        QTest::newRow("no, wide window") << false << 1200;
    }

    void rowsAskOnceAndTakeNoRoom()
    {
        QFETCH(bool, value);
        QFETCH(int, width);
        Rig rig;
        rig.keepAlive.source.value = value;
        rig.health.source.value = value;
        QVERIFY(rig.openCallSettings(width));
        auto* keepAlive = rig.rowModel<CallKeepAliveNotificationRowModel>(QStringLiteral("callKeepAliveNotificationRow"));
        auto* fullScreen = rig.rowModel<FullScreenIntentRowModel>(QStringLiteral("fullScreenIntentRow"));
        QVERIFY(keepAlive);
        QVERIFY(fullScreen);
        QVERIFY(rig.runUntil([&] { return keepAlive->answer() && fullScreen->answer(); }));
        QCOMPARE(*keepAlive->answer(), value);
        QCOMPARE(*fullScreen->answer(), value);
        QCOMPARE(rig.keepAliveAsks(), 1);
        QCOMPARE(rig.healthAsks(), 1);

        // A relayout asks nothing again.
        rig.resize(width == 500 ? 1200 : 500);
        QVERIFY(rig.runUntil([] { return true; }, 20));
        rig.resize(width);
        QVERIFY(rig.runUntil([] { return true; }, 20));
        QCOMPARE(rig.keepAliveAsks(), 1);

        QQuickItem* list = rig.inTop(QStringLiteral("mineList"));
        QQuickItem* route = rig.inTop(QStringLiteral("callRouteRow"));
        QVERIFY(list);
        QVERIFY(route && route->height() > 0);
        QCOMPARE(list->height(), route->height());
        for (const QString& name : {QStringLiteral("callKeepAliveNotificationRow"), QStringLiteral("fullScreenIntentRow")}) {
            QQuickItem* row = rig.inTop(name);
            QVERIFY2(row, qPrintable(name));
            QCOMPARE(row->width(), 0.0);
            QCOMPARE(row->height(), 0.0);
            QVERIFY2(row->childItems().isEmpty(), qPrintable(name));
        }
        rig.saveShot(QStringLiteral("call-settings-%1").arg(width));
    }

    // A late answer redraws the row once while it is shown; an answer after
    // the page went touches nothing, and the next visit asks again.
    void lateAnswers()
    {
        Rig rig;
        rig.keepAlive.source.hold = true;
        rig.health.source.hold = true;
        QVERIFY(rig.openCallSettings(500));
        auto* keepAlive = rig.rowModel<CallKeepAliveNotificationRowModel>(QStringLiteral("callKeepAliveNotificationRow"));
        QPointer<FullScreenIntentRowModel> fullScreen =
            rig.rowModel<FullScreenIntentRowModel>(QStringLiteral("fullScreenIntentRow"));
        QVERIFY(keepAlive);
        QVERIFY(fullScreen);
        QCOMPARE(rig.keepAliveAsks(), 1);
        QCOMPARE(rig.healthAsks(), 1);
        QVERIFY(!keepAlive->answer());

        QSignalSpy redraws(keepAlive, &CallKeepAliveNotificationRowModel::answered);
        rig.keepAlive.source.letGo();
        QVERIFY(rig.runUntil([&] { return keepAlive->answer().has_value(); }));
        QCOMPARE(redraws.count(), 1);

        // Back to the settings list before the other adapter answers.
        QVERIFY(tapItem(rig.inTop(QStringLiteral("titleBarBack"))));
        QVERIFY(rig.runUntil([&] { return rig.path() != kPath && fullScreen.isNull(); }));
        rig.health.source.letGo();
        QVERIFY(rig.runUntil([] { return true; }, 50));
        QVERIFY(rig.path() != kPath);

        // The next visit asks again.
        rig.router().push(kPath);
        QVERIFY(rig.settleOn(kPath));
        QVERIFY(rig.runUntil([&] { return rig.healthAsks() == 2 && rig.keepAliveAsks() == 2; }));
    }
};

QTEST_MAIN(TestCallPlatformRows)
#include "tst_call_platform_rows.moc"
