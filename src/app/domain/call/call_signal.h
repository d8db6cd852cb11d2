#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tessaro {

// What a signal carries besides its five fixed fields; each value left out
// goes out as an empty text.
struct SignalExtras {
    std::optional<qint64> status;
    std::optional<qint64> code;
    std::optional<qint64> callTime;
    QString sdp;
    QJsonObject iceCandidate;
};

// The flat map posted to "/enterprise/im/sendToMsg": always the keys "id",
// "msg_id", "toContactId", "type", "event", "status", "code", "callTime",
// "sdp" and "iceCandidate". A JSON object keeps its keys sorted, so they go
// out in that order, not in the order listed here.
[[nodiscard]] QJsonObject buildSignalRequest(const QString& id, const QString& msgId,
                                             const QString& toContactId, qint64 type,
                                             const QString& event, const SignalExtras& extras = {});

// Exactly "candidate", "sdpMLineIndex" and "sdpMid", each null when absent.
[[nodiscard]] QJsonObject normalizeIceCandidate(const QJsonObject& candidate);
// The normalised candidate as compact JSON text; empty for an empty map.
[[nodiscard]] QString encodeIceCandidate(const QJsonObject& candidate);
// A received candidate: a map as it is, a text decoded as a JSON object,
// anything else empty. Texts beyond the size cap, and candidate lines that
// are too long or hold a line break (they would be spliced into an SDP),
// give the empty map too.
[[nodiscard]] QJsonObject decodeIceCandidate(const QJsonValue& value);

// The largest SDP text and candidate line taken from the wire; anything
// larger reads as empty.
inline constexpr qsizetype kMaxSignalSdpChars = 64 * 1024;
inline constexpr qsizetype kMaxCandidateLineChars = 2048;

// One received call signal, read leniently: a missing or malformed value
// gives the default, never an error.
struct CallSignal {
    QString event;
    qint64 code = 0;
    qint64 status = 0;
    qint64 type = 0;
    QString sdp;
    QJsonObject iceCandidate;
    bool isMobile = false;
    QString id;
    QString msgId;
    QString fromId;
    QString fromName;
    QString fromAvatar;

    // extends may be any JSON value; a non-map reads as an empty map.
    [[nodiscard]] static CallSignal fromExtends(const QJsonValue& extends, const QString& id,
                                                const QString& msgId, const QString& fromId,
                                                const QString& fromName,
                                                const QString& fromAvatar);

    [[nodiscard]] bool isEchoOf(const QString& userId) const
    {
        return !userId.isEmpty() && userId == fromId;
    }
    [[nodiscard]] QString toString() const;

    bool operator==(const CallSignal&) const = default;
};

// The data of a "webrtc" frame (a non-map reads as an empty map).
[[nodiscard]] CallSignal parseCallSignal(const QJsonValue& data);

} // namespace tessaro
