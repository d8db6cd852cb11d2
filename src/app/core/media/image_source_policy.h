#pragma once

#include "core/util/app_paths.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tessaro {

// Where a picture of a message, avatar or card may be loaded from: http(s)
// addresses with a host; with allowLocal (one's own pending message) also a
// local file that lies inside documents or the private temp folder.
// Anything else is refused (the placeholder shows instead).
[[nodiscard]] std::optional<QUrl> imageFetchUrl(const QString& address, bool allowLocal,
                                                const AppPaths& paths);

} // namespace tessaro
