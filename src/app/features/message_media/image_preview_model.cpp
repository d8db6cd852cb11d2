/*
 * Keeps a list of picture references and the index of the one on screen, and saves that one
 * through MediaSaver. Services come from the window in componentComplete or earlier through
 * setServices; without a saver, saving does nothing. saveCurrent starts the save coroutine without
 * waiting for it, and progress and outcome reach the user through the changed signal and toasts.
 */
#include "features/message_media/image_preview_model.h"
#include "features/message_media/window_texts.h"

#include "core/media/media_saver.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/media_format.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QQmlEngine>

#include <algorithm>
#include <exception>

namespace tessaro {

ImagePreviewModel::ImagePreviewModel(QObject* parent) : QObject(parent) {}

void ImagePreviewModel::componentComplete()
{
    // A saver set beforehand wins over the window's services.
    if (saver_)
        return;
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    WindowContainer& c = context->container();
    WindowTexts texts = windowTexts(c);
    setServices(&c.read(mediaSaverProvider), c.read(desktopFeaturesProvider),
                std::move(texts.translate), std::move(texts.toast));
}

void ImagePreviewModel::setServices(MediaSaver* saver, bool desktopMode, Translate translate,
                                    std::function<void(const QString&)> toast)
{
    saver_ = saver;
    desktopMode_ = desktopMode;
    translate_ = std::move(translate);
    toast_ = std::move(toast);
    ++revision_;
    emit changed();
}

void ImagePreviewModel::setRefs(const QStringList& refs)
{
    refs_ = refs;
    emit changed();
}

void ImagePreviewModel::setCurrent(int index)
{
    if (index == current_)
        return;
    // Stored unchecked, so the index may be set before the pictures; counterText and save clamp it
    // when they read it.
    current_ = index;
    emit changed();
}

QString ImagePreviewModel::counterText() const
{
    if (refs_.size() < 2)
        return {};
    // With three pictures an index of 7 becomes 2 and shows "3 / 3", while -1 shows "1 / 3".
    const int shown = std::clamp(current_, 0, int(refs_.size()) - 1);
    return QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(refs_.size());
}

QString ImagePreviewModel::t(const QString& key) const
{
    return translate_ ? translate_(key, {}) : key;
}

void ImagePreviewModel::saveCurrent()
{
    spawn(save(), QStringLiteral("imagePreview.save"));
}

QCoro::Task<> ImagePreviewModel::save()
{
    if (saving_ || refs_.isEmpty() || !saver_)
        co_return;
    // Copied before the wait, so turning to another picture meanwhile does not change what is
    // saved. The empty-list test above keeps the clamp's upper bound from being -1.
    const QString ref = refs_.at(std::clamp(current_, 0, int(refs_.size()) - 1));
    if (ref.isEmpty())
        co_return;
    const OwnerGuard guard(this);
    // Every way out frees the button, a download that went without an answer too.
    const BusyFlag busy(this, saving_, [this] { emit changed(); });
    QString failure;
    try {
        co_await guard(saver_->saveImageToGallery(
            ref, fileNameFromUrl(ref, QStringLiteral("image.jpg"))));
    } catch (const OwnerGone&) {
        // Passed on rather than reported as a failed save: the code below reads toast_ and
        // translate_, which must not be touched once the model is gone.
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    if (failure.isEmpty()) {
        if (toast_)
            toast_(t(savedMediaToastKey(desktopMode_)));
    } else {
        logEvent(u"[图片]", QStringLiteral("保存失败：") + failure);
        if (toast_)
            toast_(t(QStringLiteral("network.error")));
    }
}

} // namespace tessaro
