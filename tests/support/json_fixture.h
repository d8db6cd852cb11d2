#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <cstdlib>

namespace tessaro::test {

// A JSON object written in a test as text; a typo in the fixture stops the
// test at once instead of reading as an empty object.
inline QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "bad fixture: %s\n", text.constData());
        std::abort();
    }
    return doc.object();
}

// One JSON value written as text ("12", "\"a\"", "[1]", "null").
inline QJsonValue value(const QByteArray& text)
{
    return parse("{\"v\":" + text + "}").value(u"v");
}

// A value as compact JSON text, for failure messages.
inline QByteArray shown(const QJsonValue& v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

} // namespace tessaro::test
