/*
 * Offers the ways to open a file message and asks the user to pick one in a sheet.
 * showFilePreviewSheet builds the sheet from a short QML text carrying the file's name and
 * extension, hands it to the presenter it was given, and turns the answer into a choice.
 * FilePreviewOptions supplies the list and its translations on the QML side, both sides agreeing
 * on the enum's numbers.
 */
#include "features/message_media/file_preview.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <memory>

namespace tessaro {

QList<FilePreviewOption> filePreviewOptionsOf(const QString& extension)
{
    const FilePreviewOption local{FilePreviewChoice::Local, QStringLiteral("message.localPreview"),
                                  QStringLiteral("message.download")};
    const FilePreviewOption online{FilePreviewChoice::Online,
                                   QStringLiteral("message.onlinePreview"),
                                   QStringLiteral("message.normalFile")};
    // Lowered first so that "MP3" is treated as "mp3"; the list then holds a single entry.
    if (isAudioFile(extension.toLower()))
        return {online};
    return {local, online};
}

QVariantList FilePreviewOptions::options() const
{
    QVariantList list;
    for (const FilePreviewOption& option : filePreviewOptionsOf(extension_))
        list.append(QVariantMap{{QStringLiteral("choice"), int(option.choice)},
                                {QStringLiteral("titleKey"), option.titleKey},
                                {QStringLiteral("hintKey"), option.hintKey}});
    return list;
}

QString FilePreviewOptions::t(const QString& key) const
{
    // The window is found through the QML engine, so an object created outside QML gets its keys
    // back untranslated.
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return key;
    AppI18n& i18n = context->container().read(appI18nProvider);
    return i18n.isLoaded() ? i18n.t(key) : key;
}

QCoro::Task<std::optional<FilePreviewChoice>> showFilePreviewSheet(QQuickItem* context,
                                                                   Message message,
                                                                   ForwardSheet sheet)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !sheet)
        co_return std::nullopt;
    const FilePayload file = filePayloadOf(message);
    // Outside texts travel percent-encoded into the component's text.
    auto component = std::make_unique<QQmlComponent>(engine);
    // Encoding keeps a name from ending the string literal it sits in: a"b.txt travels as
    // a%22b.txt, and decodeURIComponent restores it inside QML.
    component->setData(QByteArrayLiteral("import Tessaro\nFilePreviewSheet { fileName: "
                                         "decodeURIComponent(\"") +
                           QUrl::toPercentEncoding(file.name) +
                           QByteArrayLiteral("\"); extension: decodeURIComponent(\"") +
                           QUrl::toPercentEncoding(file.extension) + QByteArrayLiteral("\") }\n"),
                       QUrl(QStringLiteral("qrc:/Tessaro/FilePreviewHost.qml")));
    // The component is owned by this coroutine, so it lives until the sheet has answered.
    const std::optional<QVariant> answer = co_await sheet(context, component.get());
    // Sorted out before the conversion because 0 is a real choice, Local, and a missing answer
    // must not be taken for it.
    if (!answer || !answer->isValid() || answer->isNull())
        co_return std::nullopt;
    bool ok = false;
    const int choice = answer->toInt(&ok);
    // Text that is no number, or a number such as 2, counts as no choice, so the cast below yields
    // only named enum values.
    if (!ok || (choice != int(FilePreviewChoice::Local) && choice != int(FilePreviewChoice::Online)))
        co_return std::nullopt;
    co_return FilePreviewChoice(choice);
}

} // namespace tessaro
