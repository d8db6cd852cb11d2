#pragma once

#include "core/platform/provider.h"
#include "core/model/app_setting.h"

#include <QCoroTask>

namespace tessaro {

// The alert for a new message while the window is in front: a vibration and
// the new-message sound, as the user's settings say. Never throws.
class MessageAlerter {
public:
    virtual ~MessageAlerter() = default;
    // Reads only vibrateStatus and voiceStatus of the signed-in user's setting.
    virtual QCoro::Task<> alert(AppSetting setting) = 0;
};

extern const Provider<MessageAlerter> messageAlerterProvider;

} // namespace tessaro
