/*
 * Checks how a push map becomes an optional incoming call, with data tables whose rows vary one
 * input at a time. A row's JSON signal is nested as text in the push, the parser reads it together
 * with the push's own contact and title, and the result is flattened to one string so that a
 * single comparison covers every field. Further tables pin the age limit and the notification
 * text. Times are fixed numbers, so no result depends on the clock.
 */
#include "domain/call/incoming_call_push.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

// The own user id. A signal from this sender must not ring.
const QString kMe = QStringLiteral("me");
// Milliseconds. The freshness rows are offsets from it, and it reappears as 1700000000000 in the
// expected summaries.
constexpr qint64 kNow = 1'700'000'000'000;

QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Without a "type" in extends the call counts as voice. sendTime is a QJsonValue so that a row can
// pass a number or text.
QJsonObject callingSignal(const QJsonObject& from,
                          const QJsonObject& extends = {{"event", "calling"}},
                          const QJsonValue& sendTime = kNow)
{
    return {{"type", "webrtc"},
            {"id", "c1"},
            {"extends", extends},
            {"fromUser", from},
            {"sendTime", sendTime}};
}

// "none", or "<peer id>|<peer name>|video or voice|<sent at or none>|signal or no signal".
QString summaryOf(const std::optional<IncomingCallPush>& call)
{
    if (!call)
        return QStringLiteral("none");
    // An empty name leaves an empty field, as in "u9||voice|none|no signal", so a lost name shows
    // in the comparison.
    return QStringList{call->peerId, call->peerName,
                       call->video ? QStringLiteral("video") : QStringLiteral("voice"),
                       call->sentAt ? QString::number(*call->sentAt) : QStringLiteral("none"),
                       call->canRebuildSession() ? QStringLiteral("signal")
                                                 : QStringLiteral("no signal")}
        .join(u'|');
}

// Returns the key itself when it has no text, so a wrong key would appear in the compared
// notification.
QString translate(const QString& key, const TranslateParams&)
{
    static const QHash<QString, QString> texts = {{"call.incomingUnknown", "Unknown caller"},
                                                  {"common.videoCalling", "Video call"},
                                                  {"common.voiceCalling", "Voice call"}};
    return texts.value(key, key);
}

} // namespace

class TestIncomingCallPush : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("cancel");

        QTest::newRow("calling") << "webrtc"
                                 << "calling" << true << false;
        QTest::newRow("callCanceled") << "webrtc"
                                      << "callCanceled" << false << true;
        QTest::newRow("another call event") << "webrtc"
                                            << "hangup" << false << false;
        QTest::newRow("group invitation") << "group_call"
                                          << "calling" << false << false;
        // An empty type stands for a push without the key: kinds() then inserts none.
        QTest::newRow("no type") << ""
                                 << "calling" << false << false;
    }

    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, event);
        PushData push{{"event", event}};
        if (!type.isEmpty())
            push.insert("type", type);
        // QTEST compares with the named column of the current row, so the two predicates are
        // judged separately and a row may expect false from both.
        QTEST(isIncomingCallPush(push), "incoming");
        QTEST(isCallCancelPush(push), "cancel");
        // A cancel is never read as a ringing call.
        if (isCallCancelPush(push))
            QVERIFY(!incomingCallFromPush(push, kMe));
    }

    void fromPush_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("contactId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");

        // The blanks around the name are deliberate: the summaries expect "Bob", so the parser has
        // to trim.
        const QJsonObject bob{{"id", "u2"}, {"displayName", " Bob "}};
        // The push names u9 and Dora, the signal u2 and Bob. The expected u2 shows that the signal
        // wins; type 1 makes it a video call.
        QTest::newRow("video signal")
            << "calling" << json(callingSignal(bob, {{"event", "calling"}, {"type", 1}})) << "u9"
            << "Dora"
            << "u2|Bob|video|1700000000000|signal";
        QTest::newRow("voice signal, send time as text")
            << "calling"
            << json(callingSignal(bob, {{"event", "calling"}, {"type", 0}}, "1700000000000")) << ""
            << ""
            << "u2|Bob|voice|1700000000000|signal";
        // A numeric user_id becomes the text "42".
        QTest::newRow("user_id and realname when id and displayName are absent")
            << "calling" << json(callingSignal({{"user_id", 42}, {"realname", "Cy"}})) << ""
            << ""
            << "42|Cy|voice|1700000000000|signal";
        // The id key is present but empty, so u3 is skipped and the trimmed contact_id u9 is used.
        // The sender has no name either, hence the title.
        QTest::newRow("an empty id is not replaced by user_id: the push's contact")
            << "calling" << json(callingSignal({{"id", ""}, {"user_id", "u3"}})) << " u9 "
            << " Dora "
            << "u9|Dora|voice|1700000000000|signal";
        QTest::newRow("send time 0 is no send time")
            << "calling" << json(callingSignal(bob, {{"event", "calling"}}, 0)) << ""
            << ""
            << "u2|Bob|voice|none|signal";
        // Dropped although the push itself names another contact, u2.
        QTest::newRow("own call") << "calling" << json(callingSignal({{"id", kMe}})) << "u2"
                                  << "Bob"
                                  << "none";
        // The call still rings when its signal can't be read, but it has no send time and no
        // session to rebuild.
        QTest::newRow("payload not JSON: the push's contact and title, a voice call")
            << "calling"
            << "{oops"
            << " u9 "
            << " Dora "
            << "u9|Dora|voice|none|no signal";
        // Valid JSON that is not an object is treated like an unreadable payload. The empty title
        // leaves the name empty.
        QTest::newRow("payload a JSON array") << "calling"
                                              << "[1]"
                                              << "u9"
                                              << ""
                                              << "u9||voice|none|no signal";
        QTest::newRow("no payload") << "calling"
                                    << ""
                                    << "u9"
                                    << "Dora"
                                    << "u9|Dora|voice|none|no signal";
        // A readable signal that is not a call invitation ends the matter: the push's contact is
        // no fallback here, unlike for an unreadable payload.
        QTest::newRow("signal of another event")
            << "calling" << json(callingSignal(bob, {{"event", "hangup"}})) << "u2"
            << "Bob"
            << "none";
        // callingSignal() fixes the type to "webrtc", so the frame is changed afterwards.
        QJsonObject groupFrame = callingSignal(bob);
        groupFrame["type"] = "group_call";
        QTest::newRow("signal of another type") << "calling" << json(groupFrame) << "u2"
                                                << "Bob"
                                                << "none";
        // The push's own event decides, even with a valid calling signal inside.
        QTest::newRow("a cancel push") << "callCanceled" << json(callingSignal(bob)) << "u2"
                                       << "Bob"
                                       << "none";
    }

    void fromPush()
    {
        QFETCH(QString, event);
        QFETCH(QString, payload);
        QFETCH(QString, contactId);
        QFETCH(QString, title);
        PushData push{
            {"type", "webrtc"}, {"event", event}, {"contact_id", contactId}, {"title", title}};
        if (!payload.isEmpty())
            push.insert("payload", payload);
        QTEST(summaryOf(incomingCallFromPush(push, kMe)), "expected");
    }

    // Without a signal the fallbacks alone make the invitation.
    void emptySignalUsesTheFallbacks()
    {
        // The fallbacks are trimmed here too, and a missing signal means voice.
        QCOMPARE(summaryOf(incomingCallFromSignal({}, kMe, " u9 ", " Dora ")),
                 QStringLiteral("u9|Dora|voice|none|no signal"));
    }

    void freshness_data()
    {
        QTest::addColumn<QVariant>("sentAt");
        QTest::addColumn<bool>("fresh");

        // An invalid QVariant stands for a call without sentAt. Such a call counts as fresh, as
        // its age is unknown.
        QTest::newRow("no send time") << QVariant() << true;
        // The limit is inclusive: an age of exactly 50 000 ms is fresh, one millisecond more is
        // not.
        QTest::newRow("50 000 ms ago") << QVariant(kNow - 50'000) << true;
        QTest::newRow("50 001 ms ago") << QVariant(kNow - 50'001) << false;
        // A sender's clock may run ahead, so a negative age must not make the call stale.
        QTest::newRow("in the future") << QVariant(kNow + 5'000) << true;
    }

    void freshness()
    {
        QFETCH(QVariant, sentAt);
        IncomingCallPush call;
        if (sentAt.isValid())
            call.sentAt = sentAt.toLongLong();
        QTEST(call.isFresh(kNow), "fresh");
    }

    void notification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("expected");

        QTest::newRow("named video call")
            << "Bob" << true << "MessageNotification(u2, Bob, [Video call])";
        // An empty name is replaced by the translated text for an unknown caller.
        QTest::newRow("unnamed voice call")
            << "" << false << "MessageNotification(u2, Unknown caller, [Voice call])";
    }

    void notification()
    {
        QFETCH(QString, name);
        QFETCH(bool, video);
        IncomingCallPush call;
        call.peerId = QStringLiteral("u2");
        call.peerName = name;
        call.video = video;
        QTEST(call.toNotification(translate).toString(), "expected");
    }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestIncomingCallPush)
#include "tst_incoming_call_push.moc"
