#include "core/webrtc/peer_silence_watch.h"

#include <QList>
#include <QTest>

#include <algorithm>

using namespace tessaro;

namespace {

constexpr quint32 kStream = 7;
constexpr quint32 kNotOurs = 8;

// The number of the newest packet of a stream of 50 packets a second by t.
quint32 sentBy(qint64 t)
{
    return quint32(t / 20);
}

} // namespace

class TestPeerSilenceWatch : public QObject {
    Q_OBJECT

private slots:
    // The peer's reports stop telling of progress between quietFrom and
    // quietTo; the looks come at the given times. Quiet and lost fall at the
    // first look past the bounds (4 s, 30 s) since the peer was last heard,
    // however late the looks come: a loaded machine must not stretch them.
    void quietIsTheTimeSinceLastHeard_data()
    {
        QTest::addColumn<QList<qint64>>("looks");
        QTest::addColumn<qint64>("quietFrom");
        QTest::addColumn<qint64>("quietTo");
        QTest::addColumn<qint64>("quietAt"); // -1: never
        QTest::addColumn<qint64>("heardAgainAt");
        QTest::addColumn<qint64>("lostAt");

        const auto every = [](qint64 stepMs, qint64 untilMs) {
            QList<qint64> looks;
            for (qint64 t = stepMs; t <= untilMs; t += stepMs)
                looks.append(t);
            return looks;
        };
        QTest::addRow("looks on time") << every(1000, 60'000) << qint64(10'001) << qint64(1'000'000)
                                       << qint64(14'000) << qint64(-1) << qint64(40'000);
        // Thirty late looks would end it at 49.4 s.
        QTest::addRow("looks 1.3 s apart") << every(1300, 60'000) << qint64(10'401)
                                           << qint64(1'000'000) << qint64(15'600) << qint64(-1)
                                           << qint64(41'600);
        QTest::addRow("heard again within the bound")
            << every(1000, 60'000) << qint64(10'001) << qint64(16'000) << qint64(14'000)
            << qint64(16'000) << qint64(-1);
        QTest::addRow("quiet from the start") << every(1000, 60'000) << qint64(0)
                                              << qint64(1'000'000) << qint64(4'000) << qint64(-1)
                                              << qint64(30'000);
        // A machine that slept past the bound: the peer ended the call long
        // ago, so the first look after it ends it here too.
        QTest::addRow("a look after a long sleep")
            << QList<qint64>{1000, 2000, 3000, 45'000, 46'000} << qint64(3'001)
            << qint64(1'000'000) << qint64(-1) << qint64(-1) << qint64(45'000);
    }

    void quietIsTheTimeSinceLastHeard()
    {
        QFETCH(QList<qint64>, looks);
        QFETCH(qint64, quietFrom);
        QFETCH(qint64, quietTo);
        QFETCH(qint64, quietAt);
        QFETCH(qint64, heardAgainAt);
        QFETCH(qint64, lostAt);

        PeerSilenceWatch watch(PeerSilenceBounds{}, 0);
        qint64 sawQuiet = -1;
        qint64 sawHeard = -1;
        qint64 sawLost = -1;
        // One stream of 50 packets a second; a peer that hears reports the
        // packet sent at the look, one that does not repeats its last report.
        QHash<quint32, quint32> reported;
        for (const qint64 t : looks) {
            const QHash<quint32, quint32> sent{{kStream, sentBy(t)}};
            if (t < quietFrom || t >= quietTo)
                reported = sent;
            if (!watch.look(reported, sent, t))
                continue;
            switch (watch.state()) {
            case PeerSilence::quiet:
                QCOMPARE(sawQuiet, qint64(-1));
                sawQuiet = t;
                break;
            case PeerSilence::heard:
                sawHeard = t;
                break;
            case PeerSilence::lost:
                QCOMPARE(sawLost, qint64(-1));
                sawLost = t;
                break;
            }
        }
        QCOMPARE(sawQuiet, quietAt);
        QCOMPARE(sawHeard, heardAgainAt);
        QCOMPARE(sawLost, lostAt);
        if (lostAt >= 0)
            QVERIFY(!watch.look({{kStream, sentBy(looks.last() + 1000)}},
                                {{kStream, sentBy(looks.last() + 1000)}},
                                looks.last() + 1000)); // lost stays lost
    }

    // Each of the peer's sources holds only the last block it sent, so a
    // stream can drop out of one look and come back with a number already
    // seen: that proves nothing new.
    void anOldNumberComingBackProvesNothing()
    {
        static constexpr quint32 kOther = 9;
        const auto sentAt = [](qint64 t) {
            return QHash<quint32, quint32>{{kStream, sentBy(t)}, {kOther, 5000 + sentBy(t)}};
        };
        PeerSilenceWatch watch(PeerSilenceBounds{}, 0);
        QVERIFY(!watch.look(sentAt(10'000), sentAt(10'000), 10'000));
        for (qint64 t = 11'000; t < 14'000; t += 1000) {
            const QHash<quint32, quint32> old = (t / 1000) % 2
                                                    ? QHash<quint32, quint32>{{kStream, sentBy(8'000)}}
                                                    : QHash<quint32, quint32>{{kOther, 5000 + sentBy(9'000)}};
            QVERIFY(!watch.look(old, sentAt(t), t));
            QCOMPARE(watch.heardAtMs(), qint64(10'000));
        }
        QVERIFY(watch.look({{kOther, 5000 + sentBy(9'500)}}, sentAt(14'000), 14'000));
        QCOMPARE(watch.state(), PeerSilence::quiet);
    }

    // A track sent anew numbers its packets afresh under a new ssrc: the new
    // stream's reports are dated by its own looks, and a late report of the
    // old one, no longer sent, proves nothing.
    void aStreamNumberedAfreshIsDatedByItsOwnLooks()
    {
        static constexpr quint32 kAfresh = 8;
        const auto fresh = [](qint64 t) { return quint32(3 + (t - 10'000) / 20); };
        PeerSilenceWatch watch(PeerSilenceBounds{}, 0);
        QVERIFY(!watch.look({{kStream, sentBy(10'000)}}, {{kStream, sentBy(10'000)}}, 10'000));
        QVERIFY(!watch.look({{kStream, sentBy(10'500)}}, {{kAfresh, fresh(11'000)}}, 11'000));
        QCOMPARE(watch.heardAtMs(), qint64(10'000));
        QVERIFY(!watch.look({{kAfresh, fresh(11'000)}}, {{kAfresh, fresh(12'000)}}, 12'000));
        QCOMPARE(watch.heardAtMs(), qint64(11'000));
        QVERIFY(!watch.look({{kStream, sentBy(11'900)}}, {{kAfresh, fresh(14'000)}}, 14'000));
        QCOMPARE(watch.heardAtMs(), qint64(11'000));
        QVERIFY(watch.look({}, {{kAfresh, fresh(15'000)}}, 15'000));
        QCOMPARE(watch.state(), PeerSilence::quiet);
    }

    // The peer reports every reportEveryMs what it got; a report takes
    // transitMs each way, and the last one before a full cut at cutAt
    // comes lastLateMs later still. The looks come when the watch asks for
    // them. Quiet and lost fall at their bound after this side sent the
    // newest packet the peer reported, not after the look that read it.
    void theProofDatesFromWhenThePacketLeft_data()
    {
        QTest::addColumn<qint64>("reportEveryMs");
        QTest::addColumn<qint64>("lastLateMs");
        QTest::addColumn<quint32>("firstNumber");
        QTest::addColumn<qint64>("quietAt");
        QTest::addColumn<qint64>("lostAt");

        // The last report before the cut at 10'050 left at 10'000 and
        // names the packet sent at 9'980.
        QTest::addRow("reports each second") << qint64(1000) << qint64(0) << quint32(1000)
                                             << qint64(13'980) << qint64(39'980);
        QTest::addRow("the last report read late")
            << qint64(1000) << qint64(1500) << quint32(1000) << qint64(13'980) << qint64(39'980);
        // Quiet counted from the report before (8'980) falls at 12'980; the
        // late one then tells of a packet sent before the peer went quiet.
        QTest::addRow("the last report read after the peer went quiet")
            << qint64(1000) << qint64(3500) << quint32(1000) << qint64(12'980) << qint64(39'980);
        // The same with reports 2.4 s apart: quiet from 7'180 at 11'180;
        // the late report, read at 12'180, names a packet sent only 2.6 s
        // before, yet before the peer went quiet.
        QTest::addRow("a seldom report read after the peer went quiet")
            << qint64(2400) << qint64(2000) << quint32(1000) << qint64(11'180) << qint64(39'580);
        // Our numbers wrap at 2.7 s, where the peer's count starts again.
        QTest::addRow("numbers past a wrap") << qint64(1000) << qint64(0) << quint32(65'400)
                                             << qint64(13'980) << qint64(39'980);
        // A muted call reports seldom: never quiet before the cut. The last
        // report left at 9'600.
        QTest::addRow("reports every 2.4 s") << qint64(2400) << qint64(0) << quint32(1000)
                                             << qint64(13'580) << qint64(39'580);
    }

    void theProofDatesFromWhenThePacketLeft()
    {
        QFETCH(qint64, reportEveryMs);
        QFETCH(qint64, lastLateMs);
        QFETCH(quint32, firstNumber);
        QFETCH(qint64, quietAt);
        QFETCH(qint64, lostAt);
        constexpr qint64 cutAt = 10'050;
        constexpr qint64 transitMs = 20;
        const auto numberAt = [&](qint64 t) { return firstNumber + sentBy(t); };
        // The peer counts the wraps from its first packet: past a wrap of
        // ours, none yet.
        const auto peerCount = [](quint32 number) { return number & 0xffff; };

        PeerSilenceWatch watch(PeerSilenceBounds{}, 0);
        QHash<quint32, quint32> reported;
        qint64 sawQuiet = -1;
        qint64 sawLost = -1;
        qint64 t = 0;
        while (t < 60'000 && sawLost < 0) {
            const auto due = watch.dueInMs(t);
            QVERIFY(due);
            t += std::clamp<qint64>(*due, 1, 1000);
            // The newest report read by t.
            for (qint64 sentAt = 0; sentAt < cutAt; sentAt += reportEveryMs) {
                const bool last = sentAt + reportEveryMs >= cutAt;
                if (sentAt + transitMs + (last ? lastLateMs : 0) <= t && sentAt >= transitMs)
                    reported = {{kStream, peerCount(numberAt(sentAt - transitMs))},
                                {kNotOurs, 77}};
            }
            if (!watch.look(reported, {{kStream, numberAt(t)}}, t))
                continue;
            QVERIFY2(watch.state() != PeerSilence::heard, "heard again after the cut");
            (watch.state() == PeerSilence::quiet ? sawQuiet : sawLost) = t;
        }
        QCOMPARE(sawQuiet, quietAt);
        QCOMPARE(sawLost, lostAt);
    }
};

QTEST_GUILESS_MAIN(TestPeerSilenceWatch)
#include "tst_peer_silence_watch.moc"
