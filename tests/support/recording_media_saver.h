#pragma once

#include "core/media/media_saver.h"
#include "core/util/owner_guard.h"
#include "gate.h"

#include <QStringList>

namespace tessaro::test {

// A media saver that touches no file and no opener: every call is written to
// `calls` ("download <source> <name>", "open <path>", "url <address>",
// "image <source> <name>", "video <source> <name>"). Downloads answer
// "/saved/<name>"; a set failure message makes downloads and saves throw;
// `opens` is what the openers answer; with the gate closed, saves wait at it;
// `brokenOff` ends a video save as one whose download's reply went.
struct RecordingMediaSaver final : MediaSaver {
    QStringList calls;
    QString failure;
    bool brokenOff = false;
    bool opens = true;
    Gate gate{.waiter = nullptr, .open = true};

    QCoro::Task<QString> download(QString source, QString name) override
    {
        calls.append(QStringLiteral("download ") + source + u' ' + name);
        if (!failure.isEmpty())
            throw MediaSaveError(failure);
        co_return QStringLiteral("/saved/") + name;
    }
    QCoro::Task<> saveImageToGallery(QString source, QString name) override
    {
        calls.append(QStringLiteral("image ") + source + u' ' + name);
        co_await gate.wait();
        if (!failure.isEmpty())
            throw MediaSaveError(failure);
    }
    QCoro::Task<> saveVideoToGallery(QString source, QString name) override
    {
        calls.append(QStringLiteral("video ") + source + u' ' + name);
        co_await gate.wait();
        if (brokenOff)
            throw OwnerGone{};
        if (!failure.isEmpty())
            throw MediaSaveError(failure);
    }
    QCoro::Task<bool> openLocalFile(QString path) override
    {
        calls.append(QStringLiteral("open ") + path);
        co_return opens;
    }
    QCoro::Task<bool> openUrl(QString address) override
    {
        calls.append(QStringLiteral("url ") + address);
        co_return opens;
    }
};

} // namespace tessaro::test
