/*
 * Keeps the valid sessions in a JSON file and gives them back at the next start. Signals from the
 * server and the session state lead to save(), which takes a snapshot from current() and writes
 * the whole file only when its bytes differ from written_. restore() has to run before the first
 * save(), which would otherwise replace the file with just the sessions then in memory. Beside
 * this, keptDemoTime() keeps a single start time in a file of its own.
 */
#include "kept_sessions.h"

#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "melodeck_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeSessionState;

KeptSessions::KeptSessions(FakeMessagingServer& server, FakeSessionState& session, QString path,
                           QObject* parent)
    : QObject(parent), session_(session), path_(std::move(path))
{
    // Sign-out and account changes are requests; a sign-in also announces
    // itself, and a binding moves a session to the socket's client id.
    connect(&server, &FakeMessagingServer::requestRecorded, this, &KeptSessions::save);
    connect(&session, &FakeSessionState::signedIn, this, &KeptSessions::save);
    connect(&session, &FakeSessionState::wsBound, this, &KeptSessions::save);
}

// Only builds the name and makes no folder: "/c", "state", 18080 and "sqlite" give
// "/c/state-18080.sqlite".
QString keptFilePath(const QString& cache, const QString& name, quint16 port,
                     const QString& extension)
{
    return QStringLiteral("%1/%2-%3.%4").arg(cache, name).arg(port).arg(extension);
}

qint64 keptDemoTime(const QString& path, qint64 nowMs)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Broken JSON, a missing key and a value that is no integer all come out as 0, which the
        // test below refuses. With nowMs 5000, a kept 1000 is returned, while 9000 is refused and
        // 5000 written in its place.
        const qint64 kept =
            QJsonDocument::fromJson(file.readAll()).object().value(u"demoTimeMs").toInteger();
        if (kept > 0 && kept <= nowMs)
            return kept;
    }
    const QString failed =
        writeOwnerOnlyFile(path, QJsonDocument(QJsonObject{{"demoTimeMs", nowMs}}).toJson());
    if (!failed.isEmpty())
        QTextStream(stdout) << "tessaro-devserver: demo time not kept: " << failed << Qt::endl;
    // Returned even when the write failed: this run goes on, but the next start finds no time from
    // it.
    return nowMs;
}

int KeptSessions::restore()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonDocument kept = QJsonDocument::fromJson(file.readAll());
    int restored = 0;
    for (const QJsonValue& value : kept.object().value(u"sessions").toArray()) {
        const QJsonObject entry = value.toObject();
        FakeSessionState::Session session;
        session.token = entry.value(u"token").toString();
        session.userId = entry.value(u"userId").toString();
        session.clientId = entry.value(u"clientId").toString();
        // A user id that a later start gave someone else is no one's.
        const auto user = session_.user(session.userId);
        if (user && user->account == entry.value(u"account").toString() &&
            session_.restoreSession(session))
            ++restored;
    }
    // The baseline for save(): with no change to the sessions from here on, nothing is written.
    written_ = current();
    return restored;
}

QByteArray KeptSessions::current() const
{
    QJsonArray sessions;
    for (const FakeSessionState::Session& session : session_.sessions()) {
        const auto user = session_.user(session.userId);
        // This is how an ended session leaves the file: the next snapshot lacks it, so the bytes
        // differ and save() rewrites the file.
        if (!session.valid || !user)
            continue;
        // The account is stored only for the check in restore() that the id still belongs to the
        // same user.
        sessions.append(QJsonObject{{"token", session.token},
                                    {"userId", session.userId},
                                    {"account", user->account},
                                    {"clientId", session.clientId}});
    }
    return QJsonDocument(QJsonObject{{"sessions", sessions}}).toJson();
}

void KeptSessions::save()
{
    QByteArray now = current();
    if (now == written_)
        return;
    const QString failed = writeOwnerOnlyFile(path_, now);
    if (!failed.isEmpty()) {
        QTextStream(stdout) << "tessaro-devserver: sessions not kept: " << failed << Qt::endl;
        // written_ stays as it was, so the next signal tries the write again.
        return;
    }
    written_ = std::move(now);
}
