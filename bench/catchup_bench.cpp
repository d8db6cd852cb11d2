// The catch-up after a connect: 50 conversations with 200 missed messages
// each on the fake messaging server over loopback HTTP, brought in through
// the whole client (session, chat sync, repositories, chat store) and timed to
// completion, beside the floor measured in the same run: the very HTTP
// requests the client made, replayed one after the other by a bare
// QNetworkAccessManager that only reads the replies. Medians of several runs
// (the conversations, messages and runs can be given as arguments).

#include "chat_side_stack.h"
#include "core/config/app_config.h"
#include "core/util/app_paths.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "fake_session_state.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A main window's chat side on a fresh store in a temporary folder, signed in;
// its connection is never started: the catch-up is called directly, as a
// connect would.
struct Client {
    QTemporaryDir root;
    ChatSideStack stack{AppPaths::under(root.path())};

    void open(const QString& origin, const QString& userId, const QString& token)
    {
        QCoro::waitFor(stack.open(AppConfig::resolve(origin.toUtf8()), userId, token));
    }

    qint64 storedMessages()
    {
        qint64 total = 0;
        for (const Conversation& c : QCoro::waitFor(stack.conversations->all()))
            total += QCoro::waitFor(stack.messages->cached(c.id, 100'000)).size();
        return total;
    }
};

// The floor: the same requests, one after the other, replies read and dropped.
double replay(QNetworkAccessManager& network, const FakeMessagingServer& server,
              const QList<RecordedRequest>& requests)
{
    QElapsedTimer timer;
    timer.start();
    for (const RecordedRequest& recorded : requests) {
        QNetworkRequest request(server.url(recorded.path));
        for (const auto& [name, value] : recorded.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "authorization" || lower == "content-type")
                request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.sendCustomRequest(request, recorded.method, recorded.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->readAll().isEmpty() || reply->error() != QNetworkReply::NoError) {
            reply->deleteLater();
            return -1;
        }
        reply->deleteLater();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int conversationCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int missed = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    FakeMessagingServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    FakeSessionState sessions(server);
    FakeClock clock{1'700'000'000'000};
    FakeChatState chatState(server, sessions, clock);
    const QString me = sessions.addUser(QStringLiteral("me"), QStringLiteral("pw"));
    const QString token = sessions.issueToken(me);

    // Per conversation: the message the client already has, then the missed ones.
    FakeChatState::Post stored;
    stored.push = false;
    QList<FakeChatState::Message> known;
    for (int c = 0; c < conversationCount; ++c) {
        const QString peer =
            sessions.addUser(QStringLiteral("peer%1").arg(c), QStringLiteral("pw"));
        clock.setNowMs(clock.nowMs() + 1000);
        known.append(*chatState.postMessage(peer, me, QStringLiteral("seen"), stored));
    }
    for (int n = 0; n < missed; ++n) {
        for (int c = 0; c < conversationCount; ++c) {
            clock.setNowMs(clock.nowMs() + 1);
            chatState.postMessage(known[c].fromUserId, me,
                                  QStringLiteral("missed message %1 with a little text").arg(n),
                                  stored);
        }
    }

    QNetworkAccessManager network;
    std::vector<double> ours;
    std::vector<double> floor;
    int requestCount = 0;
    QList<RecordedRequest> lastRequests;
    qint64 storedAfter = 0;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 1 && !lastRequests.isEmpty())
            floor.push_back(replay(network, server, lastRequests));
        Client client;
        client.open(server.origin(), me, token);
        // What the client had before it went offline.
        for (const FakeChatState::Message& seen : known) {
            const QJsonObject map = chatState.messageMap(seen, me);
            QCoro::waitFor(
                client.stack.messages->saveOne(Message::fromServerJson(map, seen.fromUserId)));
            Conversation conversation;
            conversation.id = seen.fromUserId;
            conversation.displayName = seen.fromUserId;
            conversation.lastSendTime = seen.sendTime;
            QCoro::waitFor(client.stack.conversations->upsert(conversation));
        }
        server.clearRecords();

        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(client.stack.sync->catchUp());
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);

        const QList<RecordedRequest> requests = server.requests();
        requestCount = int(requests.size());
        storedAfter = client.storedMessages();
        // A catch-up pages back a bounded number of pages per conversation.
        const int reachable =
            std::min(missed, LiveChatSyncService::catchUpPageLimit * MessageRepository::pageSize);
        if (storedAfter != qint64(conversationCount) * (reachable + 1)) {
            std::fprintf(stderr, "run %d stored %lld messages\n", run + 1,
                         static_cast<long long>(storedAfter));
            return 1;
        }
        // Every run makes the same requests; alternate which path runs on the
        // warmer machine by replaying the previous run's before this one's.
        if (run % 2 == 0 || lastRequests.isEmpty())
            floor.push_back(replay(network, server, requests));
        lastRequests = requests;
        if (floor.back() < 0) {
            std::fprintf(stderr, "a replayed request failed in run %d\n", run + 1);
            return 1;
        }
    }

    const double floorMs = median(floor);
    const double oursMs = median(ours);
    std::printf("catch-up of %d conversations x %d missed messages, median of %d runs\n",
                conversationCount, missed, runs);
    std::printf("  %d HTTP requests; %lld messages stored afterwards (%d were there before)\n",
                requestCount, static_cast<long long>(storedAfter), conversationCount);
    std::printf("  bare QNetworkAccessManager, same requests (floor): %9.1f ms\n", floorMs);
    std::printf(
        "  whole client catch-up:                             %9.1f ms  (%.1fx the floor)\n",
        oursMs, oursMs / floorMs);
    return 0;
}
