/*
 * Checks two places that show a group's call outside its page: the banner with a new invitation
 * and the strip in the chat. Room frames go into one presence tracker, and both models read their
 * state from it, so no test sets a model's call directly. Time moves only when a test advances the
 * fake scheduler, which makes the 20 s limit exact. What the banner asks of the window, a page or
 * a toast, lands in a journal of strings.
 */
#include "fake_scheduler.h"

#include "domain/group_call/group_call_presence_tracker.h"
#include "features/group_call/group_call_banner_model.h"
#include "features/group_call/group_call_bar_model.h"

#include <QJsonObject>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Writes the parameters behind the key, so a test sees both which text was chosen and what was
// filled in: "group.callPeople" with n = 3 becomes "group.callPeople[n=3]".
QString keyed(const QString& key, const TranslateParams& params)
{
    QString text = key;
    for (const auto& [name, value] : params)
        text += u'[' + name + u'=' + value + u']';
    return text;
}

// A "sfuRoom" frame's data: a call that starts (or runs) in group g<room>.
QJsonObject frame(const QString& room, const QString& callId, bool started, int members = -1,
                  const QString& starter = QStringLiteral("Bob"))
{
    QJsonObject data{{QStringLiteral("room_id"), room},
                     {QStringLiteral("live"), true},
                     {QStringLiteral("call_id"), callId},
                     {QStringLiteral("started"), started},
                     {QStringLiteral("name"), QStringLiteral("Team ") + room},
                     {QStringLiteral("starter"), starter},
                     {QStringLiteral("epoch"), 1}};
    // A negative count leaves the key out instead of sending -1. The strip then has no number to
    // show and falls back to "group.callInProgress".
    if (members >= 0)
        data.insert(QStringLiteral("members"), members);
    return data;
}

// The services built here capture this object and point to its tracker and scheduler, so it must
// outlive the model. Each test declares it before the banner or bar, which are therefore destroyed
// first. The clock comes before the scheduler, and the scheduler before the tracker, because each
// is built from the one above it.
struct Window {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    GroupCallPresenceTracker presence{
        [](QString, QStringList) -> QCoro::Task<std::optional<bool>> { co_return true; },
        scheduler};
    bool busy = false;
    std::function<void()> busyChanged;
    QStringList journal;

    GroupCallBannerModel::Services banner()
    {
        GroupCallBannerModel::Services s;
        s.translate = keyed;
        s.presence = &presence;
        s.scheduler = &scheduler;
        s.callBusy = [this] { return busy; };
        s.watchBusy = [this](QObject*, std::function<void()> changed) { busyChanged = changed; };
        s.push = [this](const QString& route) { journal << QStringLiteral("push ") + route; };
        s.toast = [this](const QString& text) { journal << QStringLiteral("toast ") + text; };
        return s;
    }

    void setBusy(bool on)
    {
        // The flag changes before the callback runs, because the banner reads it again through
        // callBusy.
        busy = on;
        if (busyChanged)
            busyChanged();
    }
};

} // namespace

class TestGroupCallHosts : public QObject {
    Q_OBJECT

private slots:
    // A new invitation is offered for 20 s; a notification that repeats it
    // does not start its time again.
    void theBannerOffersAnInvitationFor20Seconds()
    {
        Window w;
        GroupCallBannerModel banner;
        banner.attach(w.banner());
        QVERIFY(!banner.shown());
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), true), {});
        QVERIFY(banner.shown());
        QCOMPARE(banner.title(), QStringLiteral("Team 1"));
        QCOMPARE(banner.hint(), QStringLiteral("group.callLiveHint[name=Bob]"));
        w.scheduler.advance(15'000);
        // The repeat comes at 15 s. Had it started the time again, the banner would stay until 35
        // s; the 5 s below bring the total to 20 s, and it must be gone.
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), false, 2), {});
        QVERIFY(banner.shown());
        w.scheduler.advance(5'000);
        QVERIFY(!banner.shown());
        // The call stays live, only its invitation went.
        QVERIFY(w.presence.liveIn(QStringLiteral("group-1")));
    }

    // During a one-to-one call the card is hidden while its time runs: it
    // shows for what is left of the 20 s once that call ends.
    void aOneToOneCallHidesTheBannerWhileItsTimeRuns()
    {
        Window w;
        GroupCallBannerModel banner;
        banner.attach(w.banner());
        w.setBusy(true);
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), true), {});
        QVERIFY(!banner.shown());
        w.scheduler.advance(12'000);
        w.setBusy(false);
        QVERIFY(banner.shown());
        // 12 s hidden and 8 s shown make the full 20 s, so the hidden part counted.
        w.scheduler.advance(8'000);
        QVERIFY(!banner.shown());
    }

    void joiningAndIgnoring_data()
    {
        QTest::addColumn<bool>("join");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("journal");
        // The name goes into a URL query, so the blank of "Team 1" must arrive as %20.
        QTest::newRow("join") << true << false
                              << QStringList{"push /message/group/call?id=group-1&name=Team%201"};
        QTest::newRow("join during a one-to-one call") << true << true
                                                       << QStringList{"toast group.callBusy"};
        QTest::newRow("ignore") << false << false << QStringList{};
    }
    // Joining or ignoring dismisses the invitation first; joining opens the
    // page unless a one-to-one call is active.
    void joiningAndIgnoring()
    {
        QFETCH(bool, join);
        QFETCH(bool, busy);
        QFETCH(QStringList, journal);
        Window w;
        GroupCallBannerModel banner;
        banner.attach(w.banner());
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), true), {});
        // The flag is written directly and not through setBusy, so the banner hears nothing of it.
        // The toast row passes only if join() asks callBusy at the moment of the press.
        w.busy = busy;
        if (join)
            banner.join();
        else
            banner.ignore();
        QCOMPARE(w.journal, journal);
        QVERIFY(!w.presence.pendingInvite());
        QVERIFY(!banner.invite());
        QVERIFY(!banner.timing());
    }

    // The chat's strip follows the tracker: nothing, then the live call with
    // its count, then nothing once the call ends.
    void theChatBarFollowsTheLiveCall()
    {
        Window w;
        GroupCallBarModel bar;
        GroupCallBarModel::Services s;
        s.translate = keyed;
        s.presence = &w.presence;
        bar.attach(s);
        bar.setConversationId(QStringLiteral("group-1"));
        QVERIFY(!bar.shown());
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), true), {});
        QVERIFY(bar.shown());
        QCOMPARE(bar.text(), QStringLiteral("group.callInProgress"));
        QCOMPARE(bar.action(), QStringLiteral("group.callLiveJoin"));
        w.presence.onRoomEvent(frame(QStringLiteral("1"), QStringLiteral("c1"), false, 3), {});
        QCOMPARE(bar.text(), QStringLiteral("group.callPeople[n=3]"));
        // Another group's call is not this chat's.
        bar.setConversationId(QStringLiteral("group-2"));
        QVERIFY(!bar.shown());
        bar.setConversationId(QStringLiteral("group-1"));
        QJsonObject ended = frame(QStringLiteral("1"), QStringLiteral("c1"), false, 0);
        // frame() has already set "live" to true; insert replaces the value of an existing key.
        ended.insert(QStringLiteral("live"), false);
        w.presence.onRoomEvent(ended, {});
        QVERIFY(!bar.shown());
    }
};

QTEST_GUILESS_MAIN(TestGroupCallHosts)
#include "tst_group_call_hosts.moc"
