#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <optional>

namespace tessaro::test {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    // Set only when the part's Content-Disposition names a file.
    std::optional<QString> fileName;
    QByteArray contentType;
    RawHeaders headers;
    QByteArray bytes;
};

// Splits a multipart/form-data body on the boundary named in contentType.
// Returns nothing when the content type names no boundary or the body does not
// follow it (missing delimiter, part without a header block, no closing one).
[[nodiscard]] std::optional<QList<MultipartPart>> parseMultipart(QByteArrayView contentType,
                                                                 const QByteArray& body);

// The value of a header parameter such as `boundary` in a Content-Type or
// `name` in a Content-Disposition, unquoted; nothing when absent.
[[nodiscard]] std::optional<QByteArray> headerParameter(QByteArrayView headerValue,
                                                        QByteArrayView parameter);

// An HTTP request as the fake server received it.
struct RecordedRequest {
    int index = -1;
    QByteArray method;
    QString path;
    QUrlQuery query;
    RawHeaders headers;
    QByteArray body;
    // Undefined unless the body is a JSON object or array.
    QJsonValue json = QJsonValue::Undefined;
    // Empty unless the body is a well-formed multipart/form-data body.
    QList<MultipartPart> parts;

    // First header of that name, compared case-insensitively; empty when absent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] bool hasHeader(QByteArrayView name) const;
    // Whether the client asks for Chinese: its "accept-language" names a
    // Chinese language first ("zh", "zh-Hans", "zh-CN", ...).
    [[nodiscard]] bool asksForChinese() const;
    [[nodiscard]] QJsonObject jsonObject() const { return json.toObject(); }
    // First part of that name, or null.
    [[nodiscard]] const MultipartPart* part(QStringView name) const;
};

} // namespace tessaro::test
