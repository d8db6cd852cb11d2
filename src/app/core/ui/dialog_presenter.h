#pragma once

#include "core/ui/overlay_presenter.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace tessaro {

// The dialogs one screen shows, seen from logic that must not depend on a
// window: the screen's item is bound in, so callers only give the texts.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;

    // True only when the confirm button closed the dialog.
    virtual QCoro::Task<bool> showVelicConfirm(QString message, ConfirmOptions options) = 0;
};

// The dialogs of the window that shows context, through its overlay presenter.
class OverlayDialogPresenter final : public DialogPresenter {
public:
    OverlayDialogPresenter(OverlayPresenter& presenter, QQuickItem* context);

    QCoro::Task<bool> showVelicConfirm(QString message, ConfirmOptions options) override;

private:
    OverlayPresenter& presenter_;
    QPointer<QQuickItem> context_;
};

} // namespace tessaro
