#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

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

// The dialog's filters for a kind of file: first, under the label, every
// type that the chat sends as that kind, so that none is hidden when the
// dialog opens; then one filter per type as the system names it. None for
// any file.
[[nodiscard]] QStringList nameFiltersFor(FileFilter filter, const QString& label);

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
    // The text of a translation key, for the filters' labels.
    using LabelText = std::function<QString(const QString& key)>;
    explicit SystemFileDialogs(LabelText translate = {}) : translate_(std::move(translate)) {}

    QCoro::Task<QList<ChosenFile>> openFiles(FileFilter filter, bool multiple) override;

private:
    LabelText translate_;
};

extern const Provider<FileDialogs> fileDialogsProvider;

} // namespace tessaro
