#pragma once

#include "core/util/app_paths.h"

#include <QString>
#include <QUrl>

namespace tessaro {

// The address a player may open for source, or AudioSourceRefused when it is
// not ours to open: only http(s) addresses with a host, our own embedded
// assets ("asset:///assets/…", as "qrc:/assets/…") and existing local files
// inside the documents, temp or downloads folder (after resolving links) are
// accepted. A missing asset or local file fails with AudioPlayerError.
[[nodiscard]] QUrl resolveAudioSource(const QString& source, const AppPaths& paths);

} // namespace tessaro
