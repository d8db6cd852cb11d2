/*
 * Runs the signalling of a test SFU: answers publish offers, makes offers for subscribers, applies
 * their answers and closes tracks, while SfuForwardMedia carries the packets. An exchange is a
 * coroutine that gets its session from begin(), holds it with a Turn and passes SDP through
 * applyRemote() and describe(). Conditions are awaited in waitUntil(), whose parked coroutines
 * wake() resumes on a queued turn to test them again. A session can be dropped, or the forwarder
 * shut down, while an exchange is suspended; the alive() checks after the waits are for that. A
 * subscriber's answer is accepted only once offerSubscribe() has made an offer.
 */
#include "sfu_forwarder.h"

#include "core/util/scheduler.h"
#include "sfu_forward_media.h"
#include "sfu_sdp.h"

#include <QMetaObject>
#include <QSet>

#include <utility>

namespace tessaro::test {

namespace {

// How long describe() waits for candidates. Its warning spells the value out as "5 s", so the two
// have to change together.
constexpr qint64 kGatherLimitMs = 5000;
// begin() refuses longer ids, and refuse() cuts what it logs to the same length, so a rejected id
// cannot flood the log.
constexpr qsizetype kMaxSessionIdChars = 128;

// An empty result means the name is not one the SFU forwards; answerPublish() turns it into
// invalid_track.
QString kindOfTrack(const QString& name)
{
    if (name == u"mic" || name == u"screen-audio")
        return QStringLiteral("audio");
    if (name == u"screen")
        return QStringLiteral("video");
    return {};
}

// Keeps the order of the m-lines, so comparing two of these lists checks their order as well as
// their content.
QStringList midsOf(const QString& sdp)
{
    QStringList mids;
    for (const SfuSdpMedia& m : sfuSdpMedia(sdp))
        mids.append(m.mid);
    return mids;
}

// Parks a coroutine until the next wake(). It knows no condition and never skips the suspension:
// waitUntil() tests before awaiting it and again after each resume.
struct WakeAwaiter {
    QList<std::coroutine_handle<>>& waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { waiters.append(h); }
    void await_resume() const noexcept {}
};

} // namespace

// Holds a session for one exchange; the next one waiting for it goes when
// this one ends, however it ends.
class SfuForwarder::Turn {
public:
    // The session must be free, which begin() has waited for; no co_await may come between the
    // two. When two exchanges wait for one session, the first to resume sets busy here before it
    // suspends again, so the second finds the session taken and parks once more.
    Turn(SfuForwarder& forwarder, std::shared_ptr<Session> session)
        : forwarder_(forwarder), session_(std::move(session))
    {
        session_->busy = true;
    }
    // Being a local of the coroutine, the turn ends on co_return and on a throw alike. wake() only
    // posts, so the next exchange does not start inside this destructor.
    ~Turn()
    {
        session_->busy = false;
        forwarder_.wake();
    }
    // A copy would clear busy while the other one still holds the session.
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SfuForwarder& forwarder_;
    std::shared_ptr<Session> session_;
};

SfuForwarder::SfuForwarder(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    // The media throws a plain exception when GStreamer or webrtcbin is missing; callers get it as
    // the same refusal type the exchanges throw.
    try {
        media_ = std::make_unique<SfuForwardMedia>(options_.localAddresses, options_.latencyMs);
    } catch (const std::exception& e) {
        throw SfuPlaneRefusal(4005, QString::fromUtf8(e.what()));
    }
    // Queued: whoever waits resumes on a turn of its own, never inside
    // the media's bookkeeping.
    connect(media_.get(), &SfuForwardMedia::changed, this, &SfuForwarder::wake,
            Qt::QueuedConnection);
    connect(media_.get(), &SfuForwardMedia::streamArrived, this,
            [this](int endpoint, const QString& mid) { onStreamArrived(endpoint, mid); });
    connect(media_.get(), &SfuForwardMedia::mediaError, this, [](const QString& text) {
        qWarning("SfuForwarder: media error: %s", qPrintable(text));
    });
    // A failed connection is only logged. The session keeps its endpoint and its place in the map
    // until dropSession().
    connect(media_.get(), &SfuForwardMedia::connectionStateChanged, this,
            [this](int endpoint, const QString& state) {
                if (state != u"failed")
                    return;
                for (const auto& s : std::as_const(sessions_)) {
                    if (s->endpoint == endpoint)
                        qWarning("SfuForwarder: the connection of session %s failed",
                                 qPrintable(s->id));
                }
            });
}

SfuForwarder::~SfuForwarder()
{
    shutdown();
}

int SfuForwarder::livePipelines()
{
    return SfuForwardMedia::livePipelines();
}

// The order matters. closed_ comes first, so that coroutines resumed below end instead of waiting
// again; dropping alive_ keeps timers that are still scheduled from calling into this object.
// Exchanges under way hold their Session by shared_ptr, so clearing the map does not pull it from
// under them. A second call, such as the destructor's after an explicit shutdown, does nothing.
void SfuForwarder::shutdown()
{
    if (closed_)
        return;
    closed_ = true;
    alive_.reset();
    sessions_.clear();
    // Exchanges waiting on webrtcbin fail here, those waiting on a
    // condition right after; each sees closed_ and ends.
    media_->close();
    // Taken out of the member first: resumed code may touch waiters_, which must not change under
    // the loop. The handles are resumed directly because wake() does nothing once closed_ is set.
    const QList<std::coroutine_handle<>> waiting = std::exchange(waiters_, {});
    for (auto h : waiting)
        h.resume();
}

// Calls made before the posted turn runs are merged: three changes in a row give one pass over the
// waiters. Resuming on a later turn also lets callers such as dropSession() finish their own work
// first.
void SfuForwarder::wake()
{
    if (closed_ || wakePosted_)
        return;
    wakePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before anyone resumes, so that a wake() from a resumed coroutine posts
            // another pass instead of being swallowed by this one.
            wakePosted_ = false;
            // A coroutine whose condition still fails appends itself to the now empty waiters_ and
            // waits for the next wake(); iterating over the member itself would meet it again in
            // the same pass.
            const QList<std::coroutine_handle<>> waiting = std::exchange(waiters_, {});
            for (auto h : waiting)
                h.resume();
        },
        Qt::QueuedConnection);
}

// Returns whether the condition held in the end; false means the limit ran out. A limit of 0, or
// having no scheduler, waits without end. ready() runs again after each wake(), so it must be
// cheap and free of side effects. Throws when the forwarder shuts down during the wait, but a
// condition that holds at the start returns true without a look at closed_.
QCoro::Task<bool> SfuForwarder::waitUntil(std::function<bool()> ready, qint64 limitMs)
{
    if (ready())
        co_return true;
    // Shared with the timer's callback, which can run after this coroutine's frame is gone.
    auto timedOut = std::make_shared<bool>(false);
    Scheduler::TimerId timer = 0;
    if (limitMs > 0 && options_.scheduler) {
        // The callback holds a bare this; the weak pointer expires in shutdown() and tells it not
        // to use it.
        const std::weak_ptr<bool> alive = alive_;
        timer = options_.scheduler->schedule(limitMs, [this, alive, timedOut] {
            *timedOut = true;
            if (!alive.expired())
                wake();
        });
    }
    while (!closed_ && !*timedOut && !ready())
        co_await WakeAwaiter{waiters_};
    if (closed_)
        throw SfuPlaneRefusal(4005, QStringLiteral("the SFU stopped"));
    // A timer that fired needs no cancelling, and 0 means none was set.
    if (timer && !*timedOut)
        options_.scheduler->cancel(timer);
    // Tested once more, so a condition that came true together with the timeout still counts as
    // met.
    co_return ready();
}

// Logs and signals the refusal but leaves the throw to the caller, so that "throw refuse(...)"
// visibly ends the branch it stands in.
SfuPlaneRefusal SfuForwarder::refuse(int code, const QString& session, const QString& reason)
{
    const QString text = QStringLiteral("session %1: %2").arg(session.left(kMaxSessionIdChars),
                                                              reason);
    qWarning("SfuForwarder: refused: %s", qPrintable(text));
    emit refused(text);
    return SfuPlaneRefusal(code, text);
}

// The map's shared_ptr owns the result. Code that suspends holds the shared_ptr itself, since the
// session may be dropped meanwhile.
SfuForwarder::Session* SfuForwarder::find(const QString& session)
{
    const auto it = sessions_.find(session);
    return it == sessions_.end() ? nullptr : it->get();
}

const SfuForwarder::Session* SfuForwarder::find(const QString& session) const
{
    const auto it = sessions_.constFind(session);
    return it == sessions_.constEnd() ? nullptr : it->get();
}

bool SfuForwarder::hasSession(const QString& session) const
{
    return find(session) != nullptr;
}

// Compares the record, not just the id: if "a" is dropped and a new "a" is begun, an exchange
// still holding the old record gets false and cannot act on the new session.
bool SfuForwarder::alive(const std::shared_ptr<Session>& session) const
{
    return !closed_ && sessions_.value(session->id) == session;
}

// Finds or creates the session and returns it once no Turn holds it, with an endpoint in place.
// The role is fixed at creation; Role::none skips the role check, for exchanges that serve both
// kinds. With mustExist an unknown id is refused instead of creating a session.
QCoro::Task<std::shared_ptr<SfuForwarder::Session>> SfuForwarder::begin(QString id, Role role,
                                                                       bool mustExist)
{
    if (closed_)
        throw SfuPlaneRefusal(4005, QStringLiteral("the SFU stopped"));
    if (id.isEmpty() || id.size() > kMaxSessionIdChars)
        throw refuse(4001, id, QStringLiteral("not a session id"));
    std::shared_ptr<Session> s = sessions_.value(id);
    if (!s && mustExist)
        throw refuse(4001, id, QStringLiteral("the SFU holds no media for this session"));
    if (!s) {
        // Only new sessions are counted against the limit; a known id gets through even when the
        // SFU is full.
        if (sessions_.size() >= options_.maxSessions)
            throw refuse(4001, id,
                         QStringLiteral("the SFU is full (%1 sessions)").arg(options_.maxSessions));
        s = std::make_shared<Session>();
        s->id = id;
        s->role = role;
        sessions_.insert(id, s);
    }
    if (role != Role::none && s->role != role)
        throw refuse(4001, id,
                     role == Role::publish ? QStringLiteral("a receive session cannot publish")
                                           : QStringLiteral("a publish session cannot subscribe"));
    // No time limit: the end of a Turn and dropSession() both call wake(), so the wait ends with
    // the session either free or gone.
    co_await waitUntil([this, s] { return !alive(s) || !s->busy; }, 0);
    if (!alive(s))
        throw refuse(4005, id, QStringLiteral("the session went away"));
    // If this fails the session stays in the map without an endpoint, and the next exchange for
    // the id tries again.
    if (s->endpoint < 0) {
        try {
            s->endpoint = media_->addEndpoint();
        } catch (const std::exception& e) {
            throw refuse(4005, id, QString::fromUtf8(e.what()));
        }
    }
    co_return s;
}

// Sets the new local description and hands it out once gathering ended, so
// it carries the candidates (nothing is trickled).
QCoro::Task<QString> SfuForwarder::describe(std::shared_ptr<Session> s, bool offer)
{
    QString created;
    try {
        created = co_await media_->createLocalDescription(s->endpoint, offer);
    } catch (const SfuPlaneRefusal&) {
        throw;
    } catch (const std::exception& e) {
        // Removing an endpoint fails its pending operations, so a dropped session shows up here as
        // an exception too; alive() tells that apart from an error of webrtcbin's own.
        if (!alive(s))
            throw refuse(4005, s->id, QStringLiteral("the session went away"));
        throw refuse(4005, s->id, QString::fromUtf8(e.what()));
    }
    const int endpoint = s->endpoint;
    // alive() is asked first, so the wait also ends when the session, and with it the endpoint, is
    // removed.
    const bool complete = co_await waitUntil(
        [this, s, endpoint] { return !alive(s) || media_->gatheringComplete(endpoint); },
        kGatherLimitMs);
    if (!alive(s))
        throw refuse(4005, s->id, QStringLiteral("the session went away"));
    if (!complete)
        qWarning("SfuForwarder: session %s: ICE gathering did not complete in 5 s; "
                 "sending the candidates found so far",
                 qPrintable(s->id));
    // Read again because the text created above has no candidates; that text is the fallback when
    // webrtcbin returns none.
    const QString gathered = media_->localDescription(endpoint);
    co_return gathered.isEmpty() ? created : gathered;
}

// The offer flag says which kind of description the client sent. An error of webrtcbin's is
// refused with 4001 here, whereas describe() uses 4005.
QCoro::Task<> SfuForwarder::applyRemote(std::shared_ptr<Session> s, bool offer, QString sdp)
{
    try {
        co_await media_->setRemoteDescription(s->endpoint, offer, sdp);
    } catch (const SfuPlaneRefusal&) {
        throw;
    } catch (const std::exception& e) {
        if (!alive(s))
            throw refuse(4005, s->id, QStringLiteral("the session went away"));
        throw refuse(4001, s->id,
                     QStringLiteral("webrtcbin refused the %1: %2")
                         .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer"),
                              QString::fromUtf8(e.what())));
    }
}

QCoro::Task<SfuPlanePublish> SfuForwarder::answerPublish(QString id, QString offer,
                                                         QList<SfuPublishTrack> tracks)
{
    // Checked before begin(), so an unusable offer neither creates a session nor takes up a place.
    if (const QString why = sfuSdpRefusal(offer); !why.isEmpty())
        throw refuse(4001, id, QStringLiteral("publish offer: ") + why);
    const QList<SfuSdpMedia> media = sfuSdpMedia(offer);
    const std::shared_ptr<Session> s = co_await begin(id, Role::publish, false);
    const Turn turn(*this, s);
    co_await applyRemote(s, true, offer);
    SfuPlanePublish out;
    out.answer = co_await describe(s, false);
    // Names accepted in this call. With "mic" listed for mids 0 and 1 the first is kept and the
    // second refused; a name from an earlier publish is not in here, so a later publish can move
    // it to another mid.
    QSet<QString> named;
    for (const SfuPublishTrack& track : std::as_const(tracks)) {
        SfuPlaneTrack result{track.mid, {}, {}};
        const QString kind = kindOfTrack(track.trackName);
        // An empty mid matches no m-line, even one that has no mid itself. Tracks therefore enter
        // midOfName only with a non-empty mid, which stillPublished in offerSubscribe() relies on.
        const auto line = std::find_if(media.begin(), media.end(), [&](const SfuSdpMedia& m) {
            return !track.mid.isEmpty() && m.mid == track.mid;
        });
        // A bad track fails alone while the answer and the other tracks stand. For example,
        // "screen-audio" on a mid whose m-line is video gets invalid_mid with "that mid carries
        // video".
        if (kind.isEmpty() || named.contains(track.trackName)) {
            result.errorCode = QStringLiteral("invalid_track");
            result.errorDescription = QStringLiteral("no track of that name");
        } else if (line == media.end() || !line->sends) {
            result.errorCode = QStringLiteral("invalid_mid");
            result.errorDescription = QStringLiteral("the offer sends nothing under that mid");
        } else if (line->kind != kind) {
            result.errorCode = QStringLiteral("invalid_mid");
            result.errorDescription = QStringLiteral("that mid carries %1").arg(line->kind);
        } else {
            named.insert(track.trackName);
            s->midOfName.insert(track.trackName, track.mid);
        }
        if (!result.errorCode.isEmpty()) {
            result.mid.clear();
            qWarning("SfuForwarder: session %s: track %s not published: %s", qPrintable(id),
                     qPrintable(track.trackName.left(32)), qPrintable(result.errorDescription));
        }
        out.tracks.append(result);
    }
    co_return out;
}

// Resolves the names, waits for the publishers' streams, adds a branch per track, waits for the
// branches' caps and only then creates the offer. Up to the branches a failure concerns one track
// and is reported in its result; after that it refuses the whole exchange.
QCoro::Task<SfuPlaneSubscribe> SfuForwarder::offerSubscribe(QString id,
                                                            QList<SfuSubscribeTrack> tracks)
{
    if (tracks.isEmpty())
        throw refuse(4001, id, QStringLiteral("a subscribe without tracks"));
    const std::shared_ptr<Session> s = co_await begin(id, Role::receive, false);
    const Turn turn(*this, s);

    // A track that passed the first check. index is its place in tracks and results: with the
    // second of three tracks unknown, wanted holds indexes 0 and 2. mid is the value at lookup,
    // kept to notice a change during the wait.
    struct Wanted {
        qsizetype index;
        std::shared_ptr<Session> publisher;
        QString name;
        QString mid;
    };
    QList<SfuPlaneTrack> results;
    QList<Wanted> wanted;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const SfuSubscribeTrack& ref = tracks.at(i);
        SfuPlaneTrack result;
        const std::shared_ptr<Session> publisher = sessions_.value(ref.publisherSessionId);
        if (!publisher || publisher->role != Role::publish ||
            !publisher->midOfName.contains(ref.trackName)) {
            result.errorCode = QStringLiteral("track_not_found");
            result.errorDescription =
                QStringLiteral("nobody publishes %1 in session %2")
                    .arg(ref.trackName.left(32), ref.publisherSessionId.left(kMaxSessionIdChars));
        } else if (s->subscriptions.size() + wanted.size() >= options_.maxTracksPerSession) {
            // Closed subscriptions count as well, because their m-lines stay. With a limit of 4,
            // three subscriptions and one track already wanted, 3 + 1 reaches the limit and the
            // next track is refused.
            result.errorCode = QStringLiteral("too_many_tracks");
            result.errorDescription = QStringLiteral("the session has %1 m-lines")
                                          .arg(options_.maxTracksPerSession);
        } else {
            wanted.append({i, publisher, ref.trackName, publisher->midOfName.value(ref.trackName)});
        }
        results.append(result);
    }

    // A publisher's stream reaches the SFU only once its connection is up,
    // which may be after others already see it in the room.
    const auto stillPublished = [this](const Wanted& w) {
        // A name closed during the wait yields an empty mid, and one published anew may yield
        // another; both differ from w.mid.
        return alive(w.publisher) && w.publisher->midOfName.value(w.name) == w.mid;
    };
    // The result is not needed: tracks whose stream did not come in time are refused one by one
    // below. A track no longer published does not hold up the others.
    co_await waitUntil(
        [&] {
            if (!alive(s))
                return true;
            for (const Wanted& w : std::as_const(wanted)) {
                if (stillPublished(w) && !media_->hasStream(w.publisher->endpoint, w.mid))
                    return false;
            }
            return true;
        },
        options_.mediaWaitMs);
    if (!alive(s))
        throw refuse(4005, id, QStringLiteral("the session went away"));

    // Indexes, because appending to the list can move its elements.
    QList<int> added; // indexes into s->subscriptions
    for (const Wanted& w : std::as_const(wanted)) {
        SfuPlaneTrack& result = results[w.index];
        // A branch from a stream that has stopped would never get caps, and
        // its m-line could never be offered: that track alone is refused.
        const qint64 idleMs = stillPublished(w)
                                  ? media_->streamIdleMs(w.publisher->endpoint, w.mid)
                                  : -1;
        // With stalledAfterMs at 2000, an idle time of 3000 is refused here and 40 gets a branch;
        // -1, for no stream or no longer published, passes this test and is refused below with the
        // other text.
        if (idleMs > options_.stalledAfterMs) {
            result.errorCode = QStringLiteral("no_media");
            result.errorDescription =
                QStringLiteral("nothing came of %1 from session %2 for %3 ms")
                    .arg(w.name, w.publisher->id)
                    .arg(idleMs);
            qWarning("SfuForwarder: session %s: %s", qPrintable(id),
                     qPrintable(result.errorDescription));
            continue;
        }
        // A subscription's index is its m-line number, which is why entries are never erased, only
        // set to branch -1. If addBranch() fails nothing is appended, and the next track tries the
        // same number.
        const int mline = int(s->subscriptions.size());
        const int branch = idleMs >= 0
                               ? media_->addBranch(s->endpoint, mline, w.publisher->endpoint, w.mid)
                               : -1;
        if (branch < 0) {
            result.errorCode = QStringLiteral("no_media");
            result.errorDescription = QStringLiteral("nothing arrived of %1 from session %2")
                                          .arg(w.name, w.publisher->id);
            qWarning("SfuForwarder: session %s: %s", qPrintable(id),
                     qPrintable(result.errorDescription));
            continue;
        }
        Subscription sub;
        sub.mline = mline;
        sub.publisherSession = w.publisher->id;
        sub.publisherMid = w.mid;
        sub.name = w.name;
        sub.branch = branch;
        // Points into this call's results and means nothing after it returns.
        sub.result = int(w.index);
        s->subscriptions.append(sub);
        added.append(int(s->subscriptions.size() - 1));
    }
    SfuPlaneSubscribe out;
    // No branch was added, so there is nothing new to offer; the per-track errors go back without
    // an offer.
    if (added.isEmpty()) {
        out.tracks = results;
        co_return out;
    }

    // The offer's a=ssrc lines, by which the client tells the streams
    // apart, are written only for pads that have caps.
    const auto hasCaps = [this, s, added] {
        for (int i : added) {
            const int branch = s->subscriptions.at(i).branch;
            // A branch that went away during the wait will get no caps, so it must not keep the
            // others waiting.
            if (media_->branchIsLive(branch) && !media_->branchHasCaps(branch))
                return false;
        }
        return true;
    };
    co_await waitUntil([&] { return !alive(s) || hasCaps(); }, options_.mediaWaitMs);
    if (!alive(s))
        throw refuse(4005, id, QStringLiteral("the session went away"));
    // A stream that stopped less than stalledAfterMs ago passed the check
    // above; its branch then leaves webrtcbin a pad it cannot offer, and the
    // session's next offers are uncertain.
    for (int i : added) {
        const int branch = s->subscriptions.at(i).branch;
        if (!media_->branchHasCaps(branch))
            throw refuse(4005, id,
                         QStringLiteral("%1 of session %2 stopped before its first packet; "
                                        "the m-line cannot be offered")
                             .arg(s->subscriptions.at(i).name,
                                  s->subscriptions.at(i).publisherSession));
    }
    out.offer = co_await describe(s, true);
    const QList<SfuSdpMedia> lines = sfuSdpMedia(out.offer);
    for (int i : added) {
        // The mid is known only now that the offer exists, and is found by m-line position. If it
        // stays empty, closeSubscribed() cannot match this subscription.
        Subscription& sub = s->subscriptions[i];
        sub.mid = sub.mline < lines.size() ? lines.at(sub.mline).mid : QString();
        results[sub.result].mid = sub.mid;
    }
    // All m-lines of the session, earlier ones included, since the answer has to cover the whole
    // offer.
    s->offeredMids = midsOf(out.offer);
    s->awaitingAnswer = true;
    out.tracks = results;
    co_return out;
}

QCoro::Task<> SfuForwarder::applyAnswer(QString id, QString answer)
{
    if (const QString why = sfuSdpRefusal(answer); !why.isEmpty())
        throw refuse(4001, id, QStringLiteral("answer: ") + why);
    const std::shared_ptr<Session> s = co_await begin(id, Role::none, true);
    const Turn turn(*this, s);
    // The flag is cleared only after webrtcbin took the answer, so after a refused answer the
    // client can send another.
    if (!s->awaitingAnswer)
        throw refuse(4001, id, QStringLiteral("an answer, but the session offered nothing"));
    const QList<SfuSdpMedia> lines = sfuSdpMedia(answer);
    // Order counts: for an offer with mids 0, 1, 2 an answer with 0, 2, 1 is refused, as is one
    // that leaves a mid out.
    if (midsOf(answer) != s->offeredMids)
        throw refuse(4001, id, QStringLiteral("the answer's mids do not match the offer's"));
    // Everything the SFU offers is send-only.
    if (std::any_of(lines.begin(), lines.end(), [](const SfuSdpMedia& m) { return m.sends; }))
        throw refuse(4001, id, QStringLiteral("the answer sends on an m-line offered send-only"));
    co_await applyRemote(s, false, answer);
    s->awaitingAnswer = false;
}

// Forwarding stops first; the offer, if there is one, then renegotiates the session. Without an
// offer the answer stays unset.
QCoro::Task<SfuPlaneClose> SfuForwarder::closeTracks(QString id, QStringList mids,
                                                     std::optional<QString> offer)
{
    if (offer) {
        if (const QString why = sfuSdpRefusal(*offer); !why.isEmpty())
            throw refuse(4001, id, QStringLiteral("close offer: ") + why);
    }
    const std::shared_ptr<Session> s = co_await begin(id, Role::none, true);
    const Turn turn(*this, s);
    if (s->role == Role::publish)
        closePublished(*s, mids);
    else
        closeSubscribed(*s, mids);
    SfuPlaneClose out;
    if (offer) {
        co_await applyRemote(s, true, *offer);
        out.answer = co_await describe(s, false);
    }
    co_return out;
}

void SfuForwarder::closeSubscribed(Session& s, const QStringList& mids)
{
    for (Subscription& sub : s.subscriptions) {
        // A subscription already closed, or a mid that is not known, is passed over, so closing
        // twice does no harm.
        if (sub.branch >= 0 && !sub.mid.isEmpty() && mids.contains(sub.mid)) {
            media_->removeBranch(sub.branch);
            sub.branch = -1;
        }
    }
}

void SfuForwarder::closePublished(Session& s, const QStringList& mids)
{
    for (const QString& mid : mids) {
        // keys() returns a list of its own, so removing entries inside the loop is fine. Several
        // names may share one mid, and all of them go.
        for (const QString& name : s.midOfName.keys(mid))
            s.midOfName.remove(name);
        unlinkFrom(s.id, mid);
    }
}

// Every subscription fed by that stream stops; its m-line stays.
void SfuForwarder::unlinkFrom(const QString& publisherSession, const QString& mid)
{
    for (const auto& receiver : std::as_const(sessions_)) {
        for (Subscription& sub : receiver->subscriptions) {
            // An empty mid matches every stream of that publisher.
            if (sub.branch >= 0 && sub.publisherSession == publisherSession &&
                (mid.isEmpty() || sub.publisherMid == mid)) {
                media_->removeBranch(sub.branch);
                sub.branch = -1;
            }
        }
    }
}

// Leaves the map first, so alive() is already false for exchanges still holding the session;
// removeEndpoint() then fails their pending operations and wake() lets the parked ones notice. An
// unknown id does nothing.
void SfuForwarder::dropSession(QString id)
{
    const std::shared_ptr<Session> s = sessions_.take(id);
    if (!s || closed_)
        return;
    if (s->role == Role::publish) {
        // The media drops these branches with the endpoint.
        for (const auto& receiver : std::as_const(sessions_)) {
            for (Subscription& sub : receiver->subscriptions) {
                if (sub.publisherSession == id)
                    sub.branch = -1;
            }
        }
    }
    if (s->endpoint >= 0)
        media_->removeEndpoint(s->endpoint);
    wake();
}

void SfuForwarder::onStreamArrived(int endpoint, const QString& mid)
{
    for (const auto& s : std::as_const(sessions_)) {
        if (s->endpoint != endpoint)
            continue;
        // One signal per name: "mic" and "screen-audio" may both be published under one mid. A
        // stream whose mid has no name is not reported.
        for (const QString& name : s->midOfName.keys(mid))
            emit streamArrived(s->id, name);
    }
}

int SfuForwarder::forwardedStreams() const
{
    int n = 0;
    for (const auto& s : sessions_) {
        // Both tests are needed: -1 marks a subscription closed here, while the media may have
        // dropped a branch by itself.
        for (const Subscription& sub : s->subscriptions)
            n += sub.branch >= 0 && media_->branchIsLive(sub.branch) ? 1 : 0;
    }
    return n;
}

QStringList SfuForwarder::arrivedTracks(const QString& session) const
{
    QStringList names;
    const Session* s = find(session);
    if (!s || closed_)
        return names;
    for (auto it = s->midOfName.begin(); it != s->midOfName.end(); ++it) {
        if (media_->hasStream(s->endpoint, it.value()))
            names.append(it.key());
    }
    // Sorted, so the result does not depend on the container's order.
    names.sort();
    return names;
}

QStringList SfuForwarder::stalledTracks(const QString& session) const
{
    QStringList names;
    const Session* s = find(session);
    if (!s || closed_)
        return names;
    for (auto it = s->midOfName.begin(); it != s->midOfName.end(); ++it) {
        // A track whose stream has not arrived reports -1 and is not listed as stalled. The limit
        // is the one by which offerSubscribe() refuses a track.
        if (media_->streamIdleMs(s->endpoint, it.value()) > options_.stalledAfterMs)
            names.append(it.key());
    }
    names.sort();
    return names;
}

int SfuForwarder::elementCount() const
{
    return closed_ ? 0 : media_->elementCount();
}

} // namespace tessaro::test
