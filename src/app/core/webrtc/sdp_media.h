#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tessaro {

// The m-lines of an SDP text: kind, mid, ssrcs and the payload types by codec.
struct SdpMedia {
    QString kind;
    QString mid;
    bool sends = true; // not rejected (port 0), not recvonly or inactive
    QList<qint64> ssrcs;
    QHash<QString, int> payloadTypes; // upper-case codec name -> payload type
};

[[nodiscard]] QList<SdpMedia> sdpMediaOf(const QString& sdp);

} // namespace tessaro
