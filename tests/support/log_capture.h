#pragma once

#include <QStringList>
#include <QtGlobal>

namespace tessaro::test {

// Collects every log line written while it lives (and still lets QtTest's own
// checks see warnings through the previous handler, after noting them).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const QStringList& lines() const { return lines_; }
    // The warnings and worse, which are also passed on.
    [[nodiscard]] const QStringList& warnings() const { return warnings_; }
    [[nodiscard]] QStringList linesContaining(const QString& needle) const;
    void clear()
    {
        lines_.clear();
        warnings_.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
    QStringList warnings_;
};

} // namespace tessaro::test
