/*
 * Turns the latest call state into what the call page shows, and the page's presses into calls on
 * the current controller. setView finds the window's services and attaches the controller slot;
 * follow then builds a set of callbacks for the current controller and passes its states on to
 * setViewState. Presses from the phone layout and signals from the desktop page model go through
 * the same callbacks in controls_. The getters compute their values from the stored state on each
 * read, and changed tells the page to read them again.
 */
#include "features/call/call_page_model.h"
#include "features/call/call_page_texts.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/ui/notice_bus.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "core/util/call_format.h"
#include "domain/call/video_fit.h"
#include "features/conversations/screen_basics.h"

namespace tessaro {
namespace {

const QString kCallRed = QStringLiteral("#E54D42");
const QString kCallGreen = QStringLiteral("#39B54A");
const QString kLight = QStringLiteral("#F6F6F6");

} // namespace

CallPageModel::CallPageModel(QObject* parent)
    : QObject(parent), desktop_(new CallDesktopPageModel(this))
{
    // The lambdas look into controls_ when the signal fires, so these connections stay valid while
    // follow swaps the controls for another controller.
    connect(desktop_, &CallDesktopPageModel::accept, this, [this] { call(controls_.accept); });
    connect(desktop_, &CallDesktopPageModel::hangup, this, [this] { call(controls_.hangup); });
    connect(desktop_, &CallDesktopPageModel::mic, this,
            [this] { call(controls_.toggleMicrophone); });
    connect(desktop_, &CallDesktopPageModel::camera, this, [this] { call(controls_.toggleCamera); });
    connect(desktop_, &CallDesktopPageModel::layout, this, [this] { call(controls_.toggleLayout); });
    connect(desktop_, &CallDesktopPageModel::diagnostics, this, [this] { openDiagnostics(); });
    connect(desktop_, &CallDesktopPageModel::screenShare, this,
            [this](const QVariant& sourceId, bool withAudio) {
                if (!controls_.toggleScreenShare)
                    return;
                // A null variant means that no source was chosen and is passed as nullopt; any
                // other value goes on as its string.
                controls_.toggleScreenShare(sourceId.isNull() ? std::nullopt
                                                              : std::optional(sourceId.toString()),
                                            withAudio);
            });
}

CallPageModel::~CallPageModel()
{
    // Pairs with the opened call in setView: a page that never received a view does not report a
    // close.
    if (opened_ && controls_.closed)
        controls_.closed();
}

void CallPageModel::call(const std::function<void()>& operation) const
{
    // An unset callback is a silent no-op, which is the state of all the controls while there is
    // no controller.
    if (operation)
        operation();
}

void CallPageModel::setControls(CallPageControls controls)
{
    controls_ = std::move(controls);
    // The desktop page's streams are fetched through controls_, so they are refreshed before
    // changed is emitted.
    refreshDesktop();
    emit changed();
}

void CallPageModel::setViewState(const CallViewState& state)
{
    if (state_ == state)
        return;
    state_ = state;
    refreshDesktop();
    emit changed();
}

void CallPageModel::setDesktopFeatures(bool on)
{
    if (desktopFeatures_ == on)
        return;
    desktopFeatures_ = on;
    emit changed();
}

void CallPageModel::setTranslate(Translate translate)
{
    // Copied here first because the next line moves the parameter away.
    translate_ = translate;
    desktop_->setTranslate(std::move(translate));
    emit changed();
}

void CallPageModel::setViewSize(qreal width, qreal height)
{
    const QSizeF size(width, height);
    if (viewSize_ == size)
        return;
    viewSize_ = size;
    emit changed();
}

void CallPageModel::setView(QQuickItem* view)
{
    if (view_ == view)
        return;
    view_ = view;
    // Runs only while no translator is set, so one supplied before the view is kept.
    if (view && !translate_) {
        if (auto basics = windowServices<ScreenBasics>(view, QStringLiteral("[通话]")))
            setTranslate(basics->safeTranslate());
        if (WindowContainer* container = detail::windowContainerOf(view)) {
            connect(&container->read(appI18nProvider), &AppI18n::revisionChanged, this,
                    &CallPageModel::changed);
            // The notice bus is held weakly; a toast that comes after it has gone is dropped.
            desktop_->setToast([bus = QPointer<NoticeBus>(&container->read(noticeBusProvider))](
                                   const QString& text) {
                if (bus)
                    bus->toast(text);
            });
        }
    }
    // The hangup callback stands for the whole set: if it is present, controls were supplied or a
    // controller is already followed, and the window's own are not attached over them.
    if (view && !controls_.hangup) {
        if (WindowContainer* container = detail::windowContainerOf(view)) {
            setDesktopFeatures(container->read(desktopFeaturesProvider));
            attach(container->read(callControllerProvider));
        }
    }
    // Comes after attach, so that the opened callback of a current controller already exists. With
    // no controller the call does nothing, but opened_ is still set and follow informs the next
    // controller itself.
    if (view && !opened_) {
        opened_ = true;
        call(controls_.opened);
    }
    emit viewChanged();
}

void CallPageModel::attach(CallControllerSlot& slot)
{
    if (slot_ == &slot)
        return;
    // Drops the earlier slot's connections, or its controller changes would still reach follow.
    if (slot_)
        disconnect(slot_, nullptr, this, nullptr);
    slot_ = &slot;
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    follow(slot.current());
}

void CallPageModel::follow(CallController* controller)
{
    if (controller_ == controller)
        return;
    // Ends the state updates of the previous controller before the new one takes over.
    disconnect(stateConnection_);
    controller_ = controller;
    if (!controller) {
        // Controls go first: with the stream getters gone, the refresh on the old state already
        // gives the desktop page null streams, and the blank state follows.
        setControls({});
        setViewState({});
        return;
    }
    const QPointer<CallController> c = controller;
    const QString tag = QStringLiteral("[通话]");
    // Wraps a controller coroutine as a plain callback. The controller is held weakly, so a press
    // after its destruction does nothing; otherwise the task is started under the log tag and not
    // waited for.
    const auto run = [c, tag](QCoro::Task<> (CallController::*op)()) {
        return [c, op, tag] {
            if (c)
                spawn(((*c).*op)(), tag);
        };
    };
    CallPageControls controls;
    controls.accept = run(&CallController::accept);
    controls.hangup = run(&CallController::hangup);
    controls.toggleSpeaker = run(&CallController::toggleSpeaker);
    controls.switchCamera = run(&CallController::switchCamera);
    controls.toggleMicrophone = [c] {
        if (c)
            c->toggleMicrophone();
    };
    controls.toggleCamera = [c] {
        if (c)
            c->toggleCamera();
    };
    controls.toggleLayout = [c] {
        if (c)
            c->toggleLayout();
    };
    controls.minimizeToPip = [c] {
        if (c)
            c->minimizeToPip();
    };
    controls.toggleScreenShare = [c, tag](std::optional<QString> sourceId, bool withAudio) {
        if (c)
            spawn(c->toggleScreenShare(std::move(sourceId), withAudio), tag);
    };
    controls.opened = [c] {
        if (c)
            c->setPageOpen(true);
    };
    // Tells the controller that the page is closed before the reset task starts. The destructor is
    // what calls this.
    controls.closed = [c, tag] {
        if (!c)
            return;
        c->setPageOpen(false);
        spawn(c->reset(), tag);
    };
    const QPointer<CallPageModel> self = this;
    // The view argument is ignored here; the request is passed on as a signal for the page to act
    // on.
    controls.diagnostics = [self](QQuickItem*) {
        if (self)
            emit self->diagnosticsRequested();
    };
    controls.localStream = [c] { return c ? c->localStream() : nullptr; };
    controls.remoteStream = [c] { return c ? c->remoteStream() : nullptr; };
    setControls(std::move(controls));
    // opened runs only once, in setView, so a controller that arrives while the page is already
    // open has to be told here.
    if (opened_)
        controller->setPageOpen(true);
    stateConnection_ = connect(controller, &CallController::stateChanged, this,
                               [this](const CallViewState& state) { setViewState(state); });
    // The signal covers later changes only, so the present state is read once. The controls are
    // already in place by now, which lets the refresh fetch this controller's streams.
    setViewState(controller->state());
}

// Runs on new controls and on new state alike, because a stream needs both: the state's flag and
// the controls' getter. Picture-in-picture is switched off for the desktop page whatever the state
// says.
void CallPageModel::refreshDesktop()
{
    desktop_->setViewState(state_);
    desktop_->setStreams(state_.hasLocalStream ? local() : nullptr,
                         state_.hasRemoteStream ? remote() : nullptr);
    desktop_->setPip(false);
    desktop_->setScreenShareOffered(state_.canShareScreen);
    desktop_->setPipOffered(false);
}

QString CallPageModel::t(const QString& key, const TranslateParams& params) const
{
    return translate_ ? translate_(key, params) : key;
}

bool CallPageModel::inCall() const
{
    return callInProgress(state_);
}

CallMediaStream* CallPageModel::local() const
{
    return state_.hasLocalStream && controls_.localStream ? controls_.localStream() : nullptr;
}

CallMediaStream* CallPageModel::remote() const
{
    return state_.hasRemoteStream && controls_.remoteStream ? controls_.remoteStream() : nullptr;
}

// The order decides: an idle call shows nothing even if inPip is set, and picture-in-picture wins
// over the desktop and phone layouts.
QString CallPageModel::presentation() const
{
    if (state_.session.phase == CallPhase::idle)
        return QStringLiteral("none");
    if (state_.inPip)
        return QStringLiteral("pip");
    return desktopFeatures_ ? QStringLiteral("desktop") : QStringLiteral("phone");
}

bool CallPageModel::minimizeVisible() const
{
    // An incoming call that is still unanswered offers no minimising, even while the controls are
    // shown.
    return controlsVisible() && state_.session.phase != CallPhase::incoming;
}

bool CallPageModel::avatarVisible() const
{
    // Hidden only when both hold, so an audio call keeps the avatar throughout and a video call
    // shows it until it is in progress.
    return !(inCall() && video());
}

QString CallPageModel::name() const
{
    return callPeerLabel(state_);
}

QString CallPageModel::statusText() const
{
    const QString key = callStatusKey(state_);
    return key.isEmpty() ? QString() : t(key, {{QStringLiteral("name"), name()}});
}

QString CallPageModel::durationText() const
{
    return callDurationLabel(state_);
}

QString CallPageModel::sharingText() const
{
    return state_.screenSharing ? t(QStringLiteral("call.sharingNotice")) : QString();
}

namespace {

// Builds the full set of fields with defaults; the helpers below overwrite single entries, so
// every control reaches the page with the same keys.
QVariantMap control(const QString& key, const QString& kind, const QString& icon,
                    const QString& label)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("iconColor"), QStringLiteral("#FFFFFF")},
            {QStringLiteral("color"), QStringLiteral("#2BFFFFFF")},
            {QStringLiteral("label"), label},
            {QStringLiteral("active"), false},
            {QStringLiteral("enabled"), true}};
}

// Icon and label describe the present state, not what a press would do: an active microphone shows
// "mic", a muted one "mic-off".
QVariantMap toggle(const QString& key, bool active, const QString& onIcon, const QString& offIcon,
                   const QString& onLabel, const QString& offLabel, bool enabled = true)
{
    QVariantMap out = control(key, QStringLiteral("toggle"), active ? onIcon : offIcon,
                              active ? onLabel : offLabel);
    out.insert(QStringLiteral("active"), active);
    out.insert(QStringLiteral("enabled"), enabled);
    return out;
}

QVariantMap big(const QString& key, const QString& icon, const QString& color, const QString& label)
{
    QVariantMap out = control(key, QStringLiteral("big"), icon, label);
    out.insert(QStringLiteral("color"), color);
    return out;
}

QVariantMap plainButton(const QString& key, const QString& icon, const QString& label, bool active,
                  bool enabled)
{
    QVariantMap out = control(key, QStringLiteral("plain"), icon, label);
    out.insert(QStringLiteral("iconColor"), active ? kCallGreen : kLight);
    out.insert(QStringLiteral("active"), active);
    out.insert(QStringLiteral("enabled"), enabled);
    return out;
}

} // namespace

// Lays out one row for an incoming call (hang up, answer), one for an audio call (mic, hang up,
// speaker) and two for a video call. The keys are those that press understands.
QVariantList CallPageModel::controlRows() const
{
    const CallPhase phase = state_.session.phase;
    if (phase == CallPhase::incoming) {
        const QVariantList row{big(QStringLiteral("hangup"), QStringLiteral("hangup"), kCallRed,
                                   t(QStringLiteral("call.hangup"))),
                               big(QStringLiteral("answer"), QStringLiteral("phone"), kCallGreen,
                                   t(QStringLiteral("call.answer")))};
        // The explicit QVariant keeps the row as one nested element; a bare list alone in the
        // braces can be taken as a copy of that list, which would lose the row level.
        return QVariantList{QVariant(row)};
    }
    const QVariantMap mic =
        toggle(QStringLiteral("mic"), state_.microphoneEnabled, QStringLiteral("mic"),
               QStringLiteral("mic-off"), t(QStringLiteral("call.micOnState")),
               t(QStringLiteral("call.micOffState")));
    const QVariantMap speaker =
        toggle(QStringLiteral("speaker"), state_.speakerEnabled, QStringLiteral("speaker"),
               QStringLiteral("speaker-off"), t(QStringLiteral("call.speakerOnState")),
               t(QStringLiteral("call.speakerOffState")));
    // Only the label differs while the call is outgoing; the key stays "hangup", so press handles
    // both cases alike.
    const QVariantMap hangup =
        big(QStringLiteral("hangup"), QStringLiteral("hangup"), kCallRed,
            t(phase == CallPhase::outgoing ? QStringLiteral("call.cancel")
                                           : QStringLiteral("call.hangup")));
    if (!video())
        return QVariantList{QVariant(QVariantList{mic, hangup, speaker})};
    const bool sharing = state_.screenSharing;
    // Disabled while the screen is shared, as is the camera switch below; press refuses both keys
    // under the same condition.
    const QVariantMap camera =
        toggle(QStringLiteral("camera"), state_.cameraEnabled, QStringLiteral("camera"),
               QStringLiteral("camera-off"), t(QStringLiteral("call.cameraOnState")),
               t(QStringLiteral("call.cameraOffState")), !sharing);
    // Without the screen share ability its place stays empty, so hang-up
    // keeps its position.
    const QVariantMap share =
        state_.canShareScreen
            ? plainButton(QStringLiteral("share"),
                    sharing ? QStringLiteral("screen-stop") : QStringLiteral("screen-share"),
                    t(sharing ? QStringLiteral("call.stopShare") : QStringLiteral("call.screenShare")),
                    sharing, true)
            : control(QStringLiteral("space"), QStringLiteral("space"), QString(), QString());
    const QVariantMap switchCamera =
        plainButton(QStringLiteral("switchCamera"), QStringLiteral("camera-switch"),
              t(QStringLiteral("call.switchCamera")), false, !sharing);
    return QVariantList{QVariant(QVariantList{mic, speaker, camera}),
                        QVariantList{share, hangup, switchCamera}};
}

QVariantMap CallPageModel::minimizeButton() const
{
    return plainButton(QStringLiteral("minimize"), QStringLiteral("pip"), t(QStringLiteral("call.minimize")),
                 false, true);
}

CallMediaStream* CallPageModel::bigStream() const
{
    if (!video())
        return nullptr;
    // While sharing, only the remote stream may fill the page, and there is no fallback to the
    // local one.
    if (state_.screenSharing)
        return remote();
    CallMediaStream* wanted = state_.remoteBig ? remote() : local();
    if (wanted)
        return wanted;
    // Falls back to the other stream: with remoteBig set and no remote stream yet, the local
    // picture fills the page until the remote one arrives.
    return state_.remoteBig ? local() : remote();
}

CallMediaStream* CallPageModel::smallStream() const
{
    if (!video() || state_.screenSharing)
        return nullptr;
    CallMediaStream* big = bigStream();
    if (!big)
        return nullptr;
    // The stream that bigStream did not take. If the local one is big because the remote is
    // missing, this gives null and no small picture appears.
    CallMediaStream* other = big == local() ? remote() : local();
    // Guards against showing one stream twice when both getters return the same object.
    return other != big ? other : nullptr;
}

bool CallPageModel::bigCover() const
{
    return fitFor(bigFrame_, viewSize_, fillOverride_) == VideoFit::cover;
}

bool CallPageModel::pipVideo() const
{
    return video() && remote();
}

CallMediaStream* CallPageModel::pipRemote() const
{
    return pipVideo() ? remote() : nullptr;
}

CallMediaStream* CallPageModel::pipLocal() const
{
    return pipVideo() && !state_.screenSharing ? local() : nullptr;
}

QString CallPageModel::pipText() const
{
    // A callTime of 0 gives the waiting text; from 1 on the duration is shown.
    return state_.session.callTime < 1 ? t(QStringLiteral("call.pipWaiting"))
                                       : formatCallDuration(state_.session.callTime);
}

// Repeats the conditions under which controlRows disables or leaves out a control, so a press from
// an outdated row has no effect. Keys without a branch, such as the "space" placeholder, are
// ignored.
void CallPageModel::press(const QString& key)
{
    const bool sharing = state_.screenSharing;
    if (key == u"mic")
        call(controls_.toggleMicrophone);
    else if (key == u"speaker")
        call(controls_.toggleSpeaker);
    else if (key == u"camera" && !sharing)
        call(controls_.toggleCamera);
    else if (key == u"hangup")
        call(controls_.hangup);
    else if (key == u"answer")
        call(controls_.accept);
    else if (key == u"share" && state_.canShareScreen && controls_.toggleScreenShare)
        controls_.toggleScreenShare(std::nullopt, false);
    else if (key == u"switchCamera" && !sharing)
        call(controls_.switchCamera);
    else if (key == u"minimize")
        call(controls_.minimizeToPip);
}

void CallPageModel::tapBig()
{
    controlsShown_ = !controlsShown_;
    emit changed();
}

void CallPageModel::toggleFill()
{
    const bool autoCover = fitFor(bigFrame_, viewSize_) == VideoFit::cover;
    // The first toggle inverts the automatic choice, later ones invert the override. If the
    // automatic fit is cover, the values run false, true, false; the override never goes back to
    // unset here.
    fillOverride_ = fillOverride_ ? !*fillOverride_ : !autoCover;
    emit changed();
}

void CallPageModel::tapSmall()
{
    call(controls_.toggleLayout);
}

void CallPageModel::openDiagnostics()
{
    if (controls_.diagnostics)
        controls_.diagnostics(view_.data());
}

void CallPageModel::bigFrame(int width, int height)
{
    const QSizeF size(width, height);
    // Repeated reports of the same size stop here; a new size emits changed, since bigCover
    // depends on it.
    if (bigFrame_ && *bigFrame_ == size)
        return;
    bigFrame_ = size;
    emit changed();
}

void CallPageModel::back()
{
    // Going back uses the hang-up control, not the minimise one.
    call(controls_.hangup);
}

} // namespace tessaro
