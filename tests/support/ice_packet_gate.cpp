#include "ice_packet_gate.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

namespace tessaro::test {

namespace {

// STUN messages start with two zero bits; RTP, RTCP (128-191) and DTLS
// (20-63) never do.
bool iceGateIsStun(const QByteArray& packet)
{
    return !packet.isEmpty() && (quint8(packet[0]) & 0xC0) == 0;
}

} // namespace

IcePacketGate::IcePacketGate(QObject* parent) : QObject(parent)
{
    for (int side : {a, b}) {
        auto* socket = new QUdpSocket(this);
        socket->bind(QHostAddress::LocalHost, 0);
        socket_[side] = socket;
        connect(socket, &QUdpSocket::readyRead, this, [this, side] { relay(Side(side)); });
    }
}

IcePacketGate::~IcePacketGate() = default;

QString IcePacketGate::pass(Side from, const QString& candidate)
{
    // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
    QStringList fields = candidate.split(u' ');
    if (fields.size() < 8 || fields[2].compare(u"udp", Qt::CaseInsensitive) != 0 ||
        QHostAddress(fields[4]) != QHostAddress::LocalHost)
        return {};
    const quint16 port = fields[5].toUShort();
    if (realPort_[from] != 0 && realPort_[from] != port)
        return {};
    realPort_[from] = port;
    fields[5] = QString::number(socket_[from]->localPort());
    return fields.join(u' ');
}

void IcePacketGate::relay(Side to)
{
    const Side from = to == a ? b : a;
    QUdpSocket* in = socket_[to];
    while (in->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = in->receiveDatagram();
        const QByteArray data = datagram.data();
        const bool stun = iceGateIsStun(data);
        const Drop drop = drop_[from];
        if (realPort_[to] == 0 || drop == Drop::everything || (drop == Drop::allButStun && !stun)) {
            ++dropped_[from];
            continue;
        }
        // From the socket that stands for the sender, so the receiver sees
        // the address it was given.
        socket_[from]->writeDatagram(data, QHostAddress::LocalHost, realPort_[to]);
        ++passed_[from];
        if (stun)
            ++stunPassed_[from];
    }
}

} // namespace tessaro::test
