/*
 * Plays a peer connection without any network, so a test can decide how each operation ends. Every
 * coroutine operation first awaits step(), which writes the journal line, waits at a gate if one
 * is set and throws the scripted error; only then does the operation change its own state.
 * FakeSfuConnections builds these connections for the code under test and gives them one shared
 * journal, which keeps the order of calls across connections.
 */
#include "fake_sfu_peer_connection.h"

#include "core/store/state_error.h"
#include "core/util/async.h"

#include <algorithm>

namespace tessaro::test {

FakeSfuPeerConnection::FakeSfuPeerConnection(
    int index, QStringList& journal, std::function<SfuMediaTrackPtr(const QString&)> trackOf,
    Scheduler* scheduler, QObject* parent)
    : SfuPeerConnection(parent), index_(index), journal_(journal), trackOf_(std::move(trackOf)),
      scheduler_(scheduler)
{}

FakeSfuPeerConnection::~FakeSfuPeerConnection() = default;

QCoro::Task<> FakeSfuPeerConnection::step(QString operation, QString argument)
{
    journal_ << QStringLiteral("#%1 %2%3")
                    .arg(index_)
                    .arg(operation,
                         argument.isEmpty() ? QString() : QStringLiteral(" ") + argument);
    if (Gate* gate = gates.value(operation)) {
        // One pass per gate: a later call of the same operation goes through.
        gates.remove(operation);
        co_await gate->wait();
    }
    // Checked after the gate, so a close() during the wait is noticed. The three operations named
    // here do not throw but give their own answer for a closed connection: false or an empty map.
    if (closed_ && operation != QStringLiteral("waitConnected") &&
        operation != QStringLiteral("audioLevels") &&
        operation != QStringLiteral("inboundVideoCounters"))
        throw StateError(QStringLiteral("这条会话已经关掉了"));
    // Unlike a gate, a scripted failure stays in place and hits every later call of the operation.
    if (failing.contains(operation))
        throw StateError(failing.value(operation));
}

CallMediaStream* FakeSfuPeerConnection::deliverTrack(const QString& mid, const QString& kind)
{
    // The stream is made and returned even on a closed connection; only the signal is held back.
    auto* stream = new CallMediaStream(QStringLiteral("sfu-%1-%2").arg(index_).arg(mid), this);
    stream->setTracks(kind == QStringLiteral("audio"), kind == QStringLiteral("video"));
    if (!closed_)
        emit incomingTrack(SfuIncomingTrack{mid, kind, stream});
    return stream;
}

void FakeSfuPeerConnection::failSoundOutput()
{
    if (!closed_)
        emit soundOutputFailed();
}

QCoro::Task<SfuPreparedSdp> FakeSfuPeerConnection::preparePublish(QList<SfuLocalTrack> tracks)
{
    QStringList names;
    for (const SfuLocalTrack& track : tracks)
        names << track.name;
    co_await step(QStringLiteral("preparePublish"), names.join(u','));
    SfuPreparedSdp prepared;
    for (const SfuLocalTrack& track : tracks) {
        // A name listed twice in one call gets a single mid.
        if (!prepared.midOf(track.name).isEmpty())
            continue;
        // A track without media is left out and uses up no mid.
        if (trackOf_ && !trackOf_(track.name))
            continue;
        const SfuTrackMid entry{track.name, QString::number(nextMid_++)};
        prepared.mids << entry;
        // Keeps one entry per name: "mic" published as mid 0 and then again is listed with mid 1
        // only.
        published_.removeIf([&](const SfuTrackMid& e) { return e.name == track.name; });
        published_ << entry;
    }
    // Offers and answers share the counter, so connection 0 may make "v=0 offer 0.1" and then "v=0
    // answer 0.2".
    prepared.sdp = QStringLiteral("v=0 offer %1.%2").arg(index_).arg(++offers_);
    co_return prepared;
}

QCoro::Task<> FakeSfuPeerConnection::applyAnswer(QString sdp)
{
    co_await step(QStringLiteral("applyAnswer"), sdp);
    remoteSdps_ << sdp;
}

QCoro::Task<QString> FakeSfuPeerConnection::answerSfuOffer(QString sdp)
{
    co_await step(QStringLiteral("answerSfuOffer"), sdp);
    remoteSdps_ << sdp;
    co_return QStringLiteral("v=0 answer %1.%2").arg(index_).arg(++offers_);
}

QCoro::Task<std::optional<SfuPreparedSdp>> FakeSfuPeerConnection::prepareClose(QStringList mids)
{
    co_await step(QStringLiteral("prepareClose"), mids.join(u','));
    const auto before = published_.size();
    published_.removeIf([&](const SfuTrackMid& e) { return mids.contains(e.mid); });
    // The mids are already forgotten at this point, whether or not an offer follows.
    if (!closeMakesOffer || published_.size() == before)
        co_return std::nullopt;
    co_return SfuPreparedSdp{QStringLiteral("v=0 offer %1.%2").arg(index_).arg(++offers_), {}};
}

QCoro::Task<bool> FakeSfuPeerConnection::replaceTrackByName(QString name)
{
    co_await step(QStringLiteral("replaceTrackByName"), name);
    const bool sent = std::any_of(published_.cbegin(), published_.cend(),
                                  [&](const SfuTrackMid& e) { return e.name == name; });
    co_return sent && (!trackOf_ || trackOf_(name));
}

QCoro::Task<bool> FakeSfuPeerConnection::waitConnected(qint64 limitMs)
{
    co_await step(QStringLiteral("waitConnected"), QString::number(limitMs));
    if (closed_)
        co_return false;
    if (connects)
        co_return true;
    // The answer after the wait is false even if `connects` was set meanwhile.
    if (scheduler_)
        co_await sleep(*scheduler_, limitMs);
    co_return false;
}

QCoro::Task<QHash<QString, double>> FakeSfuPeerConnection::audioLevels()
{
    co_await step(QStringLiteral("audioLevels"), {});
    if (closed_)
        co_return {};
    co_return QHash<QString, double>(levels); // a copy: co_return moves
}

QCoro::Task<QHash<QString, qint64>> FakeSfuPeerConnection::inboundVideoCounters()
{
    co_await step(QStringLiteral("inboundVideoCounters"), {});
    if (closed_)
        co_return {};
    co_return QHash<QString, qint64>(counters);
}

void FakeSfuPeerConnection::close()
{
    // A repeated close adds no second journal line.
    if (closed_)
        return;
    closed_ = true;
    journal_ << QStringLiteral("#%1 close").arg(index_);
}

FakeSfuConnections::FakeSfuConnections(std::function<SfuMediaTrackPtr(const QString&)> trackOf,
                                       Scheduler* scheduler)
    : trackOf_(std::move(trackOf)), scheduler_(scheduler)
{}

SfuConnectionFactory FakeSfuConnections::factory()
{
    // The returned function uses this object, its journal included, so the object must outlive the
    // function and the connections made by it.
    return [this]() -> std::unique_ptr<SfuPeerConnection> {
        auto connection = std::make_unique<FakeSfuPeerConnection>(static_cast<int>(made_.size()),
                                                                  journal, trackOf_, scheduler_);
        // The index was taken from the size before this append, so connection #0 is at(0). Entries
        // stay after a connection is destroyed, which keeps later indexes right.
        made_ << connection.get();
        if (onMake)
            onMake(*connection);
        return connection;
    };
}

QStringList FakeSfuConnections::callsOf(const QString& operation) const
{
    QStringList lines;
    for (const QString& line : journal) {
        // Cuts off the index: "#1 prepareClose 0,1" becomes "prepareClose 0,1". The space in the
        // test below keeps a longer operation name from matching.
        const QString rest = line.section(u' ', 1);
        if (rest == operation || rest.startsWith(operation + u' '))
            lines << line;
    }
    return lines;
}

} // namespace tessaro::test
