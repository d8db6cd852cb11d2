// Memory at scale: the real main window (wide layout, 1200 x 800, offscreen,
// software renderer) signed in against the fake messaging server over a
// profile of 5,000 conversations and 100,000 stored messages, one in eight a
// picture (800 x 600 PNGs served by a second fake server). The resident memory
// of the process after each step: started signed in, the list of 5,000
// shown, the first open of the largest chat (30,000 messages), scrolled back
// 500 messages, left; then the chat opened and left again `cycles` times
// (20 by default), and the growth from the second cycle to the last.
//
// The store is filled by a child process (this program with --fill) before
// the window starts, so nothing of the filling stays in the measured heap;
// the fake server holds the 5,000 conversations and their last messages
// only. Its share is the step "before the window". The floor, also in a
// child process of the same run so that its memory is its own, is
// bench_memory_floor: a bare QQuickView showing a ListView of the same
// 5,000 rows.

#include "core/platform/window_context.h"
#include "process_memory.h"
#include "core/router/app_router.h"
#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "features/chat/chat_view_model.h"
#include "frame_wait.h"
#include "main_window_rig.h"
#include "png_fixture.h"
#include "proc_status.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kConversations = 5'000;
constexpr int kMessages = 100'000; // the last message of each conversation included
constexpr int kLargest = 30'000;
constexpr int kPictureEvery = 8;
constexpr int kPictures = 48;
constexpr int kScrollPages = 25;              // 500 messages back
constexpr qint64 kNewest = 1'700'000'000'000; // the rig's clock at start
constexpr qint64 kFirstId = 1;
// The goal is in megabytes (10^6 bytes), the figures in MiB (2^20 bytes).
constexpr double kGoalMB = 150;
// After each step, before it is measured: pictures arrive and decode,
// deferred deletions and work handed to other threads finish.
constexpr qint64 kQuietMs = 1500;

// ---- memory of a process, from /proc (KiB)

struct Memory {
    long rss = -1;
    long anon = -1;
    long file = -1;
    long pss = -1;
    long pssAnon = -1;
    // malloc's view (all arenas): what it holds from the system, and of
    // that what is free (kept, not given back).
    long mallocHeld = -1;
    long mallocFree = -1;
};

QByteArray readProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QByteArray("\n") + file.readAll() : QByteArray();
}

Memory ownMemory()
{
    const QByteArray status = readProc(QStringLiteral("/proc/self/status"));
    const QByteArray rollup = readProc(QStringLiteral("/proc/self/smaps_rollup"));
    const struct mallinfo2 info = mallinfo2();
    return {procStatusField(status, "VmRSS:"),
            procStatusField(status, "RssAnon:"),
            procStatusField(status, "RssFile:"),
            procStatusField(rollup, "Pss:"),
            procStatusField(rollup, "Pss_Anon:"),
            long((info.arena + info.hblkhd) / 1024),
            long(info.fordblks / 1024)};
}

double mib(long kib)
{
    return double(kib) / 1024.0;
}

double megabytes(long kib)
{
    return double(kib) * 1024.0 / 1e6;
}

// Resident memory of this process by kind of mapping (/proc/self/smaps),
// KiB, largest first. Anonymous mappings are told apart by shape: a malloc
// arena is a read-write part and a reserved (---p) rest making 64 MiB, a
// thread stack 8 MiB read-write behind a guard page.
QString breakdown(const char* title)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    struct Map {
        QByteArray name;
        QByteArray perms;
        long sizeKiB = 0;
        long rss = 0;
    };
    std::vector<Map> maps;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.value(0).contains('-') && !parts.value(0).endsWith(':')) {
            Map m;
            m.perms = parts.value(1);
            m.name = parts.size() > 5 ? parts.mid(5).join(' ') : QByteArray();
            const QList<QByteArray> range = parts.value(0).split('-');
            m.sizeKiB = long((range.value(1).toULongLong(nullptr, 16) -
                              range.value(0).toULongLong(nullptr, 16)) /
                             1024);
            maps.push_back(m);
        } else if (line.startsWith("Rss:") && !maps.empty()) {
            maps.back().rss = parts.value(1).toLong();
        }
    }
    std::map<QByteArray, long> kinds;
    for (size_t i = 0; i < maps.size(); ++i) {
        const Map& m = maps[i];
        QByteArray kind;
        const QByteArray& n = m.name;
        if (n.isEmpty()) {
            const bool rw = m.perms.startsWith("rw");
            if (rw && i + 1 < maps.size() && maps[i + 1].name.isEmpty() &&
                maps[i + 1].perms.startsWith("---") && m.sizeKiB + maps[i + 1].sizeKiB == 65536)
                kind = "malloc arenas (threads' heaps)";
            else if (rw && m.sizeKiB == 8192 && i > 0 && maps[i - 1].name.isEmpty() &&
                     maps[i - 1].perms.startsWith("---") && maps[i - 1].sizeKiB == 4)
                kind = "thread stacks";
            else
                kind = "other anonymous (large blocks, JS heap, pictures, renderer)";
        } else if (n == "[heap]") {
            kind = "main heap [heap]";
        } else if (n.startsWith("[stack")) {
            kind = "main stack";
        } else if (n.contains(".ttf") || n.contains(".otf") || n.contains(".ttc") ||
                   n.contains("/fonts/")) {
            kind = "fonts";
        } else if (n.contains("libLLVM") || n.contains("_dri") || n.contains("gallium") ||
                   n.contains("libGL")) {
            kind = "OpenGL driver (Mesa, LLVM)";
        } else if (n.contains("libQt6WebEngine")) {
            kind = "libQt6WebEngine*";
        } else if (n.contains("libQt6")) {
            kind = "other Qt libraries";
        } else if (n.contains("libApp") || n.contains("libTestSupport")) {
            kind = "the client's own libraries";
        } else if (n.contains("libgst") || n.contains("gstreamer")) {
            kind = "GStreamer";
        } else if (n.contains(".sqlite")) {
            kind = "the store's files";
        } else if (n.contains("memfd:") || n.contains("/dev/shm") || n.contains("SYSV")) {
            kind = "shared memory";
        } else if (n.contains(".so")) {
            kind = "other libraries";
        } else {
            kind = "other files (" + n.mid(n.lastIndexOf('/') + 1).left(24) + ")";
        }
        kinds[kind] += m.rss;
    }
    std::vector<std::pair<long, QByteArray>> sorted;
    for (const auto& [kind, rss] : kinds)
        sorted.push_back({rss, kind});
    std::sort(sorted.rbegin(), sorted.rend());
    QString out = QString::asprintf("  where it is (%s), resident MiB by mapping:\n", title);
    for (const auto& [rss, kind] : sorted) {
        if (rss >= 512)
            out += QString::asprintf("    %-62s %8.1f\n", kind.constData(), mib(rss));
    }
    return out;
}

// ---- the profile: the same people, conversations and ids in every process

struct Profile {
    QString ann;
    QStringList peers; // bob first: the largest chat
    QString origin;

    static int countOf(int conversation)
    {
        if (conversation == 0)
            return kLargest;
        const int rest = kMessages - kLargest;
        const int others = kConversations - 1;
        return rest / others + (conversation - 1 < rest % others ? 1 : 0);
    }
    static qint64 timeOf(int conversation, int k, int count)
    {
        return kNewest - qint64(conversation) * 60'000 - qint64(count - 1 - k) * 30'000;
    }
    static QString pictureName(int n)
    {
        return QStringLiteral("/static/bench/picture-%1.png").arg(n % kPictures);
    }

    // Ann, Bob and Carol in the rig's order, then the other peers: each a
    // friend of Ann's with a conversation.
    static QStringList addPeers(FakeSessionState& session, FakeChatState& chat, const QString& ann,
                                const QString& bob)
    {
        QStringList peers{bob};
        for (int i = 1; i < kConversations; ++i)
            peers.append(session.addUser(QStringLiteral("peer%1").arg(i), QStringLiteral("pw"),
                                         QStringLiteral("Peer %1").arg(i)));
        for (const QString& peer : peers) {
            chat.addFriends(ann, peer);
            chat.openConversation(ann, peer);
        }
        return peers;
    }

    // Message k of a conversation: from either side, one in eight a picture.
    std::optional<FakeChatState::Message> post(FakeChatState& chat, int conversation, int k) const
    {
        const int count = countOf(conversation);
        const QString& peer = peers.at(conversation);
        const int n = conversation * 7 + k;
        FakeChatState::Post post;
        post.push = false;
        post.sendTime = timeOf(conversation, k, count);
        QString content;
        if (n % kPictureEvery == 0) {
            post.type = QStringLiteral("image");
            post.ext = {{"width", 800}, {"height", 600}};
            content = origin + pictureName(n);
        } else {
            content = QStringLiteral("Message %1 of %2: a few words to read, %3")
                          .arg(k + 1)
                          .arg(count)
                          .arg(n % 3 == 0 ? QStringLiteral("and a longer sentence that goes on for "
                                                           "a while so that it wraps onto a second "
                                                           "line in the bubble")
                                          : QStringLiteral("short"));
        }
        const bool fromAnn = n % 2 == 0;
        return chat.postMessage(fromAnn ? ann : peer, fromAnn ? peer : ann, content, post);
    }

    // The last message of every conversation, newest first.
    void postLast(FakeChatState& chat) const
    {
        for (int i = 0; i < kConversations; ++i)
            post(chat, i, countOf(i) - 1);
        for (const QString& peer : peers)
            chat.markRead(ann, peer);
    }
};

template <typename T> bool drive(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    return runEventsUntil([&] { return probe.done(); }, 100'000'000) && probe.succeeded();
}

// The child that fills the store: every message but the last ones (which
// the server also holds, with the same ids), then the last ones, and the
// conversation list as the server answers it.
int fill(const QString& documents, const QString& origin)
{
    FakeMessagingServer server;
    FakeSessionState session{server};
    FakeClock clock(kNewest);
    FakeChatState chat{server, session, clock};
    Profile profile;
    profile.origin = origin;
    profile.ann =
        session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
    const QString bob =
        session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
    session.addUser(QStringLiteral("carol"), QStringLiteral("pw"), QStringLiteral("Carol"));
    profile.peers = Profile::addPeers(session, chat, profile.ann, bob);
    chat.startMessageIdsAt(kFirstId);

    AppDatabase db(documents);
    QList<Message> page;
    int stored = 0;
    const auto flush = [&] {
        if (page.isEmpty())
            return true;
        auto task = MessageDao::upsertMessages(db, page);
        TaskProbe probe(std::move(task));
        if (!runEventsUntil([&] { return probe.done(); }, 100'000'000) || !probe.succeeded() ||
            probe.value().inserted() != page.size())
            return false;
        stored += int(page.size());
        page.clear();
        return true;
    };
    const auto keep = [&](const FakeChatState::Message& m, const QString& peer) {
        Message message = Message::fromServerJson(chat.messageMap(m, profile.ann), peer);
        message.isRead = 1;
        page.append(message);
        return page.size() < 5'000 || flush();
    };
    for (int i = 0; i < kConversations; ++i) {
        for (int k = 0; k + 1 < Profile::countOf(i); ++k) {
            const auto m = profile.post(chat, i, k);
            if (!m || !keep(*m, profile.peers.at(i)))
                return 1;
        }
    }
    const qsizetype before = chat.messages().size();
    profile.postLast(chat);
    for (qsizetype i = before; i < chat.messages().size(); ++i) {
        const FakeChatState::Message& m = chat.messages().at(i);
        if (!keep(m, m.fromUserId == profile.ann ? m.toContactId : m.fromUserId))
            return 1;
    }
    if (!flush() || stored != kMessages)
        return 1;
    QList<Conversation> list;
    for (const QJsonValue& row : chat.conversationList(profile.ann))
        list.append(Conversation::fromServerJson(row.toObject()));
    SystemClock now;
    ConversationDao conversations(db, now);
    if (list.size() != kConversations || !drive(conversations.syncConversations(list)))
        return 1;
    std::printf("%d\n", stored);
    return 0;
}

// An 800 x 600 picture of its own colour and shapes.
QByteArray picture(int n)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor::fromHsv((n * 37) % 360, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((n * 37) % 360, 200, 160));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((n * 71) % 360, 160, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(100 + (n * 53) % 600, 150), 60, 60);
    painter.drawRect(QRectF(0, 420, 800, 180));
    painter.end();
    return pngBytes(image);
}

// Runs until done() holds, then until the window has swapped one more frame.

// Lets the window work for a while of real time (pictures arriving and
// decoding, deferred deletions, work handed to other threads).
void quiet(MainWindowRig& rig, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    rig.runUntil([&] { return clock.elapsed() >= ms; });
}

struct Step {
    QString name;
    Memory memory;
};

void printStep(const Step& step, long floorRss)
{
    std::printf("  %-42s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f", qPrintable(step.name),
                mib(step.memory.rss), megabytes(step.memory.rss), mib(step.memory.anon),
                mib(step.memory.file), mib(step.memory.pss), mib(step.memory.pssAnon));
    if (step.memory.mallocHeld >= 0)
        std::printf(" %7.1f %7.1f", mib(step.memory.mallocHeld), mib(step.memory.mallocFree));
    else
        std::printf(" %7s %7s", "-", "-");
    if (floorRss > 0)
        std::printf(" %6.2f", double(step.memory.rss) / double(floorRss));
    std::printf("\n");
}

// The floor's steps, from its child process.
std::vector<Step> runFloor(const QString& rowsFile)
{
    std::vector<Step> steps;
    QProcess floor;
    floor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    floor.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_memory_floor"),
                {rowsFile});
    if (!floor.waitForFinished(120'000) || floor.exitCode() != 0)
        return steps;
    for (const QByteArray& line : floor.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 6)
            continue;
        steps.push_back({QStringLiteral("floor: ") + QString::fromUtf8(parts.at(0)),
                         {parts.at(1).toLong(), parts.at(2).toLong(), parts.at(3).toLong(),
                          parts.at(4).toLong(), parts.at(5).toLong(), -1, -1}});
    }
    return steps;
}

} // namespace

int main(int argc, char** argv)
{
    tessaro_host::tuneProcessMemory();
    if (argc > 3 && QByteArray(argv[1]) == "--fill") {
        QCoreApplication app(argc, argv);
        return fill(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 20;

    // The pictures come from a server of their own, whose address the
    // child filling the store must know before the window's server starts.
    FakeMessagingServer pictures;
    if (!pictures.start()) {
        std::fprintf(stderr, "the picture server did not start\n");
        return 1;
    }
    MainWindowRig rig;
    rig.desktop = true;
    rig.addPeople();
    Profile profile;
    profile.ann = rig.ann;
    profile.origin = pictures.origin();
    profile.peers = Profile::addPeers(rig.session, rig.chat, rig.ann, rig.bob);
    rig.chat.startMessageIdsAt(kFirstId + kMessages - kConversations);
    profile.postLast(rig.chat);
    for (int n = 0; n < kPictures; ++n) {
        const QByteArray png = picture(n);
        pictures.addRoute(Profile::pictureName(n),
                          [png](const auto&) { return FakeReply::raw(200, png, "image/png"); });
    }

    // The store, filled by a child process into the window's documents folder.
    {
        QElapsedTimer clock;
        clock.start();
        QDir().mkpath(rig.harness.paths().documents());
        QProcess filler;
        filler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        filler.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--fill"), rig.harness.paths().documents(), profile.origin});
        if (!filler.waitForFinished(-1) || filler.exitCode() != 0) {
            std::fprintf(stderr, "the store was not filled\n");
            return 1;
        }
        std::fprintf(stderr, "store filled in %.1f s\n", double(clock.elapsed()) / 1000.0);
    }

    // The floor's rows: the list's titles and last words.
    QTemporaryDir scratch;
    const QString rowsFile = scratch.filePath(QStringLiteral("rows.tsv"));
    {
        QFile rows(rowsFile);
        if (!rows.open(QIODevice::WriteOnly))
            return 1;
        for (const QJsonValue& row : rig.chat.conversationList(rig.ann)) {
            const Conversation c = Conversation::fromServerJson(row.toObject());
            rows.write(c.displayName.toUtf8() + '\t' +
                       QString(c.lastContent).replace(u'\n', u' ').toUtf8() + '\n');
        }
    }
    const std::vector<Step> floor = runFloor(rowsFile);
    if (floor.size() != 2) {
        std::fprintf(stderr, "the floor did not run\n");
        return 1;
    }
    const long floorRss = floor.back().memory.rss;

    std::vector<Step> steps;
    // MEMORY_TRIM=1: malloc gives its free memory back before each
    // measurement (malloc_trim), to show what the process holds that it
    // no longer uses.
    const bool trim = qEnvironmentVariableIntValue("MEMORY_TRIM") == 1;
    const auto take = [&](const QString& name) {
        if (trim)
            malloc_trim(0);
        steps.push_back({name, ownMemory()});
    };
    take(QStringLiteral("before the window (fake server filled)"));

    if (!rig.startBound(1200)) {
        std::fprintf(stderr, "the main window did not start signed in\n");
        return 1;
    }
    quiet(rig, kQuietMs);
    take(QStringLiteral("started signed in"));

    QQuickItem* list = findItem(rig.window(), QStringLiteral("conversationList"));
    if (!list || !untilFrame(rig, rig.window(),
                             [&] { return list->property("count").toInt() == kConversations; })) {
        std::fprintf(stderr, "the list did not show its %d conversations\n", kConversations);
        return 1;
    }
    quiet(rig, kQuietMs);
    take(QStringLiteral("list of 5,000 shown"));

    const auto open = [&] {
        return rig.openChat(rig.bob) && untilFrame(rig, rig.window(), [&] {
                   QQuickItem* l = rig.chatList();
                   return l && l->property("count").toInt() >= 20;
               });
    };
    const auto leave = [&] {
        rig.router().pop();
        return rig.runUntil([&] { return rig.chatPage() == nullptr; });
    };

    if (!open()) {
        std::fprintf(stderr, "the largest chat did not open\n");
        return 1;
    }
    quiet(rig, kQuietMs);
    take(QStringLiteral("first open of the largest chat (30,000)"));
    const QString atFirstOpen = breakdown("first open of the largest chat");

    for (int i = 0; i < kScrollPages; ++i) {
        const int before = rig.chatList()->property("count").toInt();
        rig.scrollToTop();
        if (!untilFrame(rig, rig.window(),
                        [&] { return rig.chatList()->property("count").toInt() > before; })) {
            std::fprintf(stderr, "page %d back did not load\n", i + 1);
            return 1;
        }
    }
    quiet(rig, kQuietMs);
    take(QStringLiteral("scrolled back 500 messages"));

    if (!leave())
        return 1;
    quiet(rig, kQuietMs);
    take(QStringLiteral("left"));

    std::vector<long> opened;
    std::vector<long> left;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!open()) {
            std::fprintf(stderr, "cycle %d: the chat did not open\n", cycle);
            return 1;
        }
        quiet(rig, kQuietMs);
        take(QStringLiteral("cycle %1: opened").arg(cycle));
        opened.push_back(steps.back().memory.rss);
        if (!leave()) {
            std::fprintf(stderr, "cycle %d: the chat did not close\n", cycle);
            return 1;
        }
        quiet(rig, kQuietMs);
        take(QStringLiteral("cycle %1: left").arg(cycle));
        left.push_back(steps.back().memory.rss);
    }

    std::printf(
        "memory at scale: %d conversations, %d stored messages (1 in %d a picture), wide main "
        "window 1200 x 800 (%s, %s renderer)%s, MiB (and VmRSS in MB)\n",
        kConversations, kMessages, kPictureEvery, qgetenv("QT_QPA_PLATFORM").constData(),
        qgetenv("QT_QUICK_BACKEND").isEmpty() ? "default" : qgetenv("QT_QUICK_BACKEND").constData(),
        trim ? ", malloc trimmed before each step" : "");
    std::printf("  %-42s %7s %7s %7s %7s %7s %7s %7s %7s %6s\n", "step", "VmRSS", "MB", "RssAnon",
                "RssFile", "Pss", "PssAnon", "malloc", "free", "/floor");
    for (const Step& step : floor)
        printStep(step, floorRss);
    for (const Step& step : steps)
        printStep(step, floorRss);
    std::printf("%s%s", qPrintable(atFirstOpen), qPrintable(breakdown("after the last cycle")));
    const auto growth = [](const std::vector<long>& v) {
        return 100.0 * double(v.back() - v.at(1)) / double(v.at(1));
    };
    const long first = steps.at(3).memory.rss;
    const long largestOpen = *std::max_element(opened.begin(), opened.end());
    const auto goal = [](const char* what, long kib) {
        std::printf("  %s: %.1f MiB = %.1f MB (goal at most %.0f MB: %s)\n", what, mib(kib),
                    megabytes(kib), kGoalMB, megabytes(kib) <= kGoalMB ? "met" : "not met");
    };
    goal("first open of the largest chat", first);
    goal("largest of the later opens", largestOpen);
    std::printf(
        "  growth from cycle 2 to %d: %+.2f %% after leaving, %+.2f %% after opening (goal at "
        "most 5 %%: %s)\n",
        cycles, growth(left), growth(opened),
        std::max(growth(left), growth(opened)) <= 5.0 ? "met" : "not met");
    rig.stop();
    return 0;
}
