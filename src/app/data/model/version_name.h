#pragma once

#include <QList>
#include <QString>

namespace tessaro {

// The numbers of a version name: split at ".", each part trimmed, leading
// non-digits skipped and the digits that follow read ("v2" is 2, "0-beta" is
// 0); a part without such digits counts as 0.
[[nodiscard]] QList<qint64> versionPartsOf(const QString& name);

// 1 when the first name is the higher version, -1 when the lower, 0 when
// equal; the shorter list counts as padded with zeros ("1.2" equals "1.2.0").
[[nodiscard]] int compareVersionNames(const QString& first, const QString& second);

} // namespace tessaro
