// A client process for the crash tests: a main window's chat sync (real-time
// connection, catch-up, repositories, the chat store) against the server of
// TESSARO_SERVER, with its store under a given folder, so the test can kill
// it and start it again on the same data.
//
// Usage: chat_sync_client <data folder> <user id> <token> [pause]
// With "pause", the first pushed message to be written logs
// "TEST PAUSE before commit <msg_id>" and is never written (its turn stays
// taken, so nothing after it is either) until the test kills the process.
// The credential store does not outlive a process here, so every start signs
// in from the arguments before it connects.

#include "chat_side_stack.h"
#include "core/config/app_config.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <coroutine>
#include <cstdio>
#include <memory>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kTag = QStringLiteral("[测试客户端]");

// An awaiter that never resumes its coroutine.
struct Halt {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

QCoro::Task<> haltBeforeWrite(Message message)
{
    logEvent(kTag, QStringLiteral("TEST PAUSE before commit ") + message.msgId.value_or(QString()));
    co_await Halt{};
}

struct Client {
    ChatSideStack stack;
    QString userId;
    QString token;
    bool pause = false;

    Client(const QString& root, QString user, QString tokenText, bool pauseBeforeWrite)
        : stack(AppPaths::under(root)), userId(std::move(user)), token(std::move(tokenText)),
          pause(pauseBeforeWrite)
    {}

    QCoro::Task<> run()
    {
        co_await stack.open(AppConfig::resolve(qgetenv("TESSARO_SERVER")), userId, token);
        if (pause)
            stack.sync->setBeforeWrite(
                [](const Message& message) { return haltBeforeWrite(message); });
        stack.sync->start();
        stack.ws->start();
        logEvent(kTag, QStringLiteral("started"));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool pause = args.size() == 5 && args.at(4) == u"pause";
    if (args.size() != 4 && !pause) {
        std::fprintf(stderr, "usage: chat_sync_client <data folder> <user id> <token> [pause]\n");
        return 2;
    }
    Client client(args.at(1), args.at(2), args.at(3), pause);
    spawn(client.run(), kTag);
    return QCoreApplication::exec();
}
