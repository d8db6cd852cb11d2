#pragma once

#include "data/model/user_detail.h"

#include <QString>

namespace tessaro {

// What a user's detail page offers: its rows send a message, video call,
// phone call and add as friend, and its menu deletes the friend.
struct UserDetailActions {
    bool send = false;
    bool call = false;
    bool webrtc = false;
    bool add = false;
    bool del = false;

    bool operator==(const UserDetailActions&) const = default;
};

// The actions for the detail of a user as seen by the signed-in user, under
// the server's run mode (1: everyone may message everyone; 2: friends only)
// and the two switches of the chat settings (one-to-one chat, calls).
// One's own page offers nothing.
[[nodiscard]] UserDetailActions userDetailActionsOf(const UserDetail& detail, const QString& selfId,
                                                    qint64 runMode, bool oneToOneChatAllowed,
                                                    bool callsAllowed);

// Whether an account is a mainland mobile number: eleven digits, "1" and then
// 3 to 9; outer blanks ignored.
[[nodiscard]] bool isMobileAccount(const QString& account);

} // namespace tessaro
