/*
 * Sends one card to several chats in turn. forWindow fills the struct's functions from a window's
 * services, and run uses nothing but those functions, so it works with any others put in their
 * place. run awaits the picker, takes the user, then finds and sends chat by chat. It reads its
 * members again after each await, so the struct has to live until the task ends.
 */
#include "features/melodeck/chat_card_share.h"

#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_sender.h"
#include "features/chat/chat_forward_picker.h"

#include <QQuickItem>

namespace tessaro {
namespace {

// A chosen friend or group whose chat was never opened here: the card opens
// it, as a first message would.
Conversation unstoredConversation(const QString& id)
{
    Conversation conversation;
    conversation.id = id;
    conversation.displayName = id;
    // The id's prefix alone decides: "group-12" gives 1, any other id 0.
    conversation.isGroup = id.startsWith(u"group-") ? 1 : 0;
    return conversation;
}

} // namespace

ChatCardShare ChatCardShare::forWindow(WindowContainer& c, QPointer<QQuickItem> context,
                                       SendCard sendCard, QString logTag)
{
    ChatCardShare share;
    ChatForwardPicker* picker = &c.read(chatForwardPickerProvider);
    // The QPointer is read only when the picker opens, so an item destroyed before that arrives as
    // null and not as a dangling pointer.
    share.pick = [picker, context] { return picker->pickTargets(context.data(), QString()); };
    SessionStore* session = &c.read(sessionStoreProvider);
    share.user = [session] { return session->state().user; };
    ConversationRepository* conversations = &c.read(conversationRepositoryProvider);
    share.find = [conversations](QString id) { return conversations->find(std::move(id)); };
    MessageSender* sender = &c.read(messageSenderProvider);
    share.send = [sender, sendCard](Conversation conversation, UserInfo user, QString content,
                                    QJsonObject ext) {
        // sendCard is a pointer to a MessageSender method, so one struct serves every kind of
        // card.
        return (sender->*sendCard)(std::move(conversation), std::move(user), std::move(content),
                                   std::move(ext));
    };
    share.logTag = std::move(logTag);
    return share;
}

QCoro::Task<std::optional<int>> ChatCardShare::run(QString content, QJsonObject ext) const
{
    const std::optional<QStringList> targets = co_await pick();
    if (!targets || targets->isEmpty())
        co_return std::nullopt;
    // Asked after the picker closes, so a sign-out while it was open ends the run; the same user
    // is then used for all chats.
    const std::optional<UserInfo> me = user();
    if (!me)
        co_return std::nullopt;
    int done = 0;
    // With 7 chats chosen, the first 5 are tried and the other 2 skipped.
    for (const QString& id : targets->mid(0, maxTargets)) {
        // Starts as the id so that the log line has a name even when find throws.
        QString name = id;
        try {
            const std::optional<Conversation> stored = co_await find(id);
            const Conversation conversation = stored ? *stored : unstoredConversation(id);
            name = conversation.displayName;
            // content and ext are passed as copies because the next chat needs them again.
            const SendResult result = co_await send(conversation, *me, content, ext);
            if (result.ok)
                ++done;
        } catch (const OwnerGone&) {
            // Ends the whole run, where other exceptions cost only the one chat.
            throw;
        } catch (const std::exception& e) {
            logEvent(logTag, QStringLiteral("分享失败（") + name + QStringLiteral("）：") +
                                 QString::fromUtf8(e.what()));
        }
    }
    // Can be 0 when every send failed, which differs from none: there was something to send.
    co_return done;
}

} // namespace tessaro
