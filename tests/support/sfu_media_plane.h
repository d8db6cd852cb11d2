#pragma once

#include "data/api/sfu_api.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace tessaro::test {

// The plane's word on one requested track, in request order. A track with an
// error code or description is refused and gets no mid.
struct SfuPlaneTrack {
    QString mid;
    QString errorCode;
    QString errorDescription;
    bool operator==(const SfuPlaneTrack&) const = default;
};

struct SfuPlanePublish {
    // The answer to the publisher's offer.
    QString answer;
    // One per published track, in request order.
    QList<SfuPlaneTrack> tracks;
};

struct SfuPlaneSubscribe {
    // The plane's offer to the receive session, carrying the new tracks.
    QString offer;
    // One per requested track, in request order; the mid is the one of the
    // receive session's m-line that carries the track.
    QList<SfuPlaneTrack> tracks;
};

struct SfuPlaneClose {
    // The answer to the closing offer; none when the close had no offer.
    std::optional<QString> answer;
};

// The media side of the fake SFU: what happens to SDP and media when the
// signalling of FakeSfuState has been checked (sessions exist, belong to the
// caller, publishers have the tracks asked for). The state keeps rooms,
// members and subscriptions; a plane keeps what it needs of the media per
// session id. All calls come on the server's thread. A plane refuses a call
// by throwing: the client then gets code 4001 with the exception's text.
class SfuMediaPlane {
public:
    virtual ~SfuMediaPlane() = default;

    // The publisher's offer and the tracks it says it carries.
    virtual QCoro::Task<SfuPlanePublish> answerPublish(QString session, QString offer,
                                                       QList<SfuPublishTrack> tracks) = 0;
    // Tracks of other sessions for the receive session. Every publisher
    // session named here was answered by answerPublish and still has the
    // track.
    virtual QCoro::Task<SfuPlaneSubscribe> offerSubscribe(QString receiveSession,
                                                          QList<SfuSubscribeTrack> tracks) = 0;
    // The receive session's answer to the last offer.
    virtual QCoro::Task<> applyAnswer(QString session, QString answer) = 0;
    // The session's tracks of these mids end (a publisher's own tracks on a
    // publish session, subscriptions on a receive session).
    virtual QCoro::Task<SfuPlaneClose> closeTracks(QString session, QStringList mids,
                                                   std::optional<QString> offer) = 0;
    // The session is gone (left, discarded or forgotten); the plane forgets it.
    virtual void dropSession(QString session) = 0;
    // The SFU closes: exchanges still waiting on the plane end now (they
    // fail), later ones fail at once. A plane that answers at once has
    // nothing to end.
    virtual void shutdown() {}
};

// A plane's refusal that names the code the client gets. 4005 says the
// session's media is now uncertain and the client must rebuild that side;
// any other exception a plane throws gives 4001.
class SfuPlaneRefusal : public std::runtime_error {
public:
    SfuPlaneRefusal(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] const QString& message() const { return message_; }

private:
    int code_;
    QString message_;
};

} // namespace tessaro::test
