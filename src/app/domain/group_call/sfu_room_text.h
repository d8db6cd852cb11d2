#pragma once

#include <QString>
#include <exception>

namespace tessaro {

// What the view shows as the reason of a failure: an SfuFailure's message,
// else the error's text.
[[nodiscard]] QString sfuErrorMessage(std::exception_ptr error);
// How logs and the trace name a failure: an SfuFailure's text form
// ("SfuFailure(kind, code=…, operation): message"), else the error's text.
[[nodiscard]] QString sfuErrorText(std::exception_ptr error);

} // namespace tessaro
