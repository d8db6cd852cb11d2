/*
 * Checks how lyric text is cut into timed or plain lines, how a playback position picks a line,
 * and how a raw lyric field is sorted into web address or text. Each slot ending in `_data`
 * supplies rows to the slot it is named after; QFETCH finds columns by name and type, so both
 * sides have to change together. No network or storage is involved, only strings and values.
 */
#include "data/melodeck/melodeck_lyric.h"

#include <QTest>

using namespace tessaro;

using Lines = QList<LyricLine>;
// Makes the list known to the meta-type system, which QTest needs to keep it in a column.
Q_DECLARE_METATYPE(Lines)

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

LyricLine at(qint64 ms, const char* text)
{
    return {ms, s(text)};
}

} // namespace

class TestMelodeckLyric : public QObject {
    Q_OBJECT

private slots:
    void parseLrc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("two tags, one text")
            << s("[00:01.00][00:03.00]twice") << Lines{at(1000, "twice"), at(3000, "twice")};
        // Text before another tag is dropped; the trimmed rest of the line goes to both times.
        QTest::newRow("text between tags")
            << s("[00:01]lost[00:02] kept ") << Lines{at(1000, "kept"), at(2000, "kept")};
        // Digits are a decimal fraction, not a millisecond count: .5 gives 500, .05 gives 50, .005
        // gives 5. The result is ordered by time, so the input order is reversed here.
        QTest::newRow("fractions") << s("[00:00.5]a\n[00:00.05]b\n[00:00.005]c")
                                   << Lines{at(5, "c"), at(50, "b"), at(500, "a")};
        // Seconds may exceed 59 and a colon may start the fraction: 60000 + 75000 + 100 = 135100.
        QTest::newRow("colon fraction, loose seconds")
            << s("[1:75:10]x") << Lines{at(60'000 + 75'000 + 100, "x")};
        QTest::newRow("offset later") << s("[offset:+500]\n[00:01]x") << Lines{at(1500, "x")};
        // The offset applies to lines above it too: 1000 - 2000 is below zero and becomes 0. The
        // second offset must not replace the first, which would give 1001.
        QTest::newRow("offset any case, clamped")
            << s("[00:01]x\r\n[OFFSET: -2000]\r[Offset:1]") << Lines{at(0, "x")};
        QTest::newRow("bom") << s("\xEF\xBB\xBF[00:02]b\n[00:01]a")
                             << Lines{at(1000, "a"), at(2000, "b")};
        // A tag without text gives no line, and neither does text without a tag.
        QTest::newRow("metadata and empty lines skipped")
            << s("[ti:Title]\n[ar:Artist]\n[00:01]\n[00:02]  \nplain\n[00:03]x")
            << Lines{at(3000, "x")};
        QTest::newRow("letters are no time tag") << s("[0a:01]x") << Lines{};
        QTest::newRow("blank") << s(" \n ") << Lines{};
    }
    void parseLrc()
    {
        QFETCH(QString, text);
        QFETCH(Lines, lines);
        // The qualifier is required: inside the class, the slot of the same name hides the free
        // function.
        QCOMPARE(tessaro::parseLrc(text), lines);
    }

    void plainLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("semicolons") << s("one; [two] ；three") << QStringList{s("one"), s("two"), s("three")};
        // The literal is split because `\xBFa` would be read as one hex escape.
        QTest::newRow("breaks and blanks") << s("\xEF\xBB\xBF" "a\r\n\r\n b \rc;;") << QStringList{s("a"), s("b"), s("c")};
        QTest::newRow("nothing") << s(" ; [] ") << QStringList{};
    }
    void plainLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(plainLyricLines(text), lines);
    }

    void lyricOfText()
    {
        const MelodeckLyric timed = MelodeckLyric::ofText(s("[00:01]a\n[00:02]b"));
        QVERIFY(timed.hasTimeline());
        QCOMPARE(timed.plainText, QString());
        QCOMPARE(timed.fullText(), s("a\nb"));
        const MelodeckLyric plain = MelodeckLyric::ofText(s("x;y"));
        QVERIFY(!plain.hasTimeline());
        QCOMPARE(plain.plainText, s("x\ny"));
        QCOMPARE(plain.fullText(), s("x\ny"));
        // Separators and blanks alone leave neither timed nor plain lines.
        QVERIFY(MelodeckLyric::ofText(s(" ; ")).isEmpty());
    }

    void activeIndex_data()
    {
        QTest::addColumn<qint64>("firstMs");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("index");
        // Only the first start varies; the others stay at 10000 and 20000. A line becomes active
        // at its exact start, so 9999 still gives 0 and 10000 gives 1.
        QTest::newRow("just before the second") << 0LL << 9'999LL << 0;
        QTest::newRow("exactly the second") << 0LL << 10'000LL << 1;
        QTest::newRow("past the last") << 0LL << 25'000LL << 2;
        QTest::newRow("before the first") << 5'000LL << 3'000LL << -1;
        QTest::newRow("at the first") << 5'000LL << 5'000LL << 0;
    }
    void activeIndex()
    {
        QFETCH(qint64, firstMs);
        QFETCH(qint64, position);
        QFETCH(int, index);
        MelodeckLyric lyric;
        lyric.lines = {{firstMs, s("a")}, {10'000, s("b")}, {20'000, s("c")}};
        QCOMPARE(lyric.activeIndex(position), index);
        // Index -1 means no line yet; the condition also keeps `at()` from being called with it.
        QCOMPARE(lyric.lineAt(position), index < 0 ? QString() : lyric.lines.at(index).text);
        QCOMPARE(MelodeckLyric{}.activeIndex(position), -1);
    }

    void lyricSource_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("isUrl");
        QTest::addColumn<QString>("value");
        QTest::newRow("address") << s(" https://a/l.lrc ") << true << s("https://a/l.lrc");
        QTest::newRow("http") << s("http://a/l") << true << s("http://a/l");
        // An address counts only when it is the entire trimmed field; with a second line the whole
        // field stays text.
        QTest::newRow("address then text") << s("https://a/l\n[00:01]x") << false << s("https://a/l\n[00:01]x");
        QTest::newRow("file is text") << s("file:///etc/passwd") << false << s("file:///etc/passwd");
        QTest::newRow("empty") << s("  ") << false << QString();
    }
    void lyricSource()
    {
        QFETCH(QString, raw);
        QFETCH(bool, isUrl);
        QFETCH(QString, value);
        const auto source = MelodeckLyricSource::parse(raw);
        QCOMPARE(source.isUrl, isUrl);
        QCOMPARE(source.value, value);
    }
};

QTEST_GUILESS_MAIN(TestMelodeckLyric)
#include "tst_melodeck_lyric.moc"
