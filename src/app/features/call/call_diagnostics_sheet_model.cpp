/*
 * Feeds a QML sheet with the text lines of the latest call diagnostics snapshot. componentComplete
 * reads the window's services and hands them to attach, which tracks the controller slot; follow
 * subscribes to whichever controller is current, and take stores each snapshot and emits changed,
 * so that the getters format their lines afresh from the stored copy. Copying and exporting build
 * their text from that same copy. What lies outside the model is reached through std::function
 * members that are tested before use, so an unset one is skipped.
 */
#include "features/call/call_diagnostics_sheet_model.h"

#include "core/i18n/app_i18n.h"
#include "core/media/media_saver.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/ui/notice_bus.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/app_paths.h"
#include "core/util/diag_dump.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "features/call/call_diagnostics_format.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace tessaro {

namespace {
constexpr QStringView kDiagnosticsSheetTag = u"[通话]";
}

// The lambdas keep raw pointers to services read from the container, so the result must not be
// called once those services are gone.
CallDiagnosticsSheetServices CallDiagnosticsSheetServices::from(WindowContainer& c)
{
    CallDiagnosticsSheetServices s;
    AppI18n* i18n = &c.read(appI18nProvider);
    NoticeBus* bus = &c.read(noticeBusProvider);
    const Clock* clock = &c.read(clockProvider);
    MediaSaver* saver = &c.read(mediaSaverProvider);
    s.translate = [i18n](const QString& key, const TranslateParams& params) {
        // A lookup that throws yields the bare key, which keeps the exception out of the QML
        // property read that asked for the text.
        try {
            return i18n->t(key, params);
        } catch (const std::exception&) {
            return key;
        }
    };
    s.setClipboard = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    // The documents folder is read once, when the services are built; the clock is asked anew at
    // each dump.
    s.writeDump = [clock, documents = c.read(appPathsProvider).documents()](const QString& text) {
        return writeTextDump(text, documents, *clock);
    };
    s.toast = [bus](const QString& text) { bus->toast(text); };
    s.toastWithAction = [bus](const QString& text, const QString& action, std::function<void()> run) {
        bus->toastWithAction(text, action, std::move(run));
    };
    s.openFile = [saver](const QString& path) {
        spawn(saver->openLocalFile(path), QStringLiteral("call diagnostics open"));
    };
    return s;
}

CallDiagnosticsSheetModel::CallDiagnosticsSheetModel(QObject* parent) : QObject(parent) {}

CallDiagnosticsSheetModel::~CallDiagnosticsSheetModel() = default;

void CallDiagnosticsSheetModel::componentComplete()
{
    // A model that was already attached by hand keeps its own services and slot.
    if (slot_)
        return;
    QQmlEngine* engine = qmlEngine(this);
    WindowContext* context = WindowContext::of(engine);
    if (!context)
        return;
    try {
        WindowContainer& c = context->container();
        AppI18n& i18n = c.read(appI18nProvider);
        connect(&i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
        // Owned by the engine: a sheet still open when this goes answers
        // into a presenter that still exists.
        overlays_ = new OverlayPresenter(i18n, c.read(schedulerProvider), engine);
        overlays_->setDesktopFeatures(c.read(desktopFeaturesProvider));
        attach(CallDiagnosticsSheetServices::from(c), c.read(callControllerProvider));
    } catch (const std::exception& e) {
        logEvent(kDiagnosticsSheetTag, QStringLiteral("诊断面板接不上通话控制器：") + QString::fromUtf8(e.what()));
    }
}

void CallDiagnosticsSheetModel::attach(CallDiagnosticsSheetServices services, CallControllerSlot& slot)
{
    services_ = std::move(services);
    slot_ = &slot;
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    // The signal reports only later changes, so a controller that is already current has to be
    // picked up here.
    follow(slot.current());
}

void CallDiagnosticsSheetModel::follow(CallController* controller)
{
    // Without this the previous controller would go on pushing its snapshots over those of the new
    // one.
    QObject::disconnect(connection_);
    controller_ = controller;
    if (controller)
        connection_ = connect(controller, &CallController::diagnosticsChanged, this,
                              [this](const CallDiagnostics& d) { take(d); });
    // Takes the present snapshot at once instead of waiting for the next change. With no
    // controller an empty one replaces the old, so hasRecord turns false if startedAt is unset.
    take(controller ? controller->diagnostics() : CallDiagnostics{});
}

void CallDiagnosticsSheetModel::take(const CallDiagnostics& diagnostics)
{
    diagnostics_ = diagnostics;
    emit changed();
}

Translate CallDiagnosticsSheetModel::translate() const
{
    // Before attach, or with services that have no translator, the labels come out as their keys.
    if (services_.translate)
        return services_.translate;
    return [](const QString& key, const TranslateParams&) { return key; };
}

QString CallDiagnosticsSheetModel::tr(const QString& key) const
{
    return translate()(key, {});
}

QString CallDiagnosticsSheetModel::subtitle() const
{
    return diagnosticsSubtitle(diagnostics_, translate());
}

QColor CallDiagnosticsSheetModel::hintColor() const
{
    return diagnosticsHintColor(diagnostics_);
}

QString CallDiagnosticsSheetModel::candidatesLine() const
{
    return diagnosticsCandidatesLine(diagnostics_, translate());
}

QStringList CallDiagnosticsSheetModel::connectionLines() const
{
    return diagnosticsConnectionLines(diagnostics_, translate());
}

QString CallDiagnosticsSheetModel::signalsLine() const
{
    return diagnosticsSignalsLine(diagnostics_, translate());
}

QStringList CallDiagnosticsSheetModel::timeline() const
{
    return diagnosticsTimeline(diagnostics_);
}

void CallDiagnosticsSheetModel::copy()
{
    if (services_.setClipboard)
        services_.setClipboard(buildCallSummary(diagnostics_));
    if (services_.toast)
        services_.toast(tr(QStringLiteral("call.diagCopied")));
}

void CallDiagnosticsSheetModel::exportSummary()
{
    if (exporting_ || !services_.writeDump)
        return;
    // Set and announced before the write, so a second call that arrives during the export returns
    // at the check above.
    exporting_ = true;
    emit exportingChanged();
    const Translate t = translate();
    try {
        const QString path = services_.writeDump(buildCallSummary(diagnostics_));
        logEvent(kDiagnosticsSheetTag, QStringLiteral("诊断已导出：") + path);
        if (services_.toastWithAction) {
            // Copied into the action, which therefore needs nothing from this model and can be run
            // after the sheet is destroyed.
            auto open = services_.openFile;
            services_.toastWithAction(t(QStringLiteral("call.diagExported"), {{QStringLiteral("path"), path}}),
                                      t(QStringLiteral("call.diagOpen"), {}),
                                      [open, path] {
                                          if (open)
                                              open(path);
                                      });
        }
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        logEvent(kDiagnosticsSheetTag, QStringLiteral("诊断导出失败：") + reason);
        if (services_.toast)
            services_.toast(t(QStringLiteral("call.diagExportFailed"), {{QStringLiteral("error"), reason}}));
    }
    // Reached after success and after a caught error alike; a return added inside the try block
    // would leave exporting_ true and block every later export.
    exporting_ = false;
    emit exportingChanged();
}

} // namespace tessaro
