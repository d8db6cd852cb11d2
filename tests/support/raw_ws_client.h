#pragma once

#include "fake_messaging_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <memory>

namespace tessaro::test {

// A bare WebSocket client of the fake server, as a device of a user: it
// learns its client id from "init", binds with a token and keeps every later
// frame, decoded. post() sends a JSON request as this device would.
class RawWsClient {
public:
    explicit RawWsClient(FakeMessagingServer& server)
        : server_(server), spy_(&socket_, &QWebSocket::textMessageReceived)
    {
        socket_.open(server.wsUrl());
    }

    // Waits for "init" and takes the client id.
    bool waitForInit()
    {
        if (!QTest::qWaitFor([&] { return !spy_.isEmpty(); }, 5000))
            return false;
        clientId_ = frameAt(0).value(u"client_id").toString();
        return !clientId_.isEmpty();
    }

    void bind(const QString& userId, const QString& token)
    {
        token_ = token;
        send({{QStringLiteral("type"), QStringLiteral("bindUid")},
              {QStringLiteral("user_id"), userId},
              {QStringLiteral("token"), token}});
    }
    void send(const QJsonObject& frame)
    {
        socket_.sendTextMessage(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    // The "accept-language" of later posts, as the client sends it; none by default.
    void setLanguage(const QByteArray& language) { language_ = language; }

    // The reply envelope of a JSON POST with this device's token and client id.
    QJsonObject post(QStringView path, const QJsonObject& body)
    {
        QNetworkRequest request(server_.url(path.toString()));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", token_.toUtf8());
        request.setRawHeader("clientId", clientId_.toUtf8());
        if (!language_.isEmpty())
            request.setRawHeader("accept-language", language_);
        std::unique_ptr<QNetworkReply> reply(
            nam_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !done.wait(10'000))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The frames after "init" that arrived before the next unread "marker"
    // frame, which the test pushes after the fact under test.
    QList<QJsonObject> framesUntilMarker()
    {
        const auto isMarker = [&](qsizetype i) {
            return frameAt(i).value(u"type").toString() == u"marker";
        };
        if (!QTest::qWaitFor(
                [&] {
                    for (qsizetype i = read_; i < spy_.size(); ++i) {
                        if (isMarker(i))
                            return true;
                    }
                    return false;
                },
                5000))
            return {QJsonObject{{QStringLiteral("type"), QStringLiteral("no marker")}}};
        QList<QJsonObject> frames;
        for (; read_ < spy_.size(); ++read_) {
            if (isMarker(read_)) {
                ++read_;
                break;
            }
            frames.append(frameAt(read_));
        }
        return frames;
    }

    [[nodiscard]] const QString& clientId() const { return clientId_; }

private:
    [[nodiscard]] QJsonObject frameAt(qsizetype index) const
    {
        return QJsonDocument::fromJson(spy_.at(index).at(0).toString().toUtf8()).object();
    }

    FakeMessagingServer& server_;
    QNetworkAccessManager nam_;
    QWebSocket socket_;
    QSignalSpy spy_;
    QString clientId_;
    QString token_;
    QByteArray language_;
    qsizetype read_ = 1;
};

} // namespace tessaro::test
