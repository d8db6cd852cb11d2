/*
 * Keeps at most one toast and drives it from showing through fading to removal. show() builds the
 * view and starts the hide timer, whose expiry leads to fadeOut(); the view's report or a second
 * timer then ends in remove(). That shared state sits in current_, and a key per toast lets late
 * callbacks from an earlier one be recognised and ignored.
 */
#include "core/ui/velic_toast_layer.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"

#include "core/ui/qml_views.h"
#include "core/util/log.h"

#include <QQmlEngine>

namespace tessaro {

VelicToastLayer::VelicToastLayer(Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler), provider_([this] { return overlay_.data(); })
{
}

// Both timers capture this, so they must be cancelled before the layer goes. The view is deleted
// directly, and its QPointer is null if the overlay already took it down.
VelicToastLayer::~VelicToastLayer()
{
    if (!current_)
        return;
    scheduler_.cancel(current_->hideTimer);
    scheduler_.cancel(current_->fadeTimer);
    delete current_->view.data();
}

void VelicToastLayer::setOverlayProvider(OverlayProvider provider)
{
    provider_ = std::move(provider);
}

void VelicToastLayer::setOverlay(QQuickItem* overlay)
{
    if (overlay_ == overlay)
        return;
    overlay_ = overlay;
    emit overlayChanged();
}

QString VelicToastLayer::message() const
{
    return current_ ? current_->message : QString();
}

bool VelicToastLayer::isFading() const
{
    return current_ && current_->fading;
}

QQuickItem* VelicToastLayer::view() const
{
    return current_ ? current_->view.data() : nullptr;
}

void VelicToastLayer::show(const QString& message, const QString& actionLabel,
                           const QJSValue& onAction)
{
    std::function<void()> callback;
    if (onAction.isCallable())
        callback = [onAction]() mutable {
            // A script error comes back as a result value, so it is logged here and goes no
            // further.
            const QJSValue result = onAction.call();
            if (result.isError())
                logEvent(uiLogTag, QStringLiteral("提示操作出错：") + result.toString());
        };
    show(message, actionLabel, std::move(callback));
}

void VelicToastLayer::show(const QString& message, const QString& actionLabel,
                           std::function<void()> onAction)
{
    if (current_ && current_->message == message)
        return;
    // The overlay is looked up before the old toast is removed: when there is none, the call
    // returns and a toast already showing stays.
    QQuickItem* overlay = provider_ ? provider_() : nullptr;
    if (!overlay)
        return;
    remove();

    // Either part alone lengthens the stay, but a button needs both: a label without a callback
    // gives 6000 ms and no button.
    const bool hasAction = !actionLabel.isEmpty() || bool(onAction);
    const bool showAction = !actionLabel.isEmpty() && bool(onAction);
    Toast toast;
    toast.key = nextKey_++;
    toast.message = message;
    toast.onAction = std::move(onAction);
    toast.view = createView(overlay, toast, actionLabel, showAction);
    toast.showMs = hasAction ? kWithActionMs : kShortMs;
    current_ = std::move(toast);
    startHideTimer();
    emit toastChanged();
}

void VelicToastLayer::renew(const QString& message, qint64 showMs)
{
    // show() ignores a message equal to the current one even while it fades, so a fading toast is
    // removed first and then built anew.
    if (current_ && current_->message == message && current_->fading)
        remove();
    if (!current_ || current_->message != message)
        show(message, QString(), std::function<void()>());
    // Without an overlay nothing shows.
    if (!current_ || current_->message != message)
        return;
    // Replaces the time that show() chose: a toast just made with 1800 ms has that timer cancelled
    // and starts over with showMs.
    current_->showMs = showMs;
    startHideTimer();
}

void VelicToastLayer::startHideTimer()
{
    scheduler_.cancel(current_->hideTimer);
    // The key is captured by value; if toast 1 has given way to toast 2, a late callback for 1
    // does nothing.
    current_->hideTimer = scheduler_.schedule(current_->showMs, [this, key = current_->key] {
        if (current_ && current_->key == key)
            fadeOut();
    });
}

QQuickItem* VelicToastLayer::createView(QQuickItem* overlay, const Toast& toast,
                                        const QString& actionLabel, bool showAction)
{
    return createQmlView(overlay, QStringLiteral("VelicToastView.qml"),
                         {{QStringLiteral("toastLayer"), QVariant::fromValue(this)},
                          {QStringLiteral("toastKey"), toast.key},
                          {QStringLiteral("message"), toast.message},
                          {QStringLiteral("actionLabel"), actionLabel},
                          {QStringLiteral("showAction"), showAction}});
}

void VelicToastLayer::fadeOut()
{
    scheduler_.cancel(std::exchange(current_->hideTimer, 0));
    // The view may have been destroyed along with its overlay; then there is nothing to animate
    // and the toast ends at once.
    if (!current_->view) {
        remove();
        return;
    }
    current_->fading = true;
    current_->view->setProperty("fading", true);
    // Backstop for a view that never calls fadeFinished(); whichever comes first removes the
    // toast, and the other finds no matching key.
    current_->fadeTimer = scheduler_.schedule(kFadeLimitMs, [this, key = current_->key] {
        if (current_ && current_->key == key)
            remove();
    });
    emit toastChanged();
}

void VelicToastLayer::fadeFinished(int key)
{
    if (current_ && current_->key == key && current_->fading)
        remove();
}

void VelicToastLayer::triggerAction(int key)
{
    if (!current_ || current_->key != key)
        return;
    // The action is moved out first because remove() destroys the toast that holds it. Running it
    // last lets it show a new toast without that one being removed.
    auto action = std::move(current_->onAction);
    remove();
    if (action)
        action();
}

void VelicToastLayer::remove()
{
    if (!current_)
        return;
    Toast toast = std::move(*current_);
    // Moving from the optional leaves it engaged, so it is reset explicitly. This happens before
    // the view is destroyed and the signal is sent, so handlers already see no toast and a nested
    // remove() returns at once.
    current_.reset();
    scheduler_.cancel(toast.hideTimer);
    scheduler_.cancel(toast.fadeTimer);
    // The view may be the caller (its button): take it off screen now and
    // delete it once its handler has returned.
    destroyQmlView(toast.view);
    emit toastChanged();
}

const Provider<VelicToastLayer> velicToastLayerProvider{
    QStringLiteral("velicToastLayer"), [](WindowContainer& c) {
        return std::make_unique<VelicToastLayer>(c.read(schedulerProvider));
    }};

} // namespace tessaro
