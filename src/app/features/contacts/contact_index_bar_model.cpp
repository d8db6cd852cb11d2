/*
 * Maps a pointer position on the contacts index bar to a slot and signals a jump only when the
 * slot's text changes.
 */
#include "features/contacts/contact_index_bar_model.h"

#include <cmath>

namespace tessaro {

std::optional<int> indexBarSlot(qreal y, qreal h, int n)
{
    if (n <= 1 || !(h > 0))
        return std::nullopt;
    // With 27 slots on a height of 270, y = 25 falls in slot 2; a negative or non-finite result
    // becomes slot 0.
    const qreal slot = std::floor(y / (h / n));
    if (!std::isfinite(slot) || slot < 0)
        return 0;
    if (slot > n - 1)
        return n - 1;
    return int(slot);
}

ContactIndexBarModel::ContactIndexBarModel(QObject* parent) : QObject(parent) {}

void ContactIndexBarModel::setLetters(const QStringList& letters)
{
    if (letters == letters_)
        return;
    letters_ = letters;
    emit slotsChanged();
}

QStringList ContactIndexBarModel::slotTexts() const
{
    if (letters_.isEmpty())
        return {};
    return QStringList{kTopSlot} + letters_;
}

void ContactIndexBarModel::handle(qreal y, qreal h)
{
    const QStringList texts = slotTexts();
    const std::optional<int> slot = indexBarSlot(y, h, int(texts.size()));
    if (!slot)
        return;
    const QString& text = texts.at(*slot);
    if (text == current_)
        return;
    // Stored before the signal, so a handler that calls back with the same slot emits nothing
    // more.
    current_ = text;
    if (*slot == 0)
        emit top();
    else
        emit jump(text);
}

} // namespace tessaro
