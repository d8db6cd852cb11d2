#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaro {

// Addresses of the outside services, the product web domain, the words that
// block a link and the speech-to-text token. Build settings give the defaults;
// "settings.json" in the app's config folder overrides them key by key.
struct ServiceSettings {
    QStringList countryLookupUrls;
    QString speechToTextEndpoint;
    // Never compiled in, never logged; empty means speech to text is off.
    QString speechToTextToken;
    QString melodeckOrigin;
    QString webDomain;
    QStringList blockedWords;
    // The public STUN URLs that head every call's ICE list, and the one a
    // call uses when the site configures none.
    QStringList stunServers;
    // News feed key -> feed address; "newsFeedUrls" in the file replaces
    // the addresses it names and keeps the others.
    QMap<QString, QString> newsFeedUrls;
    QString stunFallback;
    // The password a demo-mode server gives its demo accounts; never
    // compiled in, empty when the file names none.
    QString demoPassword;
    // Calls take their sound and pictures from test tones and patterns
    // instead of the devices: only when the file says so (scripts/run
    // --test-media), never because a device is missing.
    bool callTestMedia = false;

    [[nodiscard]] static ServiceSettings buildDefaults();
    // Defaults overridden by the file at path. A missing file is fine; malformed
    // JSON is ignored as a whole and every key of the wrong type on its own,
    // each with one log line.
    [[nodiscard]] static ServiceSettings load(const QString& path);

    bool operator==(const ServiceSettings&) const = default;
};

} // namespace tessaro
