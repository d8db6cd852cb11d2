/*
 * Shows the system's file dialog and returns the picked files with name and size, without blocking
 * the event loop. The filter kind decides the label key, the extension patterns and the MIME
 * types, which together become the dialog's filter lines. A cancelled dialog and an application
 * that cannot show one both give an empty list, so callers cannot tell them apart.
 */
#include "core/media/file_dialogs.h"

#include "core/i18n/app_i18n.h"
#include "core/media/media_kind.h"
#include "core/platform/window_container.h"
#include "core/util/log.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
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

// The translation key of a filter's first, whole-kind label.
QString labelKeyOf(FileFilter filter)
{
    return filter == FileFilter::videos ? QStringLiteral("common.video")
                                        : QStringLiteral("common.album");
}

ChosenFile chosen(const QUrl& url)
{
    // A URL that is not a local file has no size to ask the file system for, so 0 is reported.
    if (!url.isLocalFile())
        return {url, url.fileName(), 0};
    const QFileInfo info(url.toLocalFile());
    // size() is 0 for a file that cannot be read.
    return {url, info.fileName(), info.size()};
}

} // namespace

QStringList nameFiltersFor(FileFilter filter, const QString& label)
{
    // An empty list means no restriction: the caller then leaves the dialog's own filter alone.
    if (filter == FileFilter::anyFile)
        return {};
    QStringList patterns;
    for (const QString& extension :
         extensionsOf(filter == FileFilter::images ? MediaKind::image : MediaKind::video))
        patterns.append(QStringLiteral("*.") + extension);
    // The first line covers the whole kind, so with the label "Photos" and the extensions jpg and
    // png it reads "Photos (*.jpg *.png)". The lines after it narrow the choice to one format
    // each.
    QStringList filters{label + QStringLiteral(" (") + patterns.join(u' ') + u')'};
    const QMimeDatabase types;
    for (const QString& name : mimeFilters(filter)) {
        // A type the MIME database does not know is left out; its files can still match the first
        // line.
        if (const QMimeType type = types.mimeTypeForName(name); type.isValid())
            filters.append(type.filterString());
    }
    return filters;
}

QCoro::Task<QList<ChosenFile>> SystemFileDialogs::openFiles(FileFilter filter, bool multiple)
{
    // QFileDialog is a widget and needs a QApplication; a plain QCoreApplication or
    // QGuiApplication is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        logEvent(u"[媒体]", u"没有能弹文件对话框的界面，当作什么都没选");
        co_return {};
    }
    // Owned here, so nothing else can delete it while it is awaited.
    const auto dialog = std::make_unique<QFileDialog>();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Without a translate function the key itself serves as the label.
    const QString label = translate_ ? translate_(labelKeyOf(filter)) : labelKeyOf(filter);
    if (const QStringList filters = nameFiltersFor(filter, label); !filters.isEmpty())
        dialog->setNameFilters(filters);
    dialog->setWindowModality(Qt::ApplicationModal);
    // open() returns at once and the coroutine waits for the finished signal, so the event loop
    // keeps running meanwhile.
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return {};
    QList<ChosenFile> files;
    // The dialog object still exists after it has closed, so its selection can be read here.
    for (const QUrl& url : dialog->selectedUrls())
        files.append(chosen(url));
    co_return files;
}

const Provider<FileDialogs> fileDialogsProvider{
    QStringLiteral("fileDialogs"),
    [](WindowContainer& c) {
        AppI18n* i18n = &c.read(appI18nProvider);
        return std::make_unique<SystemFileDialogs>(
            [i18n](const QString& key) { return i18n->text(key); });
    }};

} // namespace tessaro
