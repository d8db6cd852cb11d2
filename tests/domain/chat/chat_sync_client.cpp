// A client process for the crash tests: a main window's chat sync (real-time
// connection, catch-up, repositories, the chat store) against the server of
// TESSARO_SERVER, with its store under a given folder, so the test can kill
// it and start it again on the same data.
//
// Usage: chat_sync_client <data folder> <user id> <token>
// The credential store does not outlive a process here, so every start signs
// in from the arguments before it connects.

#include "chat_side_stack.h"
#include "core/config/app_config.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kTag = QStringLiteral("[测试客户端]");

struct Client {
    ChatSideStack stack;
    QString userId;
    QString token;

    Client(const QString& root, QString user, QString tokenText)
        : stack(AppPaths::under(root)), userId(std::move(user)), token(std::move(tokenText))
    {}

    QCoro::Task<> run()
    {
        co_await stack.open(AppConfig::resolve(qgetenv("TESSARO_SERVER")), userId, token);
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
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: chat_sync_client <data folder> <user id> <token>\n");
        return 2;
    }
    Client client(args.at(1), args.at(2), args.at(3));
    spawn(client.run(), kTag);
    return QCoreApplication::exec();
}
