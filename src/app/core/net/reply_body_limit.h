#pragma once

#include <QList>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace tessaro {

// Aborts a reply whose body is announced or grows past maxBytes, so that no
// more than about that much of it is ever held in memory (a reply that never
// ends included). Watches from construction until destruction.
class ReplyBodyLimit {
public:
    ReplyBodyLimit(QNetworkReply* reply, qint64 maxBytes) : state_(std::make_shared<State>())
    {
        state_->reply = reply;
        state_->maxBytes = maxBytes;
        const auto state = state_;
        connections_ = {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                             [state] {
                                 if (state->reply)
                                     state->check(state->reply
                                                      ->header(QNetworkRequest::ContentLengthHeader)
                                                      .toLongLong());
                             }),
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [state](qint64 received, qint64) { state->check(received); }),
        };
    }
    ~ReplyBodyLimit()
    {
        for (const auto& connection : connections_)
            QObject::disconnect(connection);
    }
    ReplyBodyLimit(const ReplyBodyLimit&) = delete;
    ReplyBodyLimit& operator=(const ReplyBodyLimit&) = delete;

    // Whether the reply was aborted for its size.
    [[nodiscard]] bool exceeded() const { return state_->exceeded; }

private:
    struct State {
        QPointer<QNetworkReply> reply;
        qint64 maxBytes = 0;
        bool exceeded = false;

        void check(qint64 bytes)
        {
            if (exceeded || bytes <= maxBytes || !reply)
                return;
            exceeded = true;
            reply->abort();
        }
    };

    std::shared_ptr<State> state_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tessaro
