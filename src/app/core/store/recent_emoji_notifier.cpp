/*
 * Keeps a most-recently-used order on top of StoredTextList: use() builds a reordered copy from
 * current() and hands it to replace(), while clearAll() goes through removeAll().
 */
#include "core/store/recent_emoji_notifier.h"

#include "core/platform/window_container.h"

namespace tessaro {

RecentEmojiNotifier::RecentEmojiNotifier(CredentialStore& store, QObject* parent)
    : StoredTextList(store, key(), maxEmoji, parent)
{}

QString RecentEmojiNotifier::key()
{
    return QStringLiteral("recentEmojiChars");
}

QCoro::Task<> RecentEmojiNotifier::use(const QString& emoji)
{
    if (emoji.isEmpty())
        return unchanged();
    // With [a, b, c] stored, using c gives [c, a, b]. The length grows only for an emoji not
    // listed yet, so the cut below matters when a new one joins 24 others.
    QStringList next{emoji};
    for (const QString& old : current())
        if (old != emoji)
            next.append(old);
    if (next.size() > maxEmoji)
        next.resize(maxEmoji);
    return replace(std::move(next));
}

QCoro::Task<> RecentEmojiNotifier::clearAll()
{
    return removeAll();
}

const Provider<RecentEmojiNotifier> recentEmojiProvider{
    QStringLiteral("recentEmoji"), [](WindowContainer& c) {
        return std::make_unique<RecentEmojiNotifier>(c.read(credentialStoreProvider));
    }};

} // namespace tessaro
