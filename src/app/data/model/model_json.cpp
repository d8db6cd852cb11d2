#include "data/model/model_json.h"

#include "core/util/json_value.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tessaro {

namespace {

QJsonDocument parse(const QString& text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc : QJsonDocument();
}

// Written straight into UTF-16 text: every stored message writes its maps,
// and the document writer's way through UTF-8 and back cost more than the
// row's insert. The output is the document writer's compact form, character
// for character.
void writeText(QString& out, QStringView text)
{
    out += u'"';
    qsizetype plain = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // a whole pair stays as it is
            continue;
        }
        out += text.mid(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default: {
            // Control characters, and half a surrogate pair, which has no
            // UTF-8 form.
            static constexpr char16_t hex[] = u"0123456789abcdef";
            const char16_t escape[] = {u'\\',          u'u',
                                       hex[c >> 12],  hex[(c >> 8) & 0xf],
                                       hex[(c >> 4) & 0xf], hex[c & 0xf]};
            out += QStringView(escape, 6);
        }
        }
    }
    out += text.mid(plain);
    out += u'"';
}

void writeValue(QString& out, const QJsonValue& value);

void writeObject(QString& out, const QJsonObject& map)
{
    out += u'{';
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out += u',';
        first = false;
        writeText(out, it.key());
        out += u':';
        writeValue(out, it.value());
    }
    out += u'}';
}

void writeArray(QString& out, const QJsonArray& list)
{
    out += u'[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += u',';
        writeValue(out, list.at(i));
    }
    out += u']';
}

void writeValue(QString& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? u"true" : u"false";
        break;
    case QJsonValue::Double: {
        // Integers stay integers, however large: a double would round ids.
        const QCborValue number = QCborValue::fromJsonValue(value);
        if (number.isInteger()) {
            out += QString::number(number.toInteger());
            break;
        }
        const double d = number.toDouble();
        out += qIsFinite(d) ? QString::number(d, 'g', QLocale::FloatingPointShortest)
                            : QStringLiteral("null");
        break;
    }
    case QJsonValue::String:
        writeText(out, value.toString());
        break;
    case QJsonValue::Array:
        writeArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        writeObject(out, value.toObject());
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += u"null";
        break;
    }
}

} // namespace

QJsonValue firstNonNull(const QJsonObject& map, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys) {
        const QJsonValue value = map.value(key);
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject withoutKeys(QJsonObject map, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys)
        map.remove(key);
    return map;
}

QStringList textsOf(const QJsonArray& list)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const QJsonValue& element : list)
        texts.append(asText(element));
    return texts;
}

QJsonObject mapFromJsonText(const QString& text)
{
    // Most stored rows hold the empty map: no parser for it.
    if (text == u"{}")
        return {};
    return jsonObjectOf(text).value_or(QJsonObject());
}

QJsonObject mapFromJsonUtf8(QByteArrayView utf8)
{
    if (utf8 == "{}" || utf8.isEmpty())
        return {};
    // Well-formed UTF-8 is what a decoded text would be encoded back into,
    // so the parser may read the bytes in place. Other bytes take the way of
    // the text, whose decoding replaces what is not UTF-8, so that both read
    // a damaged value alike.
    if (!utf8.isValidUtf8())
        return mapFromJsonText(QString::fromUtf8(utf8));
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

QStringList textListFromJsonText(const QString& text)
{
    if (text == u"[]")
        return {};
    return textsOf(parse(text).array());
}

QString jsonText(const QJsonObject& map)
{
    QString out;
    out.reserve(256);
    writeObject(out, map);
    return out;
}

QString jsonText(const QStringList& list)
{
    QString out;
    qsizetype size = 2;
    for (const QString& text : list)
        size += text.size() + 3;
    out.reserve(size);
    out += u'[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += u',';
        writeText(out, list.at(i));
    }
    out += u']';
    return out;
}

} // namespace tessaro
