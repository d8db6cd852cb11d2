/*
 * Chooses the names shown to the user: siteName() swaps generic site names for the product title,
 * and footer() joins a name with the build's platform and version.
 */
#include "core/config/app_info.h"

#include <array>

namespace tessaro {

QString AppInfo::siteName(const QString& name)
{
    // Names are compared in lower case without spaces, hyphens or underscores: "Quenvar-IM"
    // becomes quenvarim and yields the title, as does a blank name.
    QString normalised;
    normalised.reserve(name.size());
    for (QChar c : name) {
        if (c.isSpace() || c == u'-' || c == u'_')
            continue;
        normalised += c.toLower();
    }
    static constexpr std::array<QStringView, 5> generic = {u"", u"im", u"quenvar", u"quenvarim",
                                                           u"duredirod"};
    for (auto g : generic)
        if (normalised == g)
            return productTitle;
    return name;
}

const QString AppInfo::platformName =
#if defined(Q_OS_MACOS)
    QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    QStringLiteral("Windows");
#else
    QStringLiteral("Linux");
#endif

QString AppInfo::footer(const QString& name)
{
    return name + QStringLiteral(" for ") + platformName + u' ' + footerVersion;
}

} // namespace tessaro
