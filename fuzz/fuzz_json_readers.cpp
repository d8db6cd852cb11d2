// The lenient JSON readers: any document, any value kind, read as text,
// numbers, flags, maps and lists, and as the server's envelope.
#include "core/net/api_response.h"
#include "core/util/json_value.h"
#include "fuzz_common.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

using namespace tessaro;
using namespace tessaro::fuzz;

namespace {

void readEveryWay(const QJsonValue& value)
{
    (void)asText(value, QStringLiteral("fallback"));
    (void)asInt(value, -1);
    (void)asDouble(value);
    (void)asBool(value, true);
    (void)asMap(value);
    (void)asList(value);
    const QVariant variant = value.toVariant();
    (void)asText(variant);
    (void)asInt(variant, -1);
    (void)asDouble(variant);
    (void)asBool(variant);
    (void)asMap(variant);
    (void)asList(variant);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    // A text that reads as an object reads the same after a round trip.
    if (const auto object = jsonObjectOf(text)) {
        const QString again =
            QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
        const auto reread = jsonObjectOf(again);
        require(reread && *reread == *object, "jsonObjectOf round trip", again);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(
        reinterpret_cast<const char*>(data), qsizetype(size)));
    QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    readEveryWay(root);
    readEveryWay(QJsonValue(text));
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            readEveryWay(it.value());
        (void)ApiResponse::fromJson(asStringKeyedMap(root));
    }
    (void)ApiResponse::fromJson(asStringKeyedMap(QJsonValue(text)));
    (void)idValue(text);
    return 0;
}
