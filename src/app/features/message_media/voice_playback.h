#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

class VoicePlayerNotifier;

// For the voice bubbles of a window: which voice message plays now, and the
// tap that starts or stops one (one plays at a time; the window's
// VoicePlayerNotifier decides).
class VoicePlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The address that plays now; empty when none does.
    Q_PROPERTY(QString playing READ playing NOTIFY playingChanged)

public:
    explicit VoicePlayback(VoicePlayerNotifier* player, QObject* parent = nullptr);
    static VoicePlayback* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] QString playing() const;
    // An empty address does nothing.
    Q_INVOKABLE void toggle(const QString& address);

signals:
    void playingChanged();

private:
    QPointer<VoicePlayerNotifier> player_;
};

} // namespace tessaro
