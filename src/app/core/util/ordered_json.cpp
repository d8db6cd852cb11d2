#include "core/util/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaro {
namespace {

void skipSpace(const QString& t, qsizetype& i)
{
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n' || t[i] == u'\r'))
        ++i;
}

// The end (exclusive) of the string token starting at i (a quote); -1 when open.
qsizetype stringEnd(const QString& t, qsizetype i)
{
    for (++i; i < t.size(); ++i) {
        if (t[i] == u'\\')
            ++i;
        else if (t[i] == u'"')
            return i + 1;
    }
    return -1;
}

// The end (exclusive) of the value starting at i: a string, a nested object
// or array, or a bare word or number up to the next delimiter.
qsizetype valueEnd(const QString& t, qsizetype i)
{
    if (i >= t.size())
        return -1;
    if (t[i] == u'"')
        return stringEnd(t, i);
    if (t[i] == u'{' || t[i] == u'[') {
        int depth = 0;
        while (i < t.size()) {
            const QChar c = t[i];
            if (c == u'"') {
                i = stringEnd(t, i);
                if (i < 0)
                    return -1;
                continue;
            }
            if (c == u'{' || c == u'[')
                ++depth;
            else if (c == u'}' || c == u']')
                --depth;
            ++i;
            if (depth == 0)
                return i;
        }
        return -1;
    }
    while (i < t.size() && t[i] != u',' && t[i] != u'}' && t[i] != u']')
        ++i;
    return i;
}

} // namespace

std::optional<OrderedJsonObject> readOrderedJsonObject(const QString& text)
{
    // The document is checked whole first, so the scan below only meets valid JSON.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    OrderedJsonObject members;
    qsizetype i = 0;
    skipSpace(text, i);
    ++i; // "{"
    while (true) {
        skipSpace(text, i);
        if (i >= text.size() || text[i] != u'"')
            break;
        const qsizetype end = stringEnd(text, i);
        if (end < 0)
            break;
        const QString key = QJsonDocument::fromJson((u'[' + text.mid(i, end - i) + u']').toUtf8())
                                .array()
                                .at(0)
                                .toString();
        i = end;
        skipSpace(text, i);
        ++i; // ":"
        skipSpace(text, i);
        const qsizetype after = valueEnd(text, i);
        if (after < 0)
            break;
        i = after;
        bool seen = false;
        for (const auto& member : members)
            seen = seen || member.first == key;
        if (!seen)
            members.append({key, object.value(key)});
        skipSpace(text, i);
        if (i < text.size() && text[i] == u',')
            ++i;
    }
    return members;
}

QString writeOrderedJsonObject(const OrderedJsonObject& members)
{
    QString text = QStringLiteral("{");
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first)
            text += u',';
        first = false;
        // Each piece is written by QJsonDocument, so escaping is its own.
        const QString pair = QString::fromUtf8(
            QJsonDocument(QJsonArray{key, value}).toJson(QJsonDocument::Compact));
        // "[key,value]": the key's text and the value's text without the brackets.
        const QString keyText = QString::fromUtf8(
            QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact));
        const QString keyPart = keyText.mid(1, keyText.size() - 2);
        text += keyPart + u':' + pair.mid(keyPart.size() + 2, pair.size() - keyPart.size() - 3);
    }
    return text + u'}';
}

} // namespace tessaro
