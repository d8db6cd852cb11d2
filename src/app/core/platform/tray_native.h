#pragma once

#include "core/i18n/translate.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tessaro {

class WindowContext;

// The tray menu's texts, handed to the native side ("duredirod/tray",
// "configure" {open, exit, balloon}) by the main window: only when the
// language differs from the one last sent. The language is noted before the
// send, so a failed send (one log line) is not retried until the language
// changes.
class TrayNative : public QObject {
    Q_OBJECT
public:
    explicit TrayNative(WindowContext* context, QObject* parent = nullptr)
        : QObject(parent), context_(context)
    {
    }

    QCoro::Task<> configure(QString languageCode, Translate translate);

private:
    WindowContext* context_;
    std::optional<QString> lastCode_;
};

// The main window's (the one window that has a tray).
extern const Provider<TrayNative> trayNativeProvider;

} // namespace tessaro
