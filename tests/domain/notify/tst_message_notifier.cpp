/*
 * Sends incoming messages through the notifier and checks which outputs they reach: sound,
 * vibration or the presenter, each a fake that records what it was asked to do. With the window in
 * front a message goes to sound and vibration, and with the window behind it goes to the
 * presenter. Two tests push several messages through an announcement chain and check their order
 * and what happens after a failure. The remaining tables call the functions that make the body
 * text and read push data directly, with no notifier involved.
 */
#include "core/audio/remote_sound_alerter.h"
#include "core/platform/app_foreground.h"
#include "core/util/clock.h"
#include "domain/notify/message_notification_rules.h"
#include "domain/notify/announcement_chain.h"
#include "domain/notify/message_notifier.h"
#include "fake_audio_player.h"
#include "fake_haptic_feedback.h"
#include "log_capture.h"
#include "recording_notification_presenter.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeAudioPlayerFactory;
using tessaro::test::FakeHapticFeedback;
using tessaro::test::LogCapture;
using tessaro::test::RecordingNotificationPresenter;
using tessaro::test::TaskProbe;

// Lets the tables below use both types as columns, which addColumn and QFETCH handle by meta-type.
Q_DECLARE_METATYPE(Message)
Q_DECLARE_METATYPE(AppSetting)

namespace {

const QString kMe = QStringLiteral("me");
const QString kSound = QStringLiteral("https://api.example/static/voice/notify.mp3");

// A few English texts; any other key comes back as itself.
QString translate(const QString& key, const TranslateParams&)
{
    static const QHash<QString, QString> texts = {
        {"common.image", "Image"},
        {"common.webrtc", "Call"},
        {"common.videoCalling", "Video call"},
        {"common.voiceCalling", "Voice call"},
        {"common.nonsupportMsg", "Unsupported message"},
        {"user.systemNotice", "System notices"},
    };
    // An unknown key returns itself, so a text missing from the table shows up as its key in a
    // failed comparison.
    return texts.value(key, key);
}

// Takes the ids before the texts; for a one-to-one message from someone else the conversation id
// equals the sender's id. Leaving out isGroup gives a one-to-one message.
Message messageOf(const QString& conversationId, const QString& fromId, const QString& fromName,
                  const QString& type, const QString& content, qint64 isGroup = 0)
{
    Message m;
    m.conversationId = conversationId;
    m.fromUserId = fromId;
    m.fromUserName = fromName;
    m.type = type;
    m.content = content;
    m.isGroup = isGroup;
    return m;
}

// "none", or "<id>|<name>|<isNotice>".
std::optional<Conversation> conversationOf(const QString& text)
{
    if (text == u"none")
        return std::nullopt;
    // Missing parts read as empty text and 0, and empty parts are kept, so "u2||1" is a
    // conversation without a name that still notifies. In the last part 1 lets messages through
    // and 0 means muted.
    const QStringList parts = text.split(u'|');
    Conversation c;
    c.id = parts.value(0);
    c.displayName = parts.value(1);
    c.isNotice = parts.value(2).toLongLong();
    return c;
}

// Starts from the default settings and changes just the two switches that matter here.
AppSetting settingOf(bool sound, bool vibrate)
{
    return AppSetting{}.copyWith({.voiceStatus = sound, .vibrateStatus = vibrate});
}

QString bodyOf(const Message& m)
{
    return notificationBodyOf(m, translate);
}

// The notifier over fake sound and vibration, its shows written into `shown`.
struct Announcer {
    explicit Announcer(bool inFront) : foreground(inFront) {}

    FakeAudioPlayerFactory audio;
    FakeHapticFeedback haptics;
    const SystemClock clock;
    RemoteSoundAlerter alerter{audio, haptics, clock, kSound};
    QStringList shown;
    RecordingNotificationPresenter recorder{shown};
    const AppForeground foreground;
    LiveMessageNotifier notifier{recorder, alerter, foreground, translate};
};

} // namespace

class TestMessageNotifier : public QObject {
    Q_OBJECT

private slots:
    void announces_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<Message>("message");
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<AppSetting>("setting");
        QTest::addColumn<int>("impacts");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<QStringList>("presenter");

        const Message fromBob = messageOf("u2", "u2", "Bob", "text", "hello");
        // The journal of one sound. The leading 0 is the index of the player, the one that
        // player(0) returns.
        const QStringList sound{"0:setSource " + kSound, "0:play"};
        const AppSetting both = settingOf(true, true);

        QTest::newRow("own message, window in front")
            << "u2|Bob|1" << messageOf("u2", kMe, "Me", "text", "hi") << true << both << 0
            << QStringList{} << QStringList{};
        // There is no conversation to be muted here, so the sender being this user is the only
        // reason for silence.
        QTest::newRow("own message in the system conversation, window behind")
            << "none" << messageOf("system", kMe, "", "text", "hi") << false << both << 0
            << QStringList{} << QStringList{};
        // A mention of this user does not break through a muted conversation, in front or behind.
        Message mention = fromBob;
        mention.atUsers = {kMe};
        QTest::newRow("muted conversation, a mention, window in front")
            << "u2|Bob|0" << mention << true << both << 0 << QStringList{} << QStringList{};
        QTest::newRow("muted conversation, a mention, window behind")
            << "u2|Bob|0" << mention << false << both << 0 << QStringList{} << QStringList{};
        QTest::newRow("in front: sound and vibration, no notification")
            << "u2|Bob|1" << fromBob << true << both << 1 << sound << QStringList{};
        QTest::newRow("in front with both switches off: nothing at all")
            << "u2|Bob|1" << fromBob << true << settingOf(false, false) << 0 << QStringList{}
            << QStringList{};
        QTest::newRow("in front with vibration only")
            << "u2|Bob|1" << fromBob << true << settingOf(false, true) << 1 << QStringList{}
            << QStringList{};
        QTest::newRow("in front with sound only")
            << "u2|Bob|1" << fromBob << true << settingOf(true, false) << 0 << sound
            << QStringList{};
        // Both switches are on, yet with the window behind neither sound nor vibration comes from
        // here. The stored name Bobby is preferred to the sender's name Bob.
        QTest::newRow("behind: the notification only, titled by the conversation")
            << "u2|Bobby|1" << fromBob << false << both << 0 << QStringList{}
            << QStringList{"show MessageNotification(u2, Bobby, hello)"};
        // Without a stored conversation the sender's name is used, trimmed of its blanks, and the
        // image is shown as its label instead of its file name.
        QTest::newRow("behind, conversation not stored yet: titled by the sender")
            << "none" << messageOf("u3", "u3", "  Carol ", "image", "a.png") << false << both << 0
            << QStringList{} << QStringList{"show MessageNotification(u3, Carol, [Image])"};
        // A stored conversation without a name falls back to its id, not to the sender's name,
        // although the message has one.
        QTest::newRow("behind, conversation without a name: its id")
            << "u2||1" << fromBob << false << both << 0 << QStringList{}
            << QStringList{"show MessageNotification(u2, u2, hello)"};
        // A blank sender name counts as none. The system conversation then has a translated title
        // of its own, whereas the next row, an ordinary conversation, has nothing left to use and
        // shows nothing.
        QTest::newRow("behind, system notice without a sender name")
            << "none" << messageOf("system", "admin", " ", "text", "maintenance") << false << both
            << 0 << QStringList{}
            << QStringList{"show MessageNotification(system, System notices, maintenance)"};
        QTest::newRow("behind, no conversation and no sender name: nothing")
            << "none" << messageOf("u4", "u4", "", "text", "hi") << false << both << 0
            << QStringList{} << QStringList{};
    }

    void announces()
    {
        QFETCH(QString, conversation);
        QFETCH(Message, message);
        QFETCH(bool, inFront);
        QFETCH(AppSetting, setting);
        QFETCH(int, impacts);
        QFETCH(QStringList, sounds);
        QFETCH(QStringList, presenter);

        Announcer a(inFront);
        a.audio.completePlaysAtOnce(true);

        TaskProbe<> probe(
            a.notifier.onIncoming(conversationOf(conversation), message, kMe, setting));
        // The task is finished as soon as the call returns, so the three records can be compared
        // without running an event loop.
        QVERIFY(probe.succeeded());
        QCOMPARE(a.haptics.impacts(), impacts);
        QCOMPARE(a.audio.journal(), sounds);
        QCOMPARE(a.shown, presenter);
    }

    // The failure reaches the frame handling that called, which logs it.
    void failingShowReachesTheCaller()
    {
        Announcer a(false);
        // Every show fails. The window is behind, so the message does go to the presenter.
        a.recorder.failsOn = [](const QString&) { return true; };

        TaskProbe<> probe(a.notifier.onIncoming(
            std::nullopt, messageOf("u2", "u2", "Bob", "text", "hello"), kMe, AppSetting{}));
        // The notifier passes the presenter's error on with its text intact instead of swallowing
        // it.
        QVERIFY(probe.failed());
        QCOMPARE(probe.errorText(), QStringLiteral("no notification service"));
    }

    // In front, a burst of announcements starts at once and in order (each
    // vibrates), and the first one's sound, still playing, keeps the rest
    // silent: one sound. A message after it ends plays again.
    void aBurstInFrontPlaysOneSound()
    {
        Announcer a(true);
        AnnouncementChain chain(a.notifier);
        const AppSetting both = settingOf(true, true);
        // The messages differ only in their number, so nothing but the sound still playing can
        // silence the later ones.
        const auto push = [&](int n) {
            chain.push(conversationOf("u2|Bob|1"),
                       messageOf("u2", "u2", "Bob", "text", QStringLiteral("m%1").arg(n)), kMe,
                       both);
        };

        for (int n = 1; n <= 5; ++n)
            push(n);
        // Nothing is queued although the first sound has not ended: the chain does not wait for a
        // sound to finish before taking the next message.
        QCOMPARE(chain.pending(), std::size_t(0));
        QCOMPARE(a.haptics.impacts(), 5);
        QCOMPARE(a.audio.journal(), (QStringList{"0:setSource " + kSound, "0:play"}));

        // Ends the first sound by hand. Until this call the fake player counts as playing, which
        // is what kept messages 2 to 5 silent.
        a.audio.player(0)->complete();
        push(6);
        QCOMPARE(a.audio.journal().count(QStringLiteral("0:play")), 2);
        QVERIFY(a.shown.isEmpty());
    }

    // Behind, the notifications are shown one after another in the
    // messages' order, each once the one before it was shown; one that
    // fails is logged and the next one still shows.
    void notificationsBehindShowOneAfterAnother()
    {
        Announcer a(false);
        // Each show now stays unfinished until releaseShow is called, which makes the waiting of
        // the others visible.
        a.recorder.holdShows = true;
        // The show is written into the list before this is asked, so a size of 2 means the second
        // notification is the one that fails.
        a.recorder.failsOn = [&a](const QString&) { return a.shown.size() == 2; };
        AnnouncementChain chain(a.notifier);
        LogCapture log;
        const auto shownOf = [](int n) {
            return QStringLiteral("show MessageNotification(u2, Bob, m%1)").arg(n);
        };

        for (int n = 1; n <= 4; ++n)
            chain.push(conversationOf("u2|Bob|1"),
                       messageOf("u2", "u2", "Bob", "text", QStringLiteral("m%1").arg(n)), kMe,
                       settingOf(true, true));
        // One is on screen and held, and the other three wait; the one being shown is not counted
        // as pending.
        QCOMPARE(a.shown, QStringList{shownOf(1)});
        QCOMPARE(a.recorder.heldShows(), 1);
        QCOMPARE(chain.pending(), std::size_t(3));

        // Finishing the first lets the second start. It fails at once, so it is never held, and
        // the third starts within the same call.
        a.recorder.releaseShow();
        // The second one failed as it was shown; the third waits.
        QCOMPARE(a.shown, (QStringList{shownOf(1), shownOf(2), shownOf(3)}));
        QCOMPARE(log.linesContaining(QStringLiteral("新消息通知失败：no notification service")).size(), 1);
        a.recorder.releaseShow();
        QCOMPARE(a.shown, (QStringList{shownOf(1), shownOf(2), shownOf(3), shownOf(4)}));
        // Ends the fourth show. After it nothing is queued or held, so the failure in the middle
        // has not left the chain stuck.
        a.recorder.releaseShow();
        QCOMPARE(chain.pending(), std::size_t(0));
        QCOMPARE(a.recorder.heldShows(), 0);
        // The switches were on for all four messages, but with the window behind neither was used.
        QCOMPARE(a.haptics.impacts(), 0);
        QVERIFY(a.audio.journal().isEmpty());
    }

    void bodies_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("body");

        // In a group the sender's name goes before the text, and the text is trimmed first.
        QTest::newRow("group text from Ann")
            << messageOf("group-1", "u5", "Ann", "text", " hello ", 1) << "Ann: hello";
        // A blank name is left out together with its colon; otherwise the body would begin with ":
        // ".
        QTest::newRow("group text from a blank sender name")
            << messageOf("group-1", "u5", "   ", "text", "hello", 1) << "hello";
        QTest::newRow("group picture from Ann")
            << messageOf("group-1", "u5", "Ann", "image", "/a.png", 1) << "Ann: [Image]";
        QTest::newRow("one-to-one text keeps no sender")
            << messageOf("u5", "u5", "Ann", "text", "hello") << "hello";
        // Text that is empty after trimming gets the label for unsupported messages, and unlike
        // the picture above it does so without the sender.
        QTest::newRow("empty text in a group: the label without a sender")
            << messageOf("group-1", "u5", "Ann", "text", "  ", 1) << "[Unsupported message]";
        QTest::newRow("unknown kind")
            << messageOf("u5", "u5", "Ann", "poll", "x") << "[Unsupported message]";
        // A peer's line breaks, escapes and direction overrides, typed or
        // through emoji tokens, never reach the one-line body.
        QTest::newRow("tokens that break the line or turn the text")
            << messageOf("group-1", "u5", "An\nn\u202e", "text", "a[!a]b[!1b]c[!202e]d[!2029]e", 1)
            << "An n: a bcd e";

        Message video = messageOf("u5", "u5", "Ann", "webrtc", "");
        video.ext = {{"type", 1}};
        QTest::newRow("call record with ext type 1") << video << "[Video call]";
        // The type may arrive as a number or as text, and both forms must read the same.
        Message videoText = video;
        videoText.ext = {{"type", "1"}};
        QTest::newRow("call record with ext type \"1\"") << videoText << "[Video call]";
        Message voice = video;
        // A type of 0 is a value of its own, the voice call. It must not be taken for a missing
        // type, which gives the plain call label in the row after it.
        voice.ext = {{"type", 0}};
        QTest::newRow("call record with ext type 0") << voice << "[Voice call]";
        Message plain = video;
        plain.ext = {{"duration", 12}};
        QTest::newRow("call record without ext type") << plain << "[Call]";
        Message groupCall = plain;
        groupCall.isGroup = 1;
        QTest::newRow("call record in a group from Ann") << groupCall << "Ann: [Call]";
    }

    void bodies()
    {
        QFETCH(Message, message);
        QFETCH(QString, body);
        QCOMPARE(bodyOf(message), body);
    }

    void fromPush_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("contactId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");

        const auto json = [](const QJsonObject& o) {
            return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        };
        // A one-to-one message to this user: toContactId is the receiver, so the notification has
        // to carry u2, the other side, as its conversation.
        const QJsonObject fromBob{
            {"id", 7},
            {"msg_id", "m7"},
            {"type", "text"},
            {"content", "see you"},
            {"toContactId", kMe},
            {"toUser", "u2"},
            {"fromUser", QJsonObject{{"id", "u2"}, {"displayName", "Bob"}}},
        };
        QJsonObject withContact = fromBob;
        withContact["contactInfo"] = QJsonObject{{"displayName", " Bobby "}};
        // The push fields all say "ignored", so any of them leaking into the result would be seen.
        // The contact's name is trimmed and goes before the sender's.
        QTest::newRow("valid payload: the contact's name and the message")
            << json(withContact) << "ignored"
            << "ignored"
            << "ignored"
            << "MessageNotification(u2, Bobby, see you)";
        // A contactInfo of the wrong type is treated as absent, and the rest of the payload is
        // still used.
        QJsonObject oddContact = fromBob;
        oddContact["contactInfo"] = "Bobby";
        QTest::newRow("contactInfo not an object: the sender's name")
            << json(oddContact) << ""
            << ""
            << ""
            << "MessageNotification(u2, Bob, see you)";
        // Here the conversation is the group in toContactId, not the sender. The title is the
        // group's name, while the sender, known only by realname, appears in the body.
        QJsonObject group{
            {"id", 8},
            {"type", "image"},
            {"content", "/a.png"},
            {"is_group", 1},
            {"toContactId", "group-1"},
            {"fromUser", QJsonObject{{"id", "u5"}, {"realname", "Ann"}}},
            {"contactInfo", QJsonObject{{"displayName", "Team"}}},
        };
        QTest::newRow("group picture") << json(group) << ""
                                       << ""
                                       << ""
                                       << "MessageNotification(group-1, Team, Ann: [Image])";
        QJsonObject own = fromBob;
        own["fromUser"] = QJsonObject{{"id", kMe}, {"displayName", "Me"}};
        own["toContactId"] = "u2";
        // The push fields would be enough for a notification, but a payload that can be read
        // decides alone: a message sent by this user gives none.
        QTest::newRow("own message") << json(own) << "u2"
                                     << "Bob"
                                     << "hi"
                                     << "none";
        // When the payload cannot be parsed the three push fields take its place, each trimmed of
        // surrounding blanks.
        QTest::newRow("not JSON, with contact_id, title and content")
            << "{not json"
            << " u9 "
            << " Dora "
            << " are you there? "
            << "MessageNotification(u9, Dora, are you there?)";
        // Valid JSON that is not an object is no more use than broken text and takes the same way
        // out.
        QTest::newRow("a JSON array, with contact_id, title and content")
            << "[1,2]"
            << "u9"
            << "Dora"
            << "hi"
            << "MessageNotification(u9, Dora, hi)";
        QTest::newRow("no payload, with contact_id, title and content")
            << ""
            << "u9"
            << "Dora"
            << "hi"
            << "MessageNotification(u9, Dora, hi)";
        // A contact_id of blanks counts as missing, and without it there is no conversation to
        // notify about, whatever the title says.
        QTest::newRow("unusable payload and no contact_id") << "{not json"
                                                            << "  "
                                                            << "Dora"
                                                            << "hi"
                                                            << "none";
        QTest::newRow("no title anywhere") << ""
                                           << "u9"
                                           << " "
                                           << "hi"
                                           << "none";
        QJsonObject nameless = fromBob;
        nameless["fromUser"] = QJsonObject{{"id", "u2"}};
        // The fields are filled one by one: the title comes from the push data, but the id and the
        // content still come from the payload.
        QTest::newRow("payload without names falls back to the push title")
            << json(nameless) << ""
            << "Bob (push)"
            << ""
            << "MessageNotification(u2, Bob (push), see you)";
    }

    void fromPush()
    {
        QFETCH(QString, payload);
        QFETCH(QString, contactId);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, expected);

        PushData data{{"contact_id", contactId}, {"title", title}, {"content", content}};
        // An empty column stands for push data without a payload key at all, not for a key with
        // empty text.
        if (!payload.isEmpty())
            data.insert("payload", payload);
        const std::optional<MessageNotification> n =
            messageNotificationFromPush(data, kMe, translate);
        // Comparing the printed form lets one column cover id, title and body as well as the case
        // without a notification.
        QCOMPARE(n ? n->toString() : QStringLiteral("none"), expected);
    }
};

QTEST_GUILESS_MAIN(TestMessageNotifier)
#include "tst_message_notifier.moc"
