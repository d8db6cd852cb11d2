#pragma once

#include <QString>

namespace tessaro {

// A random version-4 UUID from the system's secure generator, lower case,
// 36 characters with hyphens ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
[[nodiscard]] QString uuidV4();

} // namespace tessaro
