#include "core/util/link_safety.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"

#include <QHostAddress>
#include <libpsl.h>
#include <memory>
#include <optional>

namespace tessaro {
namespace {

// The public suffix list compiled into libpsl, else the system's copy. Without
// either no host has a registrable domain, and only exact hosts are official.
const psl_ctx_t* publicSuffixes()
{
    static const std::unique_ptr<psl_ctx_t, void (*)(psl_ctx_t*)> loaded(
        psl_builtin() == nullptr ? psl_latest(nullptr) : nullptr, &psl_free);
    static const psl_ctx_t* const context = psl_builtin() != nullptr ? psl_builtin() : loaded.get();
    return context;
}

// Browsers read a host whose last label is a number as an IPv4 address, and
// the public suffix list knows nothing of addresses ("10.0.0.1" would have the
// registrable domain "0.1").
bool isAddressLike(const QString& host)
{
    if (!QHostAddress(host).isNull())
        return true;
    const QStringView last = QStringView(host).sliced(host.lastIndexOf(u'.') + 1);
    if (last.isEmpty())
        return false;
    for (const QChar c : last)
        if (!c.isDigit())
            return false;
    return true;
}

// Lower-case ASCII (ACE) host in, its registrable domain out; empty when it has
// none: an address, a public suffix itself ("co.uk", "github.io"), "localhost".
QByteArray registrableDomain(const QString& host)
{
    const psl_ctx_t* psl = publicSuffixes();
    if (psl == nullptr || host.isEmpty() || isAddressLike(host))
        return {};
    const QByteArray ace = host.toUtf8();
    const char* domain = psl_registrable_domain(psl, ace.constData());
    return domain == nullptr ? QByteArray() : QByteArray(domain);
}

struct Site {
    QString host;
    // -1 for an official entry that names no port.
    int port = -1;
    QByteArray registrable;
};

// "host" or "host:port" as configured; nothing when it is not a bare host.
std::optional<Site> officialSite(const QString& entry)
{
    const QString text = entry.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    return Site{host, url.port(), registrableDomain(host)};
}

bool belongsTo(const Site& link, const Site& official)
{
    if (!link.registrable.isEmpty() && !official.registrable.isEmpty())
        return link.registrable == official.registrable;
    return link.host == official.host && (official.port == -1 || official.port == link.port);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Index of the ":" ending a leading scheme name, -1 when the text has none.
qsizetype schemeColon(QStringView text)
{
    if (text.isEmpty() || !isAsciiLetter(text.front()))
        return -1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':')
            return i;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return -1;
    }
    return -1;
}

// "host:8080" or "host:8080/path": what follows the colon is a port, not the
// body of some other scheme.
bool portFollows(QStringView text, qsizetype colon)
{
    qsizetype i = colon + 1;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    return i > colon + 1 && (i == text.size() || QStringView(u"/?#").contains(text[i]));
}

// The address as the one URL that is both judged and opened, or nothing when it
// must never open. The authority is checked strictly, since that is where
// parsers part ways ("http://a.com\@b.com" is a.com to a browser and b.com to
// a lenient parser); the rest is read leniently so real-world paths and
// fragments still open, percent-encoded where needed.
std::optional<QUrl> openableUrl(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;

    const qsizetype colon = schemeColon(text);
    if (colon > 0 && QStringView(text).sliced(colon).startsWith(u"://")) {
        const QStringView scheme = QStringView(text).first(colon);
        if (scheme.compare(u"http", Qt::CaseInsensitive) != 0 &&
            scheme.compare(u"https", Qt::CaseInsensitive) != 0)
            return std::nullopt;
    } else if (colon > 0 && !portFollows(text, colon)) {
        return std::nullopt;
    } else {
        text.prepend(QStringLiteral("http://"));
    }

    const qsizetype authorityStart = text.indexOf(u"://") + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < text.size() && !QStringView(u"/?#").contains(text[authorityEnd]))
        ++authorityEnd;
    for (const QChar c : QStringView(text).sliced(authorityStart, authorityEnd - authorityStart))
        if (c == u'\\' || c.isSpace())
            return std::nullopt;

    const QUrl strict(text.first(authorityEnd), QUrl::StrictMode);
    const QUrl url(text, QUrl::TolerantMode);
    if (!strict.isValid() || !url.isValid() || url.host().isEmpty() ||
        url.authority(QUrl::FullyEncoded) != strict.authority(QUrl::FullyEncoded))
        return std::nullopt;
    return url;
}

// The one form a link is judged in: the url that opens, with its escapes
// decoded once (as the browser shows it and the server reads it) and its host
// also in Unicode. The text it came from is not looked at: another spelling of
// the same url (escaped or not) must get the same answer.
QString judgedForm(const QUrl& url)
{
    const QString unicodeHost = QUrl::fromAce(url.host(QUrl::FullyEncoded).toLatin1());
    return (QUrl::fromPercentEncoding(url.toEncoded()) + u' ' + unicodeHost).toLower();
}

bool containsBlockedWord(const QStringList& words, const QUrl& url)
{
    const QString judged = judgedForm(url);
    for (const QString& word : words) {
        // A blank word would be found in every address.
        const QString needle = word.trimmed().toLower();
        if (!needle.isEmpty() && judged.contains(needle))
            return true;
    }
    return false;
}

bool hasOfficialHost(const QUrl& url, const LinkSafetyRules& rules)
{
    const QString host = url.host(QUrl::FullyEncoded);
    const Site link{host, url.port(url.scheme() == u"https" ? 443 : 80), registrableDomain(host)};
    for (const QString& entry : {rules.apiHost, rules.webDomain}) {
        const auto official = officialSite(entry);
        if (official && belongsTo(link, *official))
            return true;
    }
    return false;
}

} // namespace

LinkSafetyRules LinkSafetyRules::from(const AppConfig& config, const ServiceSettings& settings)
{
    return LinkSafetyRules{config.host, settings.webDomain, settings.blockedWords};
}

CheckedLink checkLink(const QString& address, const LinkSafetyRules& rules)
{
    const auto url = openableUrl(address);
    if (!url || containsBlockedWord(rules.blockedWords, *url))
        return CheckedLink{LinkSafety::blocked, QUrl()};
    return CheckedLink{hasOfficialHost(*url, rules) ? LinkSafety::official : LinkSafety::thirdParty,
                       *url};
}

LinkSafety linkSafetyOf(const QString& address, const LinkSafetyRules& rules)
{
    return checkLink(address, rules).safety;
}

bool isOfficialLink(const QString& address, const LinkSafetyRules& rules)
{
    const auto url = openableUrl(address);
    return url && hasOfficialHost(*url, rules);
}

} // namespace tessaro
