#include "features/chat_input/input_text_limit.h"

#include <algorithm>

namespace tessaro {

TextEdit fitEdit(const QString& before, const QString& after, qsizetype limit)
{
    if (after.size() <= limit || after.size() <= before.size())
        return {after, after.size()};

    // The part that changed: what lies between the common start and the
    // common end of the two texts.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    // The cut never lands between the halves of a pair.
    if (prefix > 0 && after.at(prefix - 1).isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    if (suffix > 0 && after.at(after.size() - suffix).isLowSurrogate())
        --suffix;

    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);
    const qsizetype kept = after.size() - inserted.size();
    qsizetype room = std::max<qsizetype>(0, limit - kept);
    if (room > 0 && room < inserted.size() && inserted.at(room - 1).isHighSurrogate())
        --room;
    if (room == 0)
        return {before, std::min<qsizetype>(prefix, before.size())};
    return {after.left(prefix) + inserted.left(room) + after.right(suffix), prefix + room};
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
