#include "core/util/redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <array>

namespace tessaro {
namespace {

constexpr std::array<QStringView, 11> kSecretKeys = {
    u"authToken", u"token",      u"realToken",         u"loginToken",
    u"password",  u"originalPassword", u"repass",      u"Authorization",
    u"credential", u"x-api-key", u"speechToTextToken",
};

// Cheap substrings that every secret-bearing text contains; lines without
// any of them (nearly all) skip the expressions below.
constexpr std::array<QStringView, 8> kHints = {
    u"token", u"password", u"repass", u"authorization",
    u"credential", u"x-api-key", u"bearer", u"turn",
};

const QString kKeyAlternation = QStringLiteral(
    "authToken|realToken|loginToken|token|originalPassword|password|repass|Authorization|"
    "credential|x-api-key|speechToTextToken");

bool isTurnUrl(const QJsonValue& v)
{
    auto check = [](const QString& s) {
        return s.startsWith(u"turn:", Qt::CaseInsensitive) ||
               s.startsWith(u"turns:", Qt::CaseInsensitive);
    };
    if (v.isString())
        return check(v.toString());
    if (v.isArray()) {
        for (const auto& item : v.toArray())
            if (item.isString() && check(item.toString()))
                return true;
    }
    return false;
}

bool isTurnEntry(const QJsonObject& o)
{
    return isTurnUrl(o.value(u"urls")) || isTurnUrl(o.value(u"url"));
}

bool mayHoldSecret(const QString& text, RedactOptions options)
{
    for (auto hint : kHints)
        if (text.contains(hint, Qt::CaseInsensitive))
            return true;
    return options.maskCode && text.contains(u"code", Qt::CaseInsensitive);
}

struct Patterns {
    QRegularExpression jsonPair;
    QRegularExpression queryPair;
    QRegularExpression headerLine;
    QRegularExpression bearer;
    QRegularExpression turnUser;

    explicit Patterns(bool maskCode)
    {
        const QString keys =
            maskCode ? kKeyAlternation + QStringLiteral("|newCode|code") : kKeyAlternation;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // "key": "value" or "key": 123 inside JSON text (also inside escaped JSON).
        jsonPair = QRegularExpression(
            QStringLiteral(R"((\\?"(?:%1)\\?"\s*:\s*)(\\?"(?:[^"\\]|\\[^"])*\\?"|[^,}\]\s]+))")
                .arg(keys),
            ci);
        // key=value in queries, forms and free text.
        queryPair = QRegularExpression(
            // A value also ends at a full-width parenthesis: the route log puts
            // "（N 页）" right after a location.
            QStringLiteral(R"((^|[?&;,\s{(])((?:%1)=)([^&\s;,)}（]*))").arg(keys), ci);
        // Header lines: the whole value to the end of the line.
        headerLine = QRegularExpression(
            QStringLiteral(R"(((?:^|[\s,{])(?:Authorization|x-api-key)\s*:\s*)(?!\\?")([^\r\n]*))"),
            ci);
        bearer = QRegularExpression(QStringLiteral(R"((Bearer\s+)[^\s"',;]+)"), ci);
        turnUser = QRegularExpression(
            QStringLiteral(R"((\\?"username\\?"\s*:\s*)(\\?"(?:[^"\\]|\\[^"])*\\?"))"), ci);
    }
};

const Patterns& patternsFor(RedactOptions options)
{
    static const Patterns plain(false);
    static const Patterns withCode(true);
    return options.maskCode ? withCode : plain;
}

QString redactText(QString text, RedactOptions options)
{
    const Patterns& p = patternsFor(options);
    text.replace(p.jsonPair, QStringLiteral("\\1\"***\""));
    text.replace(p.queryPair, QStringLiteral("\\1\\2***"));
    text.replace(p.headerLine, QStringLiteral("\\1***"));
    text.replace(p.bearer, QStringLiteral("\\1***"));
    if (text.contains(u"turn", Qt::CaseInsensitive))
        text.replace(p.turnUser, QStringLiteral("\\1\"***\""));
    return text;
}

QJsonValue maskValue(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return v;
    return QJsonValue(redactedMark.toString());
}

} // namespace

bool isSecretKey(QStringView key, RedactOptions options)
{
    for (auto k : kSecretKeys)
        if (key.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    // The account change sends the code for the new account as "newCode".
    return options.maskCode && (key.compare(u"code", Qt::CaseInsensitive) == 0 ||
                                key.compare(u"newCode", Qt::CaseInsensitive) == 0);
}

QJsonObject redactSecrets(const QJsonObject& object, RedactOptions options)
{
    QJsonObject out;
    const bool turn = isTurnEntry(object);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isSecretKey(it.key(), options) || (turn && it.key() == u"username"))
            out.insert(it.key(), maskValue(it.value()));
        else
            out.insert(it.key(), redactSecrets(it.value(), options));
    }
    return out;
}

QJsonValue redactSecrets(const QJsonValue& value, RedactOptions options)
{
    if (value.isObject())
        return redactSecrets(value.toObject(), options);
    if (value.isArray()) {
        QJsonArray out;
        for (const auto& item : value.toArray())
            out.append(redactSecrets(item, options));
        return out;
    }
    if (value.isString())
        return redactSecrets(value.toString(), options);
    return value;
}

QVariantMap redactSecrets(const QVariantMap& map, RedactOptions options)
{
    return redactSecrets(QJsonObject::fromVariantMap(map), options).toVariantMap();
}

QString redactSecrets(const QString& text, RedactOptions options)
{
    if (!mayHoldSecret(text, options))
        return text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            if (doc.isObject())
                return QString::fromUtf8(
                    QJsonDocument(redactSecrets(doc.object(), options)).toJson(QJsonDocument::Compact));
            return QString::fromUtf8(
                QJsonDocument(redactSecrets(QJsonValue(doc.array()), options).toArray())
                    .toJson(QJsonDocument::Compact));
        }
    }
    return redactText(text, options);
}

HeaderList redactSecrets(const HeaderList& headers, RedactOptions options)
{
    HeaderList out;
    out.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        if (isSecretKey(QString::fromLatin1(name), options))
            out.append({name, redactedMark.toLatin1()});
        else
            out.append({name, value});
    }
    return out;
}

} // namespace tessaro
