#pragma once

#include "core/model/news_article.h"
#include "data/news/news_feed.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tessaro {

// Feed text to articles and article HTML to plain text, by pattern rules on
// the raw text (no XML or HTML parser): broken markup, escaped bodies, CDATA
// sections and block pages are all read without an error, and nothing here
// throws. Inputs longer than kMaxFeedTextUnits are cut first, which bounds
// every lazy scan.
inline constexpr qsizetype kMaxFeedTextUnits = 4 * 1024 * 1024;

// The articles of one feed, the first of each id, in document order; empty
// for anything that is not a feed.
[[nodiscard]] QList<NewsArticle> parseFeedXml(QStringView text, const NewsFeed& feed);
// Plain text with "\n" between lines; anchors back to the article itself go.
[[nodiscard]] QString htmlToText(QStringView html, const QString& link);

// The pieces, also used by the cover extraction.
namespace feedtext {
// The inner text of the first <name ...>...</name>, ignoring case.
[[nodiscard]] QString tagText(QStringView text, const QString& name);
// The first CDATA section's content, else the text unchanged.
[[nodiscard]] QString cdataOf(QStringView text);
// trim(unescape(cdata(text))).
[[nodiscard]] QString plainOf(QStringView text);
// Numeric references, then 14 named entities (lower then upper case), "&amp;"
// last, in one pass.
[[nodiscard]] QString unescape(QStringView text);
// The character of a numeric reference; empty for 0, above U+10FFFF or junk.
[[nodiscard]] QString charFromCode(QStringView digits, int base);
// The first non-empty quoted value of attribute in any <tag ...>, unescaped.
[[nodiscard]] QString attr(QStringView text, const QString& tag, const QString& attribute);
[[nodiscard]] QString itemLink(QStringView inner);
// Without utm_*, spm and from, the fragment and a default port.
[[nodiscard]] QString normalizeLink(QStringView link);
// How two links compare: without utm_* and fragment, trailing "/" cut, lower case.
[[nodiscard]] QString linkIdentity(QStringView link);
[[nodiscard]] QString stripSelfLinks(QStringView html, const QString& link);
[[nodiscard]] QString truncateSummary(const QString& text);
[[nodiscard]] QString firstNotEmpty(const QList<QString>& texts);
[[nodiscard]] QString mediaUrl(QStringView inner);
[[nodiscard]] QString firstImageUrl(QStringView html);
[[nodiscard]] bool isTinyImage(QStringView text);
[[nodiscard]] bool looksLikeImage(const QString& address);
// A feed date in local time; none when the text is in none of the known forms.
[[nodiscard]] std::optional<QDateTime> parseDate(QStringView text);
// Minutes east of UTC for "+hhmm", "-hhmm", GMT, UT, UTC, Z; none otherwise.
[[nodiscard]] std::optional<int> zoneOffset(const QString& zone);
} // namespace feedtext

} // namespace tessaro
