/*
 * Writes a diagnostic text to a time-stamped file. The text is redacted and encoded before the
 * file is opened, then goes through QSaveFile, which gives it its final name only on commit; a
 * failed step throws DumpWriteError.
 */
#include "core/util/diag_dump.h"

#include "core/util/clock.h"
#include "core/util/redact.h"

#include <QSaveFile>

namespace tessaro {
namespace {

QString twoDigits(int value)
{
    // Pads with a zero, so the time 9:07:02 becomes 090702 in the stamp.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString stampOf(const QDateTime& local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::number(date.year()) + twoDigits(date.month()) + twoDigits(date.day()) + u'T' +
           twoDigits(time.hour()) + twoDigits(time.minute()) + twoDigits(time.second());
}

} // namespace

QString writeTextDump(const QString& text, const QString& documentsFolder, const Clock& clock)
{
    if (documentsFolder.isEmpty())
        throw DumpWriteError(QStringLiteral("找不到应用文档目录"));

    // The stamp counts whole seconds, so a second dump within the same second replaces the first.
    const QString path = documentsFolder + QStringLiteral("/call_diag_") + stampOf(clock.now()) +
                         QStringLiteral(".txt");
    // The summary may carry TURN credentials or tokens; the file is meant to
    // be handed on.
    const QByteArray bytes = redactSecrets(text).toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DumpWriteError(QStringLiteral("打不开诊断文件 %1：%2").arg(path, file.errorString()));
    // A short write counts as a failure too; leaving before commit discards the temporary file and
    // keeps an existing dump.
    if (file.write(bytes) != bytes.size())
        throw DumpWriteError(QStringLiteral("写不了诊断文件 %1：%2").arg(path, file.errorString()));
    if (!file.commit())
        throw DumpWriteError(QStringLiteral("存不了诊断文件 %1：%2").arg(path, file.errorString()));
    return path;
}

} // namespace tessaro
