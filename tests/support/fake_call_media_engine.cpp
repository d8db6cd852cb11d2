/*
 * Plays the engine side and the tone side of a call without media: an operation notes its text,
 * may throw an error the test chose, and answers with fixed or preset values. Gates let a test
 * hold an open, a close or a stop half way, and closing one engine can break the connection of its
 * peer. open_ and closes_ carry the state between open() and close(), which may overlap.
 */
#include "fake_call_media_engine.h"

#include <utility>

namespace tessaro::test {

void FakeCallMediaEngine::step(const QString& call)
{
    calls.append(call);
    if (journal)
        journal->append(call);
    // The key is the text before the bracket, so "open(video)" looks up "open". The call is
    // recorded before the throw, so a failed operation still shows up in the list.
    const QString name = call.section(u'(', 0, 0);
    if (const auto it = failing.constFind(name); it != failing.constEnd())
        throw *it;
}

QCoro::Task<> FakeCallMediaEngine::open(bool video)
{
    step(QStringLiteral("open(%1)").arg(video ? u"video" : u"voice"));
    if (Gate* gate = std::exchange(openGate, nullptr)) {
        // The count is taken before the wait: if it was 2 here and close() made it 3 meanwhile,
        // the open throws and open_ stays false. The exchange above cleared the gate, so a later
        // open does not wait on it.
        const quint64 closes = closes_;
        co_await gate->wait();
        if (closes_ != closes)
            throw CallMediaException(QStringLiteral("取流途中通话已结束"));
    }
    open_ = true;
}

QCoro::Task<QString> FakeCallMediaEngine::createOffer(bool)
{
    step(QStringLiteral("createOffer"));
    co_return QStringLiteral("v=0 offer");
}

QCoro::Task<QString> FakeCallMediaEngine::acceptOffer(QString sdp, bool)
{
    step(QStringLiteral("acceptOffer(%1)").arg(sdp));
    co_return QStringLiteral("v=0 answer");
}

QCoro::Task<> FakeCallMediaEngine::applyAnswer(QString sdp)
{
    step(QStringLiteral("applyAnswer(%1)").arg(sdp));
    co_return;
}

QCoro::Task<> FakeCallMediaEngine::addIceCandidate(QJsonObject candidate)
{
    step(QStringLiteral("addIceCandidate(%1)").arg(candidate.value(u"candidate").toString()));
    co_return;
}

void FakeCallMediaEngine::setMicrophoneEnabled(bool enabled)
{
    calls.append(QStringLiteral("mic(%1)").arg(enabled));
}

void FakeCallMediaEngine::setCameraEnabled(bool enabled)
{
    calls.append(QStringLiteral("camera(%1)").arg(enabled));
}

QCoro::Task<> FakeCallMediaEngine::toggleCamera()
{
    step(QStringLiteral("toggleCamera"));
    co_return;
}

QCoro::Task<> FakeCallMediaEngine::setSpeakerEnabled(bool enabled)
{
    step(QStringLiteral("speaker(%1)").arg(enabled));
    co_return;
}

QCoro::Task<bool> FakeCallMediaEngine::requestScreenSharePermission()
{
    step(QStringLiteral("sharePermission"));
    co_return sharePermission;
}

QCoro::Task<ScreenShareAudioRoute> FakeCallMediaEngine::startScreenShare(std::optional<QString> sourceId,
                                                                         bool withAudio)
{
    step(QStringLiteral("startScreenShare(%1,%2)").arg(sourceId.value_or(QStringLiteral("-"))).arg(withAudio));
    co_return shareRoute;
}

QCoro::Task<> FakeCallMediaEngine::stopScreenShare()
{
    step(QStringLiteral("stopScreenShare"));
    co_return;
}

QCoro::Task<CallMediaSample> FakeCallMediaEngine::sampleStats()
{
    step(QStringLiteral("sampleStats"));
    co_return sample;
}

QCoro::Task<> FakeCallMediaEngine::close()
{
    step(QStringLiteral("close"));
    // Counted before the gate, so an open still waiting learns of this close even while the close
    // itself is held.
    ++closes_;
    if (Gate* gate = std::exchange(closeGate, nullptr))
        co_await gate->wait();
    // open_ falls before the peer hears of it. A handler that closes the peer in turn therefore
    // finds this engine closed, and no second failure comes back.
    const bool wasOpen = std::exchange(open_, false);
    if (wasOpen && peer && peer->open_ && peer->onConnectionFailed)
        peer->onConnectionFailed(CallMediaException(QStringLiteral("ICE 连接失败"), QStringLiteral("peer closed")));
    co_return;
}

void FakeCallMediaEngine::gather(const QString& line)
{
    if (onIceCandidate)
        onIceCandidate(QJsonObject{{QStringLiteral("candidate"), line},
                                   {QStringLiteral("sdpMLineIndex"), 0},
                                   {QStringLiteral("sdpMid"), QStringLiteral("0")}});
}

QCoro::Task<> FakeCallTones::startRing()
{
    calls.append(QStringLiteral("ring"));
    ringing = true;
    co_return;
}

QCoro::Task<> FakeCallTones::stopRing()
{
    calls.append(QStringLiteral("stop"));
    ringing = false;
    if (Gate* gate = std::exchange(stopGate, nullptr))
        co_await gate->wait();
}

QCoro::Task<> FakeCallTones::playHangup()
{
    calls.append(QStringLiteral("hangup"));
    co_return;
}

QCoro::Task<> FakeCallTones::dispose()
{
    co_return;
}

} // namespace tessaro::test
