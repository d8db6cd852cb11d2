#pragma once

#include "domain/group_call/webrtc_sfu_peer_connection.h"

#include <QCoroTask>
#include <QJsonArray>
#include <functional>

namespace tessaro {

// The ICE server list of a group call: the site's entries first, then the
// TURN service's. A TURN request that fails leaves the site's list alone
// (logged, STUN only); the accounts never reach a log line.
QCoro::Task<QJsonArray> sfuIceServers(QJsonArray site,
                                      std::function<QCoro::Task<QJsonArray>()> turn);

// Makes a WebrtcSfuPeerConnection on every call, each with the options that
// `options` gives at that moment.
class WebrtcSfuConnectionFactory {
public:
    explicit WebrtcSfuConnectionFactory(std::function<WebrtcSfuConnectionOptions()> options)
        : options_(std::move(options))
    {}

    [[nodiscard]] std::unique_ptr<SfuPeerConnection> operator()() const
    {
        return std::make_unique<WebrtcSfuPeerConnection>(options_());
    }

private:
    std::function<WebrtcSfuConnectionOptions()> options_;
};

} // namespace tessaro
