#pragma once

#include "core/platform/provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tessaro {

struct ChatInfo;
struct ServiceSettings;
struct WebrtcCallMediaOptions;
class WindowContainer;

// The public STUN servers of the build (overridable in the settings file):
// the ones that head every call's ICE list and the one that stands in when
// the site configures none. Empty in tests and CI.
struct BuiltInStun {
    QStringList head;
    QString fallback;

    [[nodiscard]] static BuiltInStun fromSettings(const ServiceSettings& settings);
    bool operator==(const BuiltInStun&) const = default;
};

// Read from the settings file of the app's config folder when first asked.
extern const Provider<BuiltInStun> builtInStunProvider;

// The engine options of a call made in this window, read from the settings
// file each time a call opens its media: the window's scheduler, the watch
// on a peer that goes quiet with the product's bounds, and test tones and
// patterns instead of the devices only when the file asks for them
// ("callTestMedia"). Every engine of a real call, the main window's and the
// call window's alike, starts from these.
[[nodiscard]] WebrtcCallMediaOptions callMediaOptionsOf(WindowContainer& c);

// How every peer connection is configured. ICE server entries are maps in
// the WebRTC form: "urls" (a list of texts), optionally "username" and
// "credential".
class CallMediaConfig {
public:
    CallMediaConfig() = delete;

    // The built-in head entry, then the site entry (the site's URLs or the
    // fallback, with the site's account when it has one). An entry without
    // a URL is left out.
    [[nodiscard]] static QJsonArray iceServers(const ChatInfo& chatInfo, const BuiltInStun& stun);
    [[nodiscard]] static QJsonObject sdpConstraints(bool video);
    [[nodiscard]] static QJsonObject publishSdpConstraints();
    [[nodiscard]] static QJsonObject localMediaConstraints(bool video);

    // Trimmed; a known scheme kept, "turn@"/"turns@" made a scheme, anything
    // else taken as a STUN host.
    [[nodiscard]] static QString normalizeIceUrl(const QString& text);
    // Starts with "stun:", "stuns:", "turn:" or "turns:" in any letter case.
    [[nodiscard]] static bool hasIceScheme(const QString& text);
    // Split at runs of commas and white space, normalised, empty ones dropped.
    [[nodiscard]] static QStringList splitIceUrls(const QString& text);
};

// The TURN entries of a credentials reply (a map with "iceServers", or the
// list itself): URLs normalised, port 53 and repeats dropped, entries left
// without a URL dropped, the account only when not empty.
[[nodiscard]] QJsonArray parseTurnIceServers(const QJsonValue& reply);

// "2 条：audio/sendrecv, video/?" for logs: the media sections and their
// directions, never the SDP itself.
[[nodiscard]] QString describeSdpDirections(const QString& sdp);

// Those of "candidate", "sdpMLineIndex" and "sdpMid" that the map holds.
[[nodiscard]] QJsonObject pickIceCandidateFields(const QJsonObject& candidate);

// What webrtcbin takes: one STUN server ("stun://host:port") and any number
// of TURN servers ("turn://user:pass@host:port?transport=udp", the account
// percent-encoded, since TURN REST user names hold ':').
struct WebrtcbinIceServers {
    QString stunServer;
    QStringList turnServers;

    bool operator==(const WebrtcbinIceServers&) const = default;
};

// The first STUN URL becomes the STUN server and the other STUN URLs are
// logged as unused; "stuns:" URLs, which webrtcbin cannot use, are logged and
// skipped. TURN accounts never reach a log line.
[[nodiscard]] WebrtcbinIceServers webrtcbinIceServersOf(const QJsonArray& iceServers);

} // namespace tessaro
