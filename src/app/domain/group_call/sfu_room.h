#pragma once

#include "core/util/owner_guard.h"
#include "data/api/sfu_api.h"
#include "domain/group_call/sfu_media.h"
#include "domain/group_call/sfu_peer_connection.h"
#include "domain/group_call/sfu_periodic_timer.h"
#include "domain/group_call/sfu_room_view.h"
#include "domain/group_call/sfu_session_queue.h"
#include "domain/group_call/sfu_speaker_tracker.h"
#include "domain/group_call/sfu_stream_watch.h"
#include "domain/group_call/sfu_trace.h"
#include "domain/group_call/sfu_track_refusals.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessaro {

class Clock;
class Completion;
class Scheduler;
class SfuLocalMedia;
struct SfuRoomDiagnostics;

// What a room is made of; the group-call controller's factory fills it.
struct SfuRoomParts {
    // A fresh connection for each side, each time it is called.
    SfuConnectionFactory connectionFactory;
    SfuApi* api = nullptr;
    // The call's own api, when its posts belong to the session it was
    // joined in (api then points to it).
    std::shared_ptr<SfuApi> ownApi;
    // The window's media, shared by one call after another.
    SfuLocalMedia* media = nullptr;
    Scheduler* scheduler = nullptr;
    const Clock* clock = nullptr;
    // A closed track leaves its m-line behind on the connection (an m-line
    // is never made inactive: on our WebRTC stack that stops every stream of
    // the connection). Past this many dead m-lines a side is replaced.
    int deadMidLimit = 16;
};

// The engine of one group call as the signed-in member sees it. It holds two
// SFU sessions, each with its own peer connection and serial queue: the
// publish side sends the member's microphone and, while sharing, the screen
// and its sound; the receive side carries one subscription per track the
// other members publish. The controller listens to viewChanged and the two
// media signals, then drives the room with join, the microphone and screen
// operations, leave and dispose. Everything runs on the window's event loop;
// every timer goes through the window's Scheduler. No step of the room runs
// after leave began or after the room is gone: its coroutines end with
// OwnerGone instead.
class SfuRoom final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 connectWaitMs = 10'000;
    static constexpr qint64 audioLevelPollMs = 700;
    static constexpr qint64 heartbeatMs = 20'000;
    static constexpr qint64 snapshotPollMs = 5'000;
    static constexpr qint64 snapshotPollMaxMs = 30'000;
    // A snapshot poll that took this long counts as slow.
    static constexpr qint64 slowPollMs = 2'000;
    static constexpr qint64 screenHealthPollMs = 2'000;
    static constexpr qint64 reconcileRetryFirstMs = 1'000;
    static constexpr qint64 reconcileRetryMaxMs = 5'000;
    // The SFU lets a member go whose heartbeats stopped this long (three
    // beats). A room that went unheard for less was not let go for silence:
    // when the SFU lost it anyway, the SFU itself forgot it (a restart).
    static constexpr qint64 silenceDropMs = 3 * heartbeatMs;
    // How long the SFU may list this member without a publish session
    // before the room takes it for a loss: another client of the account
    // is listed so between its session and its publish, while a member the
    // SFU let go and whose receive side came back first stays so for good.
    static constexpr qint64 unpublishedGraceMs = 2 * snapshotPollMs;
    // A publish rebuild whose new session stalls (its republish's reply
    // lost, or its connection never up within its bound) goes on to
    // another, up to this many new sessions in all: a stall on a starved
    // machine heals, while a path that never connects still fails the call.
    static constexpr int publishRebuildAttempts = 3;

    SfuRoom(SfuRoomParts parts, QString selfUserId, QString roomId, QObject* parent = nullptr);
    ~SfuRoom() override;

    [[nodiscard]] const SfuRoomView& view() const { return view_; }
    [[nodiscard]] const QString& roomId() const { return roomId_; }
    [[nodiscard]] const QString& selfUserId() const { return selfUserId_; }
    // The leave reply kept for the call record; an announcing one is never
    // replaced by a later one that does not announce.
    [[nodiscard]] const std::optional<SfuLeaveResult>& lastLeave() const { return lastLeave_; }
    // Every session the SFU made for this room, rebuilds included: what a
    // leave it refused may have left behind of this client.
    [[nodiscard]] const QStringList& ownSessionIds() const { return ownSessions_; }
    [[nodiscard]] SfuLocalMedia& media() const { return *parts_.media; }
    [[nodiscard]] SfuTrace& trace() const { return *trace_; }
    [[nodiscard]] bool isDisposed() const { return disposed_; }
    // A heartbeat tick (with the refresh it may bring) is still on its way:
    // a tick that falls due meanwhile is passed over.
    [[nodiscard]] bool heartbeatBusy() const { return heartbeatBusy_; }
    // The snapshot poll's period in microseconds; none while it is stopped.
    [[nodiscard]] std::optional<qint64> pollPeriodUs() const { return pollPeriodUs_; }

    // Enters the room: microphone, publish side, the first publish while the
    // first snapshot is reconciled. Completes once the first publish settled
    // (and, when it succeeded, one more snapshot was read). A failure turns
    // the phase to failed with the reason and is thrown.
    QCoro::Task<> join();
    // Switches the local microphone (its failure is thrown) and announces
    // the mute state; an announcement that fails is resent by the heartbeat.
    QCoro::Task<> setMicrophoneEnabled(bool enabled);
    // Captures and publishes the screen; on failure the capture is undone
    // and the failure thrown. Nothing while a capture runs.
    QCoro::Task<> startScreenShare(std::optional<QString> sourceId, bool withAudio);
    QCoro::Task<> stopScreenShare();
    // Reads a snapshot and brings the subscriptions in line with it. Nothing
    // for an epoch already seen; a call while one runs makes it run once
    // more afterwards. A quiet refresh records an unchanged room nowhere.
    QCoro::Task<> refreshRoomState(std::optional<qint64> epoch = std::nullopt, bool quiet = false);
    // Closes both sessions with one post, releases the media and returns to
    // the idle view. Never throws.
    QCoro::Task<> leave();
    // leave, then nothing is published or emitted any more.
    QCoro::Task<> dispose();
    // One active-speaker pass (every 700 ms while joined).
    QCoro::Task<> pollAudioLevels();
    // One stalled-screen pass (every 2 s while a screen is subscribed).
    QCoro::Task<> pollScreenHealth();

    [[nodiscard]] SfuRoomDiagnostics diagnostics() const;

signals:
    void viewChanged(const tessaro::SfuRoomView& view);
    // New remote tracks, and screens that came back after a stall.
    void incomingMedia(const tessaro::SfuIncomingMedia& media);
    // Screens whose picture stalled.
    void droppedMedia(const tessaro::SfuIncomingMedia& media);
    // The user's share stopped because a new publish session could not
    // carry it.
    void shareLost();
    // A received sound track plays nowhere on this device: its sound output
    // did not open. Each such track says so; the call goes on.
    void soundOutputFailed();

private:
    // One SFU session of the room.
    struct Side {
        QString purpose; // "publish" or "receive"
        QString sessionId;
        std::unique_ptr<SfuPeerConnection> connection;
        std::unique_ptr<SfuSessionQueue> queue;
        // What the room hears of the connection: its tracks and its sound output.
        QList<QMetaObject::Connection> watching;
        // Closed tracks whose m-lines stay on the connection.
        int deadMids = 0;
        // Left behind by a rebuild or leave: its queued steps are refused.
        bool discarded = false;
        // Track names the SFU refused when this session last published them.
        QStringList refused;
    };
    using SidePtr = std::shared_ptr<Side>;

    // A held subscription of the receive side.
    struct Subscription {
        QString key; // user id "|" track name
        QString userId;
        QString trackName;
        QString publisherSessionId;
        QString mid;
    };

    // A subscription a snapshot asks for.
    struct Desired {
        QString key;
        QString userId;
        QString trackName;
        QString sessionId; // the publisher's
    };

    struct Diff {
        QStringList toAdd;
        QStringList toClose;
        [[nodiscard]] bool empty() const { return toAdd.isEmpty() && toClose.isEmpty(); }
    };

    // A receive side being opened; every caller gets the same side.
    struct Opening {
        std::shared_ptr<Completion> done;
        SidePtr side;
    };

    using SideOperation = std::function<QCoro::Task<>(SidePtr)>;

    // --- state and publishing (sfu_room.cpp)
    void publishView(const SfuRoomView& view);
    void record(const QString& text, bool failure = false);
    void count(qint64 SfuTraceCounters::*counter);
    // Awaits the task, then ends with OwnerGone when the room went, left or
    // was disposed meanwhile.
    template <typename T> QCoro::Task<T> live(QCoro::Task<T> task);
    [[nodiscard]] std::function<QCoro::Task<>()> bound(SidePtr side, SideOperation operation);
    QCoro::Task<SidePtr> createSide(QString purpose);
    QCoro::Task<SidePtr> ensurePublish();
    QCoro::Task<SidePtr> ensureReceive();
    QCoro::Task<SidePtr> openReceive();
    void prewarmReceive();
    void watchIncoming(const SidePtr& side);
    static void unwatch(Side& side);
    void onIncomingTrack(const std::weak_ptr<Side>& side, const SfuIncomingTrack& track);
    [[nodiscard]] std::optional<Subscription> ownerOfMid(const QString& mid) const;
    // `needs`: the track names the operation publishes. When the session is
    // rebuilt on the way, the republish stands in for the operation only
    // if the SFU took those tracks on the new session.
    QCoro::Task<> publishMutation(QString label, SideOperation operation,
                                  QStringList needs = {});
    QCoro::Task<> finishExchange(SidePtr side, SfuExchangeResult result, QString label);
    QCoro::Task<> publishTracks(SidePtr side, SfuPreparedSdp prepared);
    QCoro::Task<> publishAll(SidePtr side, QList<SfuLocalTrack> tracks);
    QCoro::Task<> firstPublish(std::shared_ptr<Completion> done);
    QCoro::Task<> announceMute(bool muted);
    [[nodiscard]] QList<SfuLocalTrack> shareTracks() const;
    QCoro::Task<> closeScreenTracks(QStringList names);
    // prepareClose, the close post and the exchange's completion.
    QCoro::Task<> closeMids(SidePtr side, QStringList mids, QString label);
    void onScreenTrackReplaced();
    QCoro::Task<> swapScreenTracks();
    void registerScreenListener();
    void unregisterScreenListener();
    void forgetPublished(const QStringList& names);
    [[nodiscard]] QString publishedMid(const QString& name) const;

    // --- snapshots and subscriptions (sfu_room_reconcile.cpp)
    QCoro::Task<> refreshOnce(bool quiet);
    // What a snapshot says of this member's own publish session: true when
    // the room had to act on it (rebuilt, ended or failed) instead of
    // reconciling.
    QCoro::Task<bool> mendMembership(SfuRoomState snapshot, qint64 unheardMs);
    [[nodiscard]] QString describeMembers(const SfuRoomState& snapshot) const;
    [[nodiscard]] QList<SfuParticipant> participantsOf(const SfuRoomState& snapshot) const;
    [[nodiscard]] QStringList myPublishedTracks(const SfuRoomState& snapshot) const;
    [[nodiscard]] QList<Desired> desiredOf(const SfuRoomState& snapshot) const;
    [[nodiscard]] Diff diffOf(const QList<Desired>& desired) const;
    QCoro::Task<> receiveMutation(QList<Desired> desired);
    // Whether the SFU still holds this member, by a heartbeat; a failure
    // that says nothing of it counts as held.
    QCoro::Task<bool> stillInRoom();
    void heardAsOf(qint64 askedAtMs);
    QCoro::Task<> applyDiff(SidePtr side, QList<Desired> desired);
    QCoro::Task<> closeSubscriptions(SidePtr side, QStringList keys);
    QCoro::Task<> addSubscriptions(SidePtr side, QStringList keys, QList<Desired> desired);
    QCoro::Task<> subscribeBatch(SidePtr side, QList<Desired> batch);
    // What a subscribe the SFU refused outright, or whose outcome is
    // unknown, means for its tracks.
    void noteRefusedSubscribe(const QList<Desired>& batch, const SfuFailure& failure);
    QStringList recordSubscriptions(const QList<Desired>& batch,
                                    const QList<std::optional<SfuTrackResult>>& results);
    QCoro::Task<> closeStrayMids(SidePtr side, QStringList mids);
    [[nodiscard]] int subscriptionIndex(const QString& key) const;
    void forgetSubscriptions(const QStringList& keys);

    // --- rebuilds, heartbeat, polls, leave (sfu_room_upkeep.cpp)
    void watchPoison(const SidePtr& side);
    QCoro::Task<> startPublishRebuild(SidePtr failed);
    QCoro::Task<> startReceiveRebuild(SidePtr failed);
    QCoro::Task<> rebuildPublish();
    // Publishes every publishable track on a rebuilt side; names gets what
    // was prepared.
    QCoro::Task<> republish(SidePtr side, std::shared_ptr<QStringList> names);
    QCoro::Task<> rebuildReceive();
    void discardSide(const SidePtr& side);
    // Both sides anew after the SFU let this member go: a new publish
    // session with every track, and a receive side to be opened again.
    QCoro::Task<> rebuildBothSides();
    // A share published before the rebuild goes when the rebuilt side did
    // not take its screen.
    void dropShareNotRepublished(const SidePtr& side, const QStringList& republished,
                                 bool wasPublished);
    // Closes both sides' connections and forgets the sides with what they
    // held (subscriptions, published tracks).
    void closeSides();
    // Lets both sides go with one quiet leave ("closing" false) that names
    // only their sessions; the room then holds nothing on the SFU.
    void abandonSides();
    // abandonSides, then the call failed with the SFU's reason, if any (the
    // page shows it under its notice; Retry joins anew).
    void failMembership(const QString& reason);
    // abandonSides, then the call shown as gone on to the account's other
    // client that took this member's place; joining again moves it back.
    void yieldToOtherClient();
    QCoro::Task<> beat();
    void startHeartbeat();
    QCoro::Task<> heartbeatTick();
    void startStateRefresh();
    void stopStateRefresh();
    void restartPollTimer(qint64 periodUs);
    QCoro::Task<> pollTick();
    void notePollPeriod(bool slow);
    void scheduleReconcileRetry();
    void resetReconcileRetry();
    QCoro::Task<> reconcileRetryTick();
    // A refresh when the first track whose subscribe went unanswered may be
    // asked for again.
    void armTrackRetry();
    QCoro::Task<> refreshBestEffort();
    QCoro::Task<> leaveOnce();
    void stopTimers();

    // --- active speaker and stalled screens (sfu_room_watch.cpp)
    void startLevelPolling();
    void syncScreenHealth();
    void stopScreenHealth();
    void dropStalledScreen(const QString& mid);
    void reviveStalledScreen(const QString& mid);

    SfuRoomParts parts_;
    SfuApi& api_;
    Scheduler& scheduler_;
    const Clock& clock_;
    QString selfUserId_;
    QString roomId_;
    std::unique_ptr<SfuTrace> trace_;

    SfuRoomView view_;
    SidePtr publishSide_;
    SidePtr receiveSide_;
    // In the order they were first held.
    QList<Subscription> subscriptions_;
    // My published track names with their mids, in the order first published.
    QList<SfuTrackMid> published_;
    SfuRoomState snapshot_;
    bool micPublished_ = false;
    bool micPublishPending_ = false;
    bool muted_ = false;
    bool mutePending_ = false;
    bool disposed_ = false;
    // The media streams were closed by dispose.
    bool streamsClosed_ = false;
    // Rises when leave begins: steps started before it end at their next
    // await.
    quint64 life_ = 0;
    // Once a subscribe reply's order could not be trusted, each batch asks
    // for one publisher's tracks only.
    bool onePublisherPerBatch_ = false;
    SfuTrackRefusals refusals_;

    // Publish-side operations running (first publish, share, close, swap).
    int publishesRunning_ = 0;
    // Set once a rebuild after the SFU let this member go ended, until a
    // heartbeat gets through: a second loss before then fails the call.
    bool lossRebuilt_ = false;
    // When the last heartbeat or snapshot the SFU answered was asked for.
    qint64 lastHeardMs_ = 0;
    // Since when snapshots list this member without a publish session.
    std::optional<qint64> unpublishedSinceMs_;

    bool refreshing_ = false;
    bool refreshAgain_ = false;
    QString lastSnapshotText_;
    std::optional<qint64> pollPeriodUs_;
    std::optional<qint64> retryDelayMs_;
    Scheduler::TimerId retryTimer_ = 0;
    Scheduler::TimerId trackRetryTimer_ = 0;
    bool heartbeatBusy_ = false;
    SfuPeriodicTimer heartbeatTimer_;
    SfuPeriodicTimer pollTimer_;
    SfuPeriodicTimer levelTimer_;
    SfuPeriodicTimer screenHealthTimer_;

    std::shared_ptr<Completion> publishRebuild_;
    std::shared_ptr<Completion> receiveRebuild_;
    std::shared_ptr<Opening> receiveOpening_;
    std::shared_ptr<Completion> leaving_;
    std::optional<int> screenListener_;

    QHash<QString, SfuIncomingMedia> incomingByMid_;
    // mid -> the counter when the screen was dropped (-1: none), in order.
    QList<std::pair<QString, qint64>> stalledScreens_;
    SfuStreamWatch streamWatch_;
    bool screenHealthOn_ = false;
    SfuSpeakerTracker speaker_;

    std::optional<SfuLeaveResult> lastLeave_;
    QStringList ownSessions_;
};

template <typename T> QCoro::Task<T> SfuRoom::live(QCoro::Task<T> task)
{
    const QPointer<SfuRoom> self(this);
    const quint64 life = life_;
    const auto gone = [&] { return self.isNull() || self->life_ != life || self->disposed_; };
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (gone())
                throw OwnerGone{};
            throw;
        }
        if (gone())
            throw OwnerGone{};
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            if (gone())
                throw OwnerGone{};
            throw;
        }
        if (gone())
            throw OwnerGone{};
        co_return std::move(*value);
    }
}

} // namespace tessaro
