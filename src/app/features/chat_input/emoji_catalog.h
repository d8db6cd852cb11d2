#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// One tab of the emoji panel: its key, the characters its tab shows, the
// translation key of its name and its emoji codes ("1f600", a flag
// "1f1e8-1f1f3"), in grid order.
struct EmojiCategory {
    QString key;
    QString icon;
    QString labelKey;
    QStringList codes;
};

// The panel's ten categories in tab order: common, smileys, gestures,
// animals, food, activity, travel, objects, symbols, flags.
[[nodiscard]] const QList<EmojiCategory>& emojiCategories();

} // namespace tessaro
