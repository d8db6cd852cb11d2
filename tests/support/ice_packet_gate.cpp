#include "ice_packet_gate.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <QtEndian>

namespace tessaro::test {

namespace {

// STUN messages start with two zero bits; RTP, RTCP (128-191) and DTLS
// (20-63) never do.
bool iceGateIsStun(const QByteArray& packet)
{
    return !packet.isEmpty() && (quint8(packet[0]) & 0xC0) == 0;
}

// RTCP keeps its header in the clear under SRTP: version 2, then a packet
// type from 200 (sender report) to 206.
bool iceGateIsRtcp(const QByteArray& packet)
{
    return packet.size() >= 2 && (quint8(packet[0]) & 0xC0) == 0x80 && quint8(packet[1]) >= 200 &&
           quint8(packet[1]) <= 206;
}

IcePacketGate::Side otherSide(IcePacketGate::Side side)
{
    return side == IcePacketGate::a ? IcePacketGate::b : IcePacketGate::a;
}

} // namespace

IcePacketGate::IcePacketGate(Carry carry, QObject* parent) : QObject(parent), carry_(carry)
{
    for (int side : {a, b}) {
        auto* socket = new QUdpSocket(this);
        socket->bind(QHostAddress::LocalHost, 0);
        socket_[side] = socket;
        connect(socket, &QUdpSocket::readyRead, this, [this, side] { relay(Side(side)); });
        if (carry_ == Carry::tcp) {
            auto* listener = new QTcpServer(this);
            listener->listen(QHostAddress::LocalHost, 0);
            listener_[side] = listener;
            connect(listener, &QTcpServer::newConnection, this, [this, side] { accept(Side(side)); });
        }
    }
}

IcePacketGate::~IcePacketGate() = default;

QString IcePacketGate::pass(Side from, const QString& candidate)
{
    // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
    QStringList fields = candidate.split(u' ');
    if (fields.size() < 8 || QHostAddress(fields[4]) != QHostAddress::LocalHost)
        return {};
    const bool udp = fields[2].compare(u"udp", Qt::CaseInsensitive) == 0;
    const quint16 port = fields[5].toUShort();
    if (udp && udpPort_[from] == 0)
        udpPort_[from] = port;
    if (carry_ == Carry::udp) {
        if (!udp || (realPort_[from] != 0 && realPort_[from] != port))
            return {};
        realPort_[from] = port;
        fields[5] = QString::number(socket_[from]->localPort());
        return fields.join(u' ');
    }
    if (udp || fields[2].compare(u"tcp", Qt::CaseInsensitive) != 0)
        return {};
    // An active candidate only connects out, to the gate's listener.
    if (candidate.contains(u"tcptype active"))
        return candidate;
    if (!candidate.contains(u"tcptype passive") || (realPort_[from] != 0 && realPort_[from] != port))
        return {};
    realPort_[from] = port;
    fields[5] = QString::number(listener_[from]->serverPort());
    return fields.join(u' ');
}

bool IcePacketGate::sendStray(Side to)
{
    if (udpPort_[to] == 0)
        return false;
    return socket_[otherSide(to)]->writeDatagram(QByteArrayLiteral("stray datagram"), QHostAddress::LocalHost,
                                                  udpPort_[to]) > 0;
}

bool IcePacketGate::letThrough(Side from, const QByteArray& packet)
{
    const bool stun = iceGateIsStun(packet);
    const Drop drop = drop_[from];
    if (drop == Drop::everything || (drop == Drop::allButStun && !stun)) {
        ++dropped_[from];
        return false;
    }
    ++passed_[from];
    if (stun)
        ++stunPassed_[from];
    if (iceGateIsRtcp(packet))
        ++rtcpPassed_[from];
    return true;
}

void IcePacketGate::relay(Side to)
{
    const Side from = otherSide(to);
    QUdpSocket* in = socket_[to];
    while (in->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = in->receiveDatagram();
        const QByteArray data = datagram.data();
        if (realPort_[to] == 0 || carry_ != Carry::udp) {
            ++dropped_[from];
            continue;
        }
        if (!letThrough(from, data))
            continue;
        // From the socket that stands for the sender, so the receiver sees
        // the address it was given.
        socket_[from]->writeDatagram(data, QHostAddress::LocalHost, realPort_[to]);
    }
}

void IcePacketGate::accept(Side to)
{
    const Side from = otherSide(to);
    while (QTcpSocket* in = listener_[to]->nextPendingConnection()) {
        if (realPort_[to] == 0) {
            in->abort();
            in->deleteLater();
            continue;
        }
        auto* out = new QTcpSocket(in);
        // What `from` sends before the connection on stands is written once it does.
        connect(out, &QTcpSocket::connected, this, [this, from, in, out] { relayFrames(from, in, out); });
        connect(in, &QTcpSocket::readyRead, this, [this, from, in, out] {
            if (out->state() == QAbstractSocket::ConnectedState)
                relayFrames(from, in, out);
        });
        connect(out, &QTcpSocket::readyRead, this, [this, to, in, out] { relayFrames(to, out, in); });
        // Either end gone: both go (the outgoing one is the incoming one's child).
        const auto close = [in, out] {
            out->abort();
            in->abort();
            in->deleteLater();
        };
        connect(in, &QTcpSocket::disconnected, in, close);
        connect(out, &QTcpSocket::disconnected, in, close);
        connect(out, &QTcpSocket::errorOccurred, in, close);
        out->connectToHost(QHostAddress::LocalHost, realPort_[to]);
    }
}

void IcePacketGate::relayFrames(Side from, QTcpSocket* in, QTcpSocket* out)
{
    // Each packet is a 16-bit length, then that many bytes; a frame not yet
    // whole waits in the socket for the rest.
    while (in->bytesAvailable() >= 2) {
        char head[2];
        in->peek(head, 2);
        const quint16 length = qFromBigEndian<quint16>(head);
        if (in->bytesAvailable() < 2 + length)
            return;
        const QByteArray frame = in->read(2 + length);
        if (letThrough(from, frame.mid(2)))
            out->write(frame);
    }
}

} // namespace tessaro::test
