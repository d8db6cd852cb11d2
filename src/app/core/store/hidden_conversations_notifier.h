#pragma once

#include "core/platform/provider.h"
#include "core/store/stored_text_list.h"

namespace tessaro {

// The conversations removed from the conversation list until a new message
// arrives, in the order they were hidden, kept under "hiddenConversations"
// on this device only.
class HiddenConversationsNotifier final : public StoredTextList {
    Q_OBJECT
public:
    // Throws StateError when the store is not initialised.
    explicit HiddenConversationsNotifier(CredentialStore& store, QObject* parent = nullptr);

    [[nodiscard]] static QString key();

    // An empty id or one already hidden changes nothing.
    QCoro::Task<> hide(const QString& conversationId);
    // A conversation that is not hidden changes nothing.
    QCoro::Task<> show(const QString& conversationId);
    // Shows every conversation; writes only when one was hidden.
    QCoro::Task<> clear();
};

extern const Provider<HiddenConversationsNotifier> hiddenConversationsProvider;

} // namespace tessaro
