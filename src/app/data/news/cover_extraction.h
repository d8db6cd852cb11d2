#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tessaro {

// The cover an article page offers: its sharing image (Open Graph first,
// else the first Twitter card image), else the first content picture that is
// not page decoration; made absolute against the page address. Empty when
// the page offers none.
[[nodiscard]] QString htmlMetaImage(QStringView html, const QString& pageUrl);

namespace covertext {
[[nodiscard]] QString metaImage(QStringView html);
[[nodiscard]] QString firstContentImage(QStringView html);
// Logos, icons, buttons, spacers, tracking pixels, small pictures.
[[nodiscard]] bool isChromeImage(QStringView tag, const QString& address);
[[nodiscard]] std::optional<int> pixelAttr(QStringView tag, const QString& name);
[[nodiscard]] QString absoluteUrl(const QString& picture, const QString& pageUrl);
} // namespace covertext

} // namespace tessaro
