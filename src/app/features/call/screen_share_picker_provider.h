#pragma once

#include "core/i18n/translate.h"
#include "core/platform/provider.h"
#include "features/call/screen_share_picker.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

namespace tessaro {

// showScreenSharePicker as a value of the window: the screens that share a
// screen without a picker sheet of their own (the group-call page) read it
// and call it with their item, the translations and whether sound may go
// along. Answers as showScreenSharePicker does.
using ScreenSharePickerFunction = std::function<QCoro::Task<std::optional<ScreenShareChoice>>(
    QPointer<QQuickItem> context, Translate translate, bool allowAudio)>;

// One per window, over the window's sources, scheduler and sheets.
extern const Provider<ScreenSharePickerFunction> screenSharePickerProvider;

} // namespace tessaro
