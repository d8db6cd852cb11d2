#include "features/chat_input/input_text_limit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessaro {

namespace {

// The start of the character that holds `at`, or `at` where one starts.
qsizetype characterStart(QTextBoundaryFinder& characters, qsizetype at)
{
    characters.setPosition(at);
    return characters.isAtBoundary() ? at : std::max<qsizetype>(characters.toPreviousBoundary(), 0);
}

// The end of the character that holds `at`, or `at` where one starts.
qsizetype characterEnd(QTextBoundaryFinder& characters, qsizetype at, qsizetype size)
{
    characters.setPosition(at);
    if (characters.isAtBoundary())
        return at;
    const qsizetype next = characters.toNextBoundary();
    return next < 0 ? size : next;
}

} // namespace

TextEdit fitEdit(const QString& before, const QString& after, qsizetype limit)
{
    if (after.size() <= limit || after.size() <= before.size())
        return {after, after.size()};

    // The part that changed: what lies between the common start and the
    // common end of the two texts.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype same = 0;
    while (same < shorter && before.at(same) == after.at(same))
        ++same;

    // A character the eye sees as one (a flag, a family, a letter with its
    // accent) is several code units and stays whole: the changed part starts
    // and ends where characters do, and is cut where one does.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, after);
    const qsizetype prefix = characterStart(characters, same);
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    suffix = after.size() - characterEnd(characters, after.size() - suffix, after.size());

    const qsizetype insertedEnd = after.size() - suffix;
    const qsizetype kept = after.size() - (insertedEnd - prefix);
    const qsizetype fits = prefix + std::max<qsizetype>(0, limit - kept);
    const qsizetype cut =
        fits >= insertedEnd ? insertedEnd : std::max(prefix, characterStart(characters, fits));
    if (cut == prefix) {
        // Nothing fits: the caret stays where the change began.
        QTextBoundaryFinder shown(QTextBoundaryFinder::Grapheme, before);
        return {before, characterStart(shown, std::min(same, before.size()))};
    }
    return {after.left(cut) + after.right(suffix), cut};
}

std::optional<TextEdit> insertWhole(const QString& text, qsizetype start, qsizetype end,
                                    const QString& insert, qsizetype limit)
{
    if (start < 0 || start > text.size()) {
        start = text.size();
        end = text.size();
    }
    end = std::clamp(end, start, text.size());
    QString result = text;
    result.replace(start, end - start, insert);
    if (result.size() > limit)
        return std::nullopt;
    return TextEdit{result, start + insert.size()};
}

} // namespace tessaro
