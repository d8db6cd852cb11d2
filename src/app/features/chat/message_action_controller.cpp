/*
 * Offers message actions as menu entries and carries out the chosen one. An action travels through
 * the menu as a string value and is mapped back before run dispatches it. Forwarding and deleting
 * first wait for the user's choice and do nothing without it; resending has its own entry point
 * and checks the right to speak. Messages and conversations are taken by value, so each coroutine
 * keeps its own copy while suspended.
 */
#include "features/chat/message_action_controller.h"

#include "core/net/api_exception.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "data/repo/emoji_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "domain/chat/can_speak.h"
#include "features/chat/chat_forward_picker.h"

namespace tessaro {

namespace {
constexpr QStringView messageTag = u"[消息]";
}

MessageActionController::MessageActionController(const ChatServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
}

// These values also form translation keys in menuItems, so changing one changes the label looked
// up.
QString MessageActionController::valueOf(MessageAction action)
{
    switch (action) {
    case MessageAction::Undo:
        return QStringLiteral("undo");
    case MessageAction::Copy:
        return QStringLiteral("copy");
    case MessageAction::SaveEmoji:
        return QStringLiteral("saveEmoji");
    case MessageAction::Forward:
        return QStringLiteral("forward");
    case MessageAction::Quote:
        return QStringLiteral("quote");
    case MessageAction::Delete:
        return QStringLiteral("delete");
    }
    return {};
}

// Inverts valueOf by trying each listed action, so the two cannot disagree. A new action must be
// added to this list too, or its value comes back as nothing.
std::optional<MessageAction> MessageActionController::actionOf(const QString& value)
{
    for (MessageAction action : {MessageAction::Undo, MessageAction::Copy, MessageAction::SaveEmoji,
                                 MessageAction::Forward, MessageAction::Quote, MessageAction::Delete}) {
        if (valueOf(action) == value)
            return action;
    }
    return std::nullopt;
}

QList<AppMenuItem<QString>>
MessageActionController::menuItems(const QList<MessageAction>& actions) const
{
    QList<AppMenuItem<QString>> items;
    for (MessageAction action : actions) {
        const QString value = valueOf(action);
        // Copy becomes "message.copy"; delete alone takes its label from the common texts.
        const QString key = action == MessageAction::Delete ? QStringLiteral("common.del")
                                                            : QStringLiteral("message.") + value;
        items.append({value, services_.t(key)});
    }
    return items;
}

void MessageActionController::toast(const QString& key)
{
    // Without a notice bus the toast is dropped silently.
    if (services_.notices)
        services_.notices->toast(services_.t(key));
}

QCoro::Task<> MessageActionController::run(MessageAction action, Message message,
                                           Conversation conversation)
{
    const OwnerGuard guard(this);
    switch (action) {
    case MessageAction::Undo:
        // A refusal has shown the server's toast already; the row follows the store.
        co_await services_.messages->undo(conversation.id, message.msgId.value_or(QString()),
                                          message.serverId);
        co_return;
    case MessageAction::Copy:
        if (services_.setClipboard)
            services_.setClipboard(copyText(message));
        toast(QStringLiteral("message.copy"));
        co_return;
    case MessageAction::SaveEmoji:
        // The sticker is saved whether or not the page is still there; only
        // the toast needs it.
        try {
            co_await services_.emoji->add(asInt(message.extra.value(QStringLiteral("file_id"))));
        } catch (const ApiException& e) {
            logEvent(u"[表情]", QStringLiteral("存表情失败：") + e.message());
            co_return;
        }
        // The await above is not guarded, so the controller may be gone by now; toast reads its
        // members and must not run then.
        if (guard.alive())
            toast(QStringLiteral("message.saveEmoji"));
        co_return;
    case MessageAction::Forward:
        co_await forward(std::move(message), std::move(conversation));
        co_return;
    case MessageAction::Quote:
        if (onQuote_)
            onQuote_(message);
        co_return;
    case MessageAction::Delete:
        co_await remove(std::move(message), std::move(conversation));
        co_return;
    }
}

QCoro::Task<> MessageActionController::forward(Message message, Conversation conversation)
{
    const OwnerGuard guard(this);
    // The id is dereferenced after the picker closes, so a message without one is turned away
    // before the user is asked for targets.
    if (!message.msgId || !services_.forwardPicker)
        co_return;
    const std::optional<QStringList> targets =
        co_await guard(services_.forwardPicker->pickTargets(context_, conversation.id));
    // No answer and an empty selection both end here without a notice.
    if (!targets || targets->isEmpty())
        co_return;
    try {
        // Guarded because the failure path below uses toast, which needs the controller alive.
        co_await guard(services_.messages->forward(*message.msgId, *targets));
    } catch (const ApiException& e) {
        logEvent(messageTag, QStringLiteral("转发失败：") + e.message());
        toast(QStringLiteral("common.noData"));
    }
}

QCoro::Task<> MessageActionController::remove(Message message, Conversation conversation)
{
    const OwnerGuard guard(this);
    if (!services_.confirm)
        co_return;
    const bool confirmed = co_await guard(
        services_.confirm(context_, services_.t(QStringLiteral("message.delMsgConfirm"))));
    if (!confirmed)
        co_return;
    try {
        // A message without a msgId is named by its clientId, or by an empty string when it has
        // neither. Nothing of the controller is used after this await, so it goes without the
        // guard the confirmation needed.
        co_await services_.messages->deleteMessage(
            conversation.id, message.msgId.value_or(message.clientId.value_or(QString())),
            message.serverId);
    } catch (const ApiException&) {
        // Logged by the repository; the row stays.
    }
}

QCoro::Task<> MessageActionController::resend(Message message,
                                              std::optional<Conversation> conversation)
{
    // Copied out of the session state, so a sign-out during the send does not change the user held
    // here.
    const std::optional<UserInfo> user = services_.session->state().user;
    if (!conversation || !user)
        co_return;
    // Asked before anything reaches the sender: a conversation where the user may not speak gets
    // only the toast, and the message is left as it was.
    if (!canSpeak(*conversation)) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    co_await services_.sender->resend(conversation->isGroup, *user, std::move(message));
}

} // namespace tessaro
