/*
 * Keeps the list of hidden conversation ids by tying StoredTextList to a key of its own; hiding,
 * showing and clearing are passed straight to that base class.
 */
#include "core/store/hidden_conversations_notifier.h"
#include "core/platform/window_container.h"

namespace tessaro {

// key() is static, so it can be called here before the base class is built.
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

const Provider<HiddenConversationsNotifier> hiddenConversationsProvider{
    QStringLiteral("hiddenConversations"), [](WindowContainer& c) {
        // Fetching the credential store does not open it, so its init() must have finished before
        // this provider is first read.
        return std::make_unique<HiddenConversationsNotifier>(c.read(credentialStoreProvider));
    }};

} // namespace tessaro
