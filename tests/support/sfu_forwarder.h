#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "sfu_media_plane.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {
class Scheduler;
} // namespace tessaro

namespace tessaro::test {

class SfuForwardMedia;

// A selective forwarding unit over webrtcbin, for the tests and the local
// server: media really flows between the members of a room, on 127.0.0.1.
//
// Each SFU session is one webrtcbin. A publish session answers the client's
// offer receive-only and keeps each stream it receives behind a tee, known by
// the track name the client published under its mid. A receive session
// offers send-only m-lines, one per subscription, fed from the publishers'
// tees through a depayloader and a payloader with the forwarder's own payload
// types (Opus 96, VP8 97), so every subscriber has its own SSRCs and
// sequence numbers; nothing is decoded. A closed subscription is unlinked
// from its tee, never made inactive (on webrtcbin 1.22 an inactive m-line
// stops every stream of the connection), and new subscriptions take new
// m-lines. ICE is not trickled: every description goes out after gathering
// completed, or after 5 s.
//
// Refusals are SfuPlaneRefusal: 4001 for input it cannot use (the session
// stays as it was), 4005 when the session's media is now uncertain.
//
// Everything runs on the thread that owns the forwarder; GStreamer's
// threads only post to it. A session's exchanges run one at a time.
class SfuForwarder final : public QObject, public SfuMediaPlane {
    Q_OBJECT
public:
    struct Options {
        // Bounds every wait (gathering, a stream that has not arrived yet).
        Scheduler* scheduler = nullptr;
        QStringList localAddresses{QStringLiteral("127.0.0.1")};
        int latencyMs = 50;
        // Sessions of all rooms together; a session past it is refused.
        int maxSessions = 32;
        // m-lines a receive session may ever have (closed ones count: they
        // stay in its descriptions).
        int maxTracksPerSession = 32;
        // How long a subscription waits for a published stream to arrive.
        qint64 mediaWaitMs = 5000;
        // A stream without a packet for this long has stopped (its member
        // sleeps or hangs): a new subscription to it could not be offered,
        // since an m-line is offered only once a packet set its caps.
        qint64 stalledAfterMs = 3000;
    };

    // Throws SfuPlaneRefusal when GStreamer or one of its elements is missing.
    explicit SfuForwarder(Options options, QObject* parent = nullptr);
    ~SfuForwarder() override;

    // Answers the client's offer receive-only; the tracks name the offer's
    // mids ("mic", "screen-audio": audio; "screen": video). A name published
    // again moves to its new mid.
    QCoro::Task<SfuPlanePublish> answerPublish(QString session, QString offer,
                                               QList<SfuPublishTrack> tracks) override;
    // Offers the tracks of other members' publish sessions on new m-lines.
    // A track nobody publishes gets a per-track error, and so does one whose
    // stream does not arrive within mediaWaitMs or has stopped; the others
    // are offered all the same, and without any track there is no offer.
    // The client's answer comes back through applyAnswer.
    QCoro::Task<SfuPlaneSubscribe> offerSubscribe(QString session,
                                                  QList<SfuSubscribeTrack> tracks) override;
    // The client's answer to the session's last offer.
    QCoro::Task<> applyAnswer(QString session, QString answer) override;
    // Stops forwarding these mids: on a receive session its subscriptions,
    // on a publish session those streams to every subscriber (the name is
    // forgotten). With the client's offer, answers it.
    QCoro::Task<SfuPlaneClose> closeTracks(QString session, QStringList mids,
                                           std::optional<QString> offer) override;
    // The session left or was forgotten: its webrtcbin and every branch it
    // feeds or is fed by go; exchanges under way fail.
    void dropSession(QString session) override;
    // Ends everything; later exchanges fail at once.
    void shutdown() override;

    [[nodiscard]] bool hasSession(const QString& session) const;
    [[nodiscard]] int sessionCount() const { return int(sessions_.size()); }
    // Subscriptions forwarding now.
    [[nodiscard]] int forwardedStreams() const;
    // Track names a publish session's streams arrived for.
    [[nodiscard]] QStringList arrivedTracks(const QString& session) const;
    // Those of them that have stopped (stalledAfterMs without a packet).
    [[nodiscard]] QStringList stalledTracks(const QString& session) const;
    // Elements in the pipeline; 0 once every session went.
    [[nodiscard]] int elementCount() const;
    // Forwarder pipelines in the process not yet finalised.
    static int livePipelines();

signals:
    // A publish session's stream arrived: subscribers can be fed from it.
    void streamArrived(const QString& session, const QString& trackName);
    // Input refused or dropped, with the reason (also logged).
    void refused(const QString& reason);

private:
    enum class Role { none, publish, receive };
    struct Subscription {
        int mline = -1;
        QString mid;
        QString publisherSession;
        QString publisherMid;
        QString name;
        int branch = -1; // -1 once closed or its publisher went
        int result = -1; // its place in the subscribe that made it
    };
    struct Session {
        QString id;
        Role role = Role::none;
        int endpoint = -1;
        bool busy = false;
        bool awaitingAnswer = false;
        // Publish: track name -> mid.
        QHash<QString, QString> midOfName;
        // Receive: one per m-line ever offered, and the mids of the last offer.
        QList<Subscription> subscriptions;
        QStringList offeredMids;
    };
    class Turn;
    friend class Turn;

    QCoro::Task<bool> waitUntil(std::function<bool()> ready, qint64 limitMs);
    QCoro::Task<std::shared_ptr<Session>> begin(QString session, Role role, bool mustExist);
    QCoro::Task<QString> describe(std::shared_ptr<Session> session, bool offer);
    QCoro::Task<> applyRemote(std::shared_ptr<Session> session, bool offer, QString sdp);
    [[nodiscard]] Session* find(const QString& session);
    [[nodiscard]] const Session* find(const QString& session) const;
    // Still the session under that id, and the forwarder still running.
    [[nodiscard]] bool alive(const std::shared_ptr<Session>& session) const;
    void closePublished(Session& session, const QStringList& mids);
    void closeSubscribed(Session& session, const QStringList& mids);
    void unlinkFrom(const QString& publisherSession, const QString& mid);
    [[nodiscard]] SfuPlaneRefusal refuse(int code, const QString& session, const QString& reason);
    void wake();
    void onStreamArrived(int endpoint, const QString& mid);

    Options options_;
    std::unique_ptr<SfuForwardMedia> media_;
    QHash<QString, std::shared_ptr<Session>> sessions_;
    QList<std::coroutine_handle<>> waiters_;
    bool wakePosted_ = false;
    // Timers still pending when the forwarder goes find it expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool closed_ = false;
};

} // namespace tessaro::test
