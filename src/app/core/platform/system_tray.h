#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace tessaro {

// The application's tray icon, the native side of "duredirod/tray": made at
// the first "configure" where the desktop has a tray (one log line where it
// has none), with an open entry (shows the main window) and an exit entry
// (quits). A later "configure" changes only the texts.
class SystemTray : public QObject {
    Q_OBJECT
public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    void configure(const QVariantMap& texts);
    // Whether the icon is up (false where the desktop has no tray).
    [[nodiscard]] bool shown() const { return icon_ != nullptr; }

signals:
    void openRequested();
    void exitRequested();

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool noTrayLogged_ = false;
};

} // namespace tessaro
