/*
 * Sends a local file as a multipart form through the shared API client and unwraps the reply. Both
 * public calls end in uploadEnvelope, which builds the form. The avatar call goes there directly
 * because it returns the reply's data as it comes; the emoji call goes through upload, which reads
 * the data as a map.
 */
#include "data/api/upload_api.h"

#include "core/platform/window_container.h"

#include <QFileInfo>

namespace tessaro {

QCoro::Task<QJsonValue> UploadApi::uploadAvatar(QString filePath, ApiClient::Progress onProgress)
{
    auto uploading =
        uploadEnvelope(QStringLiteral("/common/upload/uploadAvatar"), std::move(filePath),
                       {{QStringLiteral("ext"), QStringLiteral("png")}}, std::move(onProgress));
    const ApiResponse response = co_await std::move(uploading);
    co_return response.data;
}

QCoro::Task<QJsonObject> UploadApi::uploadEmoji(QString filePath, ApiClient::Progress onProgress)
{
    return upload(QStringLiteral("/common/upload/uploadEmoji"), std::move(filePath), {},
                  std::move(onProgress));
}

QCoro::Task<QJsonObject> UploadApi::upload(QString path, QString filePath,
                                           QList<MultipartForm::Field> fields,
                                           ApiClient::Progress onProgress)
{
    auto uploading = uploadEnvelope(std::move(path), std::move(filePath), std::move(fields),
                                    std::move(onProgress));
    const ApiResponse response = co_await std::move(uploading);
    co_return response.dataAsMap();
}

QCoro::Task<ApiResponse> UploadApi::uploadEnvelope(QString path, QString filePath,
                                                   QList<MultipartForm::Field> fields,
                                                   ApiClient::Progress onProgress)
{
    // Runs as a plain function, not a coroutine: the form is built during the call itself, and the
    // task returned is the client's own.
    MultipartForm form;
    form.fields = std::move(fields);
    // The form gets the bare name beside the full path: "/tmp/pics/cat.png" is named "cat.png".
    form.addFile(QStringLiteral("file"), QFileInfo(filePath).fileName(), filePath);
    return client_.uploadEnvelope(std::move(path), std::move(form), std::move(onProgress));
}

const Provider<UploadApi> uploadApiProvider{
    QStringLiteral("uploadApi"),
    [](WindowContainer& c) { return std::make_unique<UploadApi>(c.read(apiClientProvider)); }};

} // namespace tessaro
