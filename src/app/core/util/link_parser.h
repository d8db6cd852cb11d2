#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <variant>

namespace tessaro {

// A piece of message text that is shown as it stands.
struct PlainLinkSegment {
    QString text;

    bool operator==(const PlainLinkSegment&) const = default;
};

// A piece of message text that is a link: text as it stands in the message,
// url the address to open ("http://" added when the text has no scheme).
struct UrlLinkSegment {
    QString text;
    QString url;

    bool operator==(const UrlLinkSegment&) const = default;
};

using LinkSegment = std::variant<UrlLinkSegment, PlainLinkSegment>;

// Splits text into plain and link pieces that cover it in order; an empty
// text gives an empty list. Links are addresses starting with "http://",
// "https://" or "www.", and bare domain names ending in one of a fixed list
// of top-level domains. Trailing punctuation (ASCII and CJK, closing
// brackets) is left out of a link; a bare name glued to a word or an e-mail
// address is not a link.
//
// Runs in time linear in the text: a peer's message can be anything, and a
// backtracking pattern over the bare-domain form takes seconds on texts like
// "a.a.a.a…".
[[nodiscard]] QList<LinkSegment> parseLinkSegments(QStringView text);

} // namespace tessaro
