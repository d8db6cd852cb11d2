/*
 * Opens the desktop child windows and keeps one of a kind in use by asking the windows themselves
 * instead of remembering ids. Each open call packs its arguments into a descriptor and spawns
 * open(), which pings the listed windows of that kind and hands the first that answers the new
 * content, or else creates a window from the encoded descriptor. The port passes calls on to the
 * hub. Failures end in the log, while the service going away during a wait ends open() silently. A
 * container without a hub gets a service that just logs the request.
 */
#include "core/platform/desktop_window_service.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QJsonObject>
#include <typeinfo>

namespace tessaro {
namespace {

// The kind's name ends the channel name, so windows of one kind share a channel and the window id
// passed to invoke tells them apart.
QString channelOf(DesktopWindowKind kind)
{
    return QStringLiteral("tessaro/window/") + desktopWindowKindName(kind);
}

// Reads what() as UTF-8, so that Chinese text in a message reaches the log whole.
QString serviceErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// A window outside any hub (a bare container) has no windows to open.
class NoWindowsService final : public DesktopWindowService {
public:
    void openNews(const QString& title) override { refuse(DesktopWindowKind::News, title); }
    void openMelodeck(const QString& title) override { refuse(DesktopWindowKind::Melodeck, title); }
    void openArticle(const QString&, const QString& title, const std::optional<NewsCard>&) override
    {
        refuse(DesktopWindowKind::Article, title);
    }
    void openWeb(const QString& title, const QString&) override
    {
        refuse(DesktopWindowKind::Web, title);
    }

private:
    static void refuse(DesktopWindowKind kind, const QString& title)
    {
        logEvent(logtag::window, QStringLiteral("开 ") + desktopWindowKindName(kind) +
                                     QStringLiteral(" 窗口失败：这扇窗不在窗口服务里：") + title);
    }
};

} // namespace

QList<WindowInfo> HubMultiWindowPort::list()
{
    return hub_.list();
}

bool HubMultiWindowPort::show(int id)
{
    return hub_.show(id);
}

int HubMultiWindowPort::create(const QString& argumentText)
{
    return hub_.create(argumentText);
}

QCoro::Task<QVariant> HubMultiWindowPort::invoke(int id, const QString& channel,
                                                 const QString& method, const QVariant& args,
                                                 std::optional<qint64> timeoutMs)
{
    return hub_.invoke(scheduler_, id, channel, method, args, timeoutMs);
}

MultiWindowDesktopWindowService::MultiWindowDesktopWindowService(
    std::unique_ptr<MultiWindowPort> windows, QObject* parent)
    : QObject(parent), windows_(std::move(windows))
{
}

void MultiWindowDesktopWindowService::openNews(const QString& title)
{
    DesktopWindowArgs args;
    args.kind = DesktopWindowKind::News;
    args.title = title;
    spawn(open(std::move(args)), logtag::window.toString());
}

void MultiWindowDesktopWindowService::openMelodeck(const QString& title)
{
    DesktopWindowArgs args;
    args.kind = DesktopWindowKind::Melodeck;
    args.title = title;
    spawn(open(std::move(args)), logtag::window.toString());
}

void MultiWindowDesktopWindowService::openArticle(const QString& id, const QString& title,
                                                  const std::optional<NewsCard>& shared)
{
    DesktopWindowArgs args;
    args.kind = DesktopWindowKind::Article;
    args.id = id;
    args.title = title;
    args.card = shared;
    spawn(open(std::move(args)), logtag::window.toString());
}

void MultiWindowDesktopWindowService::openWeb(const QString& title, const QString& url)
{
    DesktopWindowArgs args;
    args.kind = DesktopWindowKind::Web;
    args.title = title;
    args.url = url;
    spawn(open(std::move(args)), logtag::window.toString());
}

// Tries the windows one after another in list order and returns the first that answers. The time
// limit counts for each window: two silent ones cost up to 1600 ms before the caller gets nullopt
// and creates a new one.
QCoro::Task<std::optional<int>> MultiWindowDesktopWindowService::findLiveWindow(
    DesktopWindowKind kind)
{
    // The service can be destroyed while a ping is pending; the guarded await then ends with
    // OwnerGone, which is left for open() to catch.
    OwnerGuard guard(this);
    const QList<WindowInfo> windows = windows_->list();
    for (const WindowInfo& window : windows) {
        const std::optional<DesktopWindowArgs> args = DesktopWindowArgs::decode(window.arguments);
        // A window whose arguments do not decode is passed over like one of another kind, without
        // a ping or a log line.
        if (!args || args->kind != kind)
            continue;
        // The try stands inside the loop, so a failed ping costs one log line and the search goes
        // on.
        try {
            windows_->show(window.id);
            co_await guard(windows_->invoke(window.id, channelOf(kind), QStringLiteral("ping"),
                                            {}, kPingTimeoutMs));
            co_return window.id;
        } catch (const WindowChannelError& e) {
            logEvent(logtag::window, QStringLiteral("那颗 ") + desktopWindowKindName(kind) +
                                         QStringLiteral(" 窗口叫不出来了，当作已经关掉：") +
                                         serviceErrorText(e));
        }
    }
    co_return std::nullopt;
}

// args refers to the descriptor in the frame of open(), which stays valid because open() waits for
// this task.
QCoro::Task<> MultiWindowDesktopWindowService::handOver(int id, const DesktopWindowArgs& args)
{
    OwnerGuard guard(this);
    QString method;
    QVariantMap values;
    QString failure;
    if (args.kind == DesktopWindowKind::Article) {
        method = QStringLiteral("open_article");
        values = {{QStringLiteral("id"), args.id}, {QStringLiteral("title"), args.title}};
        // Without a card the key is left out, so the receiver must accept an article with only id
        // and title.
        if (args.card)
            values.insert(QStringLiteral("card"), args.card->toExt().toVariantMap());
        failure = QStringLiteral("让文章窗换一篇失败（忽略）：");
    } else if (args.kind == DesktopWindowKind::Web) {
        method = QStringLiteral("open_url");
        values = {{QStringLiteral("url"), args.url}, {QStringLiteral("title"), args.title}};
        failure = QStringLiteral("让网页窗换个地址失败（忽略）：");
    } else {
        // The news and music windows keep what they show.
        co_return;
    }
    try {
        // Unlike the ping, this call passes no time limit. A refusal is logged and dropped here,
        // so open() does not create a second window for it.
        co_await guard(windows_->invoke(id, channelOf(args.kind), method, values, std::nullopt));
    } catch (const WindowChannelError& e) {
        logEvent(logtag::window, failure + serviceErrorText(e));
    }
}

// Takes the descriptor by value: the coroutine can outlive the call that spawned it, and the
// strings that caller passed by reference.
QCoro::Task<> MultiWindowDesktopWindowService::open(DesktopWindowArgs args)
{
    OwnerGuard guard(this);
    const QString kind = desktopWindowKindName(args.kind);
    try {
        const std::optional<int> live = co_await guard(findLiveWindow(args.kind));
        if (live) {
            windows_->show(*live);
            co_await guard(handOver(*live, args));
            co_return;
        }
        if (windows_->create(args.encode()) < 0) {
            logEvent(logtag::window, QStringLiteral("开 ") + kind +
                                         QStringLiteral(" 窗口失败：新窗口没起来"));
            co_return;
        }
        logEvent(logtag::window, QStringLiteral("开了 ") + kind + QStringLiteral(" 窗口：") + args.title);
    } catch (const OwnerGone&) {
        co_return;
    } catch (const std::exception& e) {
        // No stack trace exists for a C++ exception here: the error's kind and text.
        logEvent(logtag::window, QStringLiteral("开 ") + kind + QStringLiteral(" 窗口失败：") +
                                     serviceErrorText(e) + u'\n' + QString::fromLatin1(typeid(e).name()));
    }
}

const Provider<DesktopWindowService> desktopWindowServiceProvider{
    QStringLiteral("desktopWindowService"),
    [](WindowContainer& c) -> std::unique_ptr<DesktopWindowService> {
        WindowContext* context = c.context();
        // The port made below keeps references to the hub and the scheduler, so both must outlive
        // the service.
        if (!context || !context->hub())
            return std::make_unique<NoWindowsService>();
        return std::make_unique<MultiWindowDesktopWindowService>(
            std::make_unique<HubMultiWindowPort>(*context->hub(), c.read(schedulerProvider)));
    }};

} // namespace tessaro
