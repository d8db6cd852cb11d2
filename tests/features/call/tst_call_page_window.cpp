#include "fake_call_media_engine.h"
#include "fake_call_state.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "raw_ws_client.h"

#include "core/audio/call_tones.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "features/chat/chat_call_entry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kCallPath = QStringLiteral("/message/call");

class FakeEngines final : public CallMediaEngineFactory {
public:
    std::unique_ptr<CallMediaEngine> make() override { return std::make_unique<FakeCallMediaEngine>(); }
};

// A base so that the tones outlive every window of the rig: a call page
// stops the ring through them when its window closes, and the windows close
// with the harness, after the rig's own members are gone.
struct TonesFirst {
    FakeCallTones tones;
};

// The real main window of Ann over the fake server with its call relay,
// her media and tones faked, and Bob as a bare device on the server.
struct Rig : TonesFirst, MainWindowRig {
    FakeCallState calls{server, session, chat, harness.clock()};
    std::unique_ptr<RawWsClient> bob;
    QString bobId;

    bool start(bool desktopFeatures, int width)
    {
        desktop = desktopFeatures;
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<CallTones>(callTonesProvider, tones);
            c.override<CallMediaEngineFactory>(callMediaEngineProvider,
                                               [](WindowContainer&) { return std::make_unique<FakeEngines>(); });
        };
        bobId = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        if (!MainWindowRig::start(true, width) || !settleOn(QStringLiteral("/")))
            return false;
        bob = std::make_unique<RawWsClient>(server);
        if (!bob->waitForInit())
            return false;
        bob->bind(bobId, session.issueToken(bobId));
        return runUntil([&] {
            return session.connectionsOf(bobId).size() == 1 && session.connectionsOf(userId).size() == 1;
        });
    }

    [[nodiscard]] CallController& controller() const
    {
        return *main->container().read(callControllerProvider).current();
    }
    [[nodiscard]] CallPhase phase() const { return controller().state().session.phase; }

    // Ann calls Bob from the chat, or Bob's device invites Ann.
    bool ring(bool outgoing)
    {
        if (outgoing) {
            ChatCallRequest request;
            request.peerId = bobId;
            request.peerName = QStringLiteral("Bob");
            request.simpleChat = true;
            request.webrtc = true;
            spawn(main->container().read(chatCallEntryProvider).start(request), QStringLiteral("test call"));
        } else {
            bob->post(FakeCallState::signalPath,
                      {{QStringLiteral("id"), QStringLiteral("call-from-bob")},
                       {QStringLiteral("msg_id"), QString()},
                       {QStringLiteral("toContactId"), userId},
                       {QStringLiteral("type"), 0},
                       {QStringLiteral("event"), QStringLiteral("calling")},
                       {QStringLiteral("status"), 3},
                       {QStringLiteral("code"), 901},
                       {QStringLiteral("callTime"), QString()},
                       {QStringLiteral("sdp"), QString()},
                       {QStringLiteral("iceCandidate"), QString()}});
        }
        const CallPhase expected = outgoing ? CallPhase::outgoing : CallPhase::incoming;
        return runUntil([&] { return phase() == expected && path() == kCallPath && inTop(QStringLiteral("callPage")); });
    }

    [[nodiscard]] QList<QJsonObject> hangupsOfAnn() const
    {
        QList<QJsonObject> out;
        for (const FakeCallState::Posted& p : calls.posted())
            if (p.fromUserId == userId && p.request.value(u"event").toString() == u"hangup")
                out << p.request;
        return out;
    }

    // Where a secondary click opens the diagnostics: the peer block of the
    // phone layout, the controls bar of the desktop one.
    [[nodiscard]] QQuickItem* diagnosticsSpot() const
    {
        return inTop(desktop ? QStringLiteral("callControlsBar") : QStringLiteral("callPhonePeer"));
    }
};

void presentations()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<int>("width");
    QTest::newRow("phone layout, 500 px") << false << 500;
    QTest::newRow("desktop layout, 1200 px") << true << 1200;
}

} // namespace

class TestCallPageWindow : public QObject {
    Q_OBJECT

private slots:
    // No back action leaves the call page: it hangs up (a cancelled dial or
    // a refused invitation), and the page goes once the call is over, down
    // to the page below it.
    void backHangsUp_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<int>("code");
        QTest::newRow("phone, dialling") << false << 500 << true << 902;
        QTest::newRow("phone, ringing") << false << 500 << false << 903;
        QTest::newRow("desktop, dialling") << true << 1200 << true << 902;
        QTest::newRow("desktop, ringing") << true << 1200 << false << 903;
    }

    void backHangsUp()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        QFETCH(bool, outgoing);
        QFETCH(int, code);
        Rig rig;
        QVERIFY(rig.start(desktop, width));
        const int below = rig.depth();
        QVERIFY(rig.ring(outgoing));
        QCOMPARE(rig.depth(), below + 1);
        QCOMPARE(rig.inTop(QStringLiteral("callPage"))->property("model").value<QObject*>()->property("presentation").toString(),
                 desktop ? QStringLiteral("desktop") : QStringLiteral("phone"));
        rig.saveShot(QStringLiteral("call-page-back-%1-%2").arg(width).arg(outgoing ? u"out" : u"in"));

        const qint64 clickedAt = rig.harness.clock().nowMs();
        QTest::mouseClick(rig.window(), Qt::BackButton, {}, QPoint(width / 2, 400));
        QVERIFY(rig.runUntil([&] { return rig.hangupsOfAnn().size() == 1; }));
        // At once, long before the dial or the ring could time out.
        QVERIFY(rig.harness.clock().nowMs() - clickedAt < 10'000);
        QCOMPARE(rig.hangupsOfAnn().first().value(u"code").toInteger(), code);
        QVERIFY(rig.runUntil([&] { return rig.phase() == CallPhase::idle && rig.path() != kCallPath; }));
        QCOMPARE(rig.depth(), below);
        QVERIFY(!rig.tones.ringing);
        QVERIFY(rig.runUntil([] { return true; }, 50));
        QCOMPARE(rig.hangupsOfAnn().size(), 1);
    }

    // A secondary click on the page opens the diagnostics sheet of the call
    // over the page; Escape then closes the sheet only, the call goes on.
    void diagnosticsSheetFromThePage_data() { presentations(); }

    void diagnosticsSheetFromThePage()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        Rig rig;
        QVERIFY(rig.start(desktop, width));
        QVERIFY(rig.ring(true));
        QVERIFY(tapItem(rig.diagnosticsSpot(), Qt::RightButton));
        QQuickItem* sheet = nullptr;
        QVERIFY(rig.runUntil([&] { return (sheet = findItem(rig.window(), QStringLiteral("callDiagnosticsSheet"))); }));
        QVERIFY(rig.runUntil([] { return true; }, 30));
        rig.saveShot(QStringLiteral("call-page-diagnostics-%1").arg(width));
        // The record of this very call.
        QQuickItem* subtitle = findItem(sheet, QStringLiteral("callDiagnosticsSubtitle"));
        QVERIFY(subtitle);
        QVERIFY2(subtitle->property("text").toString().endsWith(u" · Bob"),
                 qPrintable(subtitle->property("text").toString()));

        QTest::keyClick(rig.window(), Qt::Key_Escape);
        QVERIFY(rig.runUntil([&] { return !findItem(rig.window(), QStringLiteral("callDiagnosticsSheet")); }));
        QVERIFY(rig.runUntil([] { return true; }, 30));
        QCOMPARE(rig.phase(), CallPhase::outgoing);
        QVERIFY(rig.hangupsOfAnn().isEmpty());
        QCOMPARE(rig.path(), kCallPath);
    }
};

QTEST_MAIN(TestCallPageWindow)
#include "tst_call_page_window.moc"
