// The two readings the room engine polls, over statistics entries as a
// connection reports them: which entries count, how values written as text
// read, and what is left out.
#include "domain/group_call/sfu_stats_readers.h"

#include <QJsonObject>
#include <QTest>
#include <limits>

using namespace tessaro;

namespace {

// The first field is the same "e" in every entry, so in a report of several entries only the mid
// can tell the streams apart.
PeerStatsEntry entry(const QString& type, QJsonObject values)
{
    return {QStringLiteral("e"), type, std::move(values)};
}

PeerStatsEntry inbound(QJsonObject values)
{
    return entry(QStringLiteral("inbound-rtp"), std::move(values));
}

} // namespace

class TestSfuStatsReaders : public QObject {
    Q_OBJECT

private slots:
    void audioLevels_data()
    {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("listed");
        // Compared only where listed is true; rows that expect no reading put 0.0 here as filler.
        QTest::addColumn<double>("level");

        // Starts from a valid audio stream with mid "1" and lays the row's own values over it.
        // Inserting replaces a key that is already there, which is how a row can swap the mid for
        // an empty or numeric one.
        const auto audio = [](QJsonObject extra) {
            QJsonObject values{{QStringLiteral("kind"), QStringLiteral("audio")},
                               {QStringLiteral("mid"), QStringLiteral("1")}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                values.insert(it.key(), it.value());
            return values;
        };
        const QString in = QStringLiteral("inbound-rtp");
        QTest::newRow("a number") << audio({{QStringLiteral("audioLevel"), 0.5}}) << in << true
                                  << 0.5;
        QTest::newRow("written as text")
            << audio({{QStringLiteral("audioLevel"), QStringLiteral("0.25")}}) << in << true
            << 0.25;
        QTest::newRow("the other spelling")
            << audio({{QStringLiteral("audio_level"), 0.125}}) << in << true << 0.125;
        // Both spellings are present with different values, so the result shows which of them was
        // read.
        QTest::newRow("audioLevel wins")
            << audio({{QStringLiteral("audioLevel"), 0.75}, {QStringLiteral("audio_level"), 0.125}})
            << in << true << 0.75;
        // A level of 0 is a real reading and stays listed, unlike a stream with no level at all.
        // Both ends of the range, 0 and 1, count as valid.
        QTest::newRow("silence") << audio({{QStringLiteral("audioLevel"), 0}}) << in << true << 0.0;
        QTest::newRow("full scale")
            << audio({{QStringLiteral("audioLevel"), 1}}) << in << true << 1.0;
        // A level out of range drops the stream from the result; it is not clamped to 1.0 or 0.0.
        QTest::newRow("above 1") << audio({{QStringLiteral("audioLevel"), 1.5}}) << in << false
                                 << 0.0;
        QTest::newRow("below 0") << audio({{QStringLiteral("audioLevel"), -0.1}}) << in << false
                                 << 0.0;
        // Unreadable text must not pass as 0, which would look like a silent speaker.
        QTest::newRow("not a number")
            << audio({{QStringLiteral("audioLevel"), QStringLiteral("loud")}}) << in << false
            << 0.0;
        // Qt's text conversion accepts "nan" as a number, so a successful conversion alone does
        // not make a level valid.
        QTest::newRow("nan as text")
            << audio({{QStringLiteral("audioLevel"), QStringLiteral("nan")}}) << in << false << 0.0;
        QTest::newRow("no level") << audio({}) << in << false << 0.0;
        // Built by hand because audio() would set kind, and this row needs an entry where only
        // mediaType tells what the stream is.
        QTest::newRow("kind from mediaType")
            << QJsonObject{{QStringLiteral("mediaType"), QStringLiteral("audio")},
                           {QStringLiteral("mid"), QStringLiteral("1")},
                           {QStringLiteral("audioLevel"), 0.5}}
            << in << true << 0.5;
        // The level is valid and the mid is there, so the kind alone keeps this entry out.
        QTest::newRow("video") << QJsonObject{{QStringLiteral("kind"), QStringLiteral("video")},
                                              {QStringLiteral("mid"), QStringLiteral("1")},
                                              {QStringLiteral("audioLevel"), 0.5}}
                               << in << false << 0.0;
        QTest::newRow("no mid") << QJsonObject{{QStringLiteral("kind"), QStringLiteral("audio")},
                                               {QStringLiteral("audioLevel"), 0.5}}
                                << in << false << 0.0;
        // An empty mid is treated like a missing one. Otherwise the level would be filed under an
        // empty key, which the size check in audioLevels() would catch.
        QTest::newRow("empty mid")
            << audio({{QStringLiteral("mid"), QString()}, {QStringLiteral("audioLevel"), 0.5}})
            << in << false << 0.0;
        // A mid given as the JSON number 1 is filed under the text "1", the same key as a mid
        // written as text.
        QTest::newRow("a number as mid")
            << audio({{QStringLiteral("mid"), 1}, {QStringLiteral("audioLevel"), 0.5}}) << in
            << true << 0.5;
        // Same values as a row that is listed; only the entry type differs, so streams being sent
        // are not read as speakers.
        QTest::newRow("outbound") << audio({{QStringLiteral("audioLevel"), 0.5}})
                                  << QStringLiteral("outbound-rtp") << false << 0.0;
    }

    void audioLevels()
    {
        QFETCH(QJsonObject, values);
        QFETCH(QString, type);
        QFETCH(bool, listed);
        QFETCH(double, level);

        const QHash<QString, double> levels = sfuAudioLevelsOf({entry(type, values)});
        QCOMPARE(levels.contains(QStringLiteral("1")), listed);
        // The size is checked as well as the key, so a stream filed under a wrong key fails the
        // row too.
        QCOMPARE(levels.size(), listed ? 1 : 0);
        // value() gives 0.0 for a missing key, the same as the filler, so comparing it for an
        // unlisted stream would prove nothing.
        if (listed)
            QCOMPARE(levels.value(QStringLiteral("1")), level);
    }

    void videoCounters_data()
    {
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<qint64>("counter");

        // The same overlay as audio(), for a video stream with mid "2".
        const auto video = [](QJsonObject extra) {
            QJsonObject values{{QStringLiteral("kind"), QStringLiteral("video")},
                               {QStringLiteral("mid"), QStringLiteral("2")}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                values.insert(it.key(), it.value());
            return values;
        };
        // A receiver behind its network dropped five it could not decode in time.
        QTest::newRow("pictures received, not decoded")
            << video({{QStringLiteral("framesDecoded"), 40},
                      {QStringLiteral("framesReceived"), 45},
                      {QStringLiteral("bytesReceived"), 9000}})
            << true << qint64(45);
        // With framesReceived absent, the decoded frames are taken before the much larger byte
        // count.
        QTest::newRow("frames decoded")
            << video({{QStringLiteral("framesDecoded"), 40}, {QStringLiteral("bytesReceived"), 9000}})
            << true << qint64(40);
        // Counters come out as whole numbers although JSON numbers are doubles, so these rows pin
        // the rounding: 99.5 becomes 100 and 99.49 becomes 99.
        QTest::newRow("half rounds up")
            << video({{QStringLiteral("framesReceived"), 99.5}}) << true << qint64(100);
        QTest::newRow("below half rounds down")
            << video({{QStringLiteral("framesReceived"), 99.49}}) << true << qint64(99);
        // A negative count is not dropped: -2.5 is listed as -3.
        QTest::newRow("negative half away from zero")
            << video({{QStringLiteral("framesDecoded"), -2.5}}) << true << qint64(-3);
        QTest::newRow("written as text")
            << video({{QStringLiteral("framesDecoded"), QStringLiteral("12")}}) << true
            << qint64(12);
        // A key that is present but unusable does not end the search. "many" is no number and
        // "inf" is not finite, so the reading moves on to the 5000 bytes.
        QTest::newRow("unreadable first, bytes next")
            << video({{QStringLiteral("framesDecoded"), QStringLiteral("many")},
                      {QStringLiteral("framesReceived"), QStringLiteral("inf")},
                      {QStringLiteral("bytesReceived"), 5000}})
            << true << qint64(5000);
        // Packets alone are enough to get a stream listed.
        QTest::newRow("packets last")
            << video({{QStringLiteral("packetsReceived"), 7}}) << true << qint64(7);
        // 1e300 is a finite double but far outside qint64, and converting such a value is
        // undefined in C++. The key has to be passed over before the conversion, which leaves the
        // 7 packets.
        QTest::newRow("past 64 bits, next key") << video({{QStringLiteral("framesDecoded"), 1e300},
                                                          {QStringLiteral("packetsReceived"), 7}})
                                                << true << qint64(7);
        // With no usable key the stream is left out altogether. That differs from a counter of 0,
        // which is listed, as mid "3" in aWholeReportReadsByMid() shows.
        QTest::newRow("none of them")
            << video({{QStringLiteral("jitter"), 0.01}}) << false << qint64(0);
        QTest::newRow("kind from mediaType")
            << QJsonObject{{QStringLiteral("mediaType"), QStringLiteral("video")},
                           {QStringLiteral("mid"), QStringLiteral("2")},
                           {QStringLiteral("framesDecoded"), 3}}
            << true << qint64(3);
        // The two fields disagree, and mediaType is consulted only when kind is absent, so this
        // counts as audio and gives no video counter.
        QTest::newRow("kind wins over mediaType")
            << QJsonObject{{QStringLiteral("kind"), QStringLiteral("audio")},
                           {QStringLiteral("mediaType"), QStringLiteral("video")},
                           {QStringLiteral("mid"), QStringLiteral("2")},
                           {QStringLiteral("framesDecoded"), 3}}
            << false << qint64(0);
        QTest::newRow("no mid") << QJsonObject{{QStringLiteral("kind"), QStringLiteral("video")},
                                               {QStringLiteral("framesDecoded"), 3}}
                                << false << qint64(0);
    }

    void videoCounters()
    {
        QFETCH(QJsonObject, values);
        QFETCH(bool, listed);
        QFETCH(qint64, counter);

        // inbound() fixes the entry type, so unlike the audio rows these have no type column.
        const QHash<QString, qint64> counters = sfuInboundVideoCountersOf({inbound(values)});
        QCOMPARE(counters.contains(QStringLiteral("2")), listed);
        QCOMPARE(counters.size(), listed ? 1 : 0);
        if (listed)
            QCOMPARE(counters.value(QStringLiteral("2")), counter);
    }

    // A reading over a whole report: each stream under its own mid, the
    // other entries and kinds left out.
    void aWholeReportReadsByMid()
    {
        // The candidate pair shares mid "0" with an audio stream, so taking it by mistake could
        // disturb that reading. Mid "3" has decoded nothing yet and must still appear, with 0.
        const QList<PeerStatsEntry> report{
            entry(QStringLiteral("candidate-pair"), {{QStringLiteral("mid"), QStringLiteral("0")}}),
            inbound({{QStringLiteral("kind"), QStringLiteral("audio")},
                     {QStringLiteral("mid"), QStringLiteral("0")},
                     {QStringLiteral("audioLevel"), 0.3}}),
            inbound({{QStringLiteral("kind"), QStringLiteral("audio")},
                     {QStringLiteral("mid"), QStringLiteral("1")},
                     {QStringLiteral("audioLevel"), 0.02}}),
            inbound({{QStringLiteral("kind"), QStringLiteral("video")},
                     {QStringLiteral("mid"), QStringLiteral("2")},
                     {QStringLiteral("framesDecoded"), 31}}),
            inbound({{QStringLiteral("kind"), QStringLiteral("video")},
                     {QStringLiteral("mid"), QStringLiteral("3")},
                     {QStringLiteral("framesDecoded"), 0}}),
        };
        const QHash<QString, double> levels{{QStringLiteral("0"), 0.3},
                                            {QStringLiteral("1"), 0.02}};
        const QHash<QString, qint64> counters{{QStringLiteral("2"), 31}, {QStringLiteral("3"), 0}};
        // Whole hashes are compared, so a stray extra mid fails the test just as a missing one
        // does. The order of the entries plays no part.
        QCOMPARE(sfuAudioLevelsOf(report), levels);
        QCOMPARE(sfuInboundVideoCountersOf(report), counters);
        // An empty report gives an empty result rather than an error.
        QVERIFY(sfuAudioLevelsOf({}).isEmpty());
        QVERIFY(sfuInboundVideoCountersOf({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSfuStatsReaders)
#include "tst_sfu_stats_readers.moc"
