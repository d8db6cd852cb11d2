#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tessaro::test {
class FakeMessagingServer;
class FakeSessionState;
} // namespace tessaro::test

// What a server on that port keeps in cache across its restarts: one file
// per port (name "sessions" gives "sessions-18080.json"), so two servers on
// two ports never read or overwrite each other's.
[[nodiscard]] QString keptFilePath(const QString& cache, const QString& name, quint16 port,
                                   const QString& extension = QStringLiteral("json"));

// The time the demo's messages are dated from: the first start's, kept in
// the file at path (mode 0600), so they keep their times from start to start
// as they keep their ids. A missing or unreadable file, or a time still to
// come (the clock was set back), gives nowMs, which is then kept.
[[nodiscard]] qint64 keptDemoTime(const QString& path, qint64 nowMs);

// The users' sessions, kept across restarts of the server in a file that
// only its owner may read or write (mode 0600): a client that holds its
// token reconnects after a restart instead of signing in again. The file is
// written each time the valid sessions change (a sign-in, a sign-out, a
// binding), so a server that is killed loses none. A session comes back
// only to the user it was issued to (same id and account); one that ended
// stays ended.
class KeptSessions final : public QObject {
    Q_OBJECT

public:
    KeptSessions(tessaro::test::FakeMessagingServer& server,
                 tessaro::test::FakeSessionState& session, QString path,
                 QObject* parent = nullptr);

    // Takes the file's sessions back; call once every user exists. Returns
    // how many came back; a missing or unreadable file gives none.
    int restore();
    [[nodiscard]] const QString& path() const { return path_; }

private:
    void save();
    [[nodiscard]] QByteArray current() const;

    tessaro::test::FakeSessionState& session_;
    QString path_;
    // What the file holds now.
    QByteArray written_;
};
