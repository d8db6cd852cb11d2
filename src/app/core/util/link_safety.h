#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tessaro {

struct AppConfig;
struct ServiceSettings;

// How a link is treated when tapped: the product's own sites open directly,
// blocked ones never open, the rest open after the user agrees.
enum class LinkSafety { official, blocked, thirdParty };

// What makes a link official or blocked. Neutral by default: nothing is
// official and nothing is blocked.
struct LinkSafetyRules {
    // The messaging server's host, with ":port" when it has one (AppConfig::host).
    QString apiHost;
    // The product web domain.
    QString webDomain;
    // Words that block a link wherever they appear in it, in any case.
    QStringList blockedWords;

    [[nodiscard]] static LinkSafetyRules from(const AppConfig& config,
                                              const ServiceSettings& settings);
};

// An address judged once. url is the exact address to open, valid only when
// the link may open at all (official or thirdParty); whoever opens the link
// opens this url, never the text it came from, so that what was judged is
// what opens.
struct CheckedLink {
    LinkSafety safety = LinkSafety::blocked;
    QUrl url;

    bool operator==(const CheckedLink&) const = default;
};

// Parses the address once, strictly, and classifies it:
// - an address that is not an http or https address with a host, or whose
//   authority holds a backslash, a space or a control character (where URL
//   parsers disagree on the host) is blocked and has no url; a bare address
//   ("www.x.com", "user@host.com:8080/p") is read as http;
// - one of the blocked words anywhere in the url that opens, read with its
//   escapes decoded once and its host also in Unicode: blocked (so any
//   spelling of that url gets the same answer);
// - an official host (isOfficialLink): official;
// - anything else: thirdParty.
[[nodiscard]] CheckedLink checkLink(const QString& address, const LinkSafetyRules& rules);

[[nodiscard]] LinkSafety linkSafetyOf(const QString& address, const LinkSafetyRules& rules);

// True when the address parses as above and its host belongs to the API host's
// or the web domain's site: the same registrable domain (by the public suffix
// list, so "x.co.uk" and "y.co.uk" differ). An IP address or a host without a
// registrable domain ("localhost") is official only when it is exactly the
// API host or the web domain, and then also on the same port when that names one.
[[nodiscard]] bool isOfficialLink(const QString& address, const LinkSafetyRules& rules);

} // namespace tessaro
