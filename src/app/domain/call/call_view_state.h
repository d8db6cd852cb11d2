#pragma once

#include "domain/call/call_machine.h"

namespace tessaro {

// What the call screens show of the running call.
struct CallViewState {
    CallSession session;
    bool microphoneEnabled = true;
    bool cameraEnabled = true;
    bool speakerEnabled = true;
    bool hasLocalStream = false;
    bool hasRemoteStream = false;
    bool remoteBig = false;
    bool inPip = false;
    bool canShareScreen = false;
    bool screenSharing = false;
    // The connected peer went quiet: the call waits for it to come back.
    bool reconnecting = false;
    // The peer's sound plays nowhere on this device (its output did not
    // open); the call goes on. Set for the rest of the call.
    bool soundUnheard = false;
    // The translation key of why the call ended, on a call that ended
    // without its user's choice (the connection was lost): the screens
    // still showing the ended call say it. Empty otherwise.
    QString endReason;

    [[nodiscard]] bool isActive() const { return session.isActive(); }
    [[nodiscard]] bool isVideo() const { return session.type == 1; }
    [[nodiscard]] QString toString() const;

    bool operator==(const CallViewState&) const = default;
};

} // namespace tessaro
