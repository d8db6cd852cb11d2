/*
 * Turns child window arguments into a descriptor URI and back. encode percent-encodes each value
 * and joins the pairs; decode checks prefix, URI and kind, splits the still encoded query and only
 * then decodes each part. Lists and cards travel as compact JSON inside one query value. A bad
 * prefix, URI or kind rejects the whole descriptor, while bad JSON costs only its own field.
 * windowArgsOf applies decode to a list of entry arguments.
 */
#include "core/platform/desktop_window_args.h"

#include "core/util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>

namespace tessaro {
namespace {

// Both directions of the name lookup use this table. Names must stay lower case: decode gets them
// from QUrl::host(), which lower-cases the host.
constexpr std::array<std::pair<DesktopWindowKind, QStringView>, 5> kKindNames = {{
    {DesktopWindowKind::Article, u"article"},
    {DesktopWindowKind::Melodeck, u"melodeck"},
    {DesktopWindowKind::News, u"news"},
    {DesktopWindowKind::Web, u"web"},
    {DesktopWindowKind::Call, u"call"},
}};

constexpr QStringView kPrefix = u"tessaro://";

// Any JSON value, scalars included (QJsonDocument takes only objects and
// arrays): "[T]" is an array of exactly one value when T is one JSON value.
std::optional<QJsonValue> parseJson(const QString& text, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    // The wrapping brackets let some non-values parse: "1,2" becomes an array of two and a blank
    // text an empty array, so the size has to be checked.
    if (!doc.isArray() || doc.array().size() != 1) {
        *error = QStringLiteral("not one JSON value");
        return std::nullopt;
    }
    return doc.array().first();
}

// key=value pairs of an encoded query; the first of a repeated key counts.
QMap<QString, QString> queryValues(const QString& encodedQuery)
{
    QMap<QString, QString> values;
    // Splitting comes before decoding, so an encoded & or = inside a value cannot break a pair.
    // Only the first = separates: "a=b=c" gives key a with value "b=c".
    for (const QString& pair : encodedQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key =
            QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        const QString value =
            eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        // Tests for the key, not for a non-empty value: in "id=&id=7" the empty first id is the
        // one kept.
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

QString jsonText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString desktopWindowKindName(DesktopWindowKind kind)
{
    for (const auto& [k, name] : kKindNames)
        if (k == kind)
            return name.toString();
    return {};
}

std::optional<DesktopWindowKind> desktopWindowKindFromName(QStringView name)
{
    for (const auto& [kind, n] : kKindNames)
        if (n == name)
            return kind;
    return std::nullopt;
}

QString DesktopWindowArgs::encode() const
{
    QStringList query;
    const auto add = [&query](QStringView key, const QString& value) {
        // The encoding covers & and = too, so the title "a&b" is written as title=a%26b and stays
        // one pair.
        query.append(key.toString() + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    if (!id.isEmpty())
        add(u"id", id);
    if (!title.isEmpty())
        add(u"title", title);
    if (!url.isEmpty())
        add(u"url", url);
    if (!avatar.isEmpty())
        add(u"avatar", avatar);
    if (video)
        add(u"video", QStringLiteral("1"));
    if (caller)
        add(u"caller", QStringLiteral("1"));
    if (!ice.isEmpty()) {
        QJsonArray servers;
        for (const QJsonObject& server : ice)
            servers.append(server);
        add(u"ice", jsonText(servers));
    }
    if (card)
        add(u"card", jsonText(card->toExt()));

    QString text = kPrefix.toString() + desktopWindowKindName(kind);
    if (!query.isEmpty())
        text += u'?' + query.join(u'&');
    return text;
}

QUrl DesktopWindowArgs::toUri() const
{
    return QUrl(encode(), QUrl::StrictMode);
}

std::optional<DesktopWindowArgs> DesktopWindowArgs::decode(const QString& text)
{
    // Ordinary entry arguments are dropped here, before any URL parsing.
    if (text.isEmpty() || !text.startsWith(kPrefix))
        return std::nullopt;
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme() != u"tessaro")
        return std::nullopt;
    const auto kind = desktopWindowKindFromName(uri.host());
    if (!kind)
        return std::nullopt;

    // FullyEncoded keeps %26 and %3D as they are until queryValues has split the pairs.
    const QMap<QString, QString> query = queryValues(uri.query(QUrl::FullyEncoded));
    DesktopWindowArgs args;
    args.kind = *kind;
    args.id = query.value(QStringLiteral("id"));
    args.title = query.value(QStringLiteral("title"));
    args.url = query.value(QStringLiteral("url"));
    args.avatar = query.value(QStringLiteral("avatar"));
    // Only the exact text "1" means true; a missing key or "true" reads as false.
    args.video = query.value(QStringLiteral("video")) == u"1";
    args.caller = query.value(QStringLiteral("caller")) == u"1";

    if (const QString ice = query.value(QStringLiteral("ice")); !ice.isEmpty()) {
        QString error;
        if (const auto value = parseJson(ice, &error)) {
            // Valid JSON that is not an array yields no servers, and entries that are not objects
            // are skipped, both without a log line.
            for (const QJsonValue& server : value->toArray())
                if (server.isObject())
                    args.ice.append(server.toObject());
        } else {
            logEvent(logtag::window, QStringLiteral("ICE 参数解析失败，当空：") + error);
        }
    }
    if (const QString card = query.value(QStringLiteral("card")); !card.isEmpty()) {
        QString error;
        if (const auto value = parseJson(card, &error)) {
            if (value->isObject())
                args.card = NewsCard::fromExt(value->toObject());
        } else {
            logEvent(logtag::window, QStringLiteral("卡片参数解析失败，当没有：") + error);
        }
    }
    return args;
}

std::optional<DesktopWindowArgs> windowArgsOf(const QStringList& args)
{
    // Arguments that do not decode are passed over, so the descriptor may stand at any position in
    // the list.
    for (const QString& arg : args)
        if (auto decoded = DesktopWindowArgs::decode(arg))
            return decoded;
    return std::nullopt;
}

QString webWindowTitleOf(const QString& address)
{
    // A relative address is valid but has no host, so it gives the empty text too.
    const QUrl url(address);
    return url.isValid() ? url.host() : QString();
}

} // namespace tessaro
