// A message's round trip between two whole clients in one process over the
// fake messaging server: from the press of Ann's send button to the row on
// Bob's screen, median and 95th percentile over 200 messages (the count can
// be given as the first argument). Beside it, the floor: the same frames
// that reached Bob's client, sent from one bare QWebSocket to another
// through the same server in the same run.

#include "../tests/journey/journey_driver.h"
#include "fresh_home.h"
#include "process_memory.h"

#include <QElapsedTimer>
#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;

namespace {

struct Spread {
    double median = 0;
    double p95 = 0;
};

Spread spreadOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {};
    const auto at = [&](double q) { return ms.at(std::min(ms.size() - 1, size_t(q * double(ms.size())))); };
    return {at(0.5), at(0.95)};
}

int fail(const char* what)
{
    std::fprintf(stderr, "bench_roundtrip: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    tessaro_host::tuneProcessMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;
    FreshHome home;

    Journey j;
    Seat& ann = j.add(QStringLiteral("ann"), QStringLiteral("Ann"));
    Seat& bob = j.add(QStringLiteral("bob"), QStringLiteral("Bob"));
    const QString annId = ann.client->userId;
    const QString bobId = bob.client->userId;
    if (!j.startServer() || !j.net.chat.addFriends(annId, bobId) ||
        !j.net.chat.openConversation(annId, bobId))
        return fail("the server did not start");
    if (!j.open(ann, true) || !j.open(bob, true) || !j.onHome(ann) || !j.onHome(bob) ||
        !j.openConversation(ann, bobId) || !j.openConversation(bob, annId))
        return fail("the chats did not open");

    // -- Through both clients, screen to screen. Bob's rows are looked at
    // once per frame his window draws, not on every turn of the loop: a walk
    // over his window's items on every turn was a cost of the benchmark's own
    // (an eighth of the round trip), and a row is on the screen with the
    // frame that draws it.
    // The press is timed from the click itself: the harness draws Ann's
    // window until the button stops moving before it aims (a tap's usual
    // settling), and those draws come before the press, not after it.
    // ROUNDTRIP_HARNESS_TIMED=1 times the harness's own work as the figures
    // before 2026-12-16 afternoon did: the settling draws, a walk over Bob's
    // items at every frame he draws, the walk that found the row.
    const bool harnessTimed = qEnvironmentVariableIntValue("ROUNDTRIP_HARNESS_TIMED") == 1;
    QString awaited;
    bool arrived = false;
    // The time is read at the swap, before the rows are walked: the walk is
    // the benchmark's own.
    QElapsedTimer took;
    double arrivedMs = 0;
    // Bob's items are walked only once his chat's model holds the row (a
    // look at its newest rows): the walk, on the thread both clients share,
    // delayed them at every frame before.
    QQuickItem* bobList = bob.chatList();
    const auto* bobRows =
        bobList ? bobList->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!bobRows)
        return fail("Bob's chat has no rows");
    const int textRole = bobRows->roleNames().key(QByteArrayLiteral("messageText"), -1);
    const auto modelHas = [&](const QString& text) {
        const int rows = bobRows->rowCount();
        for (int i = 0; i < std::min(4, rows); ++i) {
            // The newest end, whichever end of the model it is.
            if (bobRows->index(i, 0).data(textRole).toString() == text ||
                bobRows->index(rows - 1 - i, 0).data(textRole).toString() == text)
                return true;
        }
        return false;
    };
    QObject::connect(bob.window(), &QQuickWindow::frameSwapped, bob.window(), [&] {
        const double swappedMs = double(took.nsecsElapsed()) / 1e6;
        if (!arrived && !awaited.isEmpty() && (harnessTimed || modelHas(awaited)) &&
            bob.rowsWithText(awaited) == 1) {
            arrived = true;
            arrivedMs = swappedMs;
        }
    });
    const auto aimAt = [&](QQuickItem* item) {
        QRectF last;
        for (int round = 0; round < 8; ++round) {
            ann.window()->grabWindow();
            const QRectF now = item->mapRectToScene(item->boundingRect());
            if (round > 0 && now == last)
                break;
            last = now;
        }
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    std::vector<double> clientMs;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("round trip %1").arg(i);
        ann.type(ann.field(), text);
        QQuickItem* send = nullptr;
        if (!j.until([&] { return (send = ann.onPage(QStringLiteral("chatSendButton"))) != nullptr; }))
            return fail("no send button");
        awaited = text;
        arrived = false;
        bool pressed = false;
        if (harnessTimed) {
            took.start();
            pressed = ann.tap(send);
        } else {
            const QPoint at = aimAt(send);
            took.start();
            QTest::mouseClick(ann.window(), Qt::LeftButton, {}, at);
            pressed = true;
        }
        if (!pressed || !j.until([&] { return arrived; }))
            return fail("a message did not arrive");
        clientMs.push_back(harnessTimed ? double(took.nsecsElapsed()) / 1e6 : arrivedMs);
        if (bob.rowsWithText(text) != 1)
            return fail("a message was shown more than once");
    }

    // The frames Bob's client got for them, as the server sent them.
    QStringList frames;
    for (const int connection : j.net.sessions.connectionsOf(bobId)) {
        for (const QString& frame : j.net.server.ws().sent(connection)) {
            if (frame.contains(QStringLiteral("round trip ")))
                frames.append(frame);
        }
    }
    if (frames.size() != count)
        return fail("Bob's client did not get one frame per message");

    // -- The floor: the same frames from one bare socket to another.
    const int before = j.net.server.ws().connectionCount();
    QWebSocket from;
    QWebSocket to;
    QStringList got;
    QObject::connect(&to, &QWebSocket::textMessageReceived, [&](const QString& text) { got.append(text); });
    from.open(j.net.server.wsUrl());
    to.open(j.net.server.wsUrl());
    if (!j.until([&] {
            return j.net.server.ws().connectionCount() == before + 2 &&
                   from.state() == QAbstractSocket::ConnectedState &&
                   to.state() == QAbstractSocket::ConnectedState;
        }))
        return fail("the bare sockets did not connect");
    // Which of the two new connections is which does not matter: each
    // relays to the other.
    j.net.server.ws().relay(before, before + 1);
    j.until([&] { return !got.isEmpty(); }, 20000);
    got.clear();
    std::vector<double> bareMs;
    for (const QString& frame : frames) {
        const qsizetype seen = got.size();
        QElapsedTimer took;
        took.start();
        from.sendTextMessage(frame);
        if (!j.until([&] { return got.size() > seen; }))
            return fail("a relayed frame did not arrive");
        bareMs.push_back(double(took.nsecsElapsed()) / 1e6);
        if (got.constLast() != frame)
            return fail("a relayed frame arrived changed");
    }

    const Spread client = spreadOf(clientMs);
    const Spread bare = spreadOf(bareMs);
    std::printf("message round trip, %d messages, send press to the row on the other screen:\n"
                "  two clients:        median %8.2f ms   p95 %8.2f ms\n"
                "  bare QWebSockets:   median %8.2f ms   p95 %8.2f ms (same frames, same server)\n",
                count, client.median, client.p95, bare.median, bare.p95);
    return 0;
}
