// Rich text and emoji tokens. Properties: a single-line form has no line
// break, and a preview is one safe line (no control or direction character);
// emoji segments hold no empty text.
#include "core/util/emoji_text.h"
#include "core/util/rich_text.h"
#include "fuzz_common.h"

using namespace tessaro;
using namespace tessaro::fuzz;

namespace {

bool isSafeLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph || u == 0x061C || u == 0x200E ||
            u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    (void)richToPlainText(text);
    (void)decodeHtmlEntities(text);
    const QString single = richToSingleLine(text);
    require(!single.contains(u'\n') && !single.contains(u'\r'), "single line has no break",
            single);
    const QString preview = previewText(text);
    require(isSafeLine(preview), "a preview is one safe line", preview);
    require(preview == preview.trimmed(), "a preview is trimmed", preview);
    require(isSafeLine(toSafeLine(text)), "toSafeLine gives a safe line", text);
    for (const EmojiSegment& segment : parseEmojiSegments(text)) {
        if (const auto* plain = std::get_if<TextEmojiSegment>(&segment))
            require(!plain->text.isEmpty(), "no empty text segment", text);
        else
            require(!std::get<EmojiCharSegment>(segment).chars.isEmpty(), "no empty emoji", text);
    }
    return 0;
}
