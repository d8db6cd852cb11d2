/*
 * Keeps the text of a chat's group-call strip up to date. Changes of the session host, the
 * presence tracker, the language or the conversation all end in refresh, which asks both sources
 * again and lets barText decide. Nothing is patched in place, so the order in which these inputs
 * arrive does not matter.
 */
#include "features/group_call/group_call_bar_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "features/conversations/screen_basics.h"

#include <QQmlEngine>

namespace tessaro {

GroupCallBarModel::GroupCallBarModel(QObject* parent) : QObject(parent) {}

void GroupCallBarModel::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    try {
        WindowContainer& c = context->container();
        const ScreenBasics basics = ScreenBasics::from(c);
        AppI18n* i18n = basics.i18n;
        // The strip stores translated text, so a language change has to rebuild it.
        connect(i18n, &AppI18n::revisionChanged, this, &GroupCallBarModel::refresh);
        Services s;
        s.translate = basics.safeTranslate();
        s.host = &c.read(groupCallSessionProvider);
        s.presence = &c.read(groupCallPresenceProvider);
        attach(std::move(s));
    } catch (const std::exception& e) {
        logEvent(u"[群通话]", QStringLiteral("聊天页的群通话条接不上：") + QString::fromUtf8(e.what()));
    }
}

void GroupCallBarModel::attach(Services services)
{
    services_ = std::move(services);
    if (services_.host)
        connect(services_.host, &GroupCallSessionHost::changed, this, &GroupCallBarModel::refresh);
    if (services_.presence)
        connect(services_.presence, &GroupCallPresenceTracker::changed, this,
                &GroupCallBarModel::refresh);
    // Catches a call that was running before the connections were made, and a conversation id set
    // before the services came.
    refresh();
}

void GroupCallBarModel::setConversationId(const QString& id)
{
    if (conversationId_ == id)
        return;
    conversationId_ = id;
    refresh();
}

void GroupCallBarModel::refresh()
{
    // Both stay empty without a conversation id, which leads to no strip.
    std::optional<int> own;
    std::optional<GroupCallLive> live;
    if (!conversationId_.isEmpty()) {
        if (GroupCallSession* session =
                services_.host ? services_.host->sessionFor(conversationId_) : nullptr)
            own = session->memberCount();
        if (services_.presence)
            live = services_.presence->liveIn(conversationId_);
    }
    // barText calls the translator without testing it, so an unset one is replaced by a function
    // that returns the key.
    const Translate t = services_.translate
                            ? services_.translate
                            : [](const QString& key, const TranslateParams&) { return key; };
    const std::optional<GroupCallBarText> next = barText(own, live, t);
    // Host and tracker also signal for other conversations; comparing the finished texts keeps
    // those from redrawing this strip.
    if (next == texts_)
        return;
    texts_ = next;
    emit changed();
}

} // namespace tessaro
