#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// The SFU's replies as the room engine reads them. Every reader is lenient:
// a missing or mistyped value gives the field's fallback (empty text, none,
// 0, false, an empty list) and never fails. Where the server has used two
// spellings of a key, the snake_case one is read unless it is missing or
// null, then the camelCase one.

// The SFU's answer for one track of a publish, subscribe or close.
struct SfuTrackResult {
    QString trackName;
    // None when the SFU gave no mid or an empty one.
    std::optional<QString> mid;
    QString errorCode;
    QString errorDescription;

    // Something that is not an object reads as an empty one.
    [[nodiscard]] static SfuTrackResult fromJson(const QJsonValue& value);
    // The SFU refused this track (a code or a description is set).
    [[nodiscard]] bool failed() const
    {
        return !errorCode.isEmpty() || !errorDescription.isEmpty();
    }

    bool operator==(const SfuTrackResult&) const = default;
};

// The reply of publish, subscribe and close: the SFU either answers the
// client's offer or makes an offer of its own.
struct SfuExchangeResult {
    // From "sdp": {"answer", "offer"}, else the top-level "sdp_answer" and
    // "sdp_offer"; none when empty.
    std::optional<QString> answer;
    std::optional<QString> offer;
    // In reply order.
    QList<SfuTrackResult> tracks;

    [[nodiscard]] static SfuExchangeResult fromJson(const QJsonObject& data);
    // The results that carry an error, in reply order.
    [[nodiscard]] QList<SfuTrackResult> failedTracks() const;

    bool operator==(const SfuExchangeResult&) const = default;
};

// One member of a room as the SFU sees it.
struct SfuRoomMember {
    QString userId;
    // The member's publish session; empty when the member publishes nothing.
    QString sessionId;
    // The names of the published tracks, empty names dropped.
    QStringList tracks;
    bool muted = false;

    // Something that is not an object reads as an empty one.
    [[nodiscard]] static SfuRoomMember fromJson(const QJsonValue& value);

    bool operator==(const SfuRoomMember&) const = default;
};

// The reply of "room": who is in the room and the SFU's version of it.
struct SfuRoomState {
    QList<SfuRoomMember> members;
    qint64 epoch = 0;

    [[nodiscard]] static SfuRoomState fromJson(const QJsonObject& data);
    // The members with a publish session, in reply order.
    [[nodiscard]] QList<SfuRoomMember> publishers() const;

    bool operator==(const SfuRoomState&) const = default;
};

// The reply of "heartbeat".
struct SfuHeartbeat {
    qint64 epoch = 0;

    [[nodiscard]] static SfuHeartbeat fromJson(const QJsonObject& data);

    bool operator==(const SfuHeartbeat&) const = default;
};

// The reply of "leave". Exactly one member, the last one out, is told to
// announce: that member writes the call's record.
struct SfuLeaveResult {
    bool announce = false;
    // How long the room's call lasted, in seconds.
    qint64 duration = 0;
    // How many members took part.
    qint64 participants = 0;

    [[nodiscard]] static SfuLeaveResult fromJson(const QJsonObject& data);

    bool operator==(const SfuLeaveResult&) const = default;
};

} // namespace tessaro
