#pragma once

#include "core/platform/provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

class QNetworkAccessManager;

namespace tessaro {

class MelodeckStore;
class Scheduler;

// The only HTTP client of the music service: GETs and POSTs of JSON to paths
// under the configured origin, every answer read as text and its envelope
// {success, data, errorCode, errorMessage} decoded here. Every failure is one
// of the ApiException kinds with the music service's own wording. It sends no
// credential at all (not even the stored music token) and posts nothing to
// the notice bus.
class MelodeckClient final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Connecting, sending and each wait for more of the answer.
        qint64 timeoutMs = 12'000;
        qint64 maxBodyBytes = 4 << 20;
        // Lyric files are small; anything larger is refused.
        qint64 maxPlainTextBytes = 512 << 10;
    };

    // Throws StateError while the music store is not open, so nothing of the
    // music feature runs before it.
    MelodeckClient(const MelodeckStore& store, Scheduler& scheduler, QString origin,
                   Limits limits, QObject* parent = nullptr);
    MelodeckClient(const MelodeckStore& store, Scheduler& scheduler, QString origin,
                   QObject* parent = nullptr);
    ~MelodeckClient() override;

    [[nodiscard]] const QString& origin() const { return origin_; }

    QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {});
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonObject> data = std::nullopt,
                                 QUrlQuery query = {});
    // The text behind an absolute http(s) address (a lyric file), no envelope.
    QCoro::Task<QString> getPlainText(QUrl url);

    // The envelope of one answer: its data, or the failure it stands for.
    [[nodiscard]] static QJsonValue parseReply(int status, const QByteArray& body);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Answer> send(QByteArray method, QUrl url, std::optional<QByteArray> body,
                             qint64 maxBytes);
    [[nodiscard]] QUrl endpoint(const QString& path, const QUrlQuery& query) const;

    Scheduler& scheduler_;
    QString origin_;
    Limits limits_;
    QNetworkAccessManager* nam_;
};

// The window's client, over the origin of the settings file.
extern const Provider<MelodeckClient> melodeckClientProvider;

} // namespace tessaro
