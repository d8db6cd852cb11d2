#pragma once

#include "core/platform/provider.h"

#include "core/util/scheduler.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQmlIntegration>

#include <functional>
#include <optional>

namespace tessaro {

// Short messages in the middle of the window, one at a time. A message equal
// to the one on screen is ignored (its timer keeps running); any other one
// replaces it at once, without a fade. A toast stays 1.8 s, or 6 s when it
// came with an action label or callback, then fades out; it is gone at most
// 340 ms after the fade starts, whether or not its view finished the fade.
//
// The view (VelicToastView.qml) is created inside the overlay that the
// provider returns; without an overlay, toasts are dropped. Every wait goes
// through the injected scheduler.
class VelicToastLayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The toast layer is made by the window")
    // The overlay the default provider answers with (a ToastOverlay item).
    Q_PROPERTY(QQuickItem* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    // The message on screen, empty when there is none.
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    Q_PROPERTY(bool fading READ isFading NOTIFY toastChanged)

public:
    using OverlayProvider = std::function<QQuickItem*()>;

    static constexpr qint64 kShortMs = 1800;
    static constexpr qint64 kWithActionMs = 6000;
    static constexpr qint64 kFadeMs = 140;
    static constexpr qint64 kFadeLimitMs = 340;

    explicit VelicToastLayer(Scheduler& scheduler, QObject* parent = nullptr);
    ~VelicToastLayer() override;

    // Replaces the default provider (which answers `overlay`).
    void setOverlayProvider(OverlayProvider provider);
    [[nodiscard]] QQuickItem* overlay() const { return overlay_; }
    void setOverlay(QQuickItem* overlay);

    // Shows one toast and returns at once. The action button appears only
    // with both a label and a callback.
    void show(const QString& message, const QString& actionLabel, std::function<void()> onAction);
    Q_INVOKABLE void show(const QString& message, const QString& actionLabel = QString(),
                          const QJSValue& onAction = QJSValue());
    // Shows a message without action for showMs from now: the toast of that
    // message on screen starts its time again (one fading out comes back);
    // any other message is shown as show() does.
    void renew(const QString& message, qint64 showMs = kShortMs);

    [[nodiscard]] QString message() const;
    [[nodiscard]] bool isFading() const;
    // The view of the toast on screen (null when none or when it is gone).
    [[nodiscard]] QQuickItem* view() const;

    // From the view: its fade-out animation for toast key has finished.
    Q_INVOKABLE void fadeFinished(int key);
    // From the view: its action button was tapped. Removes the toast, then
    // calls the action.
    Q_INVOKABLE void triggerAction(int key);

signals:
    void overlayChanged();
    void toastChanged();

private:
    struct Toast {
        int key = 0;
        QString message;
        std::function<void()> onAction;
        QPointer<QQuickItem> view;
        qint64 showMs = kShortMs;
        Scheduler::TimerId hideTimer = 0;
        Scheduler::TimerId fadeTimer = 0;
        bool fading = false;
    };

    QQuickItem* createView(QQuickItem* overlay, const Toast& toast, const QString& actionLabel,
                           bool showAction);
    void startHideTimer();
    void fadeOut();
    void remove();

    Scheduler& scheduler_;
    OverlayProvider provider_;
    QPointer<QQuickItem> overlay_;
    std::optional<Toast> current_;
    int nextKey_ = 1;
};

// The window's toast layer; the root's ToastOverlay gives it its overlay.
extern const Provider<VelicToastLayer> velicToastLayerProvider;

} // namespace tessaro
