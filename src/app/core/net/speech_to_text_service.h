#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace tessaro {

class Scheduler;

// How long each phase of a request may go without progress.
struct SpeechToTextTimeouts {
    qint64 connectMs = 10'000;
    qint64 sendMs = 30'000;
    qint64 receiveMs = 30'000;
};

// Sends a finished recording to the outside speech-to-text service and
// returns the recognised text. Its HTTP client is its own: none of the
// messaging server's headers, no cookies, no redirects followed (the access
// key must not travel to another address).
class SpeechToTextService : public QObject {
    Q_OBJECT
public:
    using Timeouts = SpeechToTextTimeouts;

    // The name and content type of the uploaded audio part.
    struct AudioPart {
        QString fileName;
        QByteArray contentType;
        bool operator==(const AudioPart&) const = default;
    };

    // endpoint: https, or http to a loopback host only. token: the access key,
    // sent as "x-api-key" and nowhere else.
    SpeechToTextService(Scheduler& scheduler, QUrl endpoint, QString token, Timeouts timeouts = {},
                        QObject* parent = nullptr);
    ~SpeechToTextService() override;

    // The recognised text, trimmed. Every failure is a SpeechToTextException.
    virtual QCoro::Task<QString> transcribe(QString path);

    [[nodiscard]] static AudioPart audioPartFor(const QString& path);
    // Longer than 300 characters: the first 300 and "…".
    [[nodiscard]] static QString cutText(const QString& text);
    // Whether requests may go to this address.
    [[nodiscard]] static bool isAllowedEndpoint(const QUrl& endpoint);

private:
    Scheduler& scheduler_;
    QUrl endpoint_;
    QString token_;
    Timeouts timeouts_;
    QNetworkAccessManager* nam_;
};

// The window's service, over the configured endpoint and token.
extern const Provider<SpeechToTextService> speechToTextProvider;

} // namespace tessaro
