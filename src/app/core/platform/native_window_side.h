#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class QQuickWindow;

namespace tessaro {

class MprisMediaSession;
class SystemTray;
class WindowContext;

namespace nativechannel {
inline constexpr QStringView appInfo = u"duredirod/app_info";
inline constexpr QStringView childWindow = u"duredirod/child_window";
inline constexpr QStringView tray = u"duredirod/tray";
inline constexpr QStringView mediaSession = u"duredirod/media_session";
} // namespace nativechannel

// The native side of a window's "duredirod/…" channels, answered in process
// through the window itself:
// - app_info: "version" -> {"name", "code"} from the project version;
// - child_window: show, center, setSize {w, h}, setTitle (the text),
//   close, dragBegin/dragUpdate/dragEnd (the window system's move where it
//   offers one, else the window follows the pointer at each update),
//   setPip {on, w, h} (on: a frameless window above the others of that
//   size; off: back to the frame, size, place and minimum it had; true once
//   done), guardClose (from then on the close button asks the engine with
//   "close_requested" instead of closing);
// - tray (main window only): "configure" {open, exit, balloon} puts up the
//   tray icon with those texts (SystemTray);
// - media_session (main window only): the MPRIS player; a Raise from the
//   bus brings the window forward and tells the engine "notification_tap".
// Any other method fails as not implemented.
class NativeWindowSide : public QObject {
    Q_OBJECT
public:
    explicit NativeWindowSide(WindowContext& context);
    ~NativeWindowSide() override;

    // Called for the root window's close event. True when the engine asked
    // to handle the close button itself: the event is held and the engine is
    // asked (once per press); if it cannot answer, the window closes anyway.
    [[nodiscard]] bool holdClose();

private:
    QCoro::Task<QVariant> childWindow(const QString& method, const QVariant& args);
    bool setPip(QQuickWindow& window, const QVariant& args);
    QCoro::Task<> askEngineToClose();
    QCoro::Task<QVariant> tray(const QString& method, const QVariant& args);
    QCoro::Task<QVariant> mediaSession(const QString& method, const QVariant& args);
    MprisMediaSession& mpris();
    // Tells the engine's media session what came from the bus:
    // "media_button" {"button"} and, for "seek", {"position"} in ms;
    // "notification_tap" (the card was tapped).
    QCoro::Task<> tellMediaSession(QString method, QVariantMap args);
    void closeWindow();

    // What the window was before picture-in-picture, to come back to.
    struct PipReturn {
        QRect geometry;
        Qt::WindowFlags flags;
        QSize minimum;
    };
    // A drag the window system does not carry: where the pointer and the
    // window were at its start.
    struct PointerDrag {
        QPoint pointer;
        QPoint window;
    };

    WindowContext& context_;
    std::optional<PipReturn> pip_;
    std::optional<PointerDrag> drag_;
    bool closeGuarded_ = false;
    bool askingToClose_ = false;
    std::unique_ptr<MprisMediaSession> mpris_;
    std::unique_ptr<SystemTray> tray_;
};

} // namespace tessaro
