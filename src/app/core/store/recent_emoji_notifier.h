#pragma once

#include "core/platform/provider.h"

#include "core/store/stored_text_list.h"

namespace tessaro {

// The emoji picked last in the emoji panel, most recent first, at most 24,
// kept under "recentEmojiChars" on this device only.
class RecentEmojiNotifier final : public StoredTextList {
    Q_OBJECT
public:
    static constexpr qsizetype maxEmoji = 24;

    // Throws StateError when the store is not initialised.
    explicit RecentEmojiNotifier(CredentialStore& store, QObject* parent = nullptr);

    [[nodiscard]] static QString key();

    // Puts the emoji first (moving it when it is listed already); the oldest
    // beyond 24 drops out. An empty text changes nothing.
    QCoro::Task<> use(const QString& emoji);
    // Forgets every emoji; writes only when there was one.
    QCoro::Task<> clearAll();
};

// Read only once the window's CredentialStore is initialised.
extern const Provider<RecentEmojiNotifier> recentEmojiProvider;

} // namespace tessaro
