/*
 * Keeps the list of conversations marked unread by hand by tying StoredTextList to a key of its
 * own; marking and clearing are passed straight to that base class.
 */
#include "core/store/manual_unread_notifier.h"

#include "core/platform/window_container.h"

namespace tessaro {

// The static key() needs no finished object, so the base class can be given its result.
ManualUnreadNotifier::ManualUnreadNotifier(CredentialStore& store, QObject* parent)
    : StoredTextList(store, key(), -1, parent)
{}

QString ManualUnreadNotifier::key()
{
    return QStringLiteral("manualUnreadConversations");
}

// Adds to the list without looking at the conversation's real unread count.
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

const Provider<ManualUnreadNotifier> manualUnreadProvider{
    QStringLiteral("manualUnread"), [](WindowContainer& c) {
        return std::make_unique<ManualUnreadNotifier>(c.read(credentialStoreProvider));
    }};

} // namespace tessaro
