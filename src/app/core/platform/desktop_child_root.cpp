/*
 * Runs the inside of one child window: which pages it may show, which calls it answers, and how
 * its title and its closing follow its tabs. The constructor fills the route table that makeRouter
 * builds on. installHandler registers a channel handler that leads to handle, which opens a tab or
 * an article or answers a ping. In a web window each change of the tab controller reaches
 * followTabs, which sets the window's title or closes the window after the last tab.
 */
#include "core/platform/desktop_child_root.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_child_window.h"
#include "core/platform/desktop_window_native.h"
#include "core/platform/web_tabs_controller.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/resume_later.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>
#include <coroutine>

namespace tessaro {
namespace {

constexpr QStringView kDetailPath = u"/news/detail";
constexpr QStringView kWebViewPath = u"/mine/webview";

// Resumes the coroutine on the next turn of the event loop.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { resumeLater({h}); }
    void await_resume() const noexcept {}
};

// Paths that the news and melodeck kinds keep beside their own prefix, so a link can open inside
// the same window.
bool isLinkRoute(const QString& path)
{
    return path == kWebViewPath || path == u"/mine/linkConfirm" || path == u"/mine/linkBlocked";
}

} // namespace

// Article and news windows both start on the index; a requested article is put on top of it by
// openArticle.
QString childWindowStartRoute(DesktopWindowKind kind)
{
    switch (kind) {
    case DesktopWindowKind::Article:
    case DesktopWindowKind::News:
        return QStringLiteral("/news/index");
    case DesktopWindowKind::Melodeck:
        return QStringLiteral("/melodeck/index");
    case DesktopWindowKind::Web:
        return kWebViewPath.toString();
    case DesktopWindowKind::Call:
        return QStringLiteral("/message/call");
    }
    return {};
}

// The filter the constructor applies to the main table: "/news/detail" stays in an Article window
// and is dropped from a Melodeck one, while "/mine/webview" stays in both.
bool childWindowHasRoute(DesktopWindowKind kind, const QString& path)
{
    switch (kind) {
    case DesktopWindowKind::Article:
    case DesktopWindowKind::News:
        return path.startsWith(u"/news/") || isLinkRoute(path);
    case DesktopWindowKind::Melodeck:
        return path.startsWith(u"/melodeck/") || isLinkRoute(path);
    case DesktopWindowKind::Web:
        return false; // its one route is its own (the tab window)
    case DesktopWindowKind::Call:
        return path == u"/message/call";
    }
    return false;
}

// A web window gets a table with its single route and returns early; the other kinds filter the
// full table.
DesktopChildRoot::DesktopChildRoot(WindowContainer& container, DesktopWindowArgs args,
                                   QObject* parent)
    : QObject(parent), container_(container), args_(std::move(args))
{
    if (args_.kind == DesktopWindowKind::Web) {
        // A child of this root, so it ends with it. The route builder below holds only the raw
        // pointer and must not run after that.
        tabs_ = new WebTabsController(args_.title, args_.url, this);
        WebTabsController* tabs = tabs_;
        routes_.add(RouteEntry{kWebViewPath.toString(),
                               [tabs](const RouteLocation&, const QVariant&) {
                                   return RouteView{
                                       QStringLiteral("DesktopWebWindow"),
                                       {{QStringLiteral("tabs"), QVariant::fromValue<QObject*>(tabs)}},
                                       {}};
                               },
                               {}});
        connect(tabs_, &WebTabsController::changed, this, &DesktopChildRoot::followTabs);
        return;
    }
    // The main window's table, cut down to this kind's routes.
    RouteRegistry all;
    RouteContribution::applyAll(all, container_);
    const QStringList paths = all.paths();
    for (const QString& path : paths) {
        if (!childWindowHasRoute(args_.kind, path))
            continue;
        // The path came from the same table, so find has an entry to dereference. It is copied
        // because the redirect is changed next.
        RouteEntry entry = *all.find(path);
        // A child window has no session and no desktop layout to redirect for.
        entry.redirect = {};
        routes_.add(std::move(entry));
    }
    // The call window's one page is the window itself, not the main window's call page.
    if (args_.kind == DesktopWindowKind::Call)
        routes_.setComponent(QStringLiteral("/message/call"), QStringLiteral("DesktopCallWindow"));
}

DesktopChildRoot::~DesktopChildRoot() = default;

// Worked out from the window's arguments on each call; it stands in where no tab or caller
// supplies a title.
QString DesktopChildRoot::ruleTitle() const
{
    return childWindowTitle(args_, container_.read(appI18nProvider).translator());
}

std::unique_ptr<StackRouter> DesktopChildRoot::makeRouter()
{
    return std::make_unique<StackRouter>(routes_, childWindowStartRoute(args_.kind));
}

void DesktopChildRoot::installHandler()
{
    WindowContext* context = container_.context();
    // A call window gets no handler, and without a context there is nothing to register with.
    if (!context || args_.kind == DesktopWindowKind::Call)
        return;
    // The context may keep the handler longer than this root lives. A call that arrives then fails
    // with ChannelUnregistered instead of reaching a destroyed object.
    QPointer<DesktopChildRoot> self(this);
    context->setChannelHandler(
        QStringLiteral("tessaro/window/") + desktopWindowKindName(args_.kind),
        [self](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
            if (!self)
                throw WindowChannelError(WindowChannelError::Code::ChannelUnregistered,
                                         QStringLiteral("窗口已关"));
            co_return co_await self->handle(method, args);
        });
}

// Method and arguments are taken by value, so they stay in this coroutine's frame while an article
// call waits.
QCoro::Task<QVariant> DesktopChildRoot::handle(QString method, QVariant args)
{
    const QVariantMap values = args.toMap();
    const QVariantMap ok{{QStringLiteral("ok"), true}};
    if (method == u"open_article") {
        co_return co_await openArticleCall(values);
    }
    if (method == u"open_url") {
        const QString url = values.value(QStringLiteral("url")).toString();
        // An empty address, or a window without tabs, opens nothing and is still answered with ok.
        if (!url.isEmpty() && tabs_)
            tabs_->open(values.value(QStringLiteral("title")).toString(), url);
        co_return ok;
    }
    if (method == u"ping") {
        QString title;
        // Prefers the active tab's name; without tabs, without an active one or with an empty
        // name, the answer carries ruleTitle.
        if (tabs_) {
            if (const std::optional<WebTab> active = tabs_->active())
                title = active->shownName();
        }
        co_return QVariantMap{{QStringLiteral("kind"), desktopWindowKindName(args_.kind)},
                              {QStringLiteral("title"), title.isEmpty() ? ruleTitle() : title}};
    }
    throw WindowChannelError::notImplemented(QStringLiteral("窗口不认识这个调用：") + method);
}

QCoro::Task<QVariant> DesktopChildRoot::openArticleCall(QVariantMap values)
{
    const QVariantMap ok{{QStringLiteral("ok"), true}};
    const QString id = values.value(QStringLiteral("id")).toString();
    // A request without an id is acknowledged before the title is touched, so the window stays as
    // it was.
    if (id.isEmpty())
        co_return ok;
    std::optional<NewsCard> card;
    const QVariant cardValue = values.value(QStringLiteral("card"));
    // The card is optional: anything but a map leaves it empty, and the article is opened by its
    // id alone.
    if (cardValue.typeId() == QMetaType::QVariantMap)
        card = NewsCard::fromExt(QJsonObject::fromVariantMap(cardValue.toMap()));
    // Tests for the key, not for an empty text: a title sent as "" is set as it is, and only a
    // missing one gives ruleTitle.
    const QString title = values.contains(QStringLiteral("title"))
                              ? values.value(QStringLiteral("title")).toString()
                              : ruleTitle();
    OwnerGuard guard(this);
    co_await guard(container_.read(desktopWindowNativeProvider).setTitle(title));
    co_await NextTurn{};
    // The wait for the next turn does not go through the guard, so the root may have ended
    // meanwhile; this must come before openArticle uses the container.
    guard.check();
    openArticle(id, card);
    co_return ok;
}

void DesktopChildRoot::followTabs()
{
    // Once closing has begun, further tab changes must neither set a title nor ask for a second
    // close.
    if (!tabs_ || closing_)
        return;
    constexpr QStringView tag = u"[网页窗]";
    if (tabs_->isEmpty()) {
        // Set before the close is started, since a change signalled during it would otherwise
        // enter this branch again.
        closing_ = true;
        logEvent(tag, QStringLiteral("标签关光了，这扇窗跟着关"));
        spawn(container_.read(desktopWindowNativeProvider).close(), logtag::window.toString());
        return;
    }
    const std::optional<WebTab> active = tabs_->active();
    if (!active)
        return;
    logEvent(tag, QString::number(tabs_->tabs().size()) + QStringLiteral(" 个标签，当前=") +
                      active->shownName());
    spawn(container_.read(desktopWindowNativeProvider).setTitle(active->shownName()),
          logtag::window.toString());
}

void DesktopChildRoot::openArticle(const QString& id, const std::optional<NewsCard>& card)
{
    AppRouter& router = container_.read(appRouterProvider);
    // Encoding keeps the id a single query value: "a&b" becomes "a%26b" and cannot start a second
    // parameter. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    const QString location =
        QStringLiteral("/news/detail?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    const QVariant extra = card ? QVariant::fromValue(*card) : QVariant();
    // Keeps one detail page on the stack: with index and article A open, asking for B gives index
    // and B, so going back leads to the index.
    if (router.currentPath() == kDetailPath)
        router.replace(location, extra);
    else
        router.push(location, extra);
}

// The factory throws because a root needs the window's arguments, which the container passed to it
// does not supply here.
const Provider<DesktopChildRoot> desktopChildRootProvider{
    QStringLiteral("desktopChildRoot"),
    [](WindowContainer&) -> std::unique_ptr<DesktopChildRoot> {
        throw std::logic_error("desktopChildRoot: only a child window has a root");
    }};

} // namespace tessaro
