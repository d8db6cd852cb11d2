#pragma once

#include <QString>

namespace tessaro {

// The ring notification of a call or a group-call invitation.
struct IncomingCallNotification {
    QString title;
    QString body;
    // The push's "payload" text, handed back to the tap callback so that the
    // call can be opened from it.
    QString payload;

    bool operator==(const IncomingCallNotification&) const = default;
};

} // namespace tessaro
