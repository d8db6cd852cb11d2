/*
 * Offers the pending group call as a banner and ends the offer after a fixed time. Each change
 * from the presence tracker leads to evaluate, which takes over the pending invitation, restarts
 * the timer if it is a different one, and signals QML. Expiry, ignore and join all dismiss the
 * invitation in the tracker rather than clearing it here. A one-to-one call only hides the card,
 * so the invitation and its timer stay.
 */
#include "features/group_call/group_call_banner_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "features/conversations/screen_basics.h"
#include "features/group_call/group_call_route.h"

#include <QQmlEngine>

namespace tessaro {

GroupCallBannerModel::GroupCallBannerModel(QObject* parent) : QObject(parent) {}

GroupCallBannerModel::~GroupCallBannerModel()
{
    cancelTimer();
}

// Collects the services in a local and attaches them last. If a provider throws, services_ stays
// empty, the banner stays hidden and the texts are plain keys.
void GroupCallBannerModel::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    try {
        WindowContainer& c = context->container();
        const ScreenBasics basics = ScreenBasics::from(c);
        AppI18n* i18n = basics.i18n;
        connect(i18n, &AppI18n::revisionChanged, this, &GroupCallBannerModel::changed);
        Services s;
        s.translate = basics.safeTranslate();
        s.presence = &c.read(groupCallPresenceProvider);
        s.scheduler = &c.read(schedulerProvider);
        CallBusyNotifier* busy = &c.read(callBusyProvider);
        s.callBusy = [busy] { return busy->busy(); };
        s.watchBusy = [busy](QObject* context, std::function<void()> changed) {
            // The signal's value is dropped because shown asks callBusy afresh. The context object
            // ends the connection when the model is destroyed.
            QObject::connect(busy, &CallBusyNotifier::busyChanged, context,
                             [changed = std::move(changed)](bool) { changed(); });
        };
        s.push = basics.navigate;
        s.toast = basics.toast;
        attach(std::move(s));
    } catch (const std::exception& e) {
        logEvent(u"[群通话]", QStringLiteral("邀请横幅接不上群通话：") + QString::fromUtf8(e.what()));
    }
}

void GroupCallBannerModel::attach(Services services)
{
    services_ = std::move(services);
    if (services_.presence)
        connect(services_.presence, &GroupCallPresenceTracker::changed, this,
                &GroupCallBannerModel::evaluate);
    if (services_.watchBusy)
        services_.watchBusy(this, [this] { emit changed(); });
    // An invitation may already be pending, and the tracker would not signal it again just for
    // this model.
    evaluate();
}

QString GroupCallBannerModel::t(const QString& key, const TranslateParams& params) const
{
    return services_.translate ? services_.translate(key, params) : key;
}

// Brings the banner in line with the tracker; safe to run repeatedly, because the timer depends on
// the invitation's key.
void GroupCallBannerModel::evaluate()
{
    invite_ = services_.presence ? services_.presence->pendingInvite() : std::nullopt;
    const QString key = invite_ ? invite_->inviteKey() : QString();
    // An update to the same invitation keeps the running timer: offered at 0 s and updated at 12
    // s, it still ends at 20 s. With no invitation the key is empty, so the old timer is cancelled
    // and none replaces it.
    if (key != lastKey_) {
        lastKey_ = key;
        cancelTimer();
        if (invite_ && services_.scheduler) {
            // The offer ends after its time even while the card is hidden.
            const GroupCallLive offered = *invite_;
            const QPointer<GroupCallBannerModel> self(this);
            timer_ = services_.scheduler->schedule(kOfferMs, [self, offered] {
                if (!self)
                    return;
                // Cleared before dismiss, which can lead back into evaluate; cancelTimer must not
                // then cancel a timer that has already fired.
                self->timer_ = 0;
                if (self->services_.presence)
                    self->services_.presence->dismiss(offered);
            });
        }
    }
    // Signalled even when the key is unchanged, since the name or starter may differ.
    emit changed();
}

// An id of 0 means no timer, so calling this twice does no harm.
void GroupCallBannerModel::cancelTimer()
{
    if (timer_ && services_.scheduler)
        services_.scheduler->cancel(timer_);
    timer_ = 0;
}

bool GroupCallBannerModel::shown() const
{
    return invite_ && !(services_.callBusy && services_.callBusy());
}

QString GroupCallBannerModel::title() const
{
    if (!invite_)
        return {};
    return invite_->name.isEmpty() ? t(QStringLiteral("group.pushTitle")) : invite_->name;
}

QString GroupCallBannerModel::hint() const
{
    if (!invite_)
        return {};
    if (invite_->starter.isEmpty())
        return t(QStringLiteral("group.callLiveGeneric"));
    return t(QStringLiteral("group.callLiveHint"), {{QStringLiteral("name"), invite_->starter}});
}

void GroupCallBannerModel::ignore()
{
    if (invite_ && services_.presence)
        services_.presence->dismiss(*invite_);
}

void GroupCallBannerModel::join()
{
    if (!invite_)
        return;
    // Copied because dismissing can lead to evaluate, which replaces invite_, while the route
    // below still needs the call's id and name.
    const GroupCallLive offered = *invite_;
    // Dismissed before the busy test, so a join refused for a running call uses up the offer too.
    if (services_.presence)
        services_.presence->dismiss(offered);
    if (services_.callBusy && services_.callBusy()) {
        if (services_.toast)
            services_.toast(t(QStringLiteral("group.callBusy")));
        return;
    }
    if (services_.push)
        services_.push(groupCallRoute(offered.conversationId, offered.name));
}

} // namespace tessaro
