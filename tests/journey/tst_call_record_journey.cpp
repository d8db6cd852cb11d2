// A one-to-one video call between two whole clients, each on its chat with
// the other, and what it leaves behind: one call record in each chat, with
// the words the server keeps (the kind and the call's length), written by
// the server alone; the callee's open chat counts nothing unread for it.

#include "journey_driver.h"

#include "core/util/call_format.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;
using namespace Qt::StringLiterals;

namespace {

const QString kCallPath = u"/message/call"_s;

// The call record bubbles of the seat's open chat, as their texts show.
QStringList callRecordTexts(const Seat& seat)
{
    QStringList texts;
    for (QQuickItem* bubble : seat.bubbles()) {
        if (QQuickItem* text = shownUnder(bubble, u"callText"_s))
            texts.append(text->property("text").toString());
    }
    return texts;
}

// The messages of every kind the clients posted to the chat endpoints.
int postedChatMessages(const Journey& j)
{
    int posted = 0;
    for (const RecordedRequest& request : j.net.server.requests())
        posted += request.path == FakeSendState::sendPath ||
                          request.path == FakeSendState::uploadPath
                      ? 1
                      : 0;
    return posted;
}

} // namespace

class TestCallRecordJourney : public QObject {
    Q_OBJECT

private slots:
    void aVideoCallLeavesOneRecordInBothChats()
    {
        TwoFriends f;
        Journey& j = f.j;
        Seat& ann = f.ann;
        Seat& bob = f.bob;
        const QString& annId = f.annId;
        const QString& bobId = f.bobId;
        QVERIFY(f.setUp(u"Call me when you can"_s));
        QVERIFY(f.inTheirChats());

        // -- Ann calls Bob from the chat's "more" panel; Bob answers.
        QVERIFY(ann.tap(ann.onPage(u"chatMoreButton"_s)));
        QVERIFY(j.until([&] { return ann.onPage(u"moreTile_videoCall"_s) != nullptr; }));
        QVERIFY(ann.tap(ann.onPage(u"moreTile_videoCall"_s)));
        QVERIFY(j.net.waitFor([&] {
            return bob.path() == kCallPath && bob.client->inTop(u"callControl_answer"_s);
        }));
        QVERIFY(tapItem(bob.client->inTop(u"callControl_answer"_s)));
        QVERIFY(j.net.waitFor([&] {
            return ann.client->phase() == CallPhase::connected &&
                   bob.client->phase() == CallPhase::connected;
        }));

        // -- The invitation came into Bob's open chat: read there, as any
        // message arriving there is, on his list, his tab and the server.
        QVERIFY(j.until([&] { return j.net.chat.unread(bobId, annId) == 0; }, 3000));
        QQuickItem* tabBadge = findItem(bob.window(), u"homeUnreadBadge_message"_s);
        QVERIFY(tabBadge);
        QVERIFY(j.until([&] { return tabBadge->property("text").toString().isEmpty(); }, 3000));

        // -- Twenty seconds later Ann hangs up.
        QVERIFY(j.until([&] { return ann.client->controller().state().session.callTime >= 20; }));
        QVERIFY(tapItem(ann.client->inTop(u"callControl_hangup"_s)));
        QVERIFY(j.net.waitFor([&] {
            return ann.client->phase() == CallPhase::idle &&
                   bob.client->phase() == CallPhase::idle && ann.path() != kCallPath &&
                   bob.path() != kCallPath;
        }));
        // The pages go before the hang-up's post reaches the server.
        qint64 seconds = -1;
        QVERIFY(j.net.waitFor([&] {
            for (const FakeCallState::Posted& posted : j.net.calls.posted()) {
                if (posted.request.value(u"event").toString() == u"hangup")
                    seconds = posted.request.value(u"callTime").toInteger();
            }
            return seconds >= 0;
        }));
        QCOMPARE(seconds, 20);
        // The clients ask for English: the server writes the record so.
        const QString record = u"Video call, duration "_s + formatCallRecordDuration(seconds);

        // -- Both chats show the one record with the server's words.
        for (Seat* seat : {&ann, &bob}) {
            QVERIFY2(j.until([&] { return callRecordTexts(*seat) == QStringList{record}; }),
                     qPrintable(seat->name + u": "_s + callRecordTexts(*seat).join(u" | "_s)));
        }
        j.pass(2000);
        QCOMPARE(callRecordTexts(ann), QStringList{record});
        QCOMPARE(callRecordTexts(bob), QStringList{record});
        ann.saveShot(u"call-record"_s);
        bob.saveShot(u"call-record"_s);
        ann.window()->resize(1200, 800);
        bob.window()->resize(900, 800);
        j.pass(200);
        ann.saveShot(u"call-record-1200"_s);
        bob.saveShot(u"call-record-900"_s);
        QCOMPARE(callRecordTexts(ann), QStringList{record});
        QCOMPARE(callRecordTexts(bob), QStringList{record});
        ann.window()->resize(500, 800);
        bob.window()->resize(500, 800);

        // -- The server holds it once, with the call's length; no client
        // wrote a record of its own.
        QList<FakeChatState::Message> records;
        for (const FakeChatState::Message& m : j.net.chat.messages()) {
            if (m.type == u"webrtc")
                records.append(m);
        }
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().fromUserId, annId);
        QCOMPARE(records.first().content, record);
        QCOMPARE(records.first().ext.value(u"callTime").toInteger(), seconds);
        QCOMPARE(records.first().ext.value(u"type").toInt(), 1);
        QCOMPARE(postedChatMessages(j), 0);

        // -- Bob read the invitation in his open chat: nothing counts on his
        // list, his tab or the server.
        QVERIFY(j.backToList(bob));
        j.pass(1000);
        QCOMPARE(bob.badgeOf(annId), QString());
        QCOMPARE(tabBadge->property("text").toString(), QString());
        QCOMPARE(j.net.chat.unread(bobId, annId), 0);
        bob.saveShot(u"list-after-call"_s);
    }
};

QTEST_MAIN(TestCallRecordJourney)
#include "tst_call_record_journey.moc"
