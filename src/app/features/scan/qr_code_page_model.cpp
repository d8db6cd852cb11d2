/*
 * Supplies the texts, picture address and QR content of a page that shows either a group's code or
 * the signed-in user's own, and saves the drawn card to the gallery. In group mode the values come
 * from a load begun at the first frame; otherwise each getter reads the session afresh. Both
 * loading and saving hold a busy flag whose callback emits changed, and that signal makes the page
 * read the getters again.
 */
#include "features/scan/qr_code_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/media/media_saver.h"
#include "core/net/api_exception.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/util/app_paths.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_admin_repository.h"
#include "domain/group/group_admin_provider.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QQuickItemGrabResult>
#include <QSaveFile>

namespace tessaro {

namespace {
const QString kQrCodeTag = QStringLiteral("[二维码]");
} // namespace

QrCodeServices QrCodeServices::from(WindowContainer& c)
{
    QrCodeServices s;
    s.groups = &c.read(groupAdminRepositoryProvider);
    s.session = &c.read(sessionStoreProvider);
    s.saver = &c.read(mediaSaverProvider);
    s.tempDir = c.read(appPathsProvider).temp();
    s.desktopFeatures = c.read(desktopFeaturesProvider);
    s.basics = ScreenBasics::from(c);
    return s;
}

QrCodePageModel::QrCodePageModel(QObject* parent) : QObject(parent) {}

void QrCodePageModel::setServices(QrCodeServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    // One's own code follows the signed-in user.
    if (services_.session)
        connect(services_.session, &SessionStore::stateChanged, this, &QrCodePageModel::changed);
    emit changed();
}

void QrCodePageModel::componentComplete()
{
    // A group repository already set means the services were handed over directly, and the
    // window's are not looked up.
    if (services_.groups)
        return;
    if (std::optional<QrCodeServices> services = windowServices<QrCodeServices>(this, kQrCodeTag))
        setServices(std::move(*services));
}

void QrCodePageModel::setGroupId(const QString& id)
{
    if (id == groupId_)
        return;
    // This alone starts no load; the id is read when load runs, so it has to be set before the
    // first frame.
    groupId_ = id;
    emit changed();
}

QString QrCodePageModel::content() const
{
    if (groupMode())
        return groupQr_;
    // The conditional yields a temporary optional, because nullopt has to be converted to the same
    // type; the const reference keeps that copy alive to the end of the method. Without a session
    // or a user the content is empty, and runSave then refuses to save.
    const auto& user = services_.session ? services_.session->state().user : std::nullopt;
    return user ? user->qrUrl : QString();
}

QString QrCodePageModel::avatar() const
{
    if (groupMode())
        return groupAvatar_;
    const auto& user = services_.session ? services_.session->state().user : std::nullopt;
    return user ? user->avatar : QString();
}

QString QrCodePageModel::headerName() const
{
    if (groupMode())
        return t(QStringLiteral("user.group")) + u' ' + groupName_;
    const auto& user = services_.session ? services_.session->state().user : std::nullopt;
    return user ? user->name() : QString();
}

QString QrCodePageModel::cardName() const
{
    // The card joins label and name with a full-width colon where the header uses a space; one's
    // own name is the same in both.
    if (groupMode())
        return t(QStringLiteral("user.group")) + u'\xFF1A' + groupName_;
    return headerName();
}

QString QrCodePageModel::hint() const
{
    if (!groupMode())
        return t(QStringLiteral("user.scanToFriend"));
    // The date is filled into the translated text as a named argument, and stays empty until load
    // has answered.
    const QString expire =
        services_.basics.safeTranslate()(QStringLiteral("group.qrExpire"),
                                         {{QStringLiteral("date"), expiry_}});
    return t(QStringLiteral("user.sevenLimit")) + expire;
}

QString QrCodePageModel::title() const
{
    return t(groupMode() ? QStringLiteral("user.groupQrcode") : QStringLiteral("user.qrcode"));
}

QString QrCodePageModel::emptyText() const
{
    return t(groupMode() ? QStringLiteral("common.noData") : QStringLiteral("user.qcxdlhzscewm"));
}

QString QrCodePageModel::fileName() const
{
    return groupMode() ? QStringLiteral("qrcode-group.png") : QStringLiteral("qrcode-me.png");
}

void QrCodePageModel::firstFrameShown()
{
    // Later calls do nothing, so the group is requested once by this path. One's own code needs no
    // request, as it is in the session.
    if (started_)
        return;
    started_ = true;
    if (groupMode())
        spawn(load(), kQrCodeTag);
}

void QrCodePageModel::openScan()
{
    services_.basics.push(QStringLiteral("/index/scan"));
}

QCoro::Task<> QrCodePageModel::load()
{
    if (!groupMode() || !services_.groups)
        co_return;
    OwnerGuard guard(this);
    // Every way out frees the page, a reply that went without an answer too.
    const BusyFlag busy(this, loading_, [this] { emit changed(); });
    try {
        const GroupJoinInfo info = co_await guard(services_.groups->joinInfo(groupId_, false));
        // The four values are set together after the wait with no further wait between them, so
        // the page never shows one group's name with another's code. If the request fails, none of
        // them changes.
        groupName_ = info.name;
        groupAvatar_ = info.avatar;
        expiry_ = info.qrExpire;
        groupQr_ = info.qrUrl;
    } catch (const OwnerGone&) {
        throw;
    } catch (const ApiException& e) {
        logEvent(kQrCodeTag, QStringLiteral("群资料取不到：") + e.message());
        if (services_.basics.toast)
            services_.basics.toast(e.message());
    }
}

void QrCodePageModel::save(QQuickItem* card)
{
    if (!card)
        return;
    // The card belongs to the page and may be destroyed before the capture runs, hence the guarded
    // pointer and the check inside.
    QPointer<QQuickItem> target = card;
    spawn(runSave([target]() -> QCoro::Task<QImage> {
              if (!target)
                  co_return QImage();
              const QSharedPointer<QQuickItemGrabResult> grab = target->grabToImage();
              if (!grab)
                  co_return QImage();
              // grabToImage only schedules the grab, and the image is there once ready is emitted.
              // The shared pointer held in this coroutine keeps the result alive until then.
              co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
              co_return grab->image();
          }),
          kQrCodeTag);
}

// capture is taken by value so that it lives in this coroutine's frame. The lambda from save is
// itself a coroutine and reads its captured pointer through the closure, which must therefore
// outlast the wait.
QCoro::Task<> QrCodePageModel::runSave(std::function<QCoro::Task<QImage>()> capture)
{
    // saving_ turns away a second tap while the first save still runs.
    if (saving_ || content().isEmpty() || !services_.saver)
        co_return;
    const BusyFlag busy(this, saving_, [this] { emit changed(); });
    QPointer<QrCodePageModel> self(this);
    // Name and texts are fixed before the first wait, so a change of mode or language during the
    // capture does not mix into this save.
    const QString name = fileName();
    const auto toast = services_.basics.toast;
    const QString okText = t(QStringLiteral("common.saveOk"));
    const QString failText = t(QStringLiteral("common.notAuth"));
    try {
        const QImage picture = co_await capture();
        QByteArray png;
        if (!picture.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        // A null picture leaves png empty, and the save then ends with neither a file nor a toast.
        if (!png.isEmpty()) {
            const QString path = services_.tempDir + u'/' + name;
            QSaveFile file(path);
            // QSaveFile puts the data under the final name only at commit, so a short write leaves
            // no half-written picture there for the saver.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
                throw std::runtime_error("写不进临时文件");
            co_await services_.saver->saveImageToGallery(path, name);
            if (self && toast)
                toast(okText);
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kQrCodeTag, QStringLiteral("存相册失败：") + QString::fromUtf8(e.what()));
        if (toast)
            toast(failText);
    }
}

} // namespace tessaro
