/*
 * Brings a child window from its entry arguments to a visible, answering window.
 * runDesktopChildWindow does the synchronous part: it decodes the arguments, registers the
 * overrides in the window's container and spawns startChildWindow. That coroutine opens the
 * stores, loads the QML root and leaves the native calls to setUpChildWindow. The overrides must
 * be registered before the spawn, because both coroutines read the root from that container. A
 * failed store, translation or QML load closes the window through its hub.
 */
#include "core/platform/desktop_child_window.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/desktop_child_root.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_native.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/store/credential_store.h"
#include "core/store/melodeck_store.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"


namespace tessaro {
namespace {

// args and title are taken by value so that they live in the coroutine frame; context is only a
// reference, so each await goes through the guard.
QCoro::Task<> setUpChildWindow(WindowContext& context, DesktopWindowArgs args, QString title)
{
    OwnerGuard guard(&context);
    const QSize size = childWindowSize(args);
    DesktopWindowNative& native = context.container().read(desktopWindowNativeProvider);
    // Created hidden: the window appears only when it is titled, sized and centred.
    co_await guard(native.setTitle(title));
    // DesktopWindowNative logs a WindowChannelError instead of passing it on, so a refused title
    // or size does not keep show() from running.
    co_await guard(native.setSize(size.width(), size.height()));
    co_await guard(native.center());
    co_await guard(native.show());
    if (context.isClosed())
        co_return;
    logEvent(logtag::window, desktopWindowKindName(args.kind) +
                                 QStringLiteral(" 窗口就绪：title=") + title +
                                 QStringLiteral(" id=") + args.id);
    // Comes last, so the main window's calls are answered only after the show() step.
    context.container().read(desktopChildRootProvider).installHandler();
}

// The preference store, the music store and the translations, then the root.
// A window whose stores or translations cannot be opened does not start.
QCoro::Task<> startChildWindow(WindowContext& context, DesktopWindowArgs args)
{
    OwnerGuard guard(&context);
    WindowContainer& c = context.container();
    try {
        co_await guard(c.read(credentialStoreProvider).init());
        co_await guard(c.read(melodeckStoreProvider).init());
        LocaleController& locale = c.read(localeProvider);
        c.read(appI18nProvider).load(locale.storedLanguage().value_or(locale.systemLocaleCode()));
    } catch (const OwnerGone&) {
        // Caught ahead of the std::exception branch, which uses context: with the owner gone that
        // reference must not be touched.
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::window, QStringLiteral("子窗口起不来（存储或翻译）：") +
                                     QString::fromUtf8(e.what()));
        if (WindowHub* hub = context.hub())
            hub->close(context.id());
        co_return;
    }
    if (context.isClosed())
        co_return;

    DesktopChildRoot& root = c.read(desktopChildRootProvider);
    const bool phonePages = args.kind != DesktopWindowKind::Web && args.kind != DesktopWindowKind::Call;
    const QString error = context.loadRoot(
        QStringLiteral("qml/ChildWindowRoot.qml"),
        {{QStringLiteral("kind"), desktopWindowKindName(args.kind)},
         {QStringLiteral("shellWrapped"), phonePages},
         {QStringLiteral("columnWidth"), childWindowSize(args).width()}});
    if (!error.isEmpty()) {
        logEvent(logtag::window, QStringLiteral("子窗口加载失败：") + error);
        if (WindowHub* hub = context.hub())
            hub->close(context.id());
        co_return;
    }
    // Opened while the window is still hidden, so the article is already requested when show()
    // runs.
    if (args.kind == DesktopWindowKind::Article && !args.id.isEmpty())
        root.openArticle(args.id, args.card);
    co_await guard(setUpChildWindow(context, args, root.ruleTitle()));
}

} // namespace

// A title argument wins for every kind. A web window without one takes its host, even an empty
// one; article, news and melodeck windows share the translated text.
QString childWindowTitle(const DesktopWindowArgs& args, const Translate& translate)
{
    if (!args.title.isEmpty())
        return args.title;
    if (args.kind == DesktopWindowKind::Web)
        return webWindowTitleOf(args.url);
    if (args.kind == DesktopWindowKind::Call)
        return QStringLiteral("Tessaro");
    return translate(QStringLiteral("melodeck.title"), {});
}

QSize childWindowSize(const DesktopWindowArgs& args)
{
    switch (args.kind) {
    case DesktopWindowKind::Article:
        return {560, 720};
    case DesktopWindowKind::Melodeck:
        return {520, 700};
    case DesktopWindowKind::News:
        return {560, 760};
    case DesktopWindowKind::Web:
        return {1000, 720};
    case DesktopWindowKind::Call:
        return args.video ? QSize(600, 700) : QSize(420, 620);
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn about
    // a kind that has no size.
    return {560, 720};
}

void overrideChildWindowValues(WindowContainer& container, DesktopWindowKind kind)
{
    container.overrideValue(desktopFeaturesProvider, false);
    container.overrideValue(desktopShellProvider, true);
    // The provider's own default follows desktopFeaturesProvider, which is false here, so without
    // this line the link window would be off.
    container.overrideValue(desktopLinkWindowProvider, true);
    if (kind == DesktopWindowKind::Web)
        container.overrideValue(webWindowHostProvider, true);
}

bool runDesktopChildWindow(WindowContext& context)
{
    const std::optional<DesktopWindowArgs> args = windowArgsOf(context.args());
    if (!args)
        return false;
    WindowContainer& c = context.container();
    overrideChildWindowValues(c, args->kind);
    // The factory keeps its own copy of the arguments because it can run after this function has
    // returned.
    c.override(desktopChildRootProvider, [args = *args](WindowContainer& container) {
        return std::make_unique<DesktopChildRoot>(container, args);
    });
    // The window's pages navigate on its own router.
    c.override(appRouterProvider, [](WindowContainer& container) -> std::unique_ptr<AppRouter> {
        return container.read(desktopChildRootProvider).makeRouter();
    });
    spawn(startChildWindow(context, *args), logtag::window.toString());
    return true;
}

} // namespace tessaro
