#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace tessaro::test {

// Points the data, config and cache folders of everything started after it
// at empty folders of its own (the chat store lives in the data folder), and
// removes them when it goes. Make one in each test's init().
struct FreshHome {
    QTemporaryDir dir;

    FreshHome()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    }
    [[nodiscard]] bool isValid() const { return dir.isValid(); }
};

} // namespace tessaro::test
