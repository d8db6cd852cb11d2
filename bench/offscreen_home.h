#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A window benchmark runs offscreen with the software renderer, its data,
// configuration and cache in a folder of its own (home), so that no run
// reads what an earlier one left. Call before the application object.
inline void useOffscreenHome(const QTemporaryDir& home)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
}
