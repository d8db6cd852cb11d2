/*
 * Shows the diagnostics of the current group call's room and copies them as text. refresh finds
 * the room through the session host, follow listens to that room's trace, and take rebuilds the
 * snapshot and its rows at each change. attach supplies the services and a room directly instead.
 * The last followed room is kept when no session is current, so its diagnostics can still be read.
 */
#include "features/group_call/group_call_diagnostics_sheet_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_trace.h"
#include "features/conversations/screen_basics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace tessaro {

GroupCallDiagnosticsSheetModel::GroupCallDiagnosticsSheetModel(QObject* parent) : QObject(parent)
{
    // Fills the rows before any service exists, so QML finds complete rows, with keys as texts.
    take();
}

GroupCallDiagnosticsSheetModel::~GroupCallDiagnosticsSheetModel() = default;

void GroupCallDiagnosticsSheetModel::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    try {
        WindowContainer& c = context->container();
        const ScreenBasics basics = ScreenBasics::from(c);
        AppI18n* i18n = basics.i18n;
        // The rows hold translated text and must be rebuilt; the counter serves texts that QML
        // fetches through tr.
        connect(i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            take();
        });
        // Owned by the engine: a sheet still open when this goes answers
        // into a presenter that still exists.
        overlays_ = new OverlayPresenter(*i18n, c.read(schedulerProvider), qmlEngine(this));
        overlays_->setDesktopFeatures(c.read(desktopFeaturesProvider));
        GroupCallDiagnosticsServices services;
        services.translate = basics.safeTranslate();
        services.setClipboard = [](const QString& text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        services.toast = basics.toast;
        host_ = &c.read(groupCallSessionProvider);
        // Set only after the reads above; if one throws, the texts stay keys and copy has nothing
        // to call.
        services_ = std::move(services);
        refresh();
    } catch (const std::exception& e) {
        logEvent(u"[群通话]", QStringLiteral("诊断面板接不上群通话：") + QString::fromUtf8(e.what()));
    }
}

void GroupCallDiagnosticsSheetModel::attach(GroupCallDiagnosticsServices services, SfuRoom* room)
{
    services_ = std::move(services);
    follow(room);
}

// Without a host or a current session it follows room_ again, which just takes a new snapshot. A
// session that has no room yet clears room_.
void GroupCallDiagnosticsSheetModel::refresh()
{
    GroupCallSession* session = host_ ? host_->current() : nullptr;
    follow(session ? session->controller().room() : room_.data());
}

void GroupCallDiagnosticsSheetModel::follow(SfuRoom* room)
{
    // Connecting again for the same room would run take twice for each trace change. For another
    // room the old connection goes first, so the former room no longer triggers updates.
    if (room != room_) {
        disconnect(traceConnection_);
        room_ = room;
        if (room)
            traceConnection_ = connect(&room->trace(), &SfuTrace::changed, this,
                                       [this] { take(); });
    }
    take();
}

// Snapshot and rows are replaced together, so both describe the same moment. With no room, or one
// destroyed since, a default snapshot gives the placeholder lines.
void GroupCallDiagnosticsSheetModel::take()
{
    diagnostics_ = room_ ? room_->diagnostics() : SfuRoomDiagnostics{};
    rows_ = groupCallDiagnosticsRows(diagnostics_, translate());
    emit changed();
}

Translate GroupCallDiagnosticsSheetModel::translate() const
{
    if (services_.translate)
        return services_.translate;
    // Returns keys until a translator is set, so callers can use the result without testing it.
    return [](const QString& key, const TranslateParams&) { return key; };
}

QString GroupCallDiagnosticsSheetModel::tr(const QString& key) const
{
    return translate()(key, {});
}

void GroupCallDiagnosticsSheetModel::copy()
{
    // Copies from the stored snapshot, not from the room, so the text matches the rows on screen.
    if (services_.setClipboard)
        services_.setClipboard(diagnostics_.summary());
    if (services_.toast)
        services_.toast(tr(QStringLiteral("call.diagCopied")));
}

} // namespace tessaro
