#pragma once

// The local server (tools/devserver) as its tests start it: the real
// program in a process of its own, and the requests a signed-in demo user
// makes of it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

namespace tessaro::test {

// Waits, running events, until done() holds. What it waits for comes from the
// server, another process, whose start alone (tones, pictures and the demo
// video made afresh) takes seconds and on a busy machine longer than any
// fixed span: no deadline of its own here. QtTest's watchdog ends a test that
// really hangs.
inline bool eventually(const std::function<bool()>& done)
{
    while (!QTest::qWaitFor(done, 1000)) {
    }
    return true;
}

// The dev server as a user starts it, on a free port, with its own assets folder.
class DevServer {
public:
    // Its cache folder is the caller's, else one of this run's own, never the
    // user's: a clip left there by an earlier run would hide what this one
    // makes. The servers of one run share theirs, so the demo clip is made
    // once, not at every start.
    // Port 0 picks a free one; a restart names the port it had, as what the
    // server keeps is kept per port. A server on a port picked now starts
    // afresh: the port of an earlier test's server may come again, and what
    // that server kept with it.
    explicit DevServer(const QString& assets, const QString& cache = {},
                       const QProcessEnvironment& more = {}, quint16 port = 0,
                       QStringList arguments = {})
    {
        static const QTemporaryDir runCache;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           cache.isEmpty() ? runCache.path() : cache);
        environment.insert(more);
        process_.setProcessEnvironment(environment);
        process_.setProgram(QStringLiteral(TESSARO_DEVSERVER_PATH));
        arguments << QStringLiteral("--port") << QString::number(port) << QStringLiteral("--assets")
                  << assets;
        if (port == 0 && !arguments.contains(QStringLiteral("--fresh")))
            arguments << QStringLiteral("--fresh");
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
    }
    ~DevServer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Stops it as scripts/run does (SIGTERM) and waits until it ended.
    void stop()
    {
        process_.terminate();
        eventually([&] { return process_.state() == QProcess::NotRunning; });
        output();
    }

    // Reads its output until it names its origin; empty when it never does.
    QString waitForOrigin()
    {
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        eventually([&] {
            output_ += QString::fromUtf8(process_.readAll());
            return listening.match(output_).hasMatch() || process_.state() == QProcess::NotRunning;
        });
        return listening.match(output_).captured(1);
    }

    // The port it listens on; 0 before it said so.
    quint16 port() { return quint16(QUrl(waitForOrigin()).port(0)); }

    QString output()
    {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }

private:
    QProcess process_;
    QString output_;
};

struct Fetched {
    int status = 0;
    QByteArray body;
};

inline Fetched fetch(QNetworkAccessManager& nam, const QUrl& url, const QJsonObject* post = nullptr,
                     const QString& token = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(
        post ? nam.post(request, QJsonDocument(*post).toJson(QJsonDocument::Compact))
             : nam.get(request));
    eventually([&] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// A demo user signed in over http, with the data of the lists it reads.
struct SignedIn {
    QNetworkAccessManager& nam;
    QString origin;
    QString token;
    QJsonObject userInfo;

    static SignedIn as(QNetworkAccessManager& nam, const QString& origin, const char* account)
    {
        const QJsonObject body{{"account", account}, {"password", "123456"}, {"code", ""}};
        const QJsonObject data =
            QJsonDocument::fromJson(
                fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &body).body)
                .object()
                .value(u"data")
                .toObject();
        return {nam, origin, data.value(u"authToken").toString(),
                data.value(u"userInfo").toObject()};
    }

    QJsonValue data(const QString& path, const QJsonObject& body = {}) const
    {
        const Fetched answer = fetch(nam, QUrl(origin + path), &body, token);
        return QJsonDocument::fromJson(answer.body).object().value(u"data");
    }

    // The id of the user's group of that name; empty when it has none.
    QString groupNamed(const QString& name) const
    {
        for (const QJsonValue& row : data(QStringLiteral("/enterprise/im/getGroupList")).toArray())
            if (row.toObject().value(u"name").toString() == name)
                return row.toObject().value(u"id").toString();
        return {};
    }

    QJsonArray history(const QString& conversation, int limit = 100) const
    {
        return data(QStringLiteral("/enterprise/im/getMessageList"),
                    {{"toContactId", conversation}, {"last_id", ""}, {"page", 1}, {"limit", limit}})
            .toArray();
    }
};

} // namespace tessaro::test
