#include "core/media/file_dialogs.h"

#include "core/util/log.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <memory>

namespace tessaro {
namespace {

QStringList mimeFilters(FileFilter filter)
{
    switch (filter) {
    case FileFilter::images:
        return {QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                QStringLiteral("image/bmp"), QStringLiteral("image/gif")};
    case FileFilter::videos:
        return {QStringLiteral("video/mp4"),        QStringLiteral("video/3gpp"),
                QStringLiteral("video/x-msvideo"),  QStringLiteral("video/mpeg"),
                QStringLiteral("video/x-matroska"), QStringLiteral("video/quicktime")};
    case FileFilter::anyFile:
        break;
    }
    return {};
}

ChosenFile chosen(const QUrl& url)
{
    if (!url.isLocalFile())
        return {url, url.fileName(), 0};
    const QFileInfo info(url.toLocalFile());
    // size() is 0 for a file that cannot be read.
    return {url, info.fileName(), info.size()};
}

} // namespace

QCoro::Task<QList<ChosenFile>> SystemFileDialogs::openFiles(FileFilter filter, bool multiple)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        logEvent(u"[媒体]", u"没有能弹文件对话框的界面，当作什么都没选");
        co_return {};
    }
    // Owned here, so nothing else can delete it while it is awaited.
    const auto dialog = std::make_unique<QFileDialog>();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (const QStringList filters = mimeFilters(filter); !filters.isEmpty())
        dialog->setMimeTypeFilters(filters);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return {};
    QList<ChosenFile> files;
    for (const QUrl& url : dialog->selectedUrls())
        files.append(chosen(url));
    co_return files;
}

const Provider<FileDialogs> fileDialogsProvider{
    QStringLiteral("fileDialogs"),
    [](WindowContainer&) { return std::make_unique<SystemFileDialogs>(); }};

} // namespace tessaro
