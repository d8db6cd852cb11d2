#pragma once

#include "core/net/api_exception.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tessaro {

// The reply envelope of the messaging server.
struct ApiResponse {
    // 0 success, -1 session expired, anything else a refusal; -999 when the
    // reply had no usable code.
    qint64 code = -999;
    std::optional<QString> msg;
    // Kept exactly as decoded; null when absent.
    QJsonValue data = QJsonValue::Null;
    // Total rows of a paged list; 0 when absent or unusable.
    qint64 count = 0;

    static constexpr qint64 noCode = -999;

    // Reads the envelope leniently: code and count as integers, whole-number
    // texts or truncated floating-point numbers; msg as the text form of
    // whatever came, null when absent.
    [[nodiscard]] static ApiResponse fromJson(const QJsonObject& map);

    // data when it is an object, else an empty one.
    [[nodiscard]] QJsonObject dataAsMap() const;
    // The failure this envelope stands for, or none for code 0.
    [[nodiscard]] std::unique_ptr<ApiException> toException() const;
    // "ApiResponse(code: <code>, msg: <msg>)"; a missing msg reads "null".
    [[nodiscard]] QString toString() const;

    bool operator==(const ApiResponse&) const = default;
};

// A page of rows with the server's total.
struct ApiPage {
    qint64 count = 0;
    QList<QJsonObject> rows;

    bool operator==(const ApiPage&) const = default;
};

// An object as it is, a text holding a JSON object decoded, anything else
// (malformed JSON, other JSON values, empty text) an empty object.
[[nodiscard]] QJsonObject asStringKeyedMap(const QJsonValue& value);

// None for code 0; SessionExpiredException for -1; BusinessException for any
// other code. An empty msg counts as absent.
[[nodiscard]] std::unique_ptr<ApiException> mapBusinessCode(qint64 code,
                                                            const std::optional<QString>& msg);

} // namespace tessaro
