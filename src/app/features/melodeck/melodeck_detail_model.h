#pragma once

#include "core/i18n/translate.h"
#include "core/platform/window_container.h"
#include "data/melodeck/melodeck_models.h"
#include "features/melodeck/melodeck_screen_model.h"

#include <QCoroTask>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class MelodeckAlbumController;
class MelodeckPageController;
class MelodeckSheetController;
class MelodeckSingerController;

// The texts of the detail pages' headers.
// "<songCount text> · <plays>", each part only when above 0.
[[nodiscard]] QString sheetMetaLine(qint64 songCount, qint64 playCount, const Translate& t);
// The song-count text of the album's list, or of its own count when the
// list is empty.
[[nodiscard]] QString albumMetaLine(const MelodeckAlbum& album, const Translate& t);
// The fans text from one fan on, else "".
[[nodiscard]] QString singerSubtitle(qint64 fans, const Translate& t);

// The song-sheet, singer and album pages: one item of the music service with
// its songs, shown from the page cache at once, then loaded; the skeleton
// while there is nothing, the retry view when nothing came.
class MelodeckDetailModel : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // "sheet", "singer" or "album"; set with id before the page completes.
    Q_PROPERTY(QString kind MEMBER kind_ NOTIFY changed)
    Q_PROPERTY(qint64 itemId MEMBER itemId_ NOTIFY changed)
    // "content", "failed" or "skeleton".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString cover READ cover NOTIFY changed)
    Q_PROPERTY(bool roundCover READ roundCover NOTIFY changed)
    Q_PROPERTY(QString background READ background NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    // "" when there is nothing to play (no button row at all).
    Q_PROPERTY(QString playAllLabel READ playAllLabel NOTIFY changed)
    // The album's singer button, "" without one.
    Q_PROPERTY(QString singerButton READ singerButton NOTIFY changed)
    Q_PROPERTY(QVariantList songs READ songs NOTIFY changed)
    Q_PROPERTY(QVariantList albums READ albums NOTIFY changed)

public:
    explicit MelodeckDetailModel(QObject* parent = nullptr);

    [[nodiscard]] QString phase() const;
    [[nodiscard]] QString cover() const;
    [[nodiscard]] bool roundCover() const { return kind_ == QLatin1String("singer"); }
    [[nodiscard]] QString background() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString meta() const;
    [[nodiscard]] QString playAllLabel() const;
    [[nodiscard]] QString singerButton() const;
    [[nodiscard]] QVariantList songs() const;
    [[nodiscard]] QVariantList albums() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void openAlbum(int row);
    Q_INVOKABLE void openSinger();

protected:
    void attach() override;

private:
    [[nodiscard]] QList<MelodeckSong> songList() const;
    [[nodiscard]] int pending() const;
    [[nodiscard]] bool failed() const;
    [[nodiscard]] Translate translate() const;

    QString kind_;
    qint64 itemId_ = 0;
    Watched<MelodeckSheetController> sheet_;
    Watched<MelodeckSingerController> singer_;
    Watched<MelodeckAlbumController> album_;
};

} // namespace tessaro
