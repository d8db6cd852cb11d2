#include "core/ui/dialog_presenter.h"

namespace tessaro {

OverlayDialogPresenter::OverlayDialogPresenter(OverlayPresenter& presenter, QQuickItem* context)
    : presenter_(presenter), context_(context)
{}

QCoro::Task<bool> OverlayDialogPresenter::showVelicConfirm(QString message, ConfirmOptions options)
{
    // A screen that has gone has nobody to ask.
    if (!context_)
        co_return false;
    auto shown =
        presenter_.showVelicConfirm(context_.data(), std::move(message), std::move(options));
    co_return co_await std::move(shown);
}

} // namespace tessaro
