/*
 * Prepares text for display in two separate passes: withVisibleControls() unifies line ends and
 * replaces control characters, and isolateLines() wraps lines holding right-to-left letters and
 * can report where each source position went. Where both are used, withVisibleControls() must come
 * first, because it would replace the isolates that the other adds.
 */
#include "core/util/boxed_text.h"

namespace tessaro {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopIsolate = 0x2069;
constexpr char16_t kRightToLeftMark = 0x200F;

bool isDirectionFormat(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isLineEnd(char16_t u)
{
    // A carriage return is not a line end here; withVisibleControls() has no carriage returns in
    // its result.
    return u == u'\n' || u == 0x2028 || u == 0x2029;
}

bool isRightToLeft(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

} // namespace

QString withVisibleControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r') {
            // The LF that follows adds the break on the next round, so "a\r\nb" gets one break,
            // not two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                continue;
            out += u'\n';
        } else if (u == u'\n' || u == u'\t') {
            // Tested before the control range, which would otherwise swallow both characters.
            out += QChar(u);
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || isDirectionFormat(u)) {
            out += QChar(kReplacement);
        } else {
            out += QChar(u);
        }
    }
    return out;
}

QString isolateLines(const QString& text, QList<qsizetype>* positions)
{
    if (positions) {
        positions->clear();
        positions->reserve(text.size() + 1);
    }
    QString out;
    out.reserve(text.size() + 8);
    qsizetype start = 0;
    // The bound includes text.size(), so an empty text, or the empty line after a final break,
    // still records its end: "a\n" gives positions 0, 1, 2.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text.at(end).unicode()))
            ++end;
        const QStringView line = QStringView(text).sliced(start, end - start);
        bool rightToLeft = false;
        bool startsRightToLeft = false;
        bool strongSeen = false;
        for (const QChar c : line) {
            const QChar::Direction d = c.direction();
            if (isRightToLeft(c)) {
                rightToLeft = true;
                if (!strongSeen)
                    startsRightToLeft = true;
            }
            if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL)
                strongSeen = true;
            if (rightToLeft && strongSeen)
                break;
        }
        if (rightToLeft) {
            if (startsRightToLeft)
                out += QChar(kRightToLeftMark);
            // Positions are taken after these marks: a line of two Hebrew letters gets the mark at
            // 0 and the isolate at 1, so its positions are 2, 3 and, for the end, 4.
            out += QChar(kFirstStrongIsolate);
        }
        for (qsizetype i = start; i < end; ++i) {
            if (positions)
                positions->append(out.size());
            out += text.at(i);
        }
        if (positions)
            positions->append(out.size());
        // A line's end is the place inside its isolate: a range of text that
        // ends with the line ends before the isolate closes.
        if (rightToLeft)
            out += QChar(kPopIsolate);
        if (end >= text.size())
            break;
        // The break is copied outside the isolate and adds no position, since the line's end above
        // already stands for it.
        out += text.at(end);
        start = end + 1;
    }
    return out;
}

} // namespace tessaro
