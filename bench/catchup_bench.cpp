// The catch-up after a connect: 50 conversations with 200 missed messages
// each on the fake messaging server over loopback HTTP, brought in through
// the whole client (session, chat sync, repositories, chat store) and timed to
// completion, beside the floor measured in the same run: the very HTTP
// requests the client made, replayed one after the other by a bare
// QNetworkAccessManager that only reads the replies. Beside it, the least a
// catch-up must add to those requests: raw sqlite3 inserts of the rows they
// brought into a file of the store's schema, one transaction per page.
// Medians of several runs (the conversations, messages and runs can be given
// as arguments).

#include "chat_side_stack.h"
#include "data/db/message_rows.h"
#include "http_replay.h"
#include "raw_message_insert.h"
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

// The rows a catch-up stores, as pages of the repository's size: every
// message of the server the client did not hold, its newest reachable pages
// per conversation, each as the client reads it.
QList<QList<DbMessagesCompanion>> storedPages(const FakeChatState& chatState,
                                              const QList<FakeChatState::Message>& known,
                                              const QString& me, int reachable)
{
    QList<QList<DbMessagesCompanion>> pages;
    for (const FakeChatState::Message& seen : known) {
        QList<FakeChatState::Message> missed;
        for (const FakeChatState::Message& m : chatState.messages())
            if (m.fromUserId == seen.fromUserId && m.id != seen.id)
                missed.append(m);
        std::reverse(missed.begin(), missed.end()); // newest first, as pages come
        missed.resize(std::min<qsizetype>(missed.size(), reachable));
        for (qsizetype at = 0; at < missed.size(); at += MessageRepository::pageSize) {
            QList<DbMessagesCompanion> page;
            for (qsizetype i = at; i < std::min<qsizetype>(at + MessageRepository::pageSize,
                                                          missed.size());
                 ++i) {
                page.append(messageToCompanion(Message::fromServerJson(
                    chatState.messageMap(missed.at(i), me), seen.fromUserId)));
            }
            pages.append(page);
        }
    }
    return pages;
}

// Raw inserts of the pages into a fresh file, one transaction each.
double rawStore(const QString& path, const QList<QList<DbMessagesCompanion>>& pages)
{
    bench::RawFloor floor;
    floor.open(path);
    double ms = 0;
    for (const QList<DbMessagesCompanion>& page : pages)
        ms += floor.insertAll(page);
    floor.close();
    return ms;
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

    // A catch-up pages back a bounded number of pages per conversation.
    const int reachable =
        std::min(missed, LiveChatSyncService::catchUpPageLimit * MessageRepository::pageSize);
    const QList<QList<DbMessagesCompanion>> pages = storedPages(chatState, known, me, reachable);
    QTemporaryDir rawFolder;

    QNetworkAccessManager network;
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> stores;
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
        stores.push_back(
            rawStore(rawFolder.filePath(QStringLiteral("raw-%1.db").arg(run)), pages));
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
    qint64 rawRows = 0;
    for (const QList<DbMessagesCompanion>& page : pages)
        rawRows += page.size();
    if (rawRows != storedAfter - conversationCount) {
        std::fprintf(stderr, "the raw inserts wrote %lld rows, the client %lld\n",
                     static_cast<long long>(rawRows),
                     static_cast<long long>(storedAfter - conversationCount));
        return 1;
    }
    const double storeMs = median(stores);
    std::printf("  raw sqlite3 inserts of the %lld rows brought, a transaction per page: %9.1f ms\n",
                static_cast<long long>(storedAfter - conversationCount), storeMs);
    std::printf(
        "  whole client catch-up:                             %9.1f ms  (%.1fx the floor; "
        "%.2fx the floor and the raw inserts)\n",
        oursMs, oursMs / floorMs, oursMs / (floorMs + storeMs));
    return 0;
}
