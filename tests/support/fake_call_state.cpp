/*
 * Takes the call signals that clients post, hands them to the relay and pushes the resulting
 * frames to the connections it names. The first signal of a call also stores a chat message, and
 * chatRecords_ ties the record id to it. The signal that ends the call rewrites that message once
 * and sends it out as a chat frame. The relay asks the session and the chat for connections and
 * sender data, so both must outlive this object.
 */
#include "fake_call_state.h"

#include "core/util/call_format.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

namespace tessaro::test {

using namespace Qt::StringLiterals;

namespace {

QString callKindText(qint64 kind)
{
    return kind == 1 ? shown(u"视频通话"_s, u"Video call"_s)
                     : shown(u"语音通话"_s, u"Voice call"_s);
}

QString callEndText(qint64 kind, qint64 code, qint64 seconds)
{
    // A positive duration wins over the code: with 65 seconds and code 902 the text gives the
    // duration, not a cancellation.
    if (seconds > 0)
        return callKindText(kind) + shown(u" 通话时长 "_s, u", duration "_s) +
               formatCallRecordDuration(seconds);
    switch (code) {
    case 902:
        return callKindText(kind) + shown(u" 已取消"_s, u" cancelled"_s);
    case 903:
        return callKindText(kind) + shown(u" 已拒绝"_s, u" declined"_s);
    case 907:
        return callKindText(kind) + shown(u" 未接通"_s, u" not answered"_s);
    default:
        return callKindText(kind) + shown(u" 已结束"_s, u" ended"_s);
    }
}

} // namespace

FakeCallState::FakeCallState(FakeMessagingServer& server, FakeSessionState& session,
                             FakeChatState& chat, const Clock& clock, QObject* parent)
    : QObject(parent), server_(server), session_(session), chat_(chat), clock_(clock),
      relay_([&session](const QString& userId) { return session.connectionsOf(userId); },
             [&chat](const QString& userId) {
                 // The sender as the chat frames name it.
                 FakeChatState::Message probe;
                 // With sender and viewer the same, messageMap() needs no stored message: isRead()
                 // is true at once for one's own message, and just the "fromUser" part is used.
                 probe.fromUserId = userId;
                 return chat.messageMap(probe, userId).value(u"fromUser").toObject();
             }),
      turnReply_(QJsonObject{{u"iceServers"_s, QJsonArray()}, {u"expiresIn"_s, 0}})
{
    session_.addAuthorizedRoute(signalPath.toString(),
                                [this](const RecordedRequest& request, const FakeUser& user) {
                                    return post(request, user);
                                });
    session_.addAuthorizedRoute(turnPath.toString(), [this](const RecordedRequest&,
                                                            const FakeUser&) {
        ++turnRequests_;
        return FakeReply::ok(turnReply_);
    });
}

FakeCallState::~FakeCallState() = default;

int FakeCallState::sendingConnection(const RecordedRequest& request, const QString& userId) const
{
    const QString clientId = QString::fromUtf8(request.header("clientId"));
    if (clientId.isEmpty())
        return -1;
    for (int connection : session_.connectionsOf(userId)) {
        if (server_.ws().connection(connection).clientId == clientId)
            return connection;
    }
    return -1;
}

FakeReply FakeCallState::post(const RecordedRequest& request, const FakeUser& user)
{
    // Rewriting comes first, so the rewritten event decides which branch below runs, and posted_
    // keeps the rewritten body.
    const QJsonObject body = rewrite_ ? rewrite_(user.id, request.jsonObject()) : request.jsonObject();
    const QString event = tessaro::asText(body.value(u"event"));
    // Cut off before the relay sees it: no record, no frame, no entry in posted_.
    if (refusedEvents_.contains(event))
        return FakeReply::closeAtOnce();
    const int from = sendingConnection(request, user.id);
    const CallRelay::Result result = relay_.relay(user.id, from, body, clock_.nowMs());
    if (!result.refusal.isEmpty())
        return FakeReply::envelope(FakeSessionState::refusedCode, result.refusal);
    keptChanged(keptAll);

    const qint64 kind = tessaro::asInt(body.value(u"type"));
    if (result.newRecord) {
        FakeChatState::Post record;
        record.type = u"webrtc"_s;
        record.msgId = result.recordId;
        record.ext = QJsonObject{{u"type"_s, kind}};
        // The signal itself goes out as a "webrtc" frame below, so the stored message is not
        // pushed as a chat frame as well.
        record.push = false;
        if (const auto stored = chat_.postMessage(user.id, tessaro::asText(body.value(u"toContactId")),
                                                  callKindText(kind), record))
            chatRecords_.insert(result.recordId, stored->id);
    }
    // A copy taken before endRecord() runs: the frames of a "hangup" still carry the text from
    // before the end, and the new text follows in the chat frame.
    const auto stored = chat_.message(chatRecords_.value(result.recordId));
    for (const CallRelay::Delivery& delivery : result.deliveries) {
        // The chat fields of the record first, so that a "calling" frame can be
        // stored as a message; the signal's own fields over them.
        QJsonObject data;
        if (stored)
            data = chat_.messageMap(*stored, session_.userOfConnection(delivery.device));
        for (auto it = delivery.data.begin(); it != delivery.data.end(); ++it)
            data.insert(it.key(), it.value());
        server_.ws().pushFrame(delivery.device, u"webrtc"_s, data);
    }
    // Code 907 in the answer ends the record just when the event is "calling"; the other events do
    // not look at it.
    const bool unreachable =
        tessaro::asInt(result.reply.value(u"extends").toObject().value(u"code")) == 907;
    if (event == u"hangup")
        endRecord(result.recordId, kind, tessaro::asInt(body.value(u"code")),
                  tessaro::asInt(body.value(u"callTime")));
    else if (event == u"busy" || (event == u"calling" && unreachable))
        endRecord(result.recordId, kind, 907, 0);
    posted_.append({user.id, from, body, result.reply});
    // remove() is true once per request to hold, and by now the frames are out, so the other side
    // can move on while the sender waits for its answer.
    if (heldEvents_.remove(event))
        return FakeReply::ok(result.reply).heldUntilReleased();
    return FakeReply::ok(result.reply);
}

void FakeCallState::endRecord(const QString& recordId, qint64 kind, qint64 code, qint64 seconds)
{
    const auto id = chatRecords_.constFind(recordId);
    // The first end stays: after a "busy", a following "hangup" changes no text and sends no
    // further chat frame. A record whose message could not be stored is skipped too.
    if (id == chatRecords_.cend() || endedRecords_.contains(recordId))
        return;
    endedRecords_.insert(recordId);
    chat_.rewrite(*id, callEndText(kind, code, seconds),
                  QJsonObject{{u"type"_s, kind}, {u"callTime"_s, seconds}, {u"code"_s, code}});
    chat_.pushToAll(*id);
}

} // namespace tessaro::test
