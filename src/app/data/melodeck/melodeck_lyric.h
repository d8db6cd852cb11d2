#pragma once

#include <QList>
#include <QString>

namespace tessaro {

// One timed lyric line: never a negative time, never an empty text.
struct LyricLine {
    qint64 timeMs = 0;
    QString text;

    [[nodiscard]] QString debugText() const;
    bool operator==(const LyricLine&) const = default;
};

// A song's lyric: timed lines sorted by time, or an untimed text, or nothing.
struct MelodeckLyric {
    QList<LyricLine> lines;
    // Only when there are no lines: the untimed lines joined by "\n".
    QString plainText;

    [[nodiscard]] static const MelodeckLyric& empty();
    // Timed lines when the text has any, else its untimed lines, else empty.
    [[nodiscard]] static MelodeckLyric ofText(const QString& text);

    [[nodiscard]] bool hasTimeline() const { return !lines.isEmpty(); }
    [[nodiscard]] bool isEmpty() const { return lines.isEmpty() && plainText.isEmpty(); }
    [[nodiscard]] QString fullText() const;
    // The last line at or before the position (whole milliseconds); -1 before
    // the first line or without lines.
    [[nodiscard]] int activeIndex(qint64 positionMs) const;
    [[nodiscard]] QString lineAt(qint64 positionMs) const;

    bool operator==(const MelodeckLyric&) const = default;
};

// How a song's raw lyric field is to be read: an address to fetch (one line
// starting with http:// or https://) or the lyric itself.
struct MelodeckLyricSource {
    bool isUrl = false;
    QString value;

    [[nodiscard]] static MelodeckLyricSource parse(const QString& raw);
};

[[nodiscard]] QString stripBom(const QString& text);
// LRC lines: several time tags per line, an [offset:±ms] tag in any case.
[[nodiscard]] QList<LyricLine> parseLrc(const QString& text);
// Untimed lines: split at line breaks and semicolons, brackets dropped.
[[nodiscard]] QStringList plainLyricLines(const QString& text);

} // namespace tessaro
