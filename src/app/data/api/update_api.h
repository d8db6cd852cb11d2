#pragma once

#include "core/config/app_config.h"
#include "core/net/plain_http_client.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <stdexcept>

namespace tessaro {

class Scheduler;

// The update manifest was read but is not what it must be.
class UpdateManifestFormatError : public std::runtime_error {
public:
    explicit UpdateManifestFormatError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
    [[nodiscard]] static QString notAnObjectMessage();
};

// Reads the update manifest, "update.json" at the root of the messaging
// server's host, with a plain GET of its own: none of the session headers,
// no envelope.
class UpdateApi final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 connectTimeoutMs = 10'000;
    static constexpr qint64 receiveTimeoutMs = 15'000;
    static constexpr qint64 maxBodyBytes = 1 << 20;

    UpdateApi(QUrl manifestUrl, Scheduler& scheduler, QObject* parent = nullptr);
    ~UpdateApi() override;

    [[nodiscard]] static QUrl manifestUrlFor(const AppConfig& config);
    [[nodiscard]] const QUrl& manifestUrl() const { return manifestUrl_; }

    // The manifest object. Transport failures throw HttpFetchError, a body
    // that is not JSON or not an object UpdateManifestFormatError. Nothing is
    // kept between calls.
    QCoro::Task<QJsonObject> fetchManifest();

private:
    QUrl manifestUrl_;
    PlainHttpClient http_;
};

extern const Provider<UpdateApi> updateApiProvider;

} // namespace tessaro
