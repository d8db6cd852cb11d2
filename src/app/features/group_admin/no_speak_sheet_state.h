#pragma once

#include "data/model/no_speak.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration>
#include <optional>

namespace tessaro {

// What the mute sheet decided: lift the mute (no choice) or mute with the
// choice.
struct NoSpeakSheetResult {
    std::optional<NoSpeakChoice> choice;

    bool operator==(const NoSpeakSheetResult&) const = default;
    // "NoSpeakSheetResult.cancelMute()" or "NoSpeakSheetResult.apply(" choice ")"
    [[nodiscard]] QString toString() const;
};

// The mute sheet's current choice while it is open: a preset (1 to 4, one
// day) or a custom number of days that the counter moves without bounds of
// its own (the request clamps it). Each opening makes a new state.
class NoSpeakSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that opens the mute sheet")
    Q_PROPERTY(int preset READ preset NOTIFY changed)
    Q_PROPERTY(qint64 days READ days NOTIFY changed)
    Q_PROPERTY(bool muted READ muted CONSTANT)

public:
    // days: the member's last mute length as the server reported it (0 when
    // none); muted: whether the member's mute is still running.
    NoSpeakSheetState(qint64 days, bool muted, QObject* parent = nullptr);

    [[nodiscard]] int preset() const { return int(choice_.noSpeakTimer()); }
    [[nodiscard]] qint64 days() const { return choice_.noSpeakDay(); }
    [[nodiscard]] bool muted() const { return muted_; }
    [[nodiscard]] const NoSpeakChoice& choice() const { return choice_; }

    // A preset row: that preset with one day.
    Q_INVOKABLE void choosePreset(int preset);
    // The custom row: custom, keeping the number of days.
    Q_INVOKABLE void chooseCustom();
    // Minus (-1) and plus (+1): custom with one day less or more.
    Q_INVOKABLE void step(int delta);

    // The sheet closes with "ok" (the current choice) or "lift" (offered
    // only while muted). The result that stands for; nothing for a
    // dismissal, a lift of a member who is not muted, or anything else.
    [[nodiscard]] std::optional<NoSpeakSheetResult>
    resultOf(const std::optional<QVariant>& closed) const;

signals:
    void changed();

private:
    void set(const NoSpeakChoice& choice);

    NoSpeakChoice choice_;
    bool muted_;
};

} // namespace tessaro
