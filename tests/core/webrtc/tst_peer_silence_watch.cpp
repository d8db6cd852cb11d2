#include "core/webrtc/peer_silence_watch.h"

#include <QList>
#include <QTest>

using namespace tessaro;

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
        for (const qint64 t : looks) {
            const bool heard = t < quietFrom || t >= quietTo;
            if (!watch.look(heard, t))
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
            QVERIFY(!watch.look(true, looks.last() + 1000)); // lost stays lost
    }
};

QTEST_GUILESS_MAIN(TestPeerSilenceWatch)
#include "tst_peer_silence_watch.moc"
