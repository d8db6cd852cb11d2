// What the SFU may send that it should not, and what must never reach a log.

#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "log_capture.h"
#include "sfu_room_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;
using Fault = FakeSfuState::Fault;

class TestSfuRoomBadInput : public QObject {
    Q_OBJECT

private slots:
    // "room" answers that are not what they should be read with their
    // defaults: whatever is not there is not subscribed (and what was is
    // closed). "%B" stands for bob's publish session.
    void oddSnapshots_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<qint64>("epoch");
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<int>("held");
        QTest::newRow("not an object") << "[1,2]" << qint64(0) << QStringList{} << 0;
        QTest::newRow("members not a list")
            << R"({"members":"bob","epoch":"7"})" << qint64(7) << QStringList{} << 0;
        QTest::newRow("members that are not objects")
            << R"({"members":[5,"x",null],"epoch":3})" << qint64(3) << QStringList{"", "", ""} << 0;
        QTest::newRow("tracks not a list")
            << R"({"members":[{"user_id":9,"session_id":"%B","tracks":"mic"}],"epoch":4})"
            << qint64(4) << QStringList{"9"} << 0;
        QTest::newRow("numbers and empty names")
            << R"({"members":[{"userId":9,"sessionId":"%B","tracks":["mic",""],"muted":"1"}],"epoch":"5"})"
            << qint64(5) << QStringList{"9"} << 1;
    }

    void oddSnapshots()
    {
        QFETCH(QString, data);
        QFETCH(qint64, epoch);
        QFETCH(QStringList, participants);
        QFETCH(int, held);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        QCOMPARE(rig.subscriptions().size(), 1);

        const QByteArray text = data.replace("%B", rig.sessionOf(bob)).toUtf8();
        rig.server.setReply(
            FakeSfuState::roomPath.toString(),
            FakeReply::ok(QJsonDocument::fromJson(text).isArray()
                              ? QJsonValue(QJsonDocument::fromJson(text).array())
                              : QJsonValue(QJsonDocument::fromJson(text).object())));
        TaskProbe<> refresh(rig.room->refreshRoomState());
        QVERIFY(rig.finish(refresh));
        QVERIFY(refresh.succeeded());
        QCOMPARE(rig.room->view().epoch, epoch);
        QStringList ids;
        for (const SfuParticipant& p : rig.room->view().participants)
            ids << p.userId;
        QCOMPARE(ids, participants);
        QCOMPARE(rig.subscriptions().size(), held);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // A code the room does not know is a refusal: the step fails, the
    // session stays, the retry asks again.
    void unknownFailureCodeIsARefusal()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString receive = *rig.room->diagnostics().receiveSession;
        const QString bob = rig.addPublisher("bob", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::business(4999, "没见过"));
        TaskProbe<> refresh(rig.room->refreshRoomState());
        QVERIFY(rig.finish(refresh));
        QCOMPARE(refresh.errorText(),
                 QString("SfuFailure(rejected, code=4999, subscribe): 没见过"));
        QCOMPARE(rig.room->trace().tally().rebuilds, 0);
        rig.advance(SfuRoom::reconcileRetryFirstMs);
        QCOMPARE(*rig.room->diagnostics().receiveSession, receive);
        QCOMPARE(rig.subscriptions(),
                 QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）"});
    }

    // A subscribe that is never answered: after the 30 s limit the outcome
    // is unknown, so the receive side is replaced and asked again.
    void subscribeNeverAnswered()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString receive = *rig.room->diagnostics().receiveSession;
        const QString bob = rig.addPublisher("bob", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::held());
        TaskProbe<> refresh(rig.room->refreshRoomState());
        rig.settle();
        QVERIFY(!refresh.done());
        rig.advance(SfuApi::timeoutMs);
        // The client gave up on it: its late reply changes nothing.
        rig.server.releaseHeld();
        QVERIFY(rig.finish(refresh));
        QCOMPARE(rig.room->trace().tally().rebuilds, 1);
        QVERIFY(*rig.room->diagnostics().receiveSession != receive);
        QCOMPARE(rig.subscriptions().size(), 1);
        QVERIFY(rig.subscriptions().first().startsWith(bob + "|mic"));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // Neither the session token nor any SDP text goes into a log line, over
    // a whole call: join, subscriptions, a share, a rebuild and the leave.
    void nothingSecretInTheLogs()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        LogCapture logs;
        rig.addPublisher("bob", {"mic", "screen"});
        QVERIFY(rig.joined());
        rig.media.screenWithAudio = true;
        TaskProbe<> share(rig.room->startScreenShare(std::nullopt, true));
        QVERIFY(rig.finish(share));
        rig.addPublisher("carol", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::business(4002, "会话没了"));
        TaskProbe<> refresh(rig.room->refreshRoomState());
        QVERIFY(rig.finish(refresh));
        TaskProbe<> stop(rig.room->stopScreenShare());
        QVERIFY(rig.finish(stop));
        TaskProbe<> dispose(rig.room->dispose());
        QVERIFY(rig.finish(dispose));

        const QString token = *rig.store->authToken();
        QVERIFY(!token.isEmpty());
        QVERIFY(!logs.lines().isEmpty());
        for (const QString& line : logs.lines()) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains("v=0"), qPrintable(line));
            QVERIFY2(!line.contains("scripted-"), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestSfuRoomBadInput)
#include "tst_sfu_room_bad_input.moc"
