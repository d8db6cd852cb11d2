#pragma once

#include "domain/call/call_signal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace tessaro {

enum class CallPhase { idle, outgoing, incoming, connecting, connected, ended };

// "idle", "outgoing", ...: the name that logs and the call window carry.
[[nodiscard]] QString callPhaseName(CallPhase phase);
// The phase of that name; none for any other text.
[[nodiscard]] std::optional<CallPhase> callPhaseFromName(const QString& name);

// One call as the machine sees it; the peer, the kind, the side and the call
// id stay fixed for the life of a session.
struct CallSession {
    CallPhase phase = CallPhase::idle;
    QString peerId;
    QString peerName;
    QString peerAvatar;
    // 0 voice, 1 video.
    qint64 type = 0;
    bool isCaller = false;
    QString id;
    // The call record's message id on the server; empty until named.
    QString serverId;
    // Seconds since the call was answered.
    qint64 callTime = 0;
    qint64 code = 0;

    [[nodiscard]] bool isActive() const
    {
        return phase != CallPhase::idle && phase != CallPhase::ended;
    }
    [[nodiscard]] QString toString() const;

    bool operator==(const CallSession&) const = default;
};

// The line lock: free, busy without a holder, or busy held by a caller.
class CallLock {
public:
    [[nodiscard]] bool isLocked() const { return !std::holds_alternative<std::monostate>(state_); }
    [[nodiscard]] bool isAnonymous() const { return std::holds_alternative<bool>(state_); }
    // The caller who holds the line; none when free or anonymous.
    [[nodiscard]] std::optional<QString> holder() const;

    void unlock() { state_ = std::monostate{}; }
    void lockAnonymous() { state_ = true; }
    void holdFor(const QString& callerId) { state_ = callerId; }
    // The user's own end signal (902, 903, 905, 906, 907) frees the line.
    void ownSignal(qint64 code);
    // The holder went offline.
    void peerOffline(const QString& userId);

    [[nodiscard]] QString toString() const;

    bool operator==(const CallLock&) const = default;

private:
    std::variant<std::monostate, bool, QString> state_;
};

// One command for the call controller, carried out in list order.
struct CallEffect {
    enum class Kind {
        SendSignal,
        ShowToast,
        PlayRingtone,
        StopRingtone,
        StartCallTimer,
        StopCallTimer,
        RequestLocalMedia,
        CreateOffer,
        AcceptRemoteOffer,
        ApplyRemoteAnswer,
        AddIceCandidate,
        EndCall,
    };

    Kind kind = Kind::EndCall;
    // SendSignal: the signalling map.
    QJsonObject request;
    // ShowToast: the translation key.
    QString key;
    // RequestLocalMedia: 0 voice, 1 video.
    qint64 type = 0;
    // AcceptRemoteOffer, ApplyRemoteAnswer.
    QString sdp;
    // AddIceCandidate.
    QJsonObject candidate;

    [[nodiscard]] static CallEffect of(Kind kind) { return CallEffect{kind, {}, {}, 0, {}, {}}; }
    [[nodiscard]] static CallEffect sendSignal(QJsonObject request);
    [[nodiscard]] static CallEffect showToast(QString key);
    [[nodiscard]] static CallEffect requestLocalMedia(qint64 type);
    [[nodiscard]] static CallEffect acceptRemoteOffer(QString sdp);
    [[nodiscard]] static CallEffect applyRemoteAnswer(QString sdp);
    [[nodiscard]] static CallEffect addIceCandidate(QJsonObject candidate);

    // The SDP only by its length: SDP bodies never reach a log.
    [[nodiscard]] QString toString() const;

    bool operator==(const CallEffect&) const = default;
};

struct CallOutcome {
    CallSession session;
    QList<CallEffect> effects;

    [[nodiscard]] QString toString() const;
    bool operator==(const CallOutcome&) const = default;
};

struct CallStart {
    QString avatar;
    QString peerId;
    QString peerName;
    // One-to-one chat allowed, calls allowed (the site's settings).
    bool simpleChat = true;
    bool webrtc = true;
    qint64 type = 0;
};

// The decision core of a one-to-one call for one signed-in user: every input
// gives the session after it and the effects to carry out. No input or output,
// no event loop, never throws.
//
// Three rules keep devices and users from disturbing each other:
// - a signal of another call is answered "busy" only when it is neither the
//   user's own echo nor itself a "busy", "hangup" or "otherOpt", so two
//   devices of one user or a stale busy never start a busy exchange;
// - a line lock taken for the running call (anonymously by its offer or
//   answer, or by its ringing invitation) is freed when that call ends here,
//   unless another device of the user took the call over ("otherOpt");
// - a signal of the running call whose sender is neither the peer nor the
//   user is ignored.
class CallMachine {
public:
    explicit CallMachine(QString ownUserId) : ownUserId_(std::move(ownUserId)) {}

    [[nodiscard]] const CallSession& session() const { return session_; }
    [[nodiscard]] const CallLock& lock() const { return lock_; }
    [[nodiscard]] const QString& ownUserId() const { return ownUserId_; }

    CallOutcome start(const CallStart& request);
    CallOutcome accept();
    CallOutcome hangup();
    CallOutcome remote(const CallSignal& signal, bool pageOpen);
    CallOutcome mediaReady();
    CallOutcome mediaFailed();
    CallOutcome mediaConnected();
    CallOutcome localOffer(const QString& sdp);
    CallOutcome localAnswer(const QString& sdp);
    CallOutcome localIceCandidate(const QJsonObject& candidate);
    // The call has been answered for `answeredSeconds`, as the controller's
    // clock reads it now: the call time shows that, never less than before.
    CallOutcome tick(qint64 answeredSeconds);
    CallOutcome timeout();
    CallOutcome ringTimeout();
    CallOutcome signalAccepted(const QJsonObject& reply);
    CallOutcome peerOnline(const QString& userId);
    CallOutcome peerOffline(const QString& userId);
    CallOutcome reset();

private:
    [[nodiscard]] CallOutcome nothing() const { return {session_, {}}; }
    [[nodiscard]] CallOutcome with(QList<CallEffect> effects) const
    {
        return {session_, std::move(effects)};
    }
    [[nodiscard]] QJsonObject request(const QString& event, const SignalExtras& extras = {}) const;
    [[nodiscard]] static QJsonObject busyReply(const CallSignal& signal);
    CallOutcome hangupWith(qint64 code);
    QList<CallEffect> endEffects(qint64 code, bool takenOver = false);
    CallOutcome remoteEvent(const CallSignal& signal);
    // Frees a lock that was taken for the session now ending.
    void releaseLockOfEndingCall(bool takenOver);
    void dropLocalOffer();

    QString ownUserId_;
    CallLock lock_;
    // The call id the lock was taken for; empty when it belongs to no known call.
    QString lockCallId_;
    CallSession session_;
    bool mediaReady_ = false;
    std::optional<QString> pendingRemoteOffer_;
    std::optional<QString> localOffer_;
    bool answerReceived_ = false;
    int offerResends_ = 0;
    int callingResends_ = 0;
};

} // namespace tessaro
