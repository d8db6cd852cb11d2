/*
 * Builds the failure's one-line text in a single helper, so what() and toString() agree.
 */
#include "core/net/speech_to_text_exception.h"

namespace tessaro {
namespace {

QString describe(const QString& message, std::optional<int> statusCode)
{
    QString text = QStringLiteral("SpeechToTextException: ") + message;
    if (statusCode)
        text += QStringLiteral(" (HTTP %1)").arg(*statusCode);
    return text;
}

} // namespace

// The base class is initialised first, so describe() still reads the message before it is moved
// into message_.
SpeechToTextException::SpeechToTextException(QString message, std::optional<int> statusCode,
                                             std::optional<QString> body)
    : std::runtime_error(describe(message, statusCode).toStdString()), message_(std::move(message)),
      statusCode_(statusCode), body_(std::move(body))
{}

QString SpeechToTextException::toString() const
{
    return describe(message_, statusCode_);
}

} // namespace tessaro
