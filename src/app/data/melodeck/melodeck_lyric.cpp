/*
 * Turns raw lyric text into timed lines, or into untimed text when no row yields a timed one, and
 * finds the line for a playback position. ofText tries parseLrc first and falls back to
 * plainLyricLines. activeIndex does a binary search, so it relies on the ascending times parseLrc
 * leaves.
 */
#include "data/melodeck/melodeck_lyric.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessaro {
namespace {

const QRegularExpression& timeTag()
{
    static const QRegularExpression re(QStringLiteral(R"(\[(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?\])"));
    return re;
}

const QRegularExpression& offsetTag()
{
    static const QRegularExpression re(QStringLiteral(R"(\[offset:\s*([+-]?\d+)\s*\])"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& lineBreak()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

// The number of digits sets the scale: "5" is 500 ms, "05" is 50 ms and "050" is 50 ms. A tag
// without a fraction arrives here as an empty string and counts as 0.
qint64 fractionMs(const QString& digits)
{
    const qint64 value = digits.toLongLong();
    switch (digits.size()) {
    case 1:
        return value * 100;
    case 2:
        return value * 10;
    case 3:
        return value;
    default:
        return 0;
    }
}

} // namespace

QString LyricLine::debugText() const
{
    return QStringLiteral("LyricLine(%1ms, %2)").arg(timeMs).arg(text);
}

const MelodeckLyric& MelodeckLyric::empty()
{
    static const MelodeckLyric none;
    return none;
}

MelodeckLyric MelodeckLyric::ofText(const QString& text)
{
    MelodeckLyric lyric;
    lyric.lines = parseLrc(text);
    if (!lyric.lines.isEmpty())
        return lyric;
    const QStringList plain = plainLyricLines(text);
    if (plain.isEmpty())
        return empty();
    lyric.plainText = plain.join(u'\n');
    return lyric;
}

QString MelodeckLyric::fullText() const
{
    if (lines.isEmpty())
        return plainText;
    QStringList texts;
    texts.reserve(lines.size());
    for (const LyricLine& line : lines)
        texts.append(line.text);
    return texts.join(u'\n');
}

// With lines at 1000 and 2000, position 999 gives -1, 1000 gives 0 and 5000 gives 1. Among lines
// of equal time the last one wins.
int MelodeckLyric::activeIndex(qint64 positionMs) const
{
    // The first line later than the position; the one before it is active.
    const auto after = std::upper_bound(
        lines.cbegin(), lines.cend(), positionMs,
        [](qint64 position, const LyricLine& line) { return position < line.timeMs; });
    return int(after - lines.cbegin()) - 1;
}

QString MelodeckLyric::lineAt(qint64 positionMs) const
{
    const int index = activeIndex(positionMs);
    return index < 0 ? QString() : lines.at(index).text;
}

// Trimming comes first, so a line break after an address does not turn it into lyric text.
MelodeckLyricSource MelodeckLyricSource::parse(const QString& raw)
{
    const QString value = raw.trimmed();
    if (value.isEmpty())
        return {};
    const bool web = value.startsWith(u"http://") || value.startsWith(u"https://");
    return {web && !value.contains(u'\n'), value};
}

QString stripBom(const QString& text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

QList<LyricLine> parseLrc(const QString& input)
{
    const QString text = stripBom(input);
    QList<LyricLine> out;
    if (text.trimmed().isEmpty())
        return out;
    qint64 offset = 0;
    // Only the first offset tag counts, and it shifts the rows above it as well.
    if (const auto match = offsetTag().match(text); match.hasMatch())
        offset = match.captured(1).toLongLong(); // 0 when it does not parse
    const QStringList rows = text.split(lineBreak());
    for (const QString& row : rows) {
        QList<qint64> times;
        qsizetype end = -1;
        for (auto it = timeTag().globalMatch(row); it.hasNext();) {
            const auto m = it.next();
            // With an offset of -200, [01:02.5] gives 60000 + 2000 + 500 - 200 = 62300.
            const qint64 ms = m.captured(1).toLongLong() * 60'000 +
                              m.captured(2).toLongLong() * 1000 + fractionMs(m.captured(3)) +
                              offset;
            // A negative offset can push an early tag below zero.
            times.append(std::max<qint64>(ms, 0));
            end = m.capturedEnd(0);
        }
        if (times.isEmpty())
            continue;
        // The text starts after the row's last tag, so "[00:01][00:05]la" gives "la" at 1000 and
        // at 5000.
        const QString lineText = row.mid(end).trimmed();
        if (lineText.isEmpty())
            continue;
        for (const qint64 ms : times)
            out.append({ms, lineText});
    }
    // Repeated tags put lines out of order. A stable sort keeps rows of equal time in the order of
    // the text.
    std::stable_sort(out.begin(), out.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.timeMs < b.timeMs; });
    return out;
}

QStringList plainLyricLines(const QString& input)
{
    static const QRegularExpression pieces(QStringLiteral("\r\n|\r|\n|;|；"));
    QStringList out;
    for (QString piece : stripBom(input).split(pieces)) {
        piece.remove(u'[');
        piece.remove(u']');
        piece = piece.trimmed();
        if (!piece.isEmpty())
            out.append(piece);
    }
    return out;
}

} // namespace tessaro
