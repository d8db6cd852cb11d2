#include "core/platform/desktop_child_window.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/native_window_side.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/store/credential_store.h"
#include "core/store/melodeck_store.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <array>

namespace tessaro {
namespace {

// One native window call whose failure is logged and otherwise ignored: a
// window without its native side still opens, untitled and unsized.
QCoro::Task<> guardedNativeCall(WindowContext& context, QString method, QVariant args)
{
    try {
        QCoro::Task<QVariant> call =
            context.invokeNative(nativechannel::childWindow.toString(), method, args);
        co_await std::move(call);
    } catch (const WindowChannelError& e) {
        // A window that closed meanwhile has nothing left to set up or report.
        if (e.code() != WindowChannelError::Code::ChannelUnregistered)
            logEvent(logtag::window,
                     QStringLiteral("native 动作失败（忽略）：") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> setUpChildWindow(WindowContext& context, DesktopWindowArgs args, QString title)
{
    OwnerGuard guard(&context);
    const QSize size = childWindowSize(args);
    // Created hidden: the window appears only when it is titled, sized and centred.
    const std::array<std::pair<QString, QVariant>, 4> steps = {{
        {QStringLiteral("setTitle"), title},
        {QStringLiteral("setSize"), QVariantMap{{QStringLiteral("w"), double(size.width())},
                                                {QStringLiteral("h"), double(size.height())}}},
        {QStringLiteral("center"), QVariant()},
        {QStringLiteral("show"), QVariant()},
    }};
    for (const auto& [method, value] : steps) {
        QCoro::Task<> step = guardedNativeCall(context, method, value);
        co_await std::move(step);
        guard.check();
        if (context.isClosed())
            co_return;
    }
    logEvent(logtag::window, desktopWindowKindName(args.kind) +
                                 QStringLiteral(" 窗口就绪：title=") + title +
                                 QStringLiteral(" id=") + args.id);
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

    const QString error =
        context.loadRoot(QStringLiteral("qml/ChildWindowPlaceholder.qml"),
                         {{QStringLiteral("kind"), desktopWindowKindName(args.kind)}});
    if (!error.isEmpty()) {
        logEvent(logtag::window, QStringLiteral("子窗口加载失败：") + error);
        if (WindowHub* hub = context.hub())
            hub->close(context.id());
        co_return;
    }
    const QString title = childWindowTitle(args, c.read(appI18nProvider).translator());
    co_await guard(setUpChildWindow(context, args, title));
}

} // namespace

QString childWindowTitle(const DesktopWindowArgs& args, const Translate& translate)
{
    if (!args.title.isEmpty())
        return args.title;
    if (args.kind == DesktopWindowKind::Web)
        return webWindowTitleOf(args.url);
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
    return {560, 720};
}

void overrideChildWindowValues(WindowContainer& container, DesktopWindowKind kind)
{
    container.overrideValue(desktopFeaturesProvider, false);
    container.overrideValue(desktopShellProvider, true);
    container.overrideValue(desktopLinkWindowProvider, true);
    if (kind == DesktopWindowKind::Web)
        container.overrideValue(webWindowHostProvider, true);
}

bool runDesktopChildWindow(WindowContext& context)
{
    const std::optional<DesktopWindowArgs> args = windowArgsOf(context.args());
    if (!args)
        return false;
    overrideChildWindowValues(context.container(), args->kind);
    spawn(startChildWindow(context, *args), logtag::window.toString());
    return true;
}

} // namespace tessaro
