// Link detection and link safety. Properties: the pieces cover the text in
// order; a link that may open gets the same verdict, and opens the same address, when
// the url it opens is checked again in any spelling.
#include "core/util/link_parser.h"
#include "core/util/link_safety.h"
#include "fuzz_common.h"

using namespace tessaro;
using namespace tessaro::fuzz;

namespace {

const LinkSafetyRules kRules{QStringLiteral("im.tessaro.example"),
                             QStringLiteral("www.tessaro.example"),
                             {QStringLiteral("bad"), QStringLiteral("25"), QStringLiteral("坏词"),
                              QStringLiteral("bäd")}};

void checkStable(const QString& address)
{
    const CheckedLink first = checkLink(address, kRules);
    require((first.safety == LinkSafety::blocked) == !first.url.isValid(),
            "only a link that may open has a url", address);
    if (first.safety == LinkSafety::blocked)
        return;
    require(isOfficialLink(address, kRules) == (first.safety == LinkSafety::official),
            "official agrees with the verdict", address);
    for (const QString& again : {first.url.toString(), QString::fromUtf8(first.url.toEncoded())}) {
        const CheckedLink second = checkLink(again, kRules);
        // Compared as sent: QUrl may keep "#" and "%23" of a fragment apart
        // while both send the same bytes.
        require(second.safety == first.safety && second.url.toEncoded() == first.url.toEncoded(),
                "the url that opens gets the same verdict", address + QStringLiteral(" -> ") + again);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    QString joined;
    for (const LinkSegment& segment : parseLinkSegments(text)) {
        if (const auto* link = std::get_if<UrlLinkSegment>(&segment)) {
            require(!link->text.isEmpty() && !link->url.isEmpty(), "a link has text and a url",
                    text);
            joined += link->text;
            checkStable(link->url);
        } else {
            joined += std::get<PlainLinkSegment>(segment).text;
        }
    }
    require(joined == text, "the pieces cover the text in order", text);
    checkStable(text);
    return 0;
}
