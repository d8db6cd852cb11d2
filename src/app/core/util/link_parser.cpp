#include "core/util/link_parser.h"

#include <QLatin1StringView>
#include <array>
#include <vector>

namespace tessaro {
namespace {

// Top-level domains that make a bare name a link.
constexpr std::array<QLatin1StringView, 36> kBareTlds = {
    QLatin1StringView("com"),  QLatin1StringView("net"),    QLatin1StringView("org"),
    QLatin1StringView("cn"),   QLatin1StringView("io"),     QLatin1StringView("me"),
    QLatin1StringView("cc"),   QLatin1StringView("tv"),     QLatin1StringView("app"),
    QLatin1StringView("dev"),  QLatin1StringView("xyz"),    QLatin1StringView("top"),
    QLatin1StringView("vip"),  QLatin1StringView("club"),   QLatin1StringView("shop"),
    QLatin1StringView("site"), QLatin1StringView("online"), QLatin1StringView("info"),
    QLatin1StringView("tech"), QLatin1StringView("live"),   QLatin1StringView("fun"),
    QLatin1StringView("edu"),  QLatin1StringView("gov"),    QLatin1StringView("co"),
    QLatin1StringView("uk"),   QLatin1StringView("us"),     QLatin1StringView("hk"),
    QLatin1StringView("tw"),   QLatin1StringView("jp"),     QLatin1StringView("kr"),
    QLatin1StringView("sg"),   QLatin1StringView("my"),     QLatin1StringView("de"),
    QLatin1StringView("fr"),   QLatin1StringView("ru"),     QLatin1StringView("au"),
};

// Starts of a link that carries its own scheme (or the usual "www." host).
constexpr std::array<QLatin1StringView, 3> kSchemePrefixes = {
    QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("www.")};

constexpr QStringView kTrailingPunctuation = u".!,;:?'\"、。，；：！？）》】…”’)]}";

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Characters a link may hold after its start.
bool isLinkChar(QChar c)
{
    static const auto table = [] {
        std::array<bool, 128> t{};
        for (char16_t u = 0; u < 128; ++u)
            t[u] = isAsciiAlnum(QChar(u));
        for (const QChar punct : QStringView(u"-._~:/?#[]@!$&'()*+,;=%"))
            t[punct.unicode()] = true;
        return t;
    }();
    return c.unicode() < 128 && table[c.unicode()];
}

bool isDomainChar(QChar c)
{
    return isAsciiAlnum(c) || c == u'-' || c == u'.';
}

// A bare name right after one of these is part of a longer word or an e-mail address.
bool gluesToBareName(QChar c)
{
    return isAsciiAlnum(c) || c == u'_' || c == u'@' || c == u'.' || c == u'-';
}

bool isBareTld(QStringView text)
{
    // Listed domains are 2 to 6 letters; most labels are turned away here.
    if (text.size() < 2 || text.size() > 6)
        return false;
    char lower[6];
    for (qsizetype i = 0; i < text.size(); ++i)
        lower[i] = static_cast<char>(text[i].unicode() | 0x20); // ASCII letters and digits only
    const QLatin1StringView label(lower, text.size());
    for (const auto tld : kBareTlds)
        if (tld == label)
            return true;
    return false;
}

qsizetype linkRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isLinkChar(text[from]))
        ++from;
    return from;
}

// Length of the scheme prefix the link text starts with, 0 when none.
qsizetype schemePrefixLength(QStringView text)
{
    if (text.isEmpty() || (text.front() != u'h' && text.front() != u'H' && text.front() != u'w' &&
                           text.front() != u'W'))
        return 0;
    for (const auto prefix : kSchemePrefixes)
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return prefix.size();
    return 0;
}

// The bare-domain form over one run of [A-Za-z0-9.-]: labels, each a letter or
// digit, optionally followed by letters, digits and hyphens and ending in a
// letter or digit, each followed by "."; then a listed top-level domain not
// followed by a letter or digit. Where several endings fit, the one with the
// most labels wins, as a greedy pattern would choose.
//
// The run is cut at its dots into segments once; for every segment the
// farthest ending reachable from it is worked out from right to left, so
// asking for the match at any start in the run costs O(1). A pattern that
// tries each start anew reads the rest of the run again each time.
class DomainRun {
public:
    DomainRun() = default;
    DomainRun(QStringView text, qsizetype begin) : begin_(begin), end_(begin)
    {
        qsizetype dots = 0;
        while (end_ < text.size() && isDomainChar(text[end_]))
            dots += text[end_++] == u'.' ? 1 : 0;
        segments_.resize(static_cast<size_t>(dots + 1));
        size_t next = 0;
        for (qsizetype i = begin_; i < end_; ++i)
            if (text[i] == u'.')
                segments_[next++].end = i;
        segments_.back().end = end_;

        for (size_t s = segments_.size(); s-- > 0;) {
            const qsizetype from = startOf(s);
            qsizetype alnumEnd = from;
            while (alnumEnd < end_ && isAsciiAlnum(text[alnumEnd]))
                ++alnumEnd;
            const qsizetype deeper = labelFollowedByDot(text, s, from) && s + 1 < segments_.size()
                                         ? segments_[s + 1].reach
                                         : -1;
            segments_[s].reach =
                deeper != -1 ? deeper
                             : (isBareTld(text.sliced(from, alnumEnd - from)) ? alnumEnd : -1);
        }
    }

    [[nodiscard]] bool contains(qsizetype pos) const { return pos >= begin_ && pos < end_; }

    // End of the labels and top-level domain of a bare name starting at pos,
    // or -1 when none starts there. pos lies in this run and never decreases
    // from one call to the next.
    [[nodiscard]] qsizetype bareEndAt(QStringView text, qsizetype pos)
    {
        while (segments_[cursor_].end < pos)
            ++cursor_;
        if (!labelFollowedByDot(text, cursor_, pos) || cursor_ + 1 >= segments_.size())
            return -1;
        return segments_[cursor_ + 1].reach;
    }

private:
    struct Segment {
        // Index of the dot that ends it, or of the run's end.
        qsizetype end = 0;
        // End of the farthest listed top-level domain reachable with this
        // segment as the first candidate, -1 when none.
        qsizetype reach = -1;
    };

    [[nodiscard]] qsizetype startOf(size_t s) const
    {
        return s == 0 ? begin_ : segments_[s - 1].end + 1;
    }

    // Whether the segment read from `from` is a whole label followed by a dot.
    [[nodiscard]] bool labelFollowedByDot(QStringView text, size_t s, qsizetype from) const
    {
        const qsizetype to = segments_[s].end;
        return to < end_ && from < to && isAsciiAlnum(text[from]) && isAsciiAlnum(text[to - 1]);
    }

    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    std::vector<Segment> segments_;
    size_t cursor_ = 0;
};

} // namespace

QList<LinkSegment> parseLinkSegments(QStringView text)
{
    QList<LinkSegment> segments;
    if (text.isEmpty())
        return segments;

    qsizetype emitted = 0;
    DomainRun run;
    const auto take = [&](qsizetype matchStart, qsizetype matchEnd, qsizetype prefixLength) {
        qsizetype end = matchEnd;
        while (end > matchStart && kTrailingPunctuation.contains(text[end - 1]))
            --end;
        // Nothing left, or only "www." / "http://" with its own dot or nothing after it.
        if (end - matchStart <= prefixLength)
            return;
        const QStringView link = text.sliced(matchStart, end - matchStart);
        const bool bare = schemePrefixLength(link) == 0;
        if (bare && matchStart > 0 && gluesToBareName(text[matchStart - 1]))
            return;
        if (matchStart > emitted)
            segments.append(
                PlainLinkSegment{text.sliced(emitted, matchStart - emitted).toString()});
        const bool hasScheme = link.startsWith(u"http://", Qt::CaseInsensitive) ||
                               link.startsWith(u"https://", Qt::CaseInsensitive);
        segments.append(UrlLinkSegment{link.toString(),
                                       hasScheme ? link.toString()
                                                 : QStringLiteral("http://") + link.toString()});
        emitted = end;
    };

    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype prefix = schemePrefixLength(text.sliced(pos));
        if (prefix > 0) {
            const qsizetype end = linkRunEnd(text, pos + prefix);
            if (end > pos + prefix) {
                take(pos, end, prefix);
                pos = end;
                continue;
            }
        }
        if (isAsciiAlnum(text[pos])) {
            if (!run.contains(pos))
                run = DomainRun(text, pos);
            qsizetype end = run.bareEndAt(text, pos);
            if (end != -1) {
                if (end < text.size() && text[end] == u'/')
                    end = linkRunEnd(text, end + 1);
                take(pos, end, 0);
                pos = end;
                continue;
            }
        }
        ++pos;
    }
    if (emitted < text.size())
        segments.append(PlainLinkSegment{text.sliced(emitted).toString()});
    return segments;
}

} // namespace tessaro
