#pragma once

#include <QString>

namespace tessaro::test {
class FakeMessagingServer;
} // namespace tessaro::test

// The demo's media, made at start and served by this server under
// "/static/demo/": pictures as generated scenes, voice messages as tones,
// files as small PDFs. Each call adds its route and returns the address to
// put in a message; the server must be listening.
struct DemoMedia {
    tessaro::test::FakeMessagingServer& server;

    QString picture(int n, const QString& caption) const;
    QString voice(int n, int seconds) const;
    QString file(const QString& name) const;
};

// The demo's one video clip, shared by every video message, and its poster
// (its first frame).
struct DemoClip {
    // Empty when no clip could be made: the messages keep their poster and
    // point at an address that answers 404.
    QString video;
    QString poster;
    int seconds = 0;
    int width = 0;
    int height = 0;

    // Where a video message's file points: the clip, or a missing one.
    [[nodiscard]] QString videoOr(const tessaro::test::FakeMessagingServer& server) const;
};

// Makes the clip (a few seconds of VP8/WebM drawn frame by frame) and serves
// it with byte ranges, so the player can seek. A clip made before is taken
// from cacheDir when the version in its name matches; the poster is drawn
// every time. Without an encoder it prints one line and only the poster is
// served.
DemoClip addDemoClip(tessaro::test::FakeMessagingServer& server, const QString& cacheDir);
