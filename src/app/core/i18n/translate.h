#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace tessaro {

// Placeholder values in the order they are filled ("{name}" -> value).
using TranslateParams = QList<std::pair<QString, QString>>;

// Looks a translation key up in the window's current table and fills its
// placeholders; a missing key comes back as the key itself.
using Translate = std::function<QString(const QString& key, const TranslateParams& params)>;

} // namespace tessaro
