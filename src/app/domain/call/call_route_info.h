#pragma once

#include <QStringList>
#include <QtGlobal>

namespace tessaro {

struct BuiltInStun;
struct ChatInfo;

// Which route one-to-one calls can take with the site's call settings, by
// the same rules that build a call's ICE list.
struct CallRouteInfo {
    // The site's URLs after normalisation, or the fallback STUN URL alone.
    QStringList site;
    // The site configures no URL.
    bool fallback = false;
    // The site has a user name or password.
    bool hasAuth = false;
    // Entries as written that look like TURN hosts but carry no scheme, and
    // so became STUN URLs.
    QStringList turnWithoutScheme;
    // The built-in list that heads every call's ICE list (not compared: it
    // is the build's, not the site's).
    QStringList builtIn;

    [[nodiscard]] static CallRouteInfo of(const ChatInfo& chatInfo, const BuiltInStun& stun);

    [[nodiscard]] bool hasTurn() const;
    // The built-in URLs, then the site's.
    [[nodiscard]] QStringList copyLines() const;
    [[nodiscard]] QString copyText() const;
    [[nodiscard]] QString toString() const;

    bool operator==(const CallRouteInfo& other) const
    {
        return site == other.site && fallback == other.fallback && hasAuth == other.hasAuth &&
               turnWithoutScheme == other.turnWithoutScheme;
    }
};

[[nodiscard]] size_t qHash(const CallRouteInfo& info, size_t seed = 0);

} // namespace tessaro
