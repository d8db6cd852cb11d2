/*
 * Lists the download records as page rows, plays them as a queue and deletes one once the user
 * agrees. Both attach() and setConfirm() can supply the question, and without one runRemove() ends
 * before touching a record. The notifier's change signal is passed straight on as the model's own,
 * so the page reads rows() again after each change to the records.
 */
#include "features/melodeck/melodeck_downloads_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_downloads.h"
#include "domain/melodeck/melodeck_player.h"

namespace tessaro {
namespace {

QString downloadsTag()
{
    return logtag::melodeck.toString();
}

} // namespace

MelodeckDownloadsModel::MelodeckDownloadsModel(QObject* parent) : MelodeckScreenModel(parent) {}

MelodeckDownloadsModel::~MelodeckDownloadsModel() = default;

void MelodeckDownloadsModel::attach()
{
    if (!services_.downloads)
        return;
    connect(services_.downloads, &MelodeckDownloadsNotifier::changed, this,
            &MelodeckDownloadsModel::changed);
    spawn(services_.downloads->enrichMissing(), downloadsTag());
    // A question that is already set is kept, so one given through setConfirm() before this point
    // wins over the window's dialog.
    if (!confirm_ && services_.container && services_.i18n) {
        WindowContainer& c = *services_.container;
        presenter_ = std::make_shared<OverlayPresenter>(*services_.i18n, c.read(schedulerProvider));
        presenter_->setDesktopFeatures(c.read(desktopFeaturesProvider));
        // The lambda holds only a raw pointer; presenter_ is the member that keeps the overlay
        // alive for as long as the question can be asked.
        OverlayPresenter* overlay = presenter_.get();
        const QString del = t(QStringLiteral("common.del"));
        confirm_ = [overlay, del](QQuickItem* context, QString message) {
            ConfirmOptions options;
            options.danger = true;
            options.confirmLabel = del;
            return overlay->showVelicConfirm(context, std::move(message), options);
        };
    }
    emit changed();
}

QVariantList MelodeckDownloadsModel::rows() const
{
    QVariantList rows;
    if (!services_.downloads)
        return rows;
    for (const MelodeckSong& song : services_.downloads->state().songs())
        rows << songView(song);
    return rows;
}

void MelodeckDownloadsModel::play(int row)
{
    if (!ready() || !services_.downloads)
        return;
    spawn(services_.player->playQueue(services_.downloads->state().songs(),
                                      t(QStringLiteral("melodeck.downloadsTitle")), row),
          downloadsTag());
}

void MelodeckDownloadsModel::remove(int row, QQuickItem* context)
{
    spawn(runRemove(row, context), downloadsTag());
}

QCoro::Task<> MelodeckDownloadsModel::runRemove(int row, QQuickItem* context)
{
    OwnerGuard guard(this);
    if (!services_.downloads || !confirm_)
        co_return;
    const auto& items = services_.downloads->state().items;
    if (row < 0 || row >= items.size())
        co_return;
    // Copies: the records may change while the question is open.
    const qint64 songId = items.entries().at(row).first;
    const QString recordName = items.entries().at(row).second.name;
    // A record without a name borrows the page title, so the question never shows an empty name.
    const QString name =
        recordName.isEmpty() ? t(QStringLiteral("melodeck.downloadsTitle")) : recordName;
    // Until the translations are loaded, the bare key serves as the message.
    const QString message =
        services_.i18n && services_.i18n->isLoaded()
            ? services_.i18n->t(QStringLiteral("melodeck.deleteDownloadConfirm"),
                                {{QStringLiteral("name"), name}})
            : QStringLiteral("melodeck.deleteDownloadConfirm");
    const bool confirmed = co_await guard(confirm_(context, message));
    if (!confirmed)
        co_return;
    // Deletes by the song id taken before the question, not by row: if row 0 vanished meanwhile,
    // row 2 would now be another song. The toast waits for the deletion, and an exception skips
    // it.
    co_await guard(services_.downloads->remove(songId));
    toast(t(QStringLiteral("melodeck.deletedDownload")));
}

} // namespace tessaro
