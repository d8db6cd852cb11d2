#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace tessaro {

// Holds one network reply for as long as a request (or one attempt of it)
// runs: when the holder goes, however the request ended, an unfinished reply
// is aborted and the reply is deleted on a later turn (never while it may
// still be emitting), unless its manager deleted it first.
struct ReplyHolder {
    QPointer<QNetworkReply> reply;

    ReplyHolder() = default;
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    ~ReplyHolder()
    {
        if (!reply)
            return;
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace tessaro
