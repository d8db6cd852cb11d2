#include "core/store/manual_unread_notifier.h"

namespace tessaro {

ManualUnreadNotifier::ManualUnreadNotifier(CredentialStore& store, QObject* parent)
    : StoredTextList(store, key(), -1, parent)
{}

QString ManualUnreadNotifier::key()
{
    return QStringLiteral("manualUnreadConversations");
}

QCoro::Task<> ManualUnreadNotifier::mark(const QString& conversationId)
{
    return add(conversationId);
}

QCoro::Task<> ManualUnreadNotifier::clear(const QString& conversationId)
{
    return removeItem(conversationId);
}

QCoro::Task<> ManualUnreadNotifier::clearAll()
{
    return removeAll();
}

} // namespace tessaro
