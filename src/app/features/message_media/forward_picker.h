#pragma once

#include "data/model/forward_target.h"
#include "features/chat/chat_forward_picker.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQuickItem;
class QVariant;

namespace tessaro {

// Shows the forward picker sheet from the item given and answers the chosen
// targets in choice order, or nothing when it was cancelled or dismissed.
// excludeId is the conversation that is not offered ("" offers everyone).
// The sheet runs through the window's sheet presenter (sheet).
using ForwardSheet =
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem*, QQmlComponent*)>;

QCoro::Task<std::optional<QList<ForwardTarget>>> showForwardPicker(QQuickItem* context,
                                                                   QString excludeId,
                                                                   ForwardSheet sheet);

class WindowContainer;

// The chat screen's picker over that sheet: the chosen ids.
class SheetForwardPicker final : public ChatForwardPicker {
public:
    explicit SheetForwardPicker(ForwardSheet sheet, std::shared_ptr<void> keep = {})
        : sheet_(std::move(sheet)), keep_(std::move(keep))
    {}
    // Over a sheet presenter of the window's own.
    [[nodiscard]] static std::unique_ptr<ChatForwardPicker> forWindow(WindowContainer& c);

    QCoro::Task<std::optional<QStringList>> pickTargets(QQuickItem* context,
                                                        QString excludedConversationId) override;

private:
    ForwardSheet sheet_;
    std::shared_ptr<void> keep_;
};

} // namespace tessaro
