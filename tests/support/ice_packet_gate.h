#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace tessaro::test {

// The only path between two ICE agents on loopback: each side's candidates
// of the carried transport are handed to the other side with the port of
// one of the gate's sockets instead of their own, and what reaches that
// socket is passed on to the real port, unless that side's packets are
// being dropped. Over UDP the gate relays datagrams; over TCP it accepts
// the other side's connection on its own listener for each passive
// candidate, connects on to the real one and relays the framed packets
// (RFC 4571) one by one. Candidates of the other transport are not carried,
// so every packet of the call crosses the gate. Packets are passed on the
// owner's thread.
class IcePacketGate final : public QObject {
    Q_OBJECT
public:
    enum Side { a = 0, b = 1 };
    Q_ENUM(Side)
    enum class Carry { udp, tcp };
    Q_ENUM(Carry)
    // What of a side's packets goes no further; the other side's packets
    // still pass, so dropping one side's is a cut one way.
    enum class Drop {
        nothing,
        everything,
        // Everything but STUN (the ICE agents' checks and their answers): a
        // peer that sends no media and no RTCP yet still answers its checks.
        allButStun,
    };

    explicit IcePacketGate(Carry carry = Carry::udp, QObject* parent = nullptr);
    ~IcePacketGate() override;

    // The candidate line of `from` as the other side gets it; empty for a
    // candidate the gate does not carry.
    [[nodiscard]] QString pass(Side from, const QString& candidate);
    void setDrop(Side from, Drop drop) { drop_[from] = drop; }
    // Sends one datagram that is no part of the call to the UDP host port
    // of `to` (known from its candidates, carried or not); false before.
    bool sendStray(Side to);

    // Packets of `from` passed on so far; STUN ones among them.
    [[nodiscard]] qint64 passed(Side from) const { return passed_[from]; }
    [[nodiscard]] qint64 stunPassed(Side from) const { return stunPassed_[from]; }
    [[nodiscard]] qint64 dropped(Side from) const { return dropped_[from]; }
    // RTCP packets of `from` passed on so far: the pace of its reports.
    [[nodiscard]] qint64 rtcpPassed(Side from) const { return rtcpPassed_[from]; }

private:
    // The packet came in on the socket that stands for `to`.
    void relay(Side to);
    // A connection to the listener that stands for `to`.
    void accept(Side to);
    // Passes the whole packets `from` sent on `in` to `out`.
    void relayFrames(Side from, QTcpSocket* in, QTcpSocket* out);
    // Whether a packet of `from` goes on; counts it.
    bool letThrough(Side from, const QByteArray& packet);

    Carry carry_;
    // socket_[s] stands for side s: the other side sends to it, and side s
    // gets the other side's packets from it. Over TCP listener_[s] does.
    std::array<QUdpSocket*, 2> socket_{};
    std::array<QTcpServer*, 2> listener_{};
    std::array<quint16, 2> realPort_{};
    std::array<quint16, 2> udpPort_{};
    std::array<Drop, 2> drop_{Drop::nothing, Drop::nothing};
    std::array<qint64, 2> passed_{};
    std::array<qint64, 2> stunPassed_{};
    std::array<qint64, 2> dropped_{};
    std::array<qint64, 2> rtcpPassed_{};
};

} // namespace tessaro::test
