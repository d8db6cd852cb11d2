#include "core/store/hidden_conversations_notifier.h"

namespace tessaro {

HiddenConversationsNotifier::HiddenConversationsNotifier(CredentialStore& store, QObject* parent)
    : StoredTextList(store, key(), -1, parent)
{}

QString HiddenConversationsNotifier::key()
{
    return QStringLiteral("hiddenConversations");
}

QCoro::Task<> HiddenConversationsNotifier::hide(const QString& conversationId)
{
    return add(conversationId);
}

QCoro::Task<> HiddenConversationsNotifier::show(const QString& conversationId)
{
    return removeItem(conversationId);
}

QCoro::Task<> HiddenConversationsNotifier::clear()
{
    return removeAll();
}

} // namespace tessaro
