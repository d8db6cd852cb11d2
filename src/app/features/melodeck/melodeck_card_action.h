#pragma once

#include "features/melodeck/melodeck_screen_model.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

struct MelodeckSong;
struct MusicCard;

// What a tap on a music card in a chat does: a card with an http(s) audio
// link plays in the window's player (its source: the music title) and,
// while the card is still shown, then opens the player page; any other
// card only says it cannot be played. Showing a card uses nothing of the
// music: the window's player is taken at the first tap.
class MelodeckCardAction : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit MelodeckCardAction(QObject* parent = nullptr);

    // The card of a "melodeck" message: its ext map.
    Q_INVOKABLE void play(const QVariantMap& ext);
    void playCard(const MusicCard& card);

protected:
    void attach() override {}
    [[nodiscard]] bool bound() const override { return ready() || window_ != nullptr; }
    void bindWindow(WindowContainer& container) override;

private:
    QCoro::Task<> playThenOpen(MelodeckSong song);

    WindowContainer* window_ = nullptr;
};

} // namespace tessaro
