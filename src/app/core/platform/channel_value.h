#pragma once

#include <QVariant>

namespace tessaro {

// A fresh copy of a value that travels between windows. Only texts, numbers,
// bools, null, lists and maps (text keys) cross; JSON values are taken as
// their plain equivalents, lists of texts become lists. Anything else (an
// object pointer, bytes, a date, a custom type), at any depth, throws
// WindowChannelError with the code InvalidValue, so that no object of one
// window ever reaches another.
[[nodiscard]] QVariant copyChannelValue(const QVariant& value);

} // namespace tessaro
