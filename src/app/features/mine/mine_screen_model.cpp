/*
 * Gives the screens' models their common services, taken from the window's container once by
 * attach(). Session and language changes both end in a higher revision_ and one changed(), which
 * makes QML read everything again. Until attach() has run, texts come back as their keys, and
 * navigation and toasts do nothing. The overlay and dialog presenters are made on first use.
 */
#include "features/mine/mine_screen_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/dialog_presenter.h"
#include "core/ui/notice_bus.h"
#include "core/ui/overlay_presenter.h"

#include <QQmlEngine>

namespace tessaro {

MineScreenModel::MineScreenModel(QObject* parent) : QObject(parent) {}

MineScreenModel::~MineScreenModel() = default;

void MineScreenModel::attach(WindowContainer& c)
{
    // A second run would connect the signals twice and emit changed() twice for each change.
    if (container_)
        return;
    container_ = &c;
    session_ = &c.read(sessionStoreProvider);
    i18n_ = &c.read(appI18nProvider);
    router_ = &c.read(appRouterProvider);
    notices_ = &c.read(noticeBusProvider);
    connect(session_, &SessionStore::stateChanged, this, [this] {
        ++revision_;
        emit changed();
    });
    connect(i18n_, &AppI18n::revisionChanged, this, [this] {
        ++revision_;
        emit changed();
    });
    // Runs with all services set and before the first changed(), so what it prepares is there when
    // QML reads.
    attached();
    ++revision_;
    emit changed();
}

void MineScreenModel::componentComplete()
{
    if (container_)
        return;
    if (WindowContext* context = WindowContext::of(qmlEngine(this)))
        attach(context->container());
}

void MineScreenModel::setView(QQuickItem* view)
{
    if (view_ == view)
        return;
    view_ = view;
    // The old presenter was built for the previous view; dialogs() makes a new one for this view.
    ownDialogs_.reset();
    emit viewChanged();
}

QString MineScreenModel::tr(const QString& key, const QJSValue& params) const
{
    if (!i18n_ || !i18n_->isLoaded())
        return key;
    return i18n_->text(key, params);
}

QString MineScreenModel::t(const QString& key) const
{
    if (!i18n_ || !i18n_->isLoaded())
        return key;
    return i18n_->t(key);
}

void MineScreenModel::open(const QString& location)
{
    if (router_)
        router_->push(location);
}

void MineScreenModel::toast(const QString& message) const
{
    if (notices_)
        notices_->toast(message);
}

OverlayPresenter* MineScreenModel::overlay()
{
    if (!container_)
        return nullptr;
    // The presenter is kept as a direct child rather than in a member, so later calls find the
    // same one here.
    auto* presenter = findChild<OverlayPresenter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!presenter) {
        presenter = new OverlayPresenter(*i18n_, container_->read(schedulerProvider), this);
        presenter->setDesktopFeatures(container_->read(desktopFeaturesProvider));
    }
    return presenter;
}

DialogPresenter* MineScreenModel::dialogs()
{
    // A presenter set in dialogs_ goes before one of our own.
    if (dialogs_)
        return dialogs_;
    if (!ownDialogs_) {
        OverlayPresenter* presenter = overlay();
        // Callers must expect null until the model is attached and has a view.
        if (!presenter || !view_)
            return nullptr;
        ownDialogs_ = std::make_unique<OverlayDialogPresenter>(*presenter, view_);
    }
    return ownDialogs_.get();
}

} // namespace tessaro
