#pragma once

#include "core/platform/provider.h"

#include <QObject>
#include <QtQmlIntegration>

namespace tessaro {

// Whether the desktop information column beside the chat is open; one flag
// for the window, closed at start. The chat's "more" icon flips it.
class ChatInfoPanelFlag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the window")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
public:
    using QObject::QObject;

    [[nodiscard]] bool open() const { return open_; }
    Q_INVOKABLE void toggle()
    {
        open_ = !open_;
        emit openChanged();
    }

signals:
    void openChanged();

private:
    bool open_ = false;
};

extern const Provider<ChatInfoPanelFlag> chatInfoPanelProvider;

} // namespace tessaro
