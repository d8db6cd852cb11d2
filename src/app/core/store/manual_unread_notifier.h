#pragma once

#include "core/platform/provider.h"

#include "core/store/stored_text_list.h"

namespace tessaro {

// The conversations the user marked unread by hand, in the order they were
// marked, kept under "manualUnreadConversations" on this device only.
class ManualUnreadNotifier final : public StoredTextList {
    Q_OBJECT
public:
    // Throws StateError when the store is not initialised.
    explicit ManualUnreadNotifier(CredentialStore& store, QObject* parent = nullptr);

    [[nodiscard]] static QString key();

    // An empty id or one already marked changes nothing.
    QCoro::Task<> mark(const QString& conversationId);
    // A conversation that is not marked changes nothing.
    QCoro::Task<> clear(const QString& conversationId);
    // Drops every mark; writes only when there was one.
    QCoro::Task<> clearAll();
};

// Read only once the window's CredentialStore is initialised.
extern const Provider<ManualUnreadNotifier> manualUnreadProvider;

} // namespace tessaro
