#pragma once

#include "core/net/api_client.h"
#include "core/platform/window_container.h"

#include <QNetworkReply>
#include <QStringView>

namespace tessaro::test {

// Deletes the replies to that path that a client (any object whose network
// replies are its descendants: the API client, the music client) still has
// on their way (the server holds them): each request then ends without any
// answer, with a failure that is no server error (its reply went), as a
// client torn down under a request would see it. Returns how many went.
inline int dropRepliesTo(QObject& client, QStringView path)
{
    int dropped = 0;
    const auto replies = client.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        if (!reply->isFinished() && reply->url().path() == path) {
            delete reply;
            ++dropped;
        }
    }
    return dropped;
}

// The same for the window's client.
inline int dropRepliesTo(WindowContainer& container, QStringView path)
{
    return dropRepliesTo(container.read(apiClientProvider), path);
}

} // namespace tessaro::test
