/*
 * Fetches the update manifest and returns it as a JSON object. The provider derives the address
 * from the configured API base when it builds the object for a window. Each fetch awaits one GET,
 * parses the body and then either returns the object or throws the format error, while an error
 * from the GET itself passes through to the caller unchanged.
 */
#include "data/api/update_api.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tessaro {

UpdateManifestFormatError::UpdateManifestFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
{}

QString UpdateManifestFormatError::notAnObjectMessage()
{
    return QStringLiteral("更新清单不是 JSON 对象");
}

UpdateApi::UpdateApi(QUrl manifestUrl, Scheduler& scheduler, QObject* parent)
    : QObject(parent), manifestUrl_(std::move(manifestUrl)),
      http_(scheduler, {connectTimeoutMs, receiveTimeoutMs, maxBodyBytes})
{}

UpdateApi::~UpdateApi() = default;

QUrl UpdateApi::manifestUrlFor(const AppConfig& config)
{
    return QUrl(config.apiBase() + QStringLiteral("/update.json"));
}

QCoro::Task<QJsonObject> UpdateApi::fetchManifest()
{
    auto getting = http_.get(manifestUrl_);
    const QByteArray body = co_await std::move(getting);
    // Any JSON text, scalars included, so that a list or a number is told
    // apart from text that is no JSON at all.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    // The brackets let text through that is not one value: an empty body becomes [] with no
    // element and "1,2" becomes [1,2] with two. Both parse without error, so the size check is
    // what rejects them; a lone 5 passes here and fails the object check below.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw UpdateManifestFormatError(QStringLiteral("更新清单 JSON 格式错误：") +
                                        (error.error != QJsonParseError::NoError
                                             ? error.errorString()
                                             : QStringLiteral("不是一个值")));
    const QJsonValue manifest = document.array().first();
    if (!manifest.isObject())
        throw UpdateManifestFormatError(UpdateManifestFormatError::notAnObjectMessage());
    co_return manifest.toObject();
}

const Provider<UpdateApi> updateApiProvider{
    QStringLiteral("updateApi"), [](WindowContainer& c) {
        return std::make_unique<UpdateApi>(UpdateApi::manifestUrlFor(c.read(appConfigProvider)),
                                           c.read(schedulerProvider));
    }};

} // namespace tessaro
