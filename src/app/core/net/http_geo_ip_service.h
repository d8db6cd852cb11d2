#pragma once

#include "core/net/geo_ip_service.h"
#include "core/net/plain_http_client.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace tessaro {

class Scheduler;

// Asks up to three public country-lookup services, in order, and keeps the
// first code for good (none included). Callers that ask while a lookup is
// running share it, so every service is asked at most once.
class HttpGeoIpService final : public QObject, public GeoIpService {
    Q_OBJECT
public:
    static constexpr qint64 connectTimeoutMs = 5'000;
    static constexpr qint64 receiveTimeoutMs = 5'000;
    // An answer for one address is a few hundred bytes.
    static constexpr qint64 maxBodyBytes = 16 * 1024;

    // The services' addresses, in the order asked; an empty one is skipped.
    HttpGeoIpService(QStringList urls, Scheduler& scheduler, QObject* parent = nullptr);
    ~HttpGeoIpService() override;

    QCoro::Task<std::optional<QString>> countryCode() override;

    // The JSON field that carries the code in the answer of the service at
    // that position.
    [[nodiscard]] static QString fieldOf(int index);

private:
    struct Pending;
    struct PendingAwaiter;

    QCoro::Task<> lookup(std::shared_ptr<Pending> pending);
    QCoro::Task<std::optional<QString>> ask(int index);

    QStringList urls_;
    PlainHttpClient http_;
    bool resolved_ = false;
    std::optional<QString> code_;
    std::shared_ptr<Pending> pending_;
};

} // namespace tessaro
