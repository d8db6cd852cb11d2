/*
 * Runs the scan page: codes from the live camera or a picked picture meet in handle(), which stops
 * the camera, sorts the text into web link, plain text or server code, acts on it and starts the
 * camera again. album() and handle() share busy_, which turns away a second run of either while
 * one holds it. Contact with the window goes through the functions in ScanServices, so these must
 * be set before a code arrives. The steps wait through an OwnerGuard, and its OwnerGone is passed
 * on, not treated as a failure.
 */
#include "features/scan/scan_page_model.h"

#include "core/config/app_config.h"
#include "core/i18n/app_i18n.h"
#include "core/media/media_picker.h"
#include "core/net/api_client.h"
#include "core/net/api_exception.h"
#include "core/platform/app_settings.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/velic_dialog_action.h"
#include "core/ui/window_link_opener.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "data/api/scan_api.h"

#include <QClipboard>
#include <QQmlEngine>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QUrl>

#include <optional>

namespace tessaro {

namespace {

const QString kScanTag = QStringLiteral("[扫一扫]");

// Keeps a value inside its query parameter: "a&b=1" becomes "a%26b%3D1" and cannot add a parameter
// of its own.
QString urlEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Wakes its awaiter on any change of the router's stack that can close a page.
class StackWatch final : public QObject {
    Q_OBJECT
public:
    // The router's destruction counts as a change too; without it, a coroutine waiting here would
    // never resume once the router is gone.
    explicit StackWatch(StackRouter* router)
    {
        connect(router, &StackRouter::pagePopped, this, &StackWatch::changed);
        connect(router, &StackRouter::stackReset, this, &StackWatch::changed);
        connect(router, &QObject::destroyed, this, &StackWatch::changed);
    }

signals:
    void changed();
};

// Pushes location and ends once the stack is back below it (the page was
// closed, or the whole stack was replaced).
QCoro::Task<> pushAndAwaitClose(QPointer<StackRouter> router, QString location, QVariant extra)
{
    if (!router)
        co_return;
    // Measured before the push: with 3 pages, the push makes 4 and the wait lasts until 3 or fewer
    // are left. If the push adds no page, the wait ends at once.
    const qsizetype below = router->pages().size();
    router->push(location, extra);
    // A wake-up does not prove that the page closed. If it opened another page above itself,
    // closing that one takes the stack from 5 to 4, still above 3, so the loop waits again.
    while (router && router->pages().size() > below) {
        StackWatch watch(router.data());
        co_await qCoro(&watch, &StackWatch::changed);
    }
}

} // namespace

std::optional<QString> scanRouteOf(const ScanVerdict& verdict)
{
    if (verdict.action == u"groupInfo" && !verdict.id.isEmpty())
        return QStringLiteral("/message/group/info?group_id=") + urlEncoded(verdict.id);
    if (verdict.action == u"userInfo" && !verdict.id.isEmpty())
        return QStringLiteral("/contacts/detail?id=") + urlEncoded(verdict.id);
    if (verdict.action == u"qrLogin" && !verdict.loginToken.isEmpty())
        return QStringLiteral("/login/qrlogin?token=") + urlEncoded(verdict.loginToken);
    return std::nullopt;
}

// Leaves askCopy unset, because the dialog needs the page's own view and content;
// componentComplete() adds it. The functions made here keep plain pointers into the container,
// which must outlive their use.
ScanServices ScanServices::from(WindowContainer& c)
{
    ScanServices s;
    s.basics = ScreenBasics::from(c);
    s.desktopFeatures = c.read(desktopFeaturesProvider);
    s.serverBase = c.read(appConfigProvider).apiBase();
    if (!s.desktopFeatures) {
        const ScanCameraFactory factory = c.read(scanCameraFactoryProvider);
        s.makeCamera = factory.make;
    }
    ApiClient* client = &c.read(apiClientProvider);
    s.verify = [client](ScanInternalTarget target) -> QCoro::Task<ScanVerdict> {
        ScanApi api(*client);
        co_return co_await verifyScanTarget(api, std::move(target));
    };
    WindowContainer* container = &c;
    s.openLink = [container](const QString& address) { openWindowLink(*container, address); };
    // Null when the window's router is not a StackRouter; openAndWait then returns without opening
    // a page.
    QPointer<StackRouter> router = dynamic_cast<StackRouter*>(&c.read(appRouterProvider));
    s.openAndWait = [router](QString location, QVariant extra) {
        return pushAndAwaitClose(router, std::move(location), std::move(extra));
    };
    MediaPicker* picker = &c.read(mediaPickerProvider);
    s.pickPicture = [picker]() -> QCoro::Task<std::optional<QString>> {
        const QList<PickedMedia> picked = co_await picker->pickImages(1);
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return picked.first().localPath();
    };
    s.copy = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    s.openSettings = [] { spawn(openAppSettings(), QStringLiteral("[扫一扫]")); };
    return s;
}

ScanPageModel::ScanPageModel(QObject* parent) : QObject(parent) {}

ScanPageModel::~ScanPageModel() = default;

void ScanPageModel::setServices(ScanServices services)
{
    services_ = std::move(services);
    // The old scanner is destroyed before the factory is asked for a new camera, so the two never
    // exist side by side.
    scanner_.reset();
    // With desktop features on the page only shows its notice.
    if (!services_.desktopFeatures) {
        scanner_ = std::make_unique<BarcodeScanner>(
            services_.makeCamera ? services_.makeCamera() : nullptr);
        connect(scanner_.get(), &BarcodeScanner::stateChanged, this, [this] {
            logCameraError();
            emit changed();
        });
        connect(scanner_.get(), &BarcodeScanner::previewChanged, this,
                &ScanPageModel::previewChanged);
        // One picture can hold several codes, of which at most one is handled. Codes that arrive
        // while another is being handled are dropped by handle(), not queued.
        connect(scanner_.get(), &BarcodeScanner::detected, this, [this](const QStringList& codes) {
            if (const std::optional<QString> value = firstScannedValue(codes))
                spawn(handle(*value), kScanTag);
        });
    }
    // A QML binding that calls tr() has no signal of its own to follow, so it must also read
    // revision to be evaluated again after a language change.
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    emit changed();
}

void ScanPageModel::componentComplete()
{
    // A verify function means setServices() has already run, and the services given there must not
    // be replaced by the window's.
    if (services_.verify)
        return;
    std::optional<ScanServices> services = windowServices<ScanServices>(this, kScanTag);
    if (!services)
        return;
    WindowContainer& c = *detail::windowContainerOf(this);
    // Owned by the engine, so a dialog still open when the page goes answers
    // into a presenter that exists.
    auto* overlay =
        new OverlayPresenter(*services->basics.i18n, c.read(schedulerProvider), qmlEngine(this));
    overlay->setDesktopFeatures(c.read(desktopFeaturesProvider));
    QPointer<OverlayPresenter> presenter = overlay;
    QPointer<ScanPageModel> self = this;
    const ScreenBasics basics = services->basics;
    services->askCopy = [presenter, self, basics](QString text) -> QCoro::Task<bool> {
        if (!presenter || !self || !self->view_ || !self->textContent_)
            co_return false;
        // Set and announced before the dialog opens, so its content component finds the new text
        // when it is shown.
        self->shownText_ = text;
        emit self->changed();
        const QList<VelicDialogAction> actions{
            {basics.text(QStringLiteral("common.cancel")), QStringLiteral("cancel"),
             VelicDialogTone::plain, {}},
            {basics.text(QStringLiteral("message.copyContent")), QStringLiteral("copy"),
             VelicDialogTone::primary, {}}};
        const std::optional<QVariant> answer = co_await presenter->showVelicDialog(
            self->view_.data(), self->textContent_.data(), actions);
        // A dialog closed without an answer counts as cancel. Only the local answer is read after
        // the wait, since a lambda's captures live in the lambda and not in the coroutine.
        co_return answer && answer->toString() == u"copy";
    };
    setServices(std::move(*services));
}

bool ScanPageModel::cameraFailed() const
{
    // An error alone is not enough: a running camera may still carry an old one, and a camera that
    // has not started yet has none.
    return scanner_ && !scanner_->running() && !scanner_->error().isEmpty();
}

void ScanPageModel::toast(const QString& text) const
{
    if (services_.basics.toast)
        services_.basics.toast(text);
}

void ScanPageModel::logCameraError()
{
    // The state can change many times with the same error still set, so a text equal to the last
    // one logged is skipped.
    if (!scanner_ || scanner_->error().isEmpty() || scanner_->error() == lastLoggedError_)
        return;
    lastLoggedError_ = scanner_->error();
    logEvent(kScanTag, QStringLiteral("相机起不来：") + lastLoggedError_);
}

void ScanPageModel::firstFrameShown()
{
    // The camera is started from here once per page, however often QML reports a frame; later
    // restarts belong to album() and handle().
    if (started_)
        return;
    started_ = true;
    spawn(startCamera(), kScanTag);
}

QCoro::Task<> ScanPageModel::startCamera()
{
    if (!scanner_)
        co_return;
    OwnerGuard guard(this);
    try {
        co_await guard(scanner_->start());
    } catch (const ScanCameraError&) {
        // The scanner keeps the error: the page shows it and logs it once.
    }
}

void ScanPageModel::toggleTorch()
{
    if (scanner_)
        scanner_->toggleTorch();
}

void ScanPageModel::pickFromAlbum()
{
    spawn(album(), kScanTag);
}

void ScanPageModel::openSettings()
{
    if (services_.openSettings)
        services_.openSettings();
}

QCoro::Task<> ScanPageModel::stopCamera()
{
    if (scanner_)
        co_await scanner_->stop();
}

// Used after a code or picture has been dealt with. A camera that fails to return is logged and
// not thrown, so it cannot hide the outcome of the work before it.
QCoro::Task<> ScanPageModel::restartQuietly()
{
    if (!scanner_)
        co_return;
    OwnerGuard guard(this);
    try {
        co_await guard(scanner_->start());
    } catch (const ScanCameraError& e) {
        logEvent(kScanTag, QStringLiteral("相机没能起回来：") + e.text());
    }
}

QCoro::Task<> ScanPageModel::album()
{
    if (busy_ || services_.desktopFeatures)
        co_return;
    OwnerGuard guard(this);
    // Every way out frees the page, a failure passed on included.
    std::optional<BusyFlag> busy(std::in_place, this, busy_, [this] { emit changed(); });
    co_await guard(stopCamera());
    bool picked = false;
    bool failed = false;
    std::optional<QString> value;
    try {
        const std::optional<QString> path = co_await guard(services_.pickPicture());
        if (path) {
            // Separates a cancelled picker, which ends silently, from a picture without a code,
            // which gets the noQr toast.
            picked = true;
            value = firstScannedValue(services_.analyzePicture(*path));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kScanTag, QStringLiteral("相册识别失败：") + QString::fromUtf8(e.what()));
        failed = true;
    }
    // Must be freed before handle() is called below: handle() returns at once while busy_ is set,
    // so the picked code would be lost.
    busy.reset();
    co_await guard(restartQuietly());
    if (value)
        co_await guard(handle(*value));
    else if (failed)
        toast(t(QStringLiteral("scan.albumError")));
    else if (picked)
        toast(t(QStringLiteral("scan.noQr")));
}

// Takes the text by value, because the coroutine goes on after the signal handler that started it
// has returned and its string is gone.
QCoro::Task<> ScanPageModel::handle(QString text)
{
    if (busy_)
        co_return;
    OwnerGuard guard(this);
    // Every way out frees the page, a reply that went without an answer too.
    std::optional<BusyFlag> busy(std::in_place, this, busy_, [this] { emit changed(); });
    co_await guard(stopCamera());
    // A catch block cannot contain co_await, so the failure is kept here, the camera is restarted,
    // and only then is the exception thrown on to the caller.
    std::exception_ptr failure;
    try {
        const ScanTarget target = parseScanTarget(services_.serverBase, text);
        if (const auto* link = std::get_if<ScanUrlTarget>(&target))
            services_.openLink(link->text);
        else if (const auto* plain = std::get_if<ScanTextTarget>(&target))
            co_await guard(showText(plain->text));
        else
            co_await guard(verify(std::get<ScanInternalTarget>(target)));
    } catch (const OwnerGone&) {
        // Without this clause the catch-all below would store OwnerGone, and the code after it
        // would go on using a page that no longer exists.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    busy.reset();
    co_await guard(restartQuietly());
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ScanPageModel::showText(QString text)
{
    if (!services_.askCopy)
        co_return;
    OwnerGuard guard(this);
    if (!co_await guard(services_.askCopy(text)))
        co_return;
    if (services_.copy)
        services_.copy(text);
    toast(t(QStringLiteral("common.copyOk")));
}

QCoro::Task<> ScanPageModel::verify(ScanInternalTarget target)
{
    OwnerGuard guard(this);
    ScanVerdict verdict;
    // Only an ApiException ends here, with its message as a toast. Other failures travel up to
    // handle(), which restarts the camera before passing them on.
    try {
        verdict = co_await guard(services_.verify(std::move(target)));
    } catch (const OwnerGone&) {
        throw;
    } catch (const ApiException& e) {
        logEvent(kScanTag, QStringLiteral("验证失败：") + e.message());
        toast(e.message());
        co_return;
    }
    const std::optional<QString> route = scanRouteOf(verdict);
    if (!route) {
        logEvent(kScanTag, QStringLiteral("服务端没给可识别的 action：") + verdict.action);
        toast(t(QStringLiteral("common.noData")));
        co_return;
    }
    const QVariant extra = verdict.group ? QVariant::fromValue(*verdict.group) : QVariant();
    // handle() waits for this, so busy_ stays set and the camera stays off until the opened page
    // closes.
    co_await guard(services_.openAndWait(*route, extra));
}

} // namespace tessaro

#include "scan_page_model.moc"
