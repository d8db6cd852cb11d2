/*
 * Holds the mute choice while the sheet is open and turns the way the sheet closed into a
 * decision. Presets, the custom row and the counter all go through set, which signals only real
 * changes.
 */
#include "features/group_admin/no_speak_sheet_state.h"

namespace tessaro {

namespace {
constexpr int kPresets = 4;
} // namespace

// An empty choice is a decision in itself, lifting the mute, and not a missing value.
QString NoSpeakSheetResult::toString() const
{
    if (!choice)
        return QStringLiteral("NoSpeakSheetResult.cancelMute()");
    return QStringLiteral("NoSpeakSheetResult.apply(") + choice->toString() + u')';
}

// A length of 0 becomes 1 so the counter opens on a usable number: 0 gives custom 1, 7 gives
// custom 7.
NoSpeakSheetState::NoSpeakSheetState(qint64 days, bool muted, QObject* parent)
    : QObject(parent), choice_(NoSpeakChoice::custom(days == 0 ? 1 : days)), muted_(muted)
{
}

void NoSpeakSheetState::set(const NoSpeakChoice& choice)
{
    if (choice == choice_)
        return;
    choice_ = choice;
    emit changed();
}

void NoSpeakSheetState::choosePreset(int preset)
{
    if (preset >= 1 && preset <= kPresets)
        set(NoSpeakChoice::preset(preset));
}

void NoSpeakSheetState::chooseCustom()
{
    set(NoSpeakChoice::custom(days()));
}

// Only the sign of delta counts: from 3 days, -5 gives 2 and +5 gives 4.
void NoSpeakSheetState::step(int delta)
{
    set(NoSpeakChoice::custom(days() + (delta < 0 ? -1 : 1)));
}

std::optional<NoSpeakSheetResult>
NoSpeakSheetState::resultOf(const std::optional<QVariant>& closed) const
{
    // The type must be exactly a string; other variants are not converted, so they count as a
    // dismissal.
    if (!closed || closed->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString pick = closed->toString();
    if (pick == u"ok")
        return NoSpeakSheetResult{choice_};
    if (pick == u"lift" && muted_)
        return NoSpeakSheetResult{};
    return std::nullopt;
}

} // namespace tessaro
