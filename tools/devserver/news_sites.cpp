#include "news_sites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

std::unique_ptr<tessaro::test::FakeNewsSites> addNewsSites(tessaro::test::FakeMessagingServer& server,
                                                           qint64 nowMs)
{
    return std::make_unique<tessaro::test::FakeNewsSites>(server, nowMs);
}

bool pointClientFeedsAt(const tessaro::test::FakeNewsSites& sites, const QString& settingsFile,
                        QString& error)
{
    QJsonObject settings;
    QFile existing(settingsFile);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read ") + settingsFile;
            return false;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(existing.readAll());
        if (!doc.isObject()) {
            error = settingsFile + QStringLiteral(" is not a JSON object; left alone");
            return false;
        }
        settings = doc.object();
    }
    QJsonObject urls;
    const QMap<QString, QString> feeds = sites.feedUrls();
    for (auto it = feeds.begin(); it != feeds.end(); ++it)
        urls.insert(it.key(), it.value());
    settings.insert(QStringLiteral("newsFeedUrls"), urls);

    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QSaveFile out(settingsFile);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(QJsonDocument(settings).toJson(QJsonDocument::Indented)) < 0 || !out.commit()) {
        error = QStringLiteral("cannot write ") + settingsFile;
        return false;
    }
    return true;
}
