/*
 * Runs the forward picker as one awaitable question: it builds the sheet's QML component, hands it
 * to a callable that shows it, and turns the returned variant into targets through
 * ForwardPickerModel. Every way of not choosing, from a missing engine to an empty answer, comes
 * back as nullopt. SheetForwardPicker wraps the same flow for the chat screen and reduces the
 * targets to their ids.
 */
#include "features/message_media/forward_picker.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/ui/overlay_presenter.h"
#include "features/message_media/forward_picker_model.h"

#include <QColor>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <memory>

namespace tessaro {

QCoro::Task<std::optional<QList<ForwardTarget>>> showForwardPicker(QQuickItem* context,
                                                                   QString excludeId,
                                                                   ForwardSheet sheet)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !sheet)
        co_return std::nullopt;
    // The id travels percent-encoded: only letters, digits and "%-._~" reach
    // the component's text.
    const QByteArray id = QUrl::toPercentEncoding(excludeId);
    // The coroutine frame owns the component across the co_await, so it stays alive until the
    // sheet has answered.
    auto component = std::make_unique<QQmlComponent>(engine);
    // An id such as a"b goes in as a%22b, so it cannot end the string literal early; the QML side
    // decodes it back.
    component->setData(QByteArrayLiteral("import Tessaro\nForwardPickerSheet { excludeId: "
                                         "decodeURIComponent(\"") +
                           id + QByteArrayLiteral("\") }\n"),
                       QUrl(QStringLiteral("qrc:/Tessaro/ForwardPickerHost.qml")));
    const std::optional<QVariant> answer = co_await sheet(context, component.get());
    if (!answer)
        co_return std::nullopt;
    // An answer without one usable row counts as a cancel, so callers never get an empty list.
    QList<ForwardTarget> chosen = ForwardPickerModel::targetsOfAnswer(*answer);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QStringList>> SheetForwardPicker::pickTargets(
    QQuickItem* context, QString excludedConversationId)
{
    const auto chosen =
        co_await showForwardPicker(context, std::move(excludedConversationId), sheet_);
    if (!chosen)
        co_return std::nullopt;
    QStringList ids;
    for (const ForwardTarget& target : *chosen)
        ids.append(target.id);
    co_return ids;
}

std::unique_ptr<ChatForwardPicker> SheetForwardPicker::forWindow(WindowContainer& c)
{
    auto presenter =
        std::make_shared<OverlayPresenter>(c.read(appI18nProvider), c.read(schedulerProvider));
    presenter->setDesktopFeatures(c.read(desktopFeaturesProvider));
    // The lambda holds only a bare pointer; the shared_ptr passed as the second argument ends up
    // in keep_ and keeps the presenter alive as long as the picker.
    OverlayPresenter* overlay = presenter.get();
    return std::make_unique<SheetForwardPicker>(
        [overlay](QQuickItem* context, QQmlComponent* content) {
            SheetOptions options;
            options.isScrollControlled = true;
            options.cornerRadius = 12;
            return overlay->showAppSheet(context, content, QColor(Qt::white), options);
        },
        presenter);
}

} // namespace tessaro
