#include "music_rig.h"

#include "core/platform/mpris_media_session.h"
#include "core/router/app_router.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "private_session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

const QString kCaller = u"tessaro-desktop-shell"_s;

// The desktop shell's side of the bus: it sees the card and taps it.
struct Shell {
    QDBusConnection bus;

    explicit Shell(const QString& address) : bus(QDBusConnection::connectToBus(address, kCaller)) {}
    ~Shell() { QDBusConnection::disconnectFromBus(kCaller); }

    [[nodiscard]] bool seesTheCard() const
    {
        return bus.interface()->isServiceRegistered(MprisMediaSession::defaultServiceName());
    }
    void tap()
    {
        bus.asyncCall(QDBusMessage::createMethodCall(MprisMediaSession::defaultServiceName(),
                                                     u"/org/mpris/MediaPlayer2"_s,
                                                     u"org.mpris.MediaPlayer2"_s, u"Raise"_s));
    }
};

} // namespace

class TestMelodeckNowPlayingCard : public QObject {
    Q_OBJECT

    PrivateSessionBus bus_;

private slots:
    void initTestCase()
    {
        // scripts/setup installs dbus: a missing bus is a broken machine, not a reason to pass.
        QVERIFY2(bus_.start(), "no private session bus: dbus-daemon is missing or did not start");
    }

    // The desktop's card of the song that plays, tapped while the main window
    // is out of sight (hidden in the tray or minimised): the window comes
    // forward on the player page; a second tap there opens nothing more.
    void tappingTheCardBringsTheWindowBackOnThePlayer_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden in the tray") << false;
        QTest::newRow("minimised") << true;
    }
    void tappingTheCardBringsTheWindowBackOnThePlayer()
    {
        QFETCH(bool, minimised);
        MusicRig rig;
        QVERIFY(rig.start(500));
        MelodeckAudioService& service = rig.main->container().read(melodeckAudioServiceProvider);
        QVERIFY(service.handler());
        QSignalSpy taps(&service, &MelodeckAudioService::notificationTapped);
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.click(u"melodeckHomeTile.daily.1"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().playing; }));
        Shell shell(bus_.address());
        QVERIFY(shell.bus.isConnected());
        QVERIFY(rig.runUntil([&] { return shell.seesTheCard(); }));

        QQuickWindow* window = rig.window();
        if (minimised)
            window->setWindowStates(Qt::WindowMinimized);
        else
            window->hide();
        const int depth = rig.depth();
        shell.tap();
        QVERIFY(rig.settleOn(u"/melodeck/player"_s));
        QVERIFY(rig.runUntil([&] {
            return window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) &&
                   QGuiApplication::focusWindow() == window;
        }));
        QCOMPARE(rig.depth(), depth + 1);
        QVERIFY(rig.waitFor(u"melodeckPlayerName"_s));
        QCOMPARE(rig.textOf(u"melodeckPlayerName"_s), rig.player().state().current()->name);
        QCOMPARE(rig.player().state().playing, true);

        // The start-up has answered a tap once the tap is heard.
        window->hide();
        shell.tap();
        QVERIFY(rig.runUntil([&] { return taps.size() == 2 && window->isVisible(); }));
        QCOMPARE(rig.path(), u"/melodeck/player"_s);
        QCOMPARE(rig.depth(), depth + 1);
    }
};

QTEST_MAIN(TestMelodeckNowPlayingCard)
#include "tst_melodeck_now_playing_card.moc"
