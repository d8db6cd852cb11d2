/*
 * Tests the media card that the desktop shows over MPRIS, using a private D-Bus session bus. The
 * player's side publishes song, position and lyric, either through SystemMediaSession or through
 * the music handler service, and a second named connection plays the desktop that reads properties
 * and presses keys. Both ends live in this process, so method calls to the player are sent
 * asynchronously and waited for with the event loop turning. Times change unit on the way: MPRIS
 * counts in microseconds, SystemMediaSession::update takes seconds and the music handler
 * milliseconds.
 */
#include "core/platform/mpris_media_session.h"
#include "core/platform/system_media_session.h"
#include "core/platform/window_context.h"
#include "domain/melodeck/melodeck_audio_handler.h"
#include "log_capture.h"
#include "private_session_bus.h"
#include "window_harness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tessaro;
using tessaro::test::WindowHarness;

namespace {

// MPRIS puts both interfaces on this one object: kPlayer has the playback keys and the metadata,
// kRoot has Raise and the properties of the application itself.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

// Turns the event loop, waiting for events rather than spinning, until done()
// holds or a generous safety limit ends the wait (a hung bus fails the test
// instead of hanging it).
bool waitUntil(const std::function<bool()>& done)
{
    // The timer does more than mark the limit: its expiry is an event too, so it wakes a
    // processEvents() call that would otherwise sleep on with nothing arriving.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(10000);
    while (!done() && limit.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more after the loop, so a condition that came true in the very last turn still
    // counts.
    return done();
}

// An interface's properties as a caller on the bus reads them.
QVariantMap propertiesOf(QDBusConnection& caller, const QString& service, const QString& interface)
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << interface;
    QDBusPendingCall pending = caller.asyncCall(getAll);
    // The watcher reports through the event loop, even for a reply that is already in, so
    // connecting after its construction misses nothing.
    QDBusPendingCallWatcher watcher(pending);
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    // An error or a wait that ran out gives an empty map, which lets callers use this inside a
    // condition they poll.
    if (!waitUntil([&] { return answered; }) || pending.isError())
        return {};
    // Qt hands a map inside a reply over as a QDBusArgument, still to be unpacked, hence the cast.
    // value(0) gives an invalid variant, not a crash, for a reply without arguments.
    return qdbus_cast<QVariantMap>(pending.reply().arguments().value(0).value<QDBusArgument>());
}

QVariantMap playerProperties(QDBusConnection& caller, const QString& service)
{
    return propertiesOf(caller, service, kPlayer);
}

QVariantMap rootProperties(QDBusConnection& caller, const QString& service)
{
    return propertiesOf(caller, service, kRoot);
}

QVariantMap metadataOf(const QVariantMap& properties)
{
    // Metadata is a map within the properties map and is not unpacked along with it, so it needs a
    // cast of its own.
    return qdbus_cast<QVariantMap>(properties.value("Metadata").value<QDBusArgument>());
}

// Gives a void task a result, so that settle() can report on it. The task is taken by value and
// thus stays alive in this coroutine's frame while it is awaited.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestMprisMediaSession : public QObject {
    Q_OBJECT

    // A private session bus for this test process, when dbus-daemon exists.
    test::PrivateSessionBus bus_;
    // Stays empty when the bus did not start; the tests that need a bus check for that and fail.
    QString address_;

private slots:
    // A bus that does not start is not a failure at this point, because the test without a bus can
    // still run.
    void initTestCase()
    {
        if (bus_.start())
            address_ = bus_.address();
    }

    // The address names a socket that does not exist. Updates must report false, before and after
    // a clear(), and clear() must be harmless on a session that was not registered.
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
        // Qt keeps a named connection until it is disconnected by that name; going out of scope
        // does not end it.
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
        // The callbacks are matched by position: next, pause, play, previous. They look alike to
        // the compiler, so a changed order would build and send keys to the wrong action.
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

        // A connection of its own under a separate name, so reads and key presses cross the bus as
        // they would from another program.
        QDBusConnection caller =
            QDBusConnection::connectToBus(address_, QStringLiteral("tessaro-caller"));
        QVERIFY(caller.isConnected());
        const QString service = MprisMediaSession::defaultServiceName();
        // This question goes to the bus daemon, a separate process, so it may block here without
        // waiting on this thread's own event loop.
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
        // The 12.5 seconds passed to update() appear as 12,500,000 microseconds, and the 200
        // seconds of length below as 200,000,000.
        QCOMPARE(properties.value("Position").toLongLong(), 12'500'000);
        const QVariantMap metadata =
            qdbus_cast<QVariantMap>(properties.value("Metadata").value<QDBusArgument>());
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Song"));
        QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Album"));
        QCOMPARE(metadata.value("mpris:length").toLongLong(), 200'000'000);

        // While playing, PlayPause means pause; Stop has no action of its own.
        const QStringList methods{"Play", "PlayPause", "Next", "Previous", "Pause", "Stop"};
        // Sent back to back without waiting for replies. Messages from one connection to one
        // receiver keep their order, so the recorded actions can be compared as a sequence.
        for (const QString& method : methods)
            caller.asyncCall(QDBusMessage::createMethodCall(service, kPath, kPlayer, method));
        // The log is the end marker because each of the six keys writes a line, Stop included,
        // while just five of them lead to an action. It was empty before the keys were sent, so
        // six lines mean all were handled.
        QVERIFY(waitUntil([&] { return log.lines().size() >= methods.size(); }));
        // The first "pause" comes from PlayPause, which goes by the playing state sent with
        // update(); the last one comes from Pause itself.
        QCOMPARE(actions, (QStringList{"play", "pause", "next", "previous", "pause"}));
        QCOMPARE(log.lines().last(), QStringLiteral("[曲匣] 系统那颗键：stop"));

        const auto cleared = test::settle(finished(SystemMediaSession::clear(window)));
        QVERIFY(test::runEventsUntil([&] { return cleared->done; }));
        // Clearing gives up the service name on the bus, which is what takes the card away from
        // the desktop.
        QVERIFY(!caller.interface()->isServiceRegistered(service));
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaro-caller"));
    }

    // The music player's media session on the bus: the lyric line is the
    // card's comment (a line of blanks clears it), the card can seek, and
    // Play, Pause, Next, Seek and SetPosition reach the player's callbacks;
    // Raise (a tap on the card) is reported as a tap, to the player nothing.
    void theMusicHandlerPublishesAndTakesCommands()
    {
        if (address_.isEmpty())
            QFAIL("no private session bus: dbus-daemon is missing or did not start");
        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        test::LogCapture log;
        MelodeckAudioHandlerService service(window);
        // The handler is fetched after init() has finished, and checked for null before it is
        // used.
        const auto started = test::settle(finished(service.init()));
        QVERIFY(test::runEventsUntil([&] { return started->done; }));
        QCOMPARE(log.linesContaining(QStringLiteral("[曲匣]")),
                 QStringList{QStringLiteral("[曲匣] 媒体会话就绪")});
        MelodeckMediaHandler* handler = service.handler();
        QVERIFY(handler);
        QStringList calls;
        MelodeckMediaHandler::Callbacks callbacks;
        callbacks.play = [&] { calls << "play"; };
        callbacks.pause = [&] { calls << "pause"; };
        callbacks.next = [&] { calls << "next"; };
        callbacks.previous = [&] { calls << "previous"; };
        // The callback receives an absolute position in milliseconds, whichever bus method asked
        // for the seek.
        callbacks.seek = [&](qint64 ms) { calls << QStringLiteral("seek %1").arg(ms); };
        handler->setCallbacks(callbacks);

        MelodeckSong song;
        song.id = 7;
        song.name = QStringLiteral("Morning Tide");
        song.singerName = QStringLiteral("Lin Hai");
        song.audioUrl = QStringLiteral("https://cdn.example/7.mp3");
        handler->publishQueue({song}, 0);
        // The 200,000 is the length and the 12,000 the position, both in milliseconds. That
        // position is the starting point for the relative Seek below.
        handler->publishState(200'000, 0, true, 12'000);
        // The surrounding blanks are there to be trimmed: the card must show the line without
        // them.
        handler->publishLyric(QStringLiteral("  First light on the water "));

        QDBusConnection caller =
            QDBusConnection::connectToBus(address_, QStringLiteral("tessaro-music-caller"));
        const QString service_ = MprisMediaSession::defaultServiceName();
        // Published values reach the bus with a delay, so the test polls. The lyric was published
        // last and is the value waited for, and the properties are read only once the service name
        // exists. MPRIS defines the comment as a list of strings, hence the QStringList.
        QVERIFY(test::runEventsUntil([&] {
            return caller.interface()->isServiceRegistered(service_) &&
                   metadataOf(playerProperties(caller, service_)).value("xesam:comment") ==
                       QStringList{"First light on the water"};
        }, 100000));
        QVariantMap properties = playerProperties(caller, service_);
        QVERIFY(properties.value("CanSeek").toBool());
        QCOMPARE(metadataOf(properties).value("xesam:title").toString(),
                 QStringLiteral("Morning Tide"));
        QCOMPARE(metadataOf(properties).value("mpris:length").toLongLong(), 200'000'000);

        // Blanks trim to nothing, and the key must then be gone from the metadata rather than be
        // present with an empty text.
        handler->publishLyric(QStringLiteral("   "));
        QVERIFY(test::runEventsUntil([&] {
            return !metadataOf(playerProperties(caller, service_)).contains("xesam:comment");
        }, 100000));

        // SetPosition has to name the track it is meant for. The id comes from the earlier
        // snapshot and is still current, because the song has not changed.
        const QDBusObjectPath track =
            metadataOf(properties).value("mpris:trackid").value<QDBusObjectPath>();
        const auto call = [&](const QString& method, const QVariantList& args = {}) {
            QDBusMessage m = QDBusMessage::createMethodCall(service_, kPath, kPlayer, method);
            m.setArguments(args);
            caller.asyncCall(m);
        };
        call("Play");
        call("Pause");
        call("Next");
        // The offset is relative and in microseconds: 12,000 ms plus 10,000,000 µs, which is
        // 10,000 ms, gives the expected "seek 22000".
        call("Seek", {qlonglong(10'000'000)});                    // 12 s + 10 s
        call("Seek", {qlonglong(-60'000'000)});                   // before the start: 0
        // An absolute position this time: 90,000,000 µs for the current track becomes "seek
        // 90000".
        call("SetPosition", {QVariant::fromValue(track), qlonglong(90'000'000)});
        call("SetPosition", {QVariant::fromValue(QDBusObjectPath("/other/track")),
                             qlonglong(5'000'000)});              // another track: nothing
        // 500 seconds lies beyond the 200 of the song. Such a request is dropped, not clamped to
        // the end, unlike the backward Seek that stops at 0.
        call("SetPosition", {QVariant::fromValue(track), qlonglong(500'000'000)}); // past the end
        // Sent last as a marker. Calls arrive in order, so once "previous" is recorded, the two
        // ignored SetPosition calls have been dealt with as well: nine calls, seven callbacks.
        call("Previous");
        QVERIFY(test::runEventsUntil([&] { return calls.size() >= 7; }, 100000));
        QCOMPARE(calls, (QStringList{"play", "pause", "next", "seek 22000", "seek 0", "seek 90000",
                                     "previous"}));

        // The spy has to exist before Raise is sent, since it records only signals emitted after
        // its creation.
        QSignalSpy taps(&service, &MelodeckAudioService::notificationTapped);
        const QVariantMap root = rootProperties(caller, service_);
        QVERIFY(root.value("CanRaise").toBool());
        QVERIFY(!root.value("CanQuit").toBool());
        caller.asyncCall(QDBusMessage::createMethodCall(service_, kPath, kRoot, "Raise"));
        QVERIFY(test::runEventsUntil([&] { return !taps.isEmpty(); }, 100000));
        // Raise arrives as one tap signal whose argument is true, and the count of seven below
        // shows that no player callback ran for it.
        QCOMPARE(taps.takeFirst(), QVariantList{true});
        QCOMPARE(calls.size(), 7);
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaro-music-caller"));
    }
};

// A core application is enough: these tests need an event loop for D-Bus, but show no window.
QTEST_GUILESS_MAIN(TestMprisMediaSession)
#include "tst_mpris_media_session.moc"
