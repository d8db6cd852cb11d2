/*
 * Tests the handler that listens to a window's notice bus and turns notices into visible toasts
 * and, for a relogin, into the end of the session. Fixture wires a real credential store, session
 * and bus to the handler, with a recording toast callback and a fake socket stop that a Gate can
 * hold open. Tests post on the bus, call deliver() to let the event loop run, and then look at the
 * toasts, the stop count and the session. Much of this turns on the session generation, which
 * tells a notice about the current session from one about an earlier session.
 */
#include "core/store/credential_store.h"
#include "core/store/session_store.h"
#include "core/model/user_info.h"
#include "core/ui/notice_bus.h"
#include "core/ui/notice_handler.h"
#include "gate.h"
#include "preference_fixture.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::Gate;

namespace {

// One toast as the handler showed it. The action is reduced to whether there was one, since
// functions cannot be compared.
struct Shown {
    QString message;
    QString label;
    bool hasAction = false;
    bool operator==(const Shown&) const = default;
};

UserInfo user(const QString& id)
{
    return UserInfo::fromJson(QJsonObject{{"user_id", id}, {"name", id}});
}

// Lets queued notice deliveries (a later turn of the event loop) happen.
void deliver()
{
    // Several passes, because handling one event can post another that a single pass may leave
    // behind.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestNoticeHandler : public QObject {
    Q_OBJECT

    struct Fixture {
        // The order of the members matters: each is built from those above it, and the handler
        // comes last because its callbacks use shown, stops and holdStop. Destruction runs in
        // reverse, so the handler goes before the bus and session it refers to.
        test::PreferenceFixture prefs;
        std::unique_ptr<CredentialStore> credentials = prefs.openWindow();
        SessionStore session{*credentials};
        NoticeBus bus;
        QList<Shown> shown;
        int stops = 0;
        // When set, stop() counts the call and then waits on this gate; when null, it finishes at
        // once.
        Gate* holdStop = nullptr;
        WindowNoticeHandler handler{
            bus,
            [this](const QString& m, const QString& l, const std::function<void()>& a) {
                shown.append({m, l, bool(a)});
            },
            session, [this]() -> QCoro::Task<> { return stop(this); }};

        static QCoro::Task<> stop(Fixture* f)
        {
            ++f->stops;
            if (f->holdStop)
                co_await f->holdStop->wait();
        }
    };

private slots:
    // Listening begins with start(), not with construction, so the early toast has no receiver and
    // is not caught up on later.
    void toastsBeforeStartAreLost()
    {
        Fixture f;
        f.bus.toast(QStringLiteral("early"));
        deliver();
        f.handler.start();
        deliver();
        QVERIFY(f.shown.isEmpty());
        f.bus.toast(QStringLiteral("late"));
        deliver();
        // A toast without a label reaches the callback with an empty one.
        QCOMPARE(f.shown, (QList<Shown>{{QStringLiteral("late"), {}, false}}));
    }

    void toastsPassAsTheyCame()
    {
        Fixture f;
        f.handler.start();
        bool ran = false;
        f.bus.toastWithAction(QStringLiteral("mic"), QStringLiteral("Settings"), [&] { ran = true; });
        f.bus.toastWithAction(QStringLiteral("label only"), QStringLiteral("Go"), {});
        deliver();
        QCOMPARE(f.shown, (QList<Shown>{{QStringLiteral("mic"), QStringLiteral("Settings"), true},
                                        {QStringLiteral("label only"), QStringLiteral("Go"), false}}));
        QVERIFY(!ran);
    }

    // The gate freezes the moment between stopping the socket and clearing the session, so the
    // order can be observed from outside.
    void reloginStopsTheSocketThenClearsTheSession()
    {
        Fixture f;
        f.session.applyLogin(user(QStringLiteral("u1")), QStringLiteral("t1"));
        f.handler.start();
        Gate gate;
        f.holdStop = &gate;
        f.bus.requireRelogin(QStringLiteral("expired"), f.session.generation());
        deliver();
        QCOMPARE(f.shown.size(), 1);
        QCOMPARE(f.stops, 1);
        QVERIFY(f.session.state().signedIn());  // not before the socket has stopped
        gate.release();
        // No deliver() in between: releasing the gate has to resume the waiting stop and clear the
        // session in the same call. The stored credentials must be gone too.
        QVERIFY(!f.session.state().signedIn());
        QVERIFY(!f.credentials->hasSession());
    }

    void reloginWithTheSocketAlreadyStoppedStillClears()
    {
        Fixture f;
        f.session.applyLogin(user(QStringLiteral("u1")), QStringLiteral("t1"));
        f.handler.start();
        f.bus.requireRelogin(QStringLiteral("expired"), f.session.generation());
        deliver();
        QCOMPARE(f.stops, 1);
        QVERIFY(!f.session.state().signedIn());
    }

    void threeReloginsInARowEndTheSessionOnce()
    {
        Fixture f;
        f.session.applyLogin(user(QStringLiteral("u1")), QStringLiteral("t1"));
        f.handler.start();
        const quint64 generation = f.session.generation();
        for (int i = 0; i < 3; ++i)
            f.bus.requireRelogin(QStringLiteral("expired"), generation);
        deliver();
        QVERIFY(!f.session.state().signedIn());
        // One step, not three: ending the session moves the generation on, so the two repeated
        // notices no longer match it. The user also sees a single message.
        QCOMPARE(f.session.generation(), generation + 1);
        QCOMPARE(f.shown.size(), 1);
    }

    void aReloginOfAnOlderSessionLeavesTheNewOneAlone()
    {
        Fixture f;
        f.session.applyLogin(user(QStringLiteral("u1")), QStringLiteral("t1"));
        const quint64 old = f.session.generation();
        // The second sign-in changes the generation, which makes the saved value stale. Such a
        // notice is dropped whole: no stop and no message.
        f.session.applyLogin(user(QStringLiteral("u2")), QStringLiteral("t2"));
        f.handler.start();
        f.bus.requireRelogin(QStringLiteral("expired"), old);
        deliver();
        QVERIFY(f.session.state().signedIn());
        QCOMPARE(f.stops, 0);
        QVERIFY(f.shown.isEmpty());
    }

    // The notice is current when it arrives, so a generation check at that point passes. Only
    // comparing again after the stop has finished can spare the user who signed in meanwhile.
    void aReloginThatRacesANewSignInDoesNotEndIt()
    {
        Fixture f;
        f.session.applyLogin(user(QStringLiteral("u1")), QStringLiteral("t1"));
        f.handler.start();
        Gate gate;
        f.holdStop = &gate;
        f.bus.requireRelogin(QStringLiteral("expired"), f.session.generation());
        deliver();
        f.session.applyLogin(user(QStringLiteral("u2")), QStringLiteral("t2"));  // while stopping
        gate.release();
        QVERIFY(f.session.state().signedIn());
        QCOMPARE(f.session.state().user->id, QStringLiteral("u2"));
    }
};

QTEST_GUILESS_MAIN(TestNoticeHandler)
#include "tst_notice_handler.moc"
