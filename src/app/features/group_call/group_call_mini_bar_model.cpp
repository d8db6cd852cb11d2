/*
 * Feeds the floating pill of a running call from the window's session host. componentComplete()
 * gathers the window's services and passes them to attach(); from then on each change of the host
 * or the language runs refresh(), which rebuilds the texts and the place. The view reports its
 * geometry through setArea() and setNeededWidth(), and place() turns that and any drag into the
 * pill's size and position.
 */
#include "features/group_call/group_call_mini_bar_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "features/conversations/screen_basics.h"
#include "features/group_call/group_call_route.h"

#include <QQmlEngine>

namespace tessaro {

GroupCallMiniBarModel::GroupCallMiniBarModel(QObject* parent) : QObject(parent) {}

void GroupCallMiniBarModel::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    try {
        WindowContainer& c = context->container();
        const ScreenBasics basics = ScreenBasics::from(c);
        AppI18n* i18n = basics.i18n;
        connect(i18n, &AppI18n::revisionChanged, this, &GroupCallMiniBarModel::refresh);
        Services s;
        s.translate = basics.safeTranslate();
        s.host = &c.read(groupCallSessionProvider);
        s.push = basics.navigate;
        attach(std::move(s));
    } catch (const std::exception& e) {
        // A failure before attach() leaves the host null, so shown() stays false and the pill does
        // not appear.
        logEvent(u"[群通话]", QStringLiteral("悬浮条接不上群通话：") + QString::fromUtf8(e.what()));
    }
}

void GroupCallMiniBarModel::attach(Services services)
{
    services_ = std::move(services);
    if (services_.host)
        connect(services_.host, &GroupCallSessionHost::changed, this, &GroupCallMiniBarModel::refresh);
    refresh();
}

bool GroupCallMiniBarModel::shown() const
{
    return services_.host && services_.host->current() && !services_.host->pageOpen();
}

QString GroupCallMiniBarModel::returnText() const
{
    return services_.translate ? services_.translate(QStringLiteral("group.callReturn"), {})
                               : QStringLiteral("group.callReturn");
}

// The session is asked for anew each time, as the call may have ended; without one the texts are
// cleared. Milliseconds are cut to whole seconds, so 1999 becomes 1. The place is worked out
// before either signal, so readers find texts and geometry already updated.
void GroupCallMiniBarModel::refresh()
{
    GroupCallSession* session = services_.host ? services_.host->current() : nullptr;
    if (session && services_.translate)
        texts_ = groupCallPillTexts(session->name(), session->view().phase, session->memberCount(),
                                    session->elapsedMs() / 1000, services_.translate);
    else
        texts_ = {};
    place();
    emit changed();
    emit placeChanged();
}

void GroupCallMiniBarModel::setArea(QSizeF window, QRectF slot, bool wide, qreal pixelsPerRpx,
                                    qreal statusBar)
{
    area_.window = window;
    area_.slot = slot;
    area_.wide = wide;
    // A zero or negative scale would collapse the pill's height and margins, so it falls back to
    // 1.
    area_.pixelsPerRpx = pixelsPerRpx > 0 ? pixelsPerRpx : 1;
    area_.statusBarHeight = statusBar;
    place();
    emit placeChanged();
}

void GroupCallMiniBarModel::setNeededWidth(qreal width)
{
    // Reporting the same width again emits nothing.
    if (qFuzzyCompare(width, neededWidth_))
        return;
    neededWidth_ = width;
    place();
    emit placeChanged();
}

// The size comes first, because the position is clamped with it.
void GroupCallMiniBarModel::place()
{
    pill_ = groupCallPillSize(area_, neededWidth_);
    at_ = placement_.shownAt(area_, pill_);
}

void GroupCallMiniBarModel::drag(qreal dx, qreal dy)
{
    // Uses the pill size last worked out by place(), the one on screen.
    placement_.drag(QPointF(dx, dy), area_, pill_);
    place();
    emit placeChanged();
}

void GroupCallMiniBarModel::open()
{
    GroupCallSession* session = services_.host ? services_.host->current() : nullptr;
    if (session && services_.push)
        services_.push(groupCallRoute(session->conversationId(), session->name()));
}

void GroupCallMiniBarModel::hangup()
{
    if (services_.host)
        spawn(services_.host->end(), QStringLiteral("[群通话]"));
}

} // namespace tessaro
