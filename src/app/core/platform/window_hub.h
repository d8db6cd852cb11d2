#pragma once

#include "tessaro_host_api.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace tessaro {

class WindowContext;

// The process-wide list of windows. Every window, the main one included, is
// created here and ends with the hub.
class WindowHub : public QObject {
    Q_OBJECT
public:
    explicit WindowHub(const TessaroHost* host, QObject* parent = nullptr);
    ~WindowHub() override;

    [[nodiscard]] const TessaroHost* host() const { return host_; }

    WindowContext* createWindow(const QStringList& args);
    [[nodiscard]] QList<WindowContext*> windows() const { return windows_; }
    [[nodiscard]] WindowContext* mainWindow() const;

private:
    const TessaroHost* host_;
    int nextId_ = 0;
    QList<WindowContext*> windows_;
};

} // namespace tessaro
