/*
 * Checks how a group call invitation is read from a push or from the signalling frame itself, how
 * long it counts as fresh, and how it is worded as a notification. A push is a flat map whose
 * "payload" may carry the frame as JSON text. invitation() builds the frame and ringPush() the
 * push around it, with different values in each, so an expected line shows which source a field
 * came from. Qt Test runs each slot once per row of its _data partner, and the rows share no
 * state.
 */
#include "domain/group_call/group_call_push.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

// Milliseconds since the epoch. The freshness rows count back and forth from this fixed value, so
// no clock is read.
constexpr qint64 kNow = 1'700'000'000'000;

QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The blanks around the texts are deliberate: they are gone in the expected
// "group-1|Team|Ann|c1|1700000000000". The frame's own id, m1, differs from the call_id, so a row
// can tell which of the two was used.
QJsonObject invitation()
{
    return {
        {"type", "group_call"},
        {"extends",
         QJsonObject{{"event", "groupCalling"}, {"call_id", " c1 "}, {"name", " Team "}}},
        {"fromUser", QJsonObject{{"displayName", " Ann "}}},
        {"toContactId", " group-1 "},
        {"id", "m1"},
        {"sendTime", kNow},
    };
}

// "none", or "<conversation>|<name>|<caller>|<call id>|<sent at or none>".
QString summaryOf(const std::optional<GroupCallPush>& push)
{
    if (!push)
        return QStringLiteral("none");
    // An empty field leaves nothing between its bars, as the caller does in "group-9|Push
    // title||p1|none".
    return QStringList{push->conversationId, push->name, push->callerName, push->callId,
                       push->sentAt ? QString::number(*push->sentAt) : QStringLiteral("none")}
        .join(u'|');
}

PushData ringPush(const QString& payload)
{
    PushData push{{"type", "group_call"},
                  {"event", "groupCalling"},
                  {"call_id", " p1 "},
                  {"contact_id", " group-9 "},
                  {"title", " Push title "}};
    // A null string leaves the key out altogether, while an empty but non-null one would still be
    // inserted.
    if (!payload.isNull())
        push.insert("payload", payload);
    return push;
}

} // namespace

class TestGroupCallPush : public QObject {
    Q_OBJECT

private slots:
    // Type and event must both match: the last two rows each spoil one of them.
    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("end");

        QTest::newRow("invitation") << "group_call"
                                    << "groupCalling" << true << false;
        QTest::newRow("end") << "group_call"
                             << "groupCallEnded" << false << true;
        QTest::newRow("another event") << "group_call"
                                       << "calling" << false << false;
        QTest::newRow("another type") << "webrtc"
                                      << "groupCalling" << false << false;
    }

    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, event);
        const PushData push{{"type", type}, {"event", event}, {"call_id", " c1 "}};
        QTEST(isGroupCallRingPush(push), "ring");
        QTEST(isGroupCallEndPush(push), "end");
        // The id is read and trimmed whatever the type and event are; the webrtc row gives c1 too.
        QCOMPARE(groupCallPushIdOf(push), QStringLiteral("c1"));
        // Only an invitation is read as one.
        QCOMPARE(groupCallFromPush(push).has_value(), isGroupCallRingPush(push));
    }

    void pushIdOfAPushWithout() { QCOMPARE(groupCallPushIdOf({}), QString()); }

    void fromPush_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");

        QTest::newRow("the frame") << json(invitation()) << "group-1|Team|Ann|c1|1700000000000";
        QTest::newRow("payload not JSON: the push's values, no send time")
            << "{oops"
            << "group-9|Push title||p1|none";
        // Valid JSON, but not an object, so it is treated like unreadable text.
        QTest::newRow("payload a JSON array") << "[1]"
                                              << "group-9|Push title||p1|none";
        QTest::newRow("no payload") << QString() << "group-9|Push title||p1|none";

        // Replacing "extends" drops the name along with the call_id, so the push's title steps in,
        // while the group, the caller and the send time still come from the frame.
        QJsonObject noCallId = invitation();
        noCallId["extends"] = QJsonObject{{"event", "groupCalling"}};
        QTest::newRow("no call_id in extends: the frame's id, the push's title")
            << json(noCallId) << "group-1|Push title|Ann|m1|1700000000000";
        // The row above already holds its JSON text, so this change doesn't reach it. Together the
        // rows fix the order for the call id: call_id in extends, then the frame's id, then the
        // push's call_id.
        noCallId.remove("id");
        QTest::newRow("neither: the push's call_id")
            << json(noCallId) << "group-1|Push title|Ann|p1|1700000000000";
        // A blank displayName counts as missing, an empty toContactId falls back to the push's
        // contact_id, and a send time of 0 means none.
        QJsonObject realname = invitation();
        realname["fromUser"] = QJsonObject{{"displayName", " "}, {"realname", "Bo"}};
        realname["toContactId"] = "";
        realname["sendTime"] = 0;
        QTest::newRow("realname, empty toContactId, send time 0")
            << json(realname) << "group-9|Team|Bo|c1|none";
    }

    void fromPush()
    {
        QFETCH(QString, payload);
        const std::optional<GroupCallPush> push = groupCallFromPush(ringPush(payload));
        QTEST(summaryOf(push), "expected");
        // No row expects "none" and a mismatch above ends the slot, so push holds a value here.
        // The payload is kept as it came, even the unreadable "{oops".
        QCOMPARE(push->payload, payload.isNull() ? QString() : payload);
    }

    // Without a conversation the invitation exists but cannot be opened.
    void noConversationAnywhere()
    {
        QJsonObject frame = invitation();
        frame.remove("toContactId");
        PushData push = ringPush(json(frame));
        // Both sources have to go: with contact_id left in, the conversation would be group-9.
        push.remove("contact_id");
        QCOMPARE(groupCallFromPush(push)->conversationId, QString());
    }

    void fromSignal_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("expected");

        QTest::newRow("invitation") << invitation() << "group-1|Team|Ann|c1|1700000000000";
        // With no push behind the frame there is nothing to fall back on: the name and the call id
        // stay empty.
        QJsonObject bare = invitation();
        bare["extends"] = QJsonObject{{"event", "groupCalling"}};
        bare.remove("id");
        QTest::newRow("no name and no call id") << bare << "group-1||Ann||1700000000000";
        QJsonObject ended = invitation();
        ended["extends"] = QJsonObject{{"event", "groupCallEnded"}};
        QTest::newRow("another event") << ended << "none";
        QJsonObject call = invitation();
        call["type"] = "webrtc";
        QTest::newRow("another type") << call << "none";
        QTest::newRow("empty frame") << QJsonObject() << "none";
    }

    void fromSignal()
    {
        QFETCH(QJsonObject, frame);
        const std::optional<GroupCallPush> push = groupCallFromSignal(frame);
        QTEST(summaryOf(push), "expected");
        // Compared as parsed objects, so key order and spacing in the payload text don't matter.
        if (push)
            QCOMPARE(QJsonDocument::fromJson(push->payload.toUtf8()).object(), frame);
    }

    void freshness_data()
    {
        // A QVariant column, because an invalid one can stand for "no send time".
        QTest::addColumn<QVariant>("sentAt");
        QTest::addColumn<bool>("fresh");

        QTest::newRow("no send time") << QVariant() << true;
        // The limit is inclusive: 1 699 999 880 000 is still fresh at kNow, one millisecond
        // earlier is not.
        QTest::newRow("120 000 ms ago") << QVariant(kNow - 120'000) << true;
        QTest::newRow("120 001 ms ago") << QVariant(kNow - 120'001) << false;
        QTest::newRow("in the future") << QVariant(kNow + 60'000) << true;
    }

    void freshness()
    {
        QFETCH(QVariant, sentAt);
        GroupCallPush push;
        if (sentAt.isValid())
            push.sentAt = sentAt.toLongLong();
        QTEST(push.isFresh(kNow), "fresh");
    }

    void notification_data()
    {
        QTest::addColumn<bool>("translations");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no translations, no name, no caller")
            << false << ""
            << ""
            << "MessageNotification(group-1, 群语音通话, 邀请你加入群语音)";
        // The caller is put before the text with one space; without a caller the text starts at
        // once.
        QTest::newRow("no translations, caller A")
            << false << ""
            << "A"
            << "MessageNotification(group-1, 群语音通话, A 邀请你加入群语音)";
        QTest::newRow("translated, named group, caller A")
            << true << "Team"
            << "A"
            << "MessageNotification(group-1, Team, A invites you to a voice call)";
        QTest::newRow("translated, no name")
            << true << ""
            << ""
            << "MessageNotification(group-1, Group voice call, invites you to a voice call)";
    }

    void notification()
    {
        QFETCH(bool, translations);
        QFETCH(QString, name);
        QFETCH(QString, caller);
        const FallbackTranslate translate = [translations](const QString& key,
                                                           const QString& fallback) {
            // Handing back the fallback shows the built-in Chinese texts that toNotification()
            // passes in.
            if (!translations)
                return fallback;
            return key == u"group.pushTitle" ? QStringLiteral("Group voice call")
                                             : QStringLiteral("invites you to a voice call");
        };
        GroupCallPush push;
        push.conversationId = QStringLiteral("group-1");
        push.name = name;
        push.callerName = caller;
        QTEST(push.toNotification(translate).toString(), "expected");
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestGroupCallPush)
#include "tst_group_call_push.moc"
