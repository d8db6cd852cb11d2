#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>

namespace tessaro {

class MelodeckMediaHandler;

// The music player's side of the system media session: its handler and the
// taps on its media notification.
class MelodeckAudioService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the player with the system media session for the window's
    // life. Never fails to its caller: a failure is logged here.
    virtual QCoro::Task<> init() = 0;
    // The media session the window's music player publishes to, or none.
    [[nodiscard]] virtual MelodeckMediaHandler* handler() { return nullptr; }

signals:
    // The user tapped the media notification (true) or something else of it.
    void notificationTapped(bool tapped);
};

extern const Provider<MelodeckAudioService> melodeckAudioServiceProvider;

} // namespace tessaro
