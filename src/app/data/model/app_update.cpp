/*
 * Picks one platform's entry out of the update manifest and decides whether it is newer than the
 * installed build. appUpdatePlatformKey supplies the key for appUpdateEntryOf, whose result
 * isNewerThan then compares; appUpdateLines prepares the note for display line by line.
 */
#include "data/model/app_update.h"

#include "core/util/json_value.h"
#include "data/model/version_name.h"

namespace tessaro {

QString AppUpdateInfo::toString() const
{
    QString text = QStringLiteral("AppUpdateInfo(") + version + u'+' + QString::number(code) +
                   QStringLiteral(" force=") +
                   (force ? QStringLiteral("true") : QStringLiteral("false")) + u' ' + url;
    // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts as 1, where
    // size() would say 2.
    if (!note.isEmpty())
        text += QStringLiteral(" note=") + QString::number(note.toUcs4().size()) + u'字';
    return text + QStringLiteral(" )");
}

bool AppUpdateInfo::isNewerThan(qint64 installedCode, const QString& installedName) const
{
    if (code < 1 || installedCode < 1)
        return compareVersionNames(version, installedName) == 1;
    // With both numbers known the names play no part: 12 is newer than 11 whatever the versions
    // are called, and 12 is not newer than 12.
    return installedCode < code;
}

QString appUpdatePlatformKey()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#else
    return {};
#endif
}

std::optional<AppUpdateInfo> appUpdateEntryOf(const QJsonObject& manifest, const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QJsonValue entry = manifest.value(key);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject map = entry.toObject();
    AppUpdateInfo info;
    info.url = asText(map.value(QStringLiteral("url"))).trimmed();
    if (info.url.isEmpty())
        return std::nullopt;
    info.version = asText(map.value(QStringLiteral("version"))).trimmed();
    // The fallback 0 makes isNewerThan compare version names instead.
    info.code = asInt(map.value(QStringLiteral("code")), 0);
    info.note = asText(map.value(QStringLiteral("note")));
    info.force = asBool(map.value(QStringLiteral("force")), false);
    return info;
}

QStringList appUpdateLines(const QString& note)
{
    QStringList lines;
    for (const QString& line : note.split(u'\n')) {
        // A carriage return right before the line feed goes with it; trimming
        // takes it off the end of the line.
        const QString trimmed = line.trimmed();
        // "a \r\n\r\n b" gives "a" and "b".
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

} // namespace tessaro
