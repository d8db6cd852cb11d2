/*
 * Shows which call route the session's configuration gives, as a row and as a sheet with details.
 * The row model derives a CallRouteInfo from the session and the built-in STUN setting and signals
 * only real changes. Opening the sheet builds a CallRouteSheetModel from the route of that moment,
 * which lives until showSheet finishes.
 */
#include "features/call/call_route_row_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_media_config.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>

namespace tessaro {
namespace {

const QColor kRouteGreen(0x39, 0xB5, 0x4A);
const QColor kOrange(0xF3, 0x7B, 0x1D);

} // namespace

// Every text is resolved here and tr is not kept, so an open sheet keeps its language and route
// even if the row changes meanwhile.
CallRouteSheetModel::CallRouteSheetModel(CallRouteInfo info, const Tr& tr,
                                         std::function<void(const QString&)> toast,
                                         QObject* parent)
    : QObject(parent), info_(std::move(info)), toast_(std::move(toast))
{
    const QString none;
    title_ = tr(QStringLiteral("call.route"), none);
    hint_ = tr(info_.hasTurn() ? QStringLiteral("call.routeHintTurn")
                               : QStringLiteral("call.routeHintStunOnly"),
               none);
    publicTitle_ = tr(QStringLiteral("call.routePublic"), none);
    siteTitle_ = tr(QStringLiteral("call.routeSite"), none);
    if (info_.fallback)
        fallbackNote_ = tr(QStringLiteral("call.routeFallback"), none);
    authNote_ = tr(info_.hasAuth ? QStringLiteral("call.routeAuth") : QStringLiteral("call.routeNoAuth"),
                   none);
    // One warning per entry, with the entry filled in as the url: two such entries give two lines.
    for (const QString& entry : info_.turnWithoutScheme)
        warnings_.append(tr(QStringLiteral("call.routeTurnNoScheme"), entry));
    copyLabel_ = tr(QStringLiteral("call.routeCopy"), none);
    closeLabel_ = tr(QStringLiteral("common.close"), none);
    copiedText_ = tr(QStringLiteral("call.routeCopied"), none);
}

QColor CallRouteSheetModel::hintColor() const
{
    return info_.hasTurn() ? kRouteGreen : kOrange;
}

void CallRouteSheetModel::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(info_.copyText());
    if (toast_)
        toast_(copiedText_);
}

CallRouteRowModel::CallRouteRowModel(QObject* parent) : MineScreenModel(parent) {}

void CallRouteRowModel::attached()
{
    // The first derive fills the row at once; the connection covers later session changes.
    derive();
    connect(session_, &SessionStore::stateChanged, this, &CallRouteRowModel::derive);
}

void CallRouteRowModel::derive()
{
    if (!container_)
        return;
    CallRouteInfo next =
        CallRouteInfo::of(session_->state().config.chatInfo, container_->read(builtInStunProvider));
    // Session state changes for many reasons, so an equal route stays silent. derived_ lets the
    // first result through even if it equals the default route.
    if (derived_ && next == route_)
        return;
    derived_ = true;
    route_ = std::move(next);
    emit routeChanged();
}

QString CallRouteRowModel::valueKey() const
{
    return route_.hasTurn() ? QStringLiteral("call.routeTurn") : QStringLiteral("call.routeStunOnly");
}

QColor CallRouteRowModel::valueColor() const
{
    return route_.hasTurn() ? kRouteGreen : kOrange;
}

void CallRouteRowModel::openSheet(QQmlComponent* content)
{
    // sheet_ is set before showSheet first suspends, so a second tap while the sheet is open ends
    // here.
    if (!isAttached() || !content || sheet_)
        return;
    spawn(showSheet(content), QStringLiteral("[通话]"));
}

QCoro::Task<> CallRouteRowModel::showSheet(QPointer<QQmlComponent> content)
{
    OwnerGuard guard(this);
    // Until translations are loaded the key itself stands in for the text. An empty url selects
    // the plain lookup without parameters.
    const auto tr = [this](const QString& key, const QString& url) {
        if (!i18n_ || !i18n_->isLoaded())
            return key;
        return url.isEmpty() ? i18n_->t(key) : i18n_->t(key, {{QStringLiteral("url"), url}});
    };
    sheet_ = new CallRouteSheetModel(route_, tr, [this](const QString& text) { toast(text); }, this);
    emit sheetChanged();
    QQuickItem* context = view();
    if (context && content) {
        SheetOptions options;
        options.isScrollControlled = true;
        options.cornerRadius = 12;
        // Caps the height at 80% of the window: 800 high allows 640.
        if (context->window())
            options.maxSize = QSizeF(-1, context->window()->height() * 0.8);
        co_await guard(overlay()->showAppSheet(context, content.data(), QColor(Qt::white), options));
    }
    // Also reached when there was no view to show on, so sheet_ never blocks the next opening.
    // deleteLater keeps the object alive past the sheetChanged below, by which QML learns that the
    // pointer is null.
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
    emit sheetChanged();
}

} // namespace tessaro
