#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace tessaro {

// Uploads of the user's avatar and of custom stickers: a multipart form of
// a few fields and the chosen file. Every failure raises a notice.
class UploadApi {
public:
    explicit UploadApi(ApiClient& client) : client_(client) {}

    // Sent with "ext" = "png"; the reply's data as it comes (an address text
    // or a map).
    QCoro::Task<QJsonValue> uploadAvatar(QString filePath, ApiClient::Progress onProgress = {});
    // The reply's data as a map.
    QCoro::Task<QJsonObject> uploadEmoji(QString filePath, ApiClient::Progress onProgress = {});

private:
    QCoro::Task<QJsonObject> upload(QString path, QString filePath,
                                    QList<MultipartForm::Field> fields,
                                    ApiClient::Progress onProgress);
    QCoro::Task<ApiResponse> uploadEnvelope(QString path, QString filePath,
                                            QList<MultipartForm::Field> fields,
                                            ApiClient::Progress onProgress);

    ApiClient& client_;
};

extern const Provider<UploadApi> uploadApiProvider;

} // namespace tessaro
