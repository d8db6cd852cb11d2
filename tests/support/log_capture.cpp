/*
 * Stands in for Qt's process-wide message handler while an instance lives, sorting messages by
 * severity, and puts the previous handler back at the end.
 */
#include "log_capture.h"

namespace tessaro::test {
namespace {
// Qt's handler is a plain function without a user pointer, so it finds the instance here.
LogCapture* active = nullptr;
}

LogCapture::LogCapture()
{
    Q_ASSERT(!active);
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    active = nullptr;
}

QStringList LogCapture::linesContaining(const QString& needle) const
{
    QStringList out;
    for (const auto& line : lines_)
        if (line.contains(needle))
            out.append(line);
    return out;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!active)
        return;
    if (type == QtInfoMsg || type == QtDebugMsg) {
        active->lines_.append(message);
        return;
    }
    active->warnings_.append(message);
    if (active->previous_)
        active->previous_(type, context, message);
}

} // namespace tessaro::test
