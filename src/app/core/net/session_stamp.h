#pragma once

#include <QtGlobal>

namespace tessaro {

// The session a piece of work began in (ApiClient::sessionStamp). A request
// of that work made after the session ended (a relogin cleared it, another
// sign-in replaced it) is dropped unsent: it would go out without a token or
// with the next session's, and its failure would end a session twice.
struct SessionStamp {
    quint64 generation = 0;
    // A token was held when the work began.
    bool signedIn = false;
};

} // namespace tessaro
