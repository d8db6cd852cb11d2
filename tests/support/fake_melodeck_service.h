#pragma once

#include "fake_messaging_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace tessaro::test {

// The outside music service on the fake server's port: every path of the
// service inside its envelope {success, data, errorCode, errorMessage}, an
// anonymous login that hands out JWT-shaped tokens, songs, sheets, singers,
// albums, banners and lyrics from its own tables, and audio files with range
// support. Any path's next answers can be scripted (success, 401, business
// error, 500, garbage), the session can be invalidated (guarded paths answer
// the unauthorised envelope until the next login) and audio answers can be
// given faults (cut, range ignored, stalled, short).
class FakeMelodeckService final : public QObject {
    Q_OBJECT
public:
    enum class AudioFault {
        // Headers and half of the body, then the connection is reset.
        cutHalf,
        // A range request is answered 200 with the whole file.
        ignoreRange,
        // Nothing is answered until the server releases held replies.
        stall,
        // A range request gets 206 with only the next eighth of the file.
        shortBody,
    };

    explicit FakeMelodeckService(FakeMessagingServer& server, QObject* parent = nullptr);

    [[nodiscard]] QString origin() const { return server_.origin(); }
    [[nodiscard]] FakeMessagingServer& server() const { return server_; }

    // The envelope forms.
    [[nodiscard]] static FakeReply success(const QJsonValue& data);
    [[nodiscard]] static FakeReply failure(const QJsonValue& code, const QString& message);
    [[nodiscard]] static FakeReply unauthorizedEnvelope();
    [[nodiscard]] static FakeReply garbage();
    // A token whose payload carries the member id.
    [[nodiscard]] static QString tokenFor(qint64 memberId);

    // Answered in order before the path's own answer.
    void script(const QString& path, const QList<FakeReply>& replies);
    // The next request to path gets its own answer, held back until the
    // server releases held replies (an answer that comes late).
    void holdNext(const QString& path) { holdNext_.insert(path); }
    // Every guarded path answers the unauthorised envelope until the next
    // login; permanently, also after it.
    void invalidateSession(bool permanently = false);
    [[nodiscard]] int loginCount() const { return loginCount_; }
    [[nodiscard]] QString lastToken() const { return lastToken_; }
    // The next logins answer these before the usual token.
    void scriptLogin(const QList<FakeReply>& replies) { script(loginPath(), replies); }
    [[nodiscard]] static QString loginPath();

    // Tables. Objects are stored as given (the service's own key variants).
    void addSong(const QJsonObject& song);
    void addSheet(const QJsonObject& sheet, const QList<qint64>& songIds,
                  bool songsInDetail = true);
    void addSinger(const QJsonObject& singer, const QList<qint64>& songIds,
                   const QList<qint64>& albumIds);
    void addAlbum(const QJsonObject& album, const QList<qint64>& songIds);
    void setBanners(const QJsonArray& banners) { banners_ = banners; }
    void setDaily(const QList<qint64>& songIds) { daily_ = songIds; }
    void setTop(const QString& kind, const QList<qint64>& songIds) { top_.insert(kind, songIds); }
    void setHot(const QList<qint64>& songIds) { hot_ = songIds; }
    void setRecommended(const QList<qint64>& sheetIds, const QList<qint64>& singerIds);
    // The answer of "/v1/music/lyric" for the song: an address or the text.
    void setLyricAnswer(qint64 songId, const QString& answer) { lyricAnswers_.insert(songId, answer); }
    void setSuggestions(const QJsonArray& items) { suggestions_ = items; }

    // Serves bytes at "/media/audio/<id>.mp3" (range requests answered 206)
    // and returns that address.
    QString setAudio(qint64 songId, const QByteArray& bytes,
                     const QByteArray& contentType = "audio/mpeg");
    [[nodiscard]] QString audioUrl(qint64 songId) const;
    void queueAudioFaults(const QList<AudioFault>& faults) { audioFaults_ = faults; }
    // The next range request is answered with this status and an error page
    // (before any queued fault).
    void refuseNextRange(int status) { rangeRefusal_ = status; }
    // Serves a text file at "/media/<name>" and returns its address.
    QString serveFile(const QString& name, const QByteArray& bytes,
                      const QByteArray& contentType = "text/plain; charset=utf-8");

    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString& path) const
    {
        return server_.requestsTo(path);
    }

private:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;
    void route(const QString& path, bool guarded, Handler handler);
    void addRoutes();
    [[nodiscard]] QJsonArray songsOf(const QList<qint64>& ids) const;
    [[nodiscard]] QJsonObject sheetJson(qint64 id, bool withSongs) const;
    [[nodiscard]] FakeReply audioReply(qint64 songId, const RecordedRequest& request);

    FakeMessagingServer& server_;
    QHash<QString, QList<FakeReply>> scripted_;
    QSet<QString> holdNext_;
    bool sessionInvalid_ = false;
    bool invalidForever_ = false;
    int loginCount_ = 0;
    QString lastToken_;

    QHash<qint64, QJsonObject> songs_;
    QHash<qint64, QJsonObject> sheets_;
    QHash<qint64, QList<qint64>> sheetSongs_;
    QHash<qint64, bool> sheetSongsInDetail_;
    QHash<qint64, QJsonObject> singers_;
    QHash<qint64, QList<qint64>> singerSongs_;
    QHash<qint64, QList<qint64>> singerAlbums_;
    QHash<qint64, QJsonObject> albums_;
    QHash<qint64, QList<qint64>> albumSongs_;
    QJsonArray banners_;
    QList<qint64> daily_;
    QHash<QString, QList<qint64>> top_;
    QList<qint64> hot_;
    QList<qint64> recommendedSheets_;
    QList<qint64> recommendedSingers_;
    QHash<qint64, QString> lyricAnswers_;
    QJsonArray suggestions_;
    QHash<qint64, QPair<QByteArray, QByteArray>> audio_;
    QList<AudioFault> audioFaults_;
    int rangeRefusal_ = 0;
};

} // namespace tessaro::test
