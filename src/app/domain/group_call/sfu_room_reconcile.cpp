// SfuRoom: snapshots and the receive side's subscriptions.

#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_subscribe_pairing.h"
#include "domain/group_call/sfu_trace.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessaro {

namespace {

QString keyOf(const QString& userId, const QString& trackName)
{
    return userId + u'|' + trackName;
}

} // namespace

QCoro::Task<> SfuRoom::refreshRoomState(std::optional<qint64> epoch, bool quiet)
{
    if (disposed_ || !publishSide_ || (epoch && *epoch == snapshot_.epoch))
        co_return;
    if (refreshing_) {
        refreshAgain_ = true;
        co_return;
    }
    refreshing_ = true;
    const QPointer<SfuRoom> self(this);
    std::exception_ptr failure;
    try {
        co_await refreshOnce(quiet);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.isNull())
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(OwnerGone{}));
    refreshing_ = false;
    if (refreshAgain_) {
        refreshAgain_ = false;
        if (!disposed_)
            spawn(refreshRoomState(), u"group call refresh again"_s);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SfuRoom::refreshOnce(bool quiet)
{
    // Only a snapshot asked for while the current publish side existed can
    // tell whether the SFU still holds that side.
    const SidePtr askedWith = publishSide_;
    const qint64 askedAtMs = clock_.monotonicMs();
    const qint64 unheardMs = askedAtMs - lastHeardMs_;
    const SfuRoomState snapshot = co_await live(api_.roomState(roomId_));
    heardAsOf(askedAtMs);
    snapshot_ = snapshot;
    const QString members = describeMembers(snapshot);
    const QString description = QString::number(snapshot.epoch) + u"｜"_s + members;
    if (!quiet || description != lastSnapshotText_) {
        lastSnapshotText_ = description;
        record(u"快照："_s + QString::number(snapshot.members.size()) + u" 人 / epoch "_s +
               QString::number(snapshot.epoch) + u" ｜ 我="_s +
               (selfUserId_.isEmpty() ? u"（空）"_s : selfUserId_) + u" ｜ "_s + members);
    }
    micPublished_ = myPublishedTracks(snapshot).contains(u"mic"_s);
    QList<Desired> desired = desiredOf(snapshot);
    QSet<QString> listed;
    for (const Desired& d : std::as_const(desired))
        listed.insert(SfuTrackRefusals::idOf(d.key, d.sessionId));
    refusals_.keepOnly(listed);
    refusals_.sawEpoch(snapshot.epoch);
    // Not to be asked for yet: its own timer asks, the retry does not wait
    // for it.
    const qint64 nowMs = clock_.monotonicMs();
    desired.removeIf([this, nowMs](const Desired& d) {
        return refusals_.waits(SfuTrackRefusals::idOf(d.key, d.sessionId), nowMs);
    });
    armTrackRetry();
    publishView(
        view_.copyWith({.participants = participantsOf(snapshot), .epoch = snapshot.epoch}));
    if (askedWith && askedWith == publishSide_ &&
        co_await live(mendMembership(snapshot, unheardMs)))
        co_return;

    if (diffOf(desired).empty()) {
        resetReconcileRetry();
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await live(receiveMutation(desired));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        scheduleReconcileRetry();
        std::rethrow_exception(failure);
    }
    const SidePtr side = receiveSide_;
    if (side && side->deadMids > parts_.deadMidLimit && !receiveRebuild_) {
        record(u"接收会话的废 m-line 到了 "_s + QString::number(side->deadMids) +
               u" 条 → 换新会话"_s);
        co_await live(startReceiveRebuild(side));
        // Subscribe everything again on a fresh side right away.
        refreshAgain_ = true;
    }
    if (diffOf(desired).empty())
        resetReconcileRetry();
    else
        scheduleReconcileRetry();
}

QCoro::Task<bool> SfuRoom::mendMembership(SfuRoomState snapshot, qint64 unheardMs)
{
    // While something publishes or rebuilds, the snapshot may not show it yet.
    if (view_.phase != SfuRoomPhase::joined || publishRebuild_ || publishesRunning_ > 0 ||
        !publishSide_)
        co_return false;
    const SfuRoomMember* me = nullptr;
    bool others = false;
    for (const SfuRoomMember& member : std::as_const(snapshot.members)) {
        if (member.userId != selfUserId_)
            others = true;
        else if (!me)
            me = &member;
    }
    if (!me || !me->sessionId.isEmpty())
        unpublishedSinceMs_.reset();
    if (me && me->sessionId == publishSide_->sessionId)
        co_return false;
    // Listed without a session: another client of this account between its
    // session and its publish (taking the room back then would throw it
    // out), or this member let go and back in by its receive side alone.
    // Only the second lasts.
    const bool unlisted = !me;
    if (me && me->sessionId.isEmpty()) {
        if (!unpublishedSinceMs_)
            unpublishedSinceMs_ = clock_.monotonicMs();
        if (clock_.monotonicMs() - *unpublishedSinceMs_ < unpublishedGraceMs)
            co_return false;
        unpublishedSinceMs_.reset();
        me = nullptr;
    }
    // A snapshot that does not list the member at all (an odd answer, or
    // one that crossed a change) counts only when the SFU says so too.
    if (unlisted && co_await live(stillInRoom()))
        co_return false;
    if (view_.phase != SfuRoomPhase::joined || publishRebuild_ || !publishSide_)
        co_return false;
    if (me) {
        // The same account joined from another client, and the SFU gave it
        // this member's place: no loss to mend, this client leaves.
        record(u"快照里我的发布会话是 "_s + me->sessionId + u"，不是我的 "_s +
                   publishSide_->sessionId + u"（同一账号在别处进了通话）→ 这里退出"_s,
               true);
        yieldToOtherClient();
        co_return true;
    }
    if (lossRebuilt_) {
        record(u"重建之后 SFU 还是没有我 → 不再重建"_s, true);
        failMembership({});
        co_return true;
    }
    if (!others && unheardMs >= silenceDropMs) {
        // Let go for silence, and the others ended the call meanwhile: a
        // rebuild would start a new call and invite the group.
        record(u"房间里已经没有别人了（我有 "_s + QString::number(unheardMs / 1000) +
               u" 秒没和 SFU 说上话，通话在这期间结束了）→ 不重建"_s);
        abandonSides();
        publishView(view_.copyWith({.phase = SfuRoomPhase::leaving, .ended = true}));
        co_return true;
    }
    record(u"快照里没有我（SFU 放下了我的会话，我有 "_s + QString::number(unheardMs / 1000) +
               u" 秒没和 SFU 说上话）→ 两边都重建"_s,
           true);
    co_await live(rebuildBothSides());
    co_return true;
}

QString SfuRoom::describeMembers(const SfuRoomState& snapshot) const
{
    if (snapshot.members.isEmpty())
        return u"（注册表空）"_s;
    QStringList parts;
    for (const SfuRoomMember& member : snapshot.members) {
        parts << member.userId + (member.userId == selfUserId_ ? u"(我)"_s : QString()) + u':' +
                     (member.tracks.isEmpty() ? u"（空）"_s : member.tracks.join(u'+'));
    }
    return parts.join(u" ｜ "_s);
}

QList<SfuParticipant> SfuRoom::participantsOf(const SfuRoomState& snapshot) const
{
    QList<SfuParticipant> participants;
    for (const SfuRoomMember& member : snapshot.members) {
        participants << SfuParticipant{
            .userId = member.userId,
            .micOn = member.tracks.contains(u"mic"_s) && !member.muted,
            .sharing = member.tracks.contains(u"screen"_s),
            .isMe = member.userId == selfUserId_,
        };
    }
    return participants;
}

QStringList SfuRoom::myPublishedTracks(const SfuRoomState& snapshot) const
{
    for (const SfuRoomMember& member : snapshot.members) {
        if (member.userId == selfUserId_)
            return member.tracks;
    }
    return {};
}

QList<SfuRoom::Desired> SfuRoom::desiredOf(const SfuRoomState& snapshot) const
{
    QList<Desired> desired;
    for (const SfuRoomMember& member : snapshot.members) {
        if (member.userId == selfUserId_ || member.sessionId.isEmpty())
            continue;
        for (const QString& track : member.tracks) {
            Desired entry{keyOf(member.userId, track), member.userId, track, member.sessionId};
            const auto it = std::find_if(desired.begin(), desired.end(),
                                         [&](const Desired& d) { return d.key == entry.key; });
            if (it != desired.end())
                *it = std::move(entry);
            else
                desired << std::move(entry);
        }
    }
    return desired;
}

int SfuRoom::subscriptionIndex(const QString& key) const
{
    for (qsizetype i = 0; i < subscriptions_.size(); ++i) {
        if (subscriptions_[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

void SfuRoom::forgetSubscriptions(const QStringList& keys)
{
    subscriptions_.removeIf([&](const Subscription& s) { return keys.contains(s.key); });
}

SfuRoom::Diff SfuRoom::diffOf(const QList<Desired>& desired) const
{
    Diff diff;
    QSet<QString> wanted;
    for (const Desired& d : desired) {
        wanted.insert(d.key);
        const int index = subscriptionIndex(d.key);
        if (index < 0) {
            diff.toAdd << d.key;
        } else if (subscriptions_[index].publisherSessionId != d.sessionId) {
            // The publisher publishes from a new session now.
            diff.toAdd << d.key;
            diff.toClose << d.key;
        }
    }
    for (const Subscription& s : subscriptions_) {
        if (!wanted.contains(s.key))
            diff.toClose << s.key;
    }
    return diff;
}

QCoro::Task<> SfuRoom::receiveMutation(QList<Desired> desired)
{
    const auto operation = [this, desired](SidePtr side) {
        return applyDiff(std::move(side), desired);
    };
    SidePtr side = co_await live(ensureReceive());
    std::optional<SfuFailure> lost;
    try {
        co_await live(side->queue->run(u"reconcile"_s, bound(side, operation)));
        co_return;
    } catch (const SfuFailure& failure) {
        if (!failure.requiresRebuild())
            throw;
        lost = failure;
    }
    record(u"reconcile 失败："_s + lost->operation() + u"（"_s + lost->message() +
               u"）→ 重建接收会话"_s,
           true);
    co_await live(startReceiveRebuild(side));
    // A receive session lost with the member (the SFU let it go) must not
    // bring the member back alone: a new one would put it in the room
    // without its microphone, or make the room anew after the call ended.
    // The next snapshot decides then.
    if (!co_await live(stillInRoom())) {
        refreshAgain_ = true;
        throw *lost;
    }
    side = co_await live(ensureReceive());
    co_await live(side->queue->run(u"reconcile-retry"_s, bound(side, operation)));
}

QCoro::Task<bool> SfuRoom::stillInRoom()
{
    const qint64 askedAtMs = clock_.monotonicMs();
    try {
        co_await live(api_.heartbeat(roomId_));
    } catch (const SfuFailure& failure) {
        co_return failure.kind() != SfuFailureKind::sessionGone;
    }
    heardAsOf(askedAtMs);
    co_return true;
}

void SfuRoom::heardAsOf(qint64 askedAtMs)
{
    // A reply tells of the SFU as it was when asked, however late it came.
    lastHeardMs_ = std::max(lastHeardMs_, askedAtMs);
}

QCoro::Task<> SfuRoom::applyDiff(SidePtr side, QList<Desired> desired)
{
    // Inside the receive queue: against the subscriptions as they are now.
    const Diff diff = diffOf(desired);
    if (diff.empty())
        co_return;
    record(u"对账：新增 "_s + QString::number(diff.toAdd.size()) + u" / 退订 "_s +
           QString::number(diff.toClose.size()));
    co_await live(closeSubscriptions(side, diff.toClose));
    // A worn side is about to be replaced; the new one subscribes instead.
    if (side->deadMids > parts_.deadMidLimit)
        co_return;
    co_await live(addSubscriptions(side, diff.toAdd, desired));
}

QCoro::Task<> SfuRoom::closeSubscriptions(SidePtr side, QStringList keys)
{
    QStringList mids;
    for (const QString& key : std::as_const(keys)) {
        const int index = subscriptionIndex(key);
        if (index >= 0 && !subscriptions_[index].mid.isEmpty())
            mids << subscriptions_[index].mid;
    }
    if (mids.isEmpty()) {
        forgetSubscriptions(keys);
        syncScreenHealth();
        co_return;
    }
    count(&SfuTraceCounters::closes);
    co_await live(closeMids(side, mids, u"close-subscription"_s));
    forgetSubscriptions(keys);
    for (const QString& mid : std::as_const(mids)) {
        streamWatch_.forget(mid);
        stalledScreens_.removeIf([&](const auto& entry) { return entry.first == mid; });
        incomingByMid_.remove(mid);
    }
    syncScreenHealth();
}

QCoro::Task<> SfuRoom::addSubscriptions(SidePtr side, QStringList keys, QList<Desired> desired)
{
    QList<Desired> wanted;
    QList<Desired> alone;
    for (const QString& key : std::as_const(keys)) {
        const auto it = std::find_if(desired.cbegin(), desired.cend(),
                                     [&](const Desired& d) { return d.key == key; });
        if (it == desired.cend())
            continue;
        const QString id = SfuTrackRefusals::idOf(it->key, it->sessionId);
        // Left unanswered earlier in this reconciliation (the retry after a
        // rebuild asks for the same tracks): it waits its time.
        if (refusals_.waits(id, clock_.monotonicMs()))
            continue;
        (refusals_.asksAlone(id) ? alone : wanted) << *it;
    }
    if (!onePublisherPerBatch_) {
        co_await live(subscribeBatch(side, wanted));
    } else {
        // One batch per publisher, publishers in the order they come.
        QStringList publishers;
        for (const Desired& d : std::as_const(wanted)) {
            if (!publishers.contains(d.userId))
                publishers << d.userId;
        }
        for (const QString& publisher : std::as_const(publishers)) {
            QList<Desired> batch;
            for (const Desired& d : std::as_const(wanted)) {
                if (d.userId == publisher)
                    batch << d;
            }
            co_await live(subscribeBatch(side, batch));
        }
    }
    // After the others, so that the one the SFU cannot give holds up
    // nobody; one refused leaves the rest to be asked for all the same.
    std::optional<SfuFailure> refused;
    for (const Desired& d : std::as_const(alone)) {
        try {
            co_await live(subscribeBatch(side, {d}));
        } catch (const SfuFailure& failure) {
            if (failure.requiresRebuild())
                throw;
            if (!refused)
                refused = failure;
        }
    }
    if (refused)
        throw *refused;
}

QCoro::Task<> SfuRoom::subscribeBatch(SidePtr side, QList<Desired> batch)
{
    if (batch.isEmpty())
        co_return;
    count(&SfuTraceCounters::subscribes);
    QList<SfuSubscribeTrack> tracks;
    QStringList names;
    QSet<QString> publishers;
    for (const Desired& d : std::as_const(batch)) {
        tracks << SfuSubscribeTrack{d.sessionId, d.trackName};
        names << d.trackName;
        publishers.insert(d.userId);
    }
    SfuExchangeResult result;
    try {
        result = co_await live(api_.subscribe(side->sessionId, tracks));
    } catch (const SfuFailure& failure) {
        noteRefusedSubscribe(batch, failure);
        throw;
    }
    if (!result.offer) {
        logEvent(groupCallLogTag, u"订阅没有返回 SFU offer，这一批先不记"_s);
        record(u"订阅失败：SFU 没返回 offer（"_s + QString::number(batch.size()) + u" 条）"_s,
               true);
        co_return;
    }
    const SfuSubscribePairing pairing = pairSubscribeResults(names, result.tracks);
    if (!pairing.byPosition && publishers.size() > 1 && !onePublisherPerBatch_) {
        // Results name tracks, not publishers: from now on a batch holds one
        // publisher's tracks, whose names cannot repeat.
        onePublisherPerBatch_ = true;
        record(u"订阅回执和请求对不上位置 → 以后每批只订一个人"_s);
    }
    const QStringList recorded = recordSubscriptions(batch, pairing.results);

    std::exception_ptr failure;
    try {
        const QString answer = co_await live(side->connection->answerSfuOffer(*result.offer));
        count(&SfuTraceCounters::renegotiations);
        co_await live(api_.renegotiate(side->sessionId, answer));
        const bool connected = co_await live(side->connection->waitConnected(connectWaitMs));
        if (!connected)
            throw SfuFailure::fromCode(u"订阅后 ICE 没能连通（可能要走 TURN）"_s,
                                       sfuop::subscribe.toString());
    } catch (const OwnerGone&) {
        throw;
    } catch (const SfuFailure& lost) {
        // The exchange went on past the reply: whether it holds the tracks
        // is as unknown as after a reply that never came.
        if (lost.kind() == SfuFailureKind::unknownOutcome)
            noteRefusedSubscribe(batch, lost);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        forgetSubscriptions(recorded);
        syncScreenHealth();
        std::rethrow_exception(failure);
    }
    if (!pairing.strayMids.isEmpty())
        co_await live(closeStrayMids(side, pairing.strayMids));
}

void SfuRoom::noteRefusedSubscribe(const QList<Desired>& batch, const SfuFailure& failure)
{
    // An unknown outcome, or what the SFU itself answered about the tracks;
    // a session it no longer knows says nothing of them.
    const bool unknown = failure.kind() == SfuFailureKind::unknownOutcome;
    const bool refused = failure.code() && failure.kind() == SfuFailureKind::rejected;
    if ((!unknown && !refused) || batch.isEmpty())
        return;
    const QString code =
        failure.code() ? QString::number(*failure.code()) : sfuFailureKindName(failure.kind());
    if (batch.size() > 1) {
        // Failing them together, the SFU may have kept back only one of
        // them: asked for one at a time, only the one it cannot give stays
        // out.
        for (const Desired& d : batch)
            refusals_.askAlone(SfuTrackRefusals::idOf(d.key, d.sessionId));
        record(u"订阅整批没成（"_s + code + u"，没说是哪一条）→ 这 "_s +
                   QString::number(batch.size()) + u" 条以后一条一条订"_s,
               true);
        return;
    }
    // Refused alone: the retry asks again, and costs nobody anything.
    if (!unknown)
        return;
    // Left unanswered alone: the receive side is rebuilt, with what the
    // others are heard through. The SFU may give it the next time, so it is
    // never given up while listed, yet asked for again less and less often.
    const Desired& d = batch.first();
    const qint64 waitMs =
        refusals_.unanswered(SfuTrackRefusals::idOf(d.key, d.sessionId), clock_.monotonicMs());
    record(u"单订 "_s + d.userId + u'/' + d.trackName + u" 没有结果（"_s + code +
               u"），接收会话要重建 → "_s +
               (waitMs > 0 ? QString::number((waitMs + 999) / 1000) + u" 秒后再订它"_s
                           : u"新会话上马上再单订一次"_s),
           true);
    armTrackRetry();
}

QStringList SfuRoom::recordSubscriptions(const QList<Desired>& batch,
                                         const QList<std::optional<SfuTrackResult>>& results)
{
    QStringList recorded;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Desired& d = batch[i];
        const std::optional<SfuTrackResult> result = results.value(i);
        const QString name = d.userId + u'/' + d.trackName;
        if (result && !result->failed() && result->mid) {
            refusals_.held(SfuTrackRefusals::idOf(d.key, d.sessionId));
            Subscription held{d.key, d.userId, d.trackName, d.sessionId, *result->mid};
            const int index = subscriptionIndex(d.key);
            if (index >= 0)
                subscriptions_[index] = held;
            else
                subscriptions_ << held;
            recorded << d.key;
            record(u"订阅 "_s + name + u" → "_s + held.mid);
            continue;
        }
        const QString code = result ? result->errorCode : u"no result"_s;
        const QString description = result ? result->errorDescription : QString();
        logEvent(groupCallLogTag, u"订阅 "_s + name + u" 没成："_s + code + u' ' + description);
        record(u"订阅 "_s + name + u" 没成："_s + code, true);
    }
    syncScreenHealth();
    return recorded;
}

QCoro::Task<> SfuRoom::closeStrayMids(SidePtr side, QStringList mids)
{
    // Tracks nobody can be told to own would be forwarded for nothing.
    record(u"订阅回执里认不出主人的 mid："_s + mids.join(u"、"_s) + u" → 关掉"_s);
    try {
        count(&SfuTraceCounters::closes);
        co_await live(closeMids(side, mids, u"close-subscription"_s));
    } catch (const SfuFailure& failure) {
        if (failure.requiresRebuild())
            throw;
        logEvent(groupCallLogTag, u"关掉认不出主人的订阅失败（忽略）："_s + failure.toString());
    }
}

} // namespace tessaro
