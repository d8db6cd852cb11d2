#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace tessaro {

// One thing that can be shared: a screen or a window. The id is what the
// display capture takes: "0" for the whole screen, a window's decimal id.
struct DesktopSource {
    enum class Kind { screen, window };
    QString id;
    QString name;
    Kind kind = Kind::screen;
    bool operator==(const DesktopSource&) const = default;
};

// Lists screens and windows of the X11 display and grabs their thumbnails.
// Windows come from the window manager's client list (_NET_CLIENT_LIST),
// or, without a window manager, the mapped top-level windows that have a
// title. Where there is no X11 display (Wayland, a headless session) every
// list is empty and there are no thumbnails.
class DesktopCapturer {
public:
    // display: the X11 display name; empty for $DISPLAY.
    explicit DesktopCapturer(QString display = {});

    [[nodiscard]] QList<DesktopSource> sources(bool screens, bool windows) const;
    // A PNG of the source scaled into size, or empty.
    [[nodiscard]] QByteArray thumbnail(const QString& id, QSize size) const;
    [[nodiscard]] const QString& display() const { return display_; }

private:
    QString display_;
};

} // namespace tessaro
