/*
 * Sends push maps through the push handler and checks three results: the operations recorded by
 * the presenter, the tagged log lines, and the two current call ids left behind. Small builders
 * make the maps and the JSON frames inside them, and a rig supplies a fixed clock, a recording
 * presenter and private ids, so the rows of the main table do not affect each other. A row's ids
 * are put in place before the push, because whether a closing frame takes effect depends on them.
 * The last tests go through the background entry instead, with a preference store behind it and a
 * scripted messaging runtime.
 */
#include "core/i18n/app_i18n.h"
#include "core/store/credential_store.h"
#include "domain/notify/push_background_entry.h"
#include "domain/notify/push_notification_handler.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "recording_notification_presenter.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QTest>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::RecordingNotificationPresenter;
using tessaro::test::TaskProbe;

namespace {

const QString kMe = QStringLiteral("me");
constexpr qint64 kNow = 1'700'000'000'000; // 2023-11-14T22:13:20 UTC

// QJsonObject keeps its keys sorted, so building the same frame twice gives the same text. The row
// that calls callSignal() once for the push and again for the expected journal entry relies on
// this.
QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Takes the signal id and the message id separately, so that a row can blank the first and show
// the second taking its place. sentAt is in milliseconds, like kNow.
QString callSignal(const QString& fromId, qint64 sentAt, const QString& id = "c1",
                   const QString& msgId = "m1")
{
    return json({{"type", "webrtc"},
                 {"id", id},
                 {"msg_id", msgId},
                 {"extends", QJsonObject{{"event", "calling"}}},
                 {"fromUser", QJsonObject{{"id", fromId}, {"displayName", "Bob"}}},
                 {"sendTime", sentAt}});
}

// The call id sits inside "extends" here, not at the top level as in callSignal(). The inviter has
// a display name but no id.
QString groupFrame(qint64 sentAt)
{
    return json({{"type", "group_call"},
                 {"extends", QJsonObject{{"event", "groupCalling"}, {"call_id", "g-call"}}},
                 {"fromUser", QJsonObject{{"displayName", "Ann"}}},
                 {"toContactId", "group-1"},
                 {"sendTime", sentAt}});
}

// The sender decides the contact: a message from "u2" has "me" as toContactId, and one from "me"
// has "u2". The handler's user id is "me" too, so passing kMe makes an own message.
QString messagePayload(const QString& fromId)
{
    return json({{"id", 7},
                 {"type", "text"},
                 {"content", "see you"},
                 {"toContactId", fromId == kMe ? QStringLiteral("u2") : kMe},
                 {"toUser", fromId == kMe ? kMe : fromId},
                 {"fromUser", QJsonObject{{"id", fromId}, {"displayName", "Bob"}}}});
}

QVariantMap call(const QString& event, const QVariantMap& more)
{
    QVariantMap push{{"type", "webrtc"}, {"event", event}};
    // Entries in more replace those with the same key, so a caller could also override the type or
    // the event.
    push.insert(more);
    return push;
}

QVariantMap group(const QString& event, const QVariantMap& more)
{
    QVariantMap push{{"type", "group_call"}, {"event", event}};
    push.insert(more);
    return push;
}

// A few English texts; anything else comes back as the fallback, else the key.
QString english(const QString& key, const QString& fallback)
{
    static const QHash<QString, QString> texts = {
        {"call.incomingUnknown", "Unknown caller"},
        {"common.voiceCalling", "Voice call"},
        {"group.pushRing", "invites you to a voice call"},
    };
    return texts.value(key, fallback.isEmpty() ? key : fallback);
}

QStringList pushLines(const LogCapture& log)
{
    // Filtering by the tag keeps log lines from other components out of the exact list
    // comparisons.
    return log.linesContaining(QStringLiteral("[推送]"));
}

// A handler over a recording presenter and a fake clock, with call ids of its
// own instead of the process's.
struct HandlerRig {
    FakeClock clock{kNow};
    // Shared by all presenters the rig makes, so that operations of different presenters end up in
    // one list, in the order they happened.
    QStringList journal;
    int presentersMade = 0;
    // Names of the presenter operations that should fail, such as "showIncomingCall". Empty means
    // that none is made to fail.
    QStringList failing;
    PushCallIds ids;
    FallbackTranslate translate = english;
    std::function<QCoro::Task<>()> prepare;

    // The handler gets the address of ids and a factory that captures this, so the rig must stay
    // in place and outlive the handler. The tests set translate and prepare before calling this,
    // as both are handed over here.
    PushNotificationHandler make()
    {
        return PushNotificationHandler({
            .myUserId = [] { return kMe; },
            .translate = translate,
            .prepare = prepare,
            .clock = clock,
            .presenters =
                [this](const Translate&) {
                    ++presentersMade;
                    auto presenter = std::make_unique<RecordingNotificationPresenter>(journal);
                    // The list is looked up when an operation runs, not when the presenter is
                    // made.
                    presenter->failsOn = [this](const QString& op) { return failing.contains(op); };
                    return std::unique_ptr<MessageNotificationPresenter>(std::move(presenter));
                },
            .callIds = &ids,
        });
    }
};

// Returns false when the handler's task does not succeed, so QVERIFY around it turns an exception
// escaping from handle() into a test failure.
bool run(PushNotificationHandler& handler, const QVariantMap& push)
{
    TaskProbe<> probe(handler.handle(push));
    return probe.succeeded();
}

QCoro::Task<> failingPrepare()
{
    throw std::runtime_error("store unreadable");
    // Never reached, but it makes the function a coroutine. Without it the exception would be
    // thrown at the call itself instead of being delivered through the returned task.
    co_return;
}

// The background entry's runtime over a real preference store.
class FakeRuntime final : public PushBackgroundRuntime {
public:
    // Keeps references to all three arguments, so the test must declare them before the runtime.
    FakeRuntime(CredentialStore& store, AppI18n& i18n, const Clock& clock)
        : store_(store), i18n_(i18n), clock_(clock)
    {}
    void ensurePluginsRegistered() override { calls << QStringLiteral("plugins"); }
    [[nodiscard]] bool messagingReady() const override { return ready; }
    QCoro::Task<> initializeMessaging() override
    {
        // Noted before the possible throw, so a failed attempt appears in calls as well. On
        // failure ready stays false.
        calls << QStringLiteral("initialize");
        if (!initializes)
            throw std::runtime_error("no push service");
        ready = true;
        co_return;
    }
    [[nodiscard]] CredentialStore& preferences() override { return store_; }
    [[nodiscard]] AppI18n& translations() override { return i18n_; }
    [[nodiscard]] const Clock& clock() const override { return clock_; }

    QStringList calls;
    bool ready = false;
    bool initializes = true;

private:
    CredentialStore& store_;
    AppI18n& i18n_;
    const Clock& clock_;
};

} // namespace

class TestPushNotificationHandler : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the two current ids before the push, the push, the expected presenter journal
    // and log lines, and the two ids afterwards. An empty id stands for no current call.
    void handles_data()
    {
        QTest::addColumn<QString>("currentCall");
        QTest::addColumn<QString>("currentGroupCall");
        QTest::addColumn<QVariantMap>("push");
        QTest::addColumn<QStringList>("presenter");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("callAfter");
        QTest::addColumn<QString>("groupCallAfter");

        const QString cancelled = "[推送] 主叫已取消这通电话，来电通知已收掉";
        // " c1 " matches the current "c1" once trimmed, so the notification is withdrawn and the
        // current id is cleared.
        QTest::newRow("call cancel with the current id (trimmed)")
            << "c1"
            << "" << call("callCanceled", {{"call_id", " c1 "}})
            << QStringList{"cancelIncomingCall"} << QStringList{cancelled} << ""
            << "";
        // A late cancel for c0 must not silence c1, which is ringing now: no presenter operation
        // runs, the log names both ids and c1 stays current.
        QTest::newRow("call cancel of an earlier call")
            << "c1"
            << "" << call("callCanceled", {{"call_id", "c0"}}) << QStringList{}
            << QStringList{"[推送] 这条收尾帧是上一通的（c0 ≠ c1），不动当前来电"} << "c1"
            << "";
        // Without an id there is nothing to compare, so the cancel applies to whatever call is
        // current.
        QTest::newRow("call cancel without call_id")
            << "c1"
            << "" << call("callCanceled", {}) << QStringList{"cancelIncomingCall"}
            << QStringList{cancelled} << ""
            << "";
        // With no current id the cancel still reaches the presenter. Only two known ids that
        // differ hold it back.
        QTest::newRow("call cancel with no current call")
            << ""
            << "" << call("callCanceled", {{"call_id", "c7"}}) << QStringList{"cancelIncomingCall"}
            << QStringList{cancelled} << ""
            << "";

        const QString ended = "[推送] 群语音已结束，邀请通知已收掉";
        // The two ids are independent: ending group call g1 clears that id and leaves the incoming
        // call c1 alone.
        QTest::newRow("group end with the current id")
            << "c1"
            << "g1" << group("groupCallEnded", {{"call_id", "g1"}})
            << QStringList{"cancelGroupCallRing"} << QStringList{ended} << "c1"
            << "";
        QTest::newRow("group end of an earlier call")
            << ""
            << "g1" << group("groupCallEnded", {{"call_id", "g0"}}) << QStringList{}
            << QStringList{"[推送] 这条结束帧是上一通群语音的（g0 ≠ g1），不动当前邀请"} << ""
            << "g1";
        QTest::newRow("group end without call_id")
            << ""
            << "g1" << group("groupCallEnded", {}) << QStringList{"cancelGroupCallRing"}
            << QStringList{ended} << ""
            << "";

        // Together with the 51 s row this pins the age limit: 50'000 ms still rings, 51'000 ms
        // does not. The name comes from the payload's fromUser, the bracketed text is the
        // translated "common.voiceCalling", and the signal's id c1 becomes the current call.
        const QString ring50 = callSignal("u2", kNow - 50'000);
        QTest::newRow("incoming call sent 50 s ago rings")
            << ""
            << "" << call("calling", {{"payload", ring50}})
            << QStringList{"showIncomingCall (Bob | [Voice call] | " + ring50 + ")"}
            << QStringList{} << "c1"
            << "";
        // The id " " is empty after trimming, so the message id is used instead, and " m9 " is
        // stored as "m9". The payload itself reaches the presenter untrimmed.
        QTest::newRow("incoming call without signal id: its msg_id")
            << ""
            << "" << call("calling", {{"payload", callSignal("u2", kNow, " ", " m9 ")}})
            << QStringList{"showIncomingCall (Bob | [Voice call] | " +
                           callSignal("u2", kNow, " ", " m9 ") + ")"}
            << QStringList{} << "m9"
            << "";
        // kNow is 22:13:20 UTC, and 51 s earlier is the 22:12:29 in the log line. A stale call
        // does not replace the current id, so c0 remains.
        QTest::newRow("incoming call sent 51 s ago is stale")
            << "c0"
            << "" << call("calling", {{"payload", callSignal("u2", kNow - 51'000)}})
            << QStringList{}
            << QStringList{"[推送] 来电已超龄（2023-11-14T22:12:29.000+00:00），不再响铃：u2"}
            << "c0"
            << "";
        // The sender id equals the rig's user id, so nothing rings and no call id is recorded,
        // although the signal is fresh and carries the id c1.
        QTest::newRow("own call")
            << ""
            << "" << call("calling", {{"payload", callSignal(kMe, kNow)}}) << QStringList{}
            << QStringList{"[推送] 这条来电认不出来（或是我自己发的），已跳过"} << ""
            << "";
        // With an unreadable payload the push's own title serves as the caller name, and the raw
        // text is still passed on. There is no signal id to record, and contact_id is not used as
        // one, so the current id stays empty.
        QTest::newRow("incoming call whose payload is not JSON")
            << ""
            << ""
            << call("calling", {{"payload", "{oops"}, {"contact_id", "u9"}, {"title", "Dora"}})
            << QStringList{"showIncomingCall (Dora | [Voice call] | {oops)"} << QStringList{} << ""
            << "";
        // The last fallback for the name is the translated "call.incomingUnknown". The missing
        // payload reaches the presenter as an empty text.
        QTest::newRow("incoming call without payload or title")
            << ""
            << "" << call("calling", {{"contact_id", "u9"}})
            << QStringList{"showIncomingCall (Unknown caller | [Voice call] | )"} << QStringList{}
            << ""
            << "";

        // Group invitations have a longer limit than calls: 120 s still rings and, in the next
        // row, 121 s does not. The title comes from the push, while the inviter Ann and the id
        // g-call come from the frame.
        const QString invite120 = groupFrame(kNow - 120'000);
        QTest::newRow("group invitation sent 120 s ago rings")
            << ""
            << "" << group("groupCalling", {{"payload", invite120}, {"title", "Team"}})
            << QStringList{"showGroupCallRing (Team | Ann invites you to a voice call | " +
                           invite120 + ")"}
            << QStringList{} << ""
            << "g-call";
        // 121 s before 22:13:20 is 22:11:19, the time in the log line. No group id is recorded, so
        // a later end frame has no stale id to be compared with.
        QTest::newRow("group invitation sent 121 s ago is stale")
            << ""
            << "" << group("groupCalling", {{"payload", groupFrame(kNow - 121'000)}})
            << QStringList{}
            << QStringList{"[推送] "
                           "群通话邀请已超龄（2023-11-14T22:11:19.000+00:00），不再响铃：group-1"}
            << ""
            << "";
        // When the frame cannot be read, the call id is taken from the push itself and trimmed, "
        // g5 " becoming "g5". No inviter is known, so the text starts directly with the invitation
        // phrase.
        QTest::newRow("group invitation whose payload is not JSON")
            << ""
            << ""
            << group("groupCalling", {{"payload", "{oops"},
                                      {"call_id", " g5 "},
                                      {"contact_id", "group-5"},
                                      {"title", "Five"}})
            << QStringList{"showGroupCallRing (Five | invites you to a voice call | {oops)"}
            << QStringList{} << ""
            << "g5";

        // The sender's name and the content come from the payload, as the push carries neither a
        // title nor a content of its own.
        QTest::newRow("message push")
            << ""
            << "" << QVariantMap{{"payload", messagePayload("u2")}, {"contact_id", "u2"}}
            << QStringList{"show MessageNotification(u2, Bob, see you)"} << QStringList{} << ""
            << "";
        QTest::newRow("own message")
            << ""
            << "" << QVariantMap{{"payload", messagePayload(kMe)}, {"contact_id", "u2"}}
            << QStringList{} << QStringList{"[推送] 这条推送不该弹通知，已跳过：u2"} << ""
            << "";
        // The push's title and content stand in for the missing payload, with the content trimmed
        // from " hi " to "hi".
        QTest::newRow("message push without payload")
            << ""
            << "" << QVariantMap{{"contact_id", "u9"}, {"title", "Dora"}, {"content", " hi "}}
            << QStringList{"show MessageNotification(u9, Dora, hi)"} << QStringList{} << ""
            << "";
        // No contact, title or content can be found, so nothing is shown. The log line ends after
        // its colon because the contact id is empty.
        QTest::newRow("message push without anything usable")
            << ""
            << "" << QVariantMap{{"payload", "{oops"}} << QStringList{}
            << QStringList{"[推送] 这条推送不该弹通知，已跳过："} << ""
            << "";
        // The type alone does not make a call push. It is shown as a message, and the current call
        // c1 is left as it was.
        QTest::newRow("a call push without event is a message")
            << "c1"
            << ""
            << QVariantMap{{"type", "webrtc"},
                           {"contact_id", "u2"},
                           {"title", "Bob"},
                           {"content", "hi"}}
            << QStringList{"show MessageNotification(u2, Bob, hi)"} << QStringList{} << "c1"
            << "";
        QTest::newRow("a push without type is a message, even with a call event")
            << ""
            << ""
            << QVariantMap{{"event", "calling"},
                           {"contact_id", "u2"},
                           {"title", "Bob"},
                           {"content", "hi"}}
            << QStringList{"show MessageNotification(u2, Bob, hi)"} << QStringList{} << ""
            << "";
        // The number 42 becomes the contact id "42" and 3.5 the content "3.5", so numeric values
        // in the map do not suppress the notification.
        QTest::newRow("values that are not texts are read as texts")
            << ""
            << "" << QVariantMap{{"contact_id", 42}, {"title", "Num"}, {"content", 3.5}}
            << QStringList{"show MessageNotification(42, Num, 3.5)"} << QStringList{} << ""
            << "";
    }

    void handles()
    {
        QFETCH(QString, currentCall);
        QFETCH(QString, currentGroupCall);
        QFETCH(QVariantMap, push);
        QFETCH(QStringList, presenter);
        QFETCH(QStringList, lines);

        HandlerRig rig;
        rig.ids = {currentCall, currentGroupCall};
        PushNotificationHandler handler = rig.make();
        // Starts after the handler is made, so that only lines logged while the push is handled
        // are compared.
        const LogCapture log;
        QVERIFY(run(handler, push));

        QCOMPARE(rig.journal, presenter);
        // Every presenter operation has a presenter of its own.
        QCOMPARE(rig.presentersMade, rig.journal.size());
        QCOMPARE(pushLines(log), lines);
        QTEST(rig.ids.incomingCallId, "callAfter");
        QTEST(rig.ids.groupCallId, "groupCallAfter");
    }

    // One row for each kind of presenter operation. The operation names must match what the
    // recording presenter passes to failsOn, or nothing would fail and the expected line would be
    // absent.
    void presenterFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantMap>("push");
        QTest::addColumn<QString>("line");

        QTest::newRow("ring") << "showIncomingCall"
                              << call("calling", {{"payload", callSignal("u2", kNow)}})
                              << "[推送] 弹来电通知失败：no notification service";
        QTest::newRow("call cancel") << "cancelIncomingCall" << call("callCanceled", {})
                                     << "[推送] 收掉来电通知失败：no notification service";
        QTest::newRow("invitation")
            << "showGroupCallRing" << group("groupCalling", {{"payload", groupFrame(kNow)}})
            << "[推送] 弹群通话邀请失败：no notification service";
        QTest::newRow("group end") << "cancelGroupCallRing" << group("groupCallEnded", {})
                                   << "[推送] 收掉群通话邀请失败：no notification service";
        QTest::newRow("message") << "show"
                                 << QVariantMap{{"contact_id", "u9"},
                                                {"title", "Dora"},
                                                {"content", "hi"}}
                                 << "[推送] 弹通知失败：no notification service";
    }

    void presenterFailuresAreLogged()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantMap, push);
        HandlerRig rig;
        rig.failing = {operation};
        PushNotificationHandler handler = rig.make();
        const LogCapture log;
        // The push still counts as handled: a presenter's exception ends in the log and does not
        // leave handle().
        QVERIFY(run(handler, push));
        QFETCH(QString, line);
        QCOMPARE(pushLines(log), QStringList{line});
    }

    // The first push prepares the handler; a failure is logged once and the
    // push is still handled.
    void preparesOnce()
    {
        HandlerRig rig;
        int prepared = 0;
        rig.prepare = [&prepared] {
            ++prepared;
            return failingPrepare();
        };
        PushNotificationHandler handler = rig.make();
        const LogCapture log;
        const QVariantMap push{{"contact_id", "u9"}, {"title", "Dora"}, {"content", "hi"}};
        QVERIFY(run(handler, push));
        QVERIFY(run(handler, push));
        // Two pushes, one preparation: a failed preparation is not tried again on the second push.
        QCOMPARE(prepared, 1);
        QCOMPARE(pushLines(log),
                 QStringList{"[推送] 后台 isolate 准备失败（用服务端预览兜底）：store unreadable"});
        // Both pushes were shown, including the first, whose preparation had just failed.
        QCOMPARE(rig.journal.size(), 2);
    }

    // With no translations loadable the invitation reads with the built-in
    // Chinese texts.
    void noTranslationsUseTheChineseFallbacks()
    {
        // No language is loaded into it, so each lookup falls through to the fallback text given
        // by the handler.
        AppI18n i18n;
        HandlerRig rig;
        rig.translate = translateFromI18n(i18n);
        rig.prepare = [] { return failingPrepare(); };
        PushNotificationHandler handler = rig.make();
        // The frame has neither a sender name nor a send time. It rings all the same, so a missing
        // time does not count as stale.
        const QString frame = json({{"type", "group_call"},
                                    {"extends", QJsonObject{{"event", "groupCalling"}}},
                                    {"toContactId", "group-1"}});
        QVERIFY(run(handler, group("groupCalling", {{"payload", frame}})));
        QCOMPARE(rig.journal,
                 QStringList{"showGroupCallRing (群语音通话 | 邀请你加入群语音 | " + frame + ")"});
    }

    void translateFromI18nPrefersTheTable()
    {
        AppI18n i18n;
        // The function is made before the language is loaded and used again afterwards, so it has
        // to look into the table on each call. The order is the table, then the fallback, then the
        // key itself when the fallback is empty.
        const FallbackTranslate translate = translateFromI18n(i18n);
        QCOMPARE(translate("common.image", "fallback"), QStringLiteral("fallback"));
        QCOMPARE(translate("common.image", ""), QStringLiteral("common.image"));
        i18n.load(QStringLiteral("en"));
        QCOMPARE(translate("common.image", "fallback"), QStringLiteral("Image"));
    }

    // The entry opens the store, loads the stored language and reads the
    // signed-in user from the store: the user's own message is skipped.
    void handlesWithTheStoredUserAndLanguage()
    {
        PreferenceFixture prefs;
        {
            // The inner block ends the writing window before the entry's store is created, so the
            // values must come back from the stored preferences and not from shared memory
            // objects.
            const auto writer = prefs.openWindow();
            TaskProbe<> user(writer->saveUserInfo({{"user_id", kMe}, {"realname", "Me"}}));
            TaskProbe<> language(writer->saveLanguage(QStringLiteral("de")));
            // Both saves finish asynchronously, so the preferences are settled repeatedly, for at
            // most 5000 ms. done() is also true for a failed save, which is why success is checked
            // separately afterwards.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    prefs.settle();
                    return user.done() && language.done();
                },
                5000));
            QVERIFY(user.succeeded() && language.succeeded());
        }
        CredentialStore store(prefs.openBackend());
        AppI18n i18n;
        FakeRuntime runtime(store, i18n, prefs.clock);
        const LogCapture log;
        TaskProbe<> probe(firebaseMessagingBackgroundHandler(
            {{{"payload", messagePayload(kMe)}, {"contact_id", "u2"}}}, runtime));
        QVERIFY(probe.succeeded());
        // The order matters: plugins are registered before messaging is initialized.
        // Initialization runs here because the runtime starts with ready set to false.
        QCOMPARE(runtime.calls, (QStringList{"plugins", "initialize"}));
        QVERIFY(store.isInitialized());
        QCOMPARE(i18n.code(), QStringLiteral("de"));
        QCOMPARE(pushLines(log), QStringList{"[推送] 这条推送不该弹通知，已跳过：u2"});
    }

    // A messaging failure ends the entry early: it is logged, the store stays unopened and the
    // push is dropped, yet the task itself succeeds.
    void droppedWhenMessagingCannotStart()
    {
        PreferenceFixture prefs;
        CredentialStore store(prefs.openBackend());
        AppI18n i18n;
        FakeRuntime runtime(store, i18n, prefs.clock);
        runtime.initializes = false;
        const LogCapture log;
        TaskProbe<> probe(firebaseMessagingBackgroundHandler(
            {{{"contact_id", "u9"}, {"title", "Dora"}, {"content", "hi"}}}, runtime));
        QVERIFY(probe.succeeded());
        QVERIFY(!store.isInitialized());
        QCOMPARE(pushLines(log),
                 QStringList{"[推送] 后台 isolate 初始化 Firebase 失败：no push service"});
    }

    // Reading the user id before the store is opened gives an empty text rather than an error.
    void myUserIdOfAnUnopenedStoreIsEmpty()
    {
        PreferenceFixture prefs;
        const CredentialStore store(prefs.openBackend());
        QCOMPARE(myUserIdFromStore(store), QString());
    }
};

// The tests need no GUI application object. The include below is required because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestPushNotificationHandler)
#include "tst_push_notification_handler.moc"
