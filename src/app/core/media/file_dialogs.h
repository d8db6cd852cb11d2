#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

namespace tessaro {

// One file the user chose in a dialog.
struct ChosenFile {
    QUrl url;
    // The name the dialog shows for it.
    QString fileName;
    // Bytes; 0 when the dialog cannot tell.
    qint64 size = 0;

    bool operator==(const ChosenFile&) const = default;
};

enum class FileFilter { anyFile, images, videos };

// The system's "open files" dialog, behind a seam so that tests answer for
// the user.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The files chosen, in the dialog's order; empty when it was cancelled.
    virtual QCoro::Task<QList<ChosenFile>> openFiles(FileFilter filter, bool multiple) = 0;
};

// A non-blocking QFileDialog, awaited through its signals. Without a widget
// application (a test runner) there is no dialog: the answer is "nothing
// chosen" and one line is logged.
class SystemFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QList<ChosenFile>> openFiles(FileFilter filter, bool multiple) override;
};

extern const Provider<FileDialogs> fileDialogsProvider;

} // namespace tessaro
