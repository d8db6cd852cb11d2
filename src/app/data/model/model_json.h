#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>

namespace tessaro {

// Helpers the models share for reading server maps and for the JSON texts
// their maps and lists are stored as.

// The value of the first key whose value is neither null nor missing; a key
// holding an empty text still ends the search. Undefined when none has one.
[[nodiscard]] QJsonValue firstNonNull(const QJsonObject& map,
                                      std::initializer_list<QStringView> keys);

// A copy of the map without the given keys.
[[nodiscard]] QJsonObject withoutKeys(QJsonObject map, std::initializer_list<QStringView> keys);

// The text form of every element, as asText gives it.
[[nodiscard]] QStringList textsOf(const QJsonArray& list);

// A stored map: empty text, text that is not JSON and JSON of another kind
// all give an empty map, so a damaged column never stops a read.
[[nodiscard]] QJsonObject mapFromJsonText(const QString& text);
// mapFromJsonText of the text these UTF-8 bytes hold, read from the bytes
// themselves where they are well-formed.
[[nodiscard]] QJsonObject mapFromJsonUtf8(QByteArrayView utf8);
// A stored list of texts: the text form of each element of a JSON list;
// empty text, text that is not JSON and JSON of another kind give none.
[[nodiscard]] QStringList textListFromJsonText(const QString& text);

// Compact JSON texts for storing; integers are written exactly.
[[nodiscard]] QString jsonText(const QJsonObject& map);
[[nodiscard]] QString jsonText(const QStringList& list);

} // namespace tessaro
