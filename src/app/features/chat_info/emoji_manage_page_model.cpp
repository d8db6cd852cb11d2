/*
 * Lets the user add custom stickers, move chosen ones to the front and delete them. The stickers
 * live in the shared CustomEmojiList; this model holds only the mode, the ticked ids and the ready
 * and busy flags. Each operation sends its change to the repository, then waits in refresh() until
 * the list has reloaded. The three share busy_, so one runs at a time, and the ticks are cleared
 * only after success, which leaves them in place for another try when the server refuses.
 */
#include "features/chat_info/emoji_manage_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/media/media_picker.h"
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/custom_emoji_list.h"
#include "data/repo/emoji_repository.h"
#include "features/chat_info/chat_info_services.h"

#include <QCoroSignal>
#include <QFileInfo>

namespace tessaro {

namespace {
const QString kEmojiManageTag = QStringLiteral("[表情管理]");
} // namespace

// The pointers are borrowed from the container and not owned here. The callbacks are moved out of
// the temporary ChatInfoServices.
EmojiManageServices EmojiManageServices::from(WindowContainer& c)
{
    EmojiManageServices s;
    ChatInfoServices info = ChatInfoServices::from(c);
    s.basics = info.basics;
    s.confirm = std::move(info.confirm);
    s.keep = std::move(info.keep);
    s.repository = &c.read(emojiRepositoryProvider);
    s.list = &c.read(customEmojiProvider);
    s.picker = &c.read(mediaPickerProvider);
    return s;
}

EmojiManagePageModel::EmojiManagePageModel(QObject* parent) : QObject(parent) {}

EmojiManagePageModel::~EmojiManagePageModel() = default;

void EmojiManagePageModel::setServices(EmojiManageServices services)
{
    services_ = std::move(services);
    followTranslations(this, services_.basics.i18n, [this] {
        ++revision_;
        emit revisionChanged();
    });
    if (services_.list) {
        // ready_ only ever turns true here, so manage mode stays available while a later refresh
        // is loading.
        connect(services_.list, &CustomEmojiList::changed, this, [this] {
            if (!services_.list->loading())
                ready_ = true;
            emit changed();
        });
        // Covers a list that finished loading before the connection was made and may send no
        // further signal.
        ready_ = !services_.list->loading();
    }
    completed_ = true;
    emit changed();
}

void EmojiManagePageModel::componentComplete()
{
    if (completed_)
        return;
    if (std::optional<EmojiManageServices> services =
            windowServices<EmojiManageServices>(this, kEmojiManageTag))
        setServices(std::move(*services));
}

int EmojiManagePageModel::count() const
{
    return services_.list ? int(services_.list->items().size()) : 0;
}

QVariantList EmojiManagePageModel::stickers() const
{
    QVariantList out;
    if (!services_.list)
        return out;
    for (const CustomEmoji& e : services_.list->items())
        out.append(QVariantMap{{QStringLiteral("id"), e.id}, {QStringLiteral("src"), e.src}});
    return out;
}

void EmojiManagePageModel::toast(const QString& text) const
{
    if (services_.basics.toast)
        services_.basics.toast(text);
}

// The ticks are dropped in both directions, so manage mode starts with nothing chosen.
void EmojiManagePageModel::toggleManage()
{
    if (!ready_)
        return;
    managing_ = !managing_;
    selected_.clear();
    emit changed();
}

void EmojiManagePageModel::toggleCheck(qint64 id)
{
    if (!managing_ || id == 0)
        return;
    // removeOne() reports whether the id was there, so a tap either unticks or adds it and no id
    // appears twice. Ticking 5, 8 and 5 again leaves only 8. The ids stay in the order they were
    // ticked and are sent that way.
    if (!selected_.removeOne(id))
        selected_.append(id);
    emit changed();
}

QCoro::Task<> EmojiManagePageModel::refresh()
{
    CustomEmojiList* list = services_.list;
    if (!list)
        co_return;
    const OwnerGuard guard(this);
    list->refresh();
    // A changed signal does not have to mean the load is over, so loading() is read again after
    // each one. The loop relies on refresh() setting loading() before it returns; otherwise it
    // would end at once.
    while (services_.list && services_.list->loading())
        co_await guard(qCoro(list, &CustomEmojiList::changed));
}

void EmojiManagePageModel::failed(const QString& line, const std::exception& e)
{
    // A server error shows its own message; any other exception falls back to what().
    const auto* api = dynamic_cast<const ApiException*>(&e);
    const QString message = api ? api->message() : QString::fromUtf8(e.what());
    logEvent(kEmojiManageTag, line + message);
    toast(message);
}

void EmojiManagePageModel::upload()
{
    spawn(runUpload(), QStringLiteral("emojiManage.upload"));
}

QCoro::Task<> EmojiManagePageModel::runUpload()
{
    if (busy_ || !services_.picker || !services_.repository)
        co_return;
    const OwnerGuard guard(this);
    QList<PickedMedia> picked;
    try {
        picked = co_await guard(services_.picker->pickImages(9));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kEmojiManageTag, QStringLiteral("选图失败：") + QString::fromUtf8(e.what()));
        toast(tr(QStringLiteral("common.notAuth")));
        co_return;
    }
    // busy_ is not held while the picker is open, so a move or delete may have started in the
    // meantime. It is therefore tested again before the flag is taken.
    if (picked.isEmpty() || busy_)
        co_return;
    const BusyFlag busy(this, busy_, [this] { emit changed(); });
    toast(tr(QStringLiteral("common.uploading")));
    try {
        for (const PickedMedia& image : std::as_const(picked)) {
            QString path = image.path;
            if (path.startsWith(u"file://"))
                path = path.mid(7);
            // The size the picker saw, else the file's own.
            const qint64 size = image.fileSize > 0 ? image.fileSize : QFileInfo(path).size();
            // Skips only this image; the rest of the selection is still uploaded.
            if (size > kMaxStickerBytes) {
                toast(image.fileName + u' ' + tr(QStringLiteral("message.emojiTooLarge")));
                continue;
            }
            co_await guard(services_.repository->upload(path));
        }
        co_await refresh();
    } catch (const ApiException& e) {
        if (guard.alive())
            failed(QStringLiteral("上传失败："), e);
        co_return;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kEmojiManageTag, QStringLiteral("上传失败：") + QString::fromUtf8(e.what()));
        co_return;
    }
    selected_.clear();
}

void EmojiManagePageModel::moveToFront()
{
    spawn(runMoveToFront(), QStringLiteral("emojiManage.move"));
}

QCoro::Task<> EmojiManagePageModel::runMoveToFront()
{
    if (selected_.isEmpty() || busy_ || !services_.repository)
        co_return;
    const OwnerGuard guard(this);
    const BusyFlag busy(this, busy_, [this] { emit changed(); });
    try {
        // The ticks stay until both the move and the reload are done, because an early exit must
        // leave them as they were.
        co_await guard(services_.repository->moveToFront(selected_));
        co_await refresh();
    } catch (const ApiException& e) {
        if (guard.alive())
            failed(QStringLiteral("移动失败："), e);
        co_return;
    }
    selected_.clear();
}

void EmojiManagePageModel::remove()
{
    spawn(runRemove(), QStringLiteral("emojiManage.remove"));
}

QCoro::Task<> EmojiManagePageModel::runRemove()
{
    // Without a way to ask for confirmation nothing is deleted.
    if (selected_.isEmpty() || busy_ || !services_.repository || !services_.confirm)
        co_return;
    const OwnerGuard guard(this);
    if (!co_await guard(services_.confirm(context_, tr(QStringLiteral("message.comfirmDelEmoji")))))
        co_return;
    // While the question was open, toggleManage() may have cleared the ticks or another operation
    // may have begun, so both conditions are tested again.
    if (selected_.isEmpty() || busy_)
        co_return;
    const BusyFlag busy(this, busy_, [this] { emit changed(); });
    try {
        co_await guard(services_.repository->remove(selected_));
        co_await refresh();
    } catch (const ApiException& e) {
        if (guard.alive())
            failed(QStringLiteral("删除失败："), e);
        co_return;
    }
    selected_.clear();
}

} // namespace tessaro
