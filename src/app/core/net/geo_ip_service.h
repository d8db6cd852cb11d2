#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaro {

// The country of the network the client is on, as far as public lookup
// services can tell.
class GeoIpService {
public:
    virtual ~GeoIpService() = default;

    // A two-letter upper-case country code, or none when no service gave one.
    virtual QCoro::Task<std::optional<QString>> countryCode() = 0;
};

// The window's country lookup (an HttpGeoIpService over the configured
// addresses); tests put a fake in its place.
extern const Provider<GeoIpService> geoIpProvider;

} // namespace tessaro
