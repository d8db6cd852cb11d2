#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

// A window benchmark runs offscreen with the software renderer. Call before
// the application object.
inline void useOffscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
}

// The same, with its data, configuration and cache in a folder of its own
// (home), so that no run reads what an earlier one left.
inline void useOffscreenHome(const QTemporaryDir& home)
{
    useOffscreen();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
}

// How many runs (or items) the first argument asks for, at least one;
// fallback without it.
inline int countArgument(int argc, char** argv, int fallback)
{
    return argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : fallback;
}
