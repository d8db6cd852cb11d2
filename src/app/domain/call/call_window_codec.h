#pragma once

#include "domain/call/call_diagnostics.h"
#include "domain/call/call_view_state.h"

#include <QVariantMap>

namespace tessaro {

// The call state as it crosses to the call window. The call id, the record
// id, the end code, the speaker and picture-in-picture flags stay behind.
[[nodiscard]] QVariantMap callStatePayload(const CallViewState& state);
// Unknown phases read as idle, the microphone and camera are on unless the
// value is exactly false, the other flags on only when exactly true, and the
// call time drops its fraction.
[[nodiscard]] CallViewState callViewStateFrom(const QVariantMap& payload);

// The first nine fields of a sample by their own names; the video counters
// stay behind and read as 0.
[[nodiscard]] QVariantMap callSamplePayload(const CallMediaSample& sample);
[[nodiscard]] CallMediaSample callSampleFrom(const QVariantMap& payload);

} // namespace tessaro
