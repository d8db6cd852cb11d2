#include "data/model/model_json.h"

#include "core/util/json_value.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <charconv>
#include <cstring>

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
// for character. The writer keeps a cursor into a string grown ahead of each
// write, so a character costs a store rather than an append.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype capacity)
    {
        out_.resize(capacity);
        cursor_ = begin();
        end_ = cursor_ + capacity;
    }

    void put(char16_t c)
    {
        room(1);
        *cursor_++ = c;
    }
    void put(QStringView text)
    {
        room(text.size());
        std::memcpy(cursor_, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        cursor_ += text.size();
    }
    void putInteger(qint64 value)
    {
        char digits[24];
        const auto [last, error] = std::to_chars(digits, digits + sizeof(digits), value);
        Q_UNUSED(error); // 24 characters hold every qint64
        room(last - digits);
        for (const char* d = digits; d != last; ++d)
            *cursor_++ = char16_t(*d);
    }
    void putText(QStringView text);

    QString finish() &&
    {
        out_.truncate(cursor_ - begin());
        // The text is kept (a stored row's map lives in the row and the list
        // of rows written): the room grown ahead goes, a shrink in place.
        if (out_.capacity() - out_.size() > 16)
            out_.squeeze();
        return std::move(out_);
    }

private:
    char16_t* begin() { return reinterpret_cast<char16_t*>(out_.data()); }
    void room(qsizetype count)
    {
        if (end_ - cursor_ < count)
            grow(count);
    }
    void grow(qsizetype count)
    {
        const qsizetype used = cursor_ - begin();
        out_.resize(std::max(out_.size() * 2, used + count));
        cursor_ = begin() + used;
        end_ = begin() + out_.size();
    }

    QString out_;
    char16_t* cursor_;
    char16_t* end_;
};

// Whether any of the four UTF-16 units packed in word needs a look of its
// own: a control character, a quote, a backslash or half of a surrogate pair
// (whole pairs, rare, take the slow way too). Each test is exact for "any".
bool anyNeedsALook(quint64 word)
{
    constexpr quint64 ones = 0x0001000100010001ULL;
    constexpr quint64 highs = 0x8000800080008000ULL;
    const auto anyZero = [](quint64 v) { return ((v - ones) & ~v & highs) != 0; };
    const bool anyControl = ((word - ones * 0x20) & ~word & highs) != 0;
    return anyControl || anyZero(word ^ (ones * u'"')) || anyZero(word ^ (ones * u'\\')) ||
           anyZero((word & (ones * 0xF800)) ^ (ones * 0xD800));
}

void JsonWriter::putText(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t* const in = text.utf16();
    room(size + 2); // enough unless something needs escaping
    *cursor_++ = u'"';
    qsizetype i = 0;
    while (i < size) {
        // Four characters at a time while none needs a look of its own.
        for (quint64 word; size - i >= 4; i += 4, cursor_ += 4) {
            std::memcpy(&word, in + i, sizeof(word));
            if (anyNeedsALook(word))
                break;
            std::memcpy(cursor_, &word, sizeof(word));
        }
        if (i == size)
            break;
        const char16_t c = in[i++];
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c)) {
            *cursor_++ = c;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i < size && QChar::isLowSurrogate(in[i])) {
            // A whole pair stays as it is.
            *cursor_++ = c;
            *cursor_++ = in[i++];
            continue;
        }
        // At most six characters for this one, then one each for the rest.
        room(6 + (size - i) + 1);
        *cursor_++ = u'\\';
        switch (c) {
        case u'"': *cursor_++ = u'"'; break;
        case u'\\': *cursor_++ = u'\\'; break;
        case u'\b': *cursor_++ = u'b'; break;
        case u'\f': *cursor_++ = u'f'; break;
        case u'\n': *cursor_++ = u'n'; break;
        case u'\r': *cursor_++ = u'r'; break;
        case u'\t': *cursor_++ = u't'; break;
        default: {
            // Control characters, and half a surrogate pair, which has no
            // UTF-8 form.
            static constexpr char16_t hex[] = u"0123456789abcdef";
            *cursor_++ = u'u';
            *cursor_++ = hex[c >> 12];
            *cursor_++ = hex[(c >> 8) & 0xf];
            *cursor_++ = hex[(c >> 4) & 0xf];
            *cursor_++ = hex[c & 0xf];
        }
        }
    }
    *cursor_++ = u'"';
}

void writeObject(JsonWriter& out, const QJsonObject& map);
void writeArray(JsonWriter& out, const QJsonArray& list);

// Value is QJsonValue or the reference an iterator gives, read in place.
template <typename Value> void writeValue(JsonWriter& out, const Value& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.put(value.toBool() ? u"true" : u"false");
        break;
    case QJsonValue::Double: {
        // Integers stay integers, however large: a double would round ids.
        const QCborValue number = QCborValue::fromJsonValue(QJsonValue(value));
        if (number.isInteger()) {
            out.putInteger(number.toInteger());
            break;
        }
        const double d = number.toDouble();
        if (qIsFinite(d))
            out.put(QString::number(d, 'g', QLocale::FloatingPointShortest));
        else
            out.put(u"null");
        break;
    }
    case QJsonValue::String:
        out.putText(value.toString());
        break;
    case QJsonValue::Array:
        writeArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        writeObject(out, value.toObject());
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.put(u"null");
        break;
    }
}

void writeObject(JsonWriter& out, const QJsonObject& map)
{
    out.put(u'{');
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it != map.constBegin())
            out.put(u',');
        out.putText(it.key());
        out.put(u':');
        writeValue(out, it.value());
    }
    out.put(u'}');
}

void writeArray(JsonWriter& out, const QJsonArray& list)
{
    out.put(u'[');
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        if (it != list.constBegin())
            out.put(u',');
        writeValue(out, *it);
    }
    out.put(u']');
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
    // A fresh object of the kept keys: removing from a shared one copies the
    // whole of it first, and its removed texts stay in that copy's storage.
    const auto dropped = [&keys](QStringView key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    QJsonObject kept;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (!dropped(it.key()))
            kept.insert(it.key(), it.value());
    return kept;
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
    return jsonObjectOfUtf8(utf8).value_or(QJsonObject());
}

QStringList textListFromJsonText(const QString& text)
{
    if (text == u"[]")
        return {};
    return textsOf(parse(text).array());
}

QString jsonText(const QJsonObject& map)
{
    // Most maps written are empty: the literal's text, nothing allocated.
    if (map.isEmpty())
        return QStringLiteral("{}");
    JsonWriter out(256);
    writeObject(out, map);
    return std::move(out).finish();
}

QString jsonText(const QStringList& list)
{
    qsizetype size = 2;
    for (const QString& text : list)
        size += text.size() + 3;
    JsonWriter out(size);
    out.put(u'[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.put(u',');
        out.putText(list.at(i));
    }
    out.put(u']');
    return std::move(out).finish();
}

} // namespace tessaro
