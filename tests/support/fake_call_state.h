#pragma once

#include "call_relay.h"
#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace tessaro {
class Clock;
}

namespace tessaro::test {

class FakeChatState;
class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The call side of the fake messaging server: it relays the signals of
// one-to-one calls posted to "/enterprise/im/sendToMsg" as "webrtc" frames
// (CallRelay: one record per call id, every connection of the receiver and
// the sender's other connections, 907 for a receiver without a connection,
// "otherOpt" to the callee's other connections), keeps each call's record as
// a "webrtc" chat message in FakeChatState, and answers
// "/enterprise/im/turnCredentials". Both for signed-in users only.
//
// The record is the caller's message in the chat of the two, kept as the
// service keeps it: at the first signal its text names the kind ("视频通话"
// or "语音通话") and its ext {"type": the kind}. When the call ends (the
// first "hangup" or "busy", or a "calling" that cannot reach the callee) the
// text says how: "<kind> 通话时长 MM:SS" from the hang-up's call time when
// it is above 0, otherwise "<kind> 已取消" (902), "已拒绝" (903), "未接通"
// (907, busy or unreachable) or "已结束"; its ext becomes {"type",
// "callTime", "code"}. Those texts are in Chinese when the signal's request
// asks for Chinese, otherwise in English ("Video call, duration MM:SS",
// "Voice call cancelled", "declined", "not answered", "ended"): see shown().
// The record so ended goes as a chat frame ("simple") to every connection of
// both parties: the caller's chat gets it first then, the callee's stored
// invitation takes the new text. The frame on the end is this fixture's
// choice; the service is only known to relay the record with the call's
// signals.
//
// The sending connection is the one whose client id the request's
// "clientId" header names; it never gets its own signal back.
class FakeCallState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView signalPath = u"/enterprise/im/sendToMsg";
    static constexpr QStringView turnPath = u"/enterprise/im/turnCredentials";

    // One posted signal with the answer it got.
    struct Posted {
        QString fromUserId;
        // -1 when the request named no bound connection.
        int fromConnection = -1;
        QJsonObject request;
        QJsonObject reply;
    };

    FakeCallState(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                  const Clock& clock, QObject* parent = nullptr);
    ~FakeCallState() override;

    // The data of every TURN credentials answer; by default no server.
    void setTurnReply(const QJsonValue& data) { turnReply_ = data; }
    [[nodiscard]] int turnRequestCount() const { return turnRequests_; }

    // The next post of the event is relayed as usual, but its answer is
    // parked until the server's releaseHeld().
    void holdNextAnswerTo(const QString& event) { heldEvents_.insert(event); }
    // Posts of the event never get through: the connection is cut as soon as
    // the request is read, as when the server cannot be reached.
    void refusePostsOf(const QString& event) { refusedEvents_.insert(event); }
    // Each posted signal is relayed (and kept in posted()) as this makes it:
    // a test's hand on what crosses between the two parties.
    using Rewrite = std::function<QJsonObject(const QString& fromUserId, QJsonObject request)>;
    void rewriteRelayed(Rewrite rewrite) { rewrite_ = std::move(rewrite); }

    [[nodiscard]] const QList<Posted>& posted() const { return posted_; }
    // The record id of the call; empty when no signal of it came.
    [[nodiscard]] QString recordOf(const QString& callId) const { return relay_.recordOf(callId); }
    // See CallRelay::startRecordIdsAt.
    void startRecordIdsAt(qint64 first) { relay_.startRecordIdsAt(first); }

    // ---- kept across restarts (each call's record and whether it ended,
    // one row; the records themselves are chat messages)
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    [[nodiscard]] FakeReply post(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] int sendingConnection(const RecordedRequest& request,
                                        const QString& userId) const;
    // Writes how the call ended into its record and sends the record to both
    // parties; once per call.
    void endRecord(const QString& recordId, qint64 kind, qint64 code, qint64 seconds);

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    FakeChatState& chat_;
    const Clock& clock_;
    CallRelay relay_;
    // Record id -> the chat message that keeps it.
    QHash<QString, qint64> chatRecords_;
    QSet<QString> endedRecords_;
    QSet<QString> heldEvents_;
    QSet<QString> refusedEvents_;
    Rewrite rewrite_;
    QJsonValue turnReply_;
    int turnRequests_ = 0;
    QList<Posted> posted_;
};

} // namespace tessaro::test
