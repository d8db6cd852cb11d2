/*
 * Shows the screen-share picker as a sheet over the calling item and hands the answer back through
 * a coroutine. The provider gathers the window's sources and scheduler and one PickerSheets; each
 * call of the provided function packs these into services for showScreenSharePicker, whose sheet
 * function leads to showPickerSheet. That coroutine gives the model to the launcher, takes the
 * sheet component from it and waits on the overlay. The launcher is kept between calls, so its
 * picker property is set before a sheet opens and cleared after it closes.
 */
#include "features/call/screen_share_picker_provider.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/qml_views.h"
#include "core/util/log.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace tessaro {
namespace {

// The sheet's content reads the picker being shown from the launcher, a
// QML object of the window's engine made on the first opening.
struct PickerSheets {
    std::shared_ptr<OverlayPresenter> overlay;
    // Turns null by itself when the engine destroys the launcher, so launcherFor makes a new one
    // instead of returning a dangling pointer.
    QPointer<QObject> launcher;
};

QObject* launcherFor(PickerSheets& sheets, QQuickItem* context)
{
    if (sheets.launcher)
        return sheets.launcher;
    QQmlEngine* engine = engineOf(context);
    if (!engine)
        return nullptr;
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/Tessaro/features/call/ScreenSharePickerLauncher.qml")));
    QObject* launcher = component.create();
    if (!launcher) {
        logEvent(u"[通话]", QStringLiteral("无法创建屏幕共享选择面板：") + component.errorString());
        return nullptr;
    }
    // The engine owns it, so it outlives every sheet of the window.
    launcher->setParent(engine);
    sheets.launcher = launcher;
    return launcher;
}

// The shared_ptr comes by value, so the coroutine's frame keeps the overlay alive while it is
// suspended. A context already gone, or a launcher that can't be made, answers nullopt without
// showing anything.
QCoro::Task<std::optional<QVariant>> showPickerSheet(std::shared_ptr<PickerSheets> sheets,
                                               QPointer<QQuickItem> context,
                                               ScreenSharePickerModel* model)
{
    QObject* launcher = context ? launcherFor(*sheets, context.data()) : nullptr;
    if (!launcher)
        co_return std::nullopt;
    // The launcher can be destroyed during the wait below; the raw pointer would not show that.
    const QPointer<QObject> held = launcher;
    launcher->setProperty("picker", QVariant::fromValue(model));
    auto* content = launcher->property("sheet").value<QQmlComponent*>();
    SheetOptions options;
    options.maxSize = QSizeF(420, -1);
    const std::optional<QVariant> answer =
        co_await sheets->overlay->showAppSheet(context.data(), content, QColor(Qt::white), options);
    if (held)
        held->setProperty("picker", QVariant::fromValue<ScreenSharePickerModel*>(nullptr));
    co_return answer;
}

} // namespace

const Provider<ScreenSharePickerFunction> screenSharePickerProvider{
    QStringLiteral("screenSharePicker"), [](WindowContainer& c) {
        ScreenShareSources& sources = c.read(screenShareSourcesProvider);
        Scheduler& scheduler = c.read(schedulerProvider);
        auto sheets = std::make_shared<PickerSheets>();
        sheets->overlay = std::make_shared<OverlayPresenter>(c.read(appI18nProvider), scheduler);
        sheets->overlay->setDesktopFeatures(c.read(desktopFeaturesProvider));
        // Sources and scheduler are captured by reference and must outlive the function, while the
        // sheets are shared with it.
        return std::make_unique<ScreenSharePickerFunction>(
            [&sources, &scheduler, sheets](QPointer<QQuickItem> context, Translate translate,
                                           bool allowAudio) {
                ScreenSharePickerServices services;
                services.sources = &sources;
                services.scheduler = &scheduler;
                services.translate = std::move(translate);
                services.sheet = [sheets](QQuickItem* view, ScreenSharePickerModel* model) {
                    return showPickerSheet(sheets, view, model);
                };
                return showScreenSharePicker(std::move(context), std::move(services), allowAudio);
            });
    }};

} // namespace tessaro
