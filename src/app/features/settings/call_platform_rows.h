#pragma once

#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// A row of the call settings that only phone builds fill: when first shown
// it asks its platform adapter once for its yes/no state and redraws when
// the answer comes while the row is still there. What it draws never shows
// the answer: on this build it is an empty item of no size.
class CallPlatformRowModel : public MineScreenModel {
    Q_OBJECT
public:
    using MineScreenModel::MineScreenModel;

    // The adapter's answer, once it came.
    [[nodiscard]] std::optional<bool> answer() const { return answer_; }

signals:
    void answered();

protected:
    void attached() override;
    [[nodiscard]] virtual QCoro::Task<bool> ask(WindowContainer& container) = 0;

private:
    std::optional<bool> answer_;
    bool asked_ = false;
};

// Whether a running call may be kept alive from a notification.
class CallKeepAliveNotificationRowModel : public CallPlatformRowModel {
    Q_OBJECT
    QML_ELEMENT
public:
    using CallPlatformRowModel::CallPlatformRowModel;

protected:
    QCoro::Task<bool> ask(WindowContainer& container) override;
};

// Whether an incoming call may be announced over the whole screen.
class FullScreenIntentRowModel : public CallPlatformRowModel {
    Q_OBJECT
    QML_ELEMENT
public:
    using CallPlatformRowModel::CallPlatformRowModel;

protected:
    QCoro::Task<bool> ask(WindowContainer& container) override;
};

} // namespace tessaro
