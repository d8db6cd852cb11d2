#include "core/platform/mpris_media_session.h"
#include "core/platform/system_media_session.h"
#include "core/platform/window_context.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace tessaro;
using tessaro::test::WindowHarness;

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Turns the event loop, waiting for events rather than spinning, until done()
// holds or a generous safety limit ends the wait (a hung bus fails the test
// instead of hanging it).
bool waitUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(10000);
    while (!done() && limit.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestMprisMediaSession : public QObject {
    Q_OBJECT

    // A private session bus for this test process, when dbus-daemon exists.
    QProcess bus_;
    QString address_;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
        if (!bus_.waitForStarted(10000))
            return;
        while (!bus_.canReadLine() && bus_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // Read by the first use of the session bus, which has not happened yet.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }

    void cleanupTestCase()
    {
        if (bus_.state() == QProcess::NotRunning)
            return;
        bus_.terminate();
        if (!bus_.waitForFinished(5000))
            bus_.kill();
    }

    void withoutABusNothingIsShownAndNothingHangs()
    {
        MprisMediaSession session(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tessaro-bus"),
                                          QStringLiteral("tessaro-no-bus")),
            MprisMediaSession::defaultServiceName());
        QVERIFY(!session.update({{"title", "Song"}, {"playing", true}, {"duration", 30}}));
        QVERIFY(!session.isRegistered());
        session.clear();
        QVERIFY(!session.update({{"title", "Song"}}));
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaro-no-bus"));
    }

    // The desktop's media keys reach the music player's callbacks, and the
    // card shows what the player sent.
    void theCardOnTheBusShowsTheSongAndItsKeysReachThePlayer()
    {
        // scripts/setup installs dbus: a missing bus is a broken machine, not a reason to pass.
        if (address_.isEmpty())
            QFAIL("no private session bus: dbus-daemon is missing or did not start");
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        QStringList actions;
        SystemMediaSession::bind(window, {
                                             [&] { actions << "next"; },
                                             [&] { actions << "pause"; },
                                             [&] { actions << "play"; },
                                             [&] { actions << "previous"; },
                                         });
        test::LogCapture log;
        const auto updated = test::settle(finished(SystemMediaSession::update(
            window, "Song", "Singer", "Album", "https://music.example/c.jpg", true, 12.5, 200)));
        QVERIFY(test::runEventsUntil([&] { return updated->done; }));
        QVERIFY(log.lines().isEmpty()); // answered true: the card is on the bus

        QDBusConnection caller =
            QDBusConnection::connectToBus(address_, QStringLiteral("tessaro-caller"));
        QVERIFY(caller.isConnected());
        const QString service = MprisMediaSession::defaultServiceName();
        QVERIFY(caller.interface()->isServiceRegistered(service));

        QDBusMessage getAll = QDBusMessage::createMethodCall(
            service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        getAll << kPlayer;
        QDBusPendingCall pending = caller.asyncCall(getAll);
        // The watcher's signal wakes this thread when the reply is in.
        QDBusPendingCallWatcher watcher(pending);
        bool answered = false;
        connect(&watcher, &QDBusPendingCallWatcher::finished, this, [&] { answered = true; });
        QVERIFY(waitUntil([&] { return answered; }));
        QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
        const QVariantMap properties =
            qdbus_cast<QVariantMap>(pending.reply().arguments().value(0).value<QDBusArgument>());
        QCOMPARE(properties.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
        QCOMPARE(properties.value("Position").toLongLong(), 12'500'000);
        const QVariantMap metadata =
            qdbus_cast<QVariantMap>(properties.value("Metadata").value<QDBusArgument>());
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Song"));
        QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Album"));
        QCOMPARE(metadata.value("mpris:length").toLongLong(), 200'000'000);

        // While playing, PlayPause means pause; Stop has no action of its own.
        const QStringList methods{"Play", "PlayPause", "Next", "Previous", "Pause", "Stop"};
        for (const QString& method : methods)
            caller.asyncCall(QDBusMessage::createMethodCall(service, kPath, kPlayer, method));
        QVERIFY(waitUntil([&] { return log.lines().size() >= methods.size(); }));
        QCOMPARE(actions, (QStringList{"play", "pause", "next", "previous", "pause"}));
        QCOMPARE(log.lines().last(), QStringLiteral("[曲匣] 系统那颗键：stop"));

        const auto cleared = test::settle(finished(SystemMediaSession::clear(window)));
        QVERIFY(test::runEventsUntil([&] { return cleared->done; }));
        QVERIFY(!caller.interface()->isServiceRegistered(service));
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaro-caller"));
    }
};

QTEST_GUILESS_MAIN(TestMprisMediaSession)
#include "tst_mpris_media_session.moc"
