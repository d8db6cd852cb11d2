#pragma once

#include "core/platform/window_container.h"
#include "features/melodeck/melodeck_player_model.h"
#include "features/melodeck/chat_card_share.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <optional>

namespace tessaro {

class MelodeckSongDetail;

// The player page: the player's state with the song shown completed from its
// full record (a song queued without singer and album ids gets them as soon
// as the service answers), the download button, the more sheet and sharing
// the song into chats.
class MelodeckPlayerPageModel : public MelodeckPlayerModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 singerId READ singerId NOTIFY changed)
    Q_PROPERTY(qint64 albumId READ albumId NOTIFY changed)
    // "none", "downloading", "done" or "failed".
    Q_PROPERTY(QString downloadStatus READ downloadStatus NOTIFY changed)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY changed)

public:
    explicit MelodeckPlayerPageModel(QObject* parent = nullptr);

    [[nodiscard]] qint64 singerId() const;
    [[nodiscard]] qint64 albumId() const;
    [[nodiscard]] QString downloadStatus() const;
    [[nodiscard]] double downloadProgress() const;

    Q_INVOKABLE void download();
    // The more sheet's items: 0 singer, 1 album, 2 copy the lyric.
    Q_INVOKABLE void more(int item);
    // Opens the chat picker from item and sends the song to what it chose.
    Q_INVOKABLE void share(QQuickItem* from);

    // The steps behind the buttons (tests await them).
    QCoro::Task<> runDownload();
    QCoro::Task<> runShare(QQuickItem* from);
    // For tests: the share's seams instead of the window's.
    void setShare(ChatCardShare share) { share_ = std::move(share); }

    // The first line of an error, at most 80 characters and "…".
    [[nodiscard]] static QString reasonOf(const QString& error);

protected:
    void attach() override;
    [[nodiscard]] const MelodeckSong* current() const override;

private:
    void follow();

    std::optional<ChatCardShare> share_;
    QPointer<MelodeckSongDetail> detail_;
    qint64 detailId_ = 0;
};

} // namespace tessaro
