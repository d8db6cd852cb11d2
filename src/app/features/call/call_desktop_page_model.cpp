/*
 * Works out what the desktop call page draws and turns its button presses into signals. The owner
 * pushes state, streams and flags through setters, which store them and emit changed(), and the
 * getters derive their answers from those fields on each read, so there is no second copy to keep
 * in step. button() and press() share the same key strings and must be changed together. Sharing
 * the screen is the one press that may wait: it runs a coroutine through a picker before its
 * signal goes out.
 */
#include "features/call/call_desktop_page_model.h"
#include "features/call/call_page_texts.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/call_format.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "features/conversations/screen_basics.h"

#include <QColor>
#include <QQmlEngine>

namespace tessaro {
namespace {

const QString kOnCircle = QStringLiteral("#FFFFFF");
const QString kOnIcon = QStringLiteral("#15171C");
// Qt reads eight digits as #AARRGGBB, so the alpha is 2B, or 43 of 255: white at about 17 percent.
const QString kOffCircle = QStringLiteral("#2BFFFFFF");
const QString kOffIcon = QStringLiteral("#FFFFFF");
const QString kRed = QStringLiteral("#E54D42");
const QString kGreen = QStringLiteral("#39B54A");

QVariantMap buttonMap(const QString& key, const QString& icon, const QString& iconColor,
                      const QString& color, const QString& label, bool enabled = true)
{
    return {{QStringLiteral("key"), key},     {QStringLiteral("icon"), icon},
            {QStringLiteral("iconColor"), iconColor}, {QStringLiteral("color"), color},
            {QStringLiteral("label"), label}, {QStringLiteral("enabled"), enabled}};
}

} // namespace

CallDesktopPageModel::CallDesktopPageModel(QObject* parent) : QObject(parent) {}

void CallDesktopPageModel::setViewState(const CallViewState& state)
{
    if (state_ == state)
        return;
    // Read before state_ is overwritten, so the notice comes on the step from false to true.
    // States that stay unheard are silent, and it can show again once the flag has dropped to
    // false in between.
    const bool unheardBefore = state_.soundUnheard;
    state_ = state;
    emit changed();
    if (state.soundUnheard && !unheardBefore && toast_)
        toast_(t(QStringLiteral("call.peerUnheard")));
}

void CallDesktopPageModel::setStreams(CallMediaStream* local, CallMediaStream* remote)
{
    if (local_ == local && remote_ == remote)
        return;
    // Held as QPointers and not owned: a stream destroyed elsewhere reads as null here.
    local_ = local;
    remote_ = remote;
    emit changed();
}

void CallDesktopPageModel::setPip(bool pip)
{
    if (pip_ == pip)
        return;
    pip_ = pip;
    emit changed();
}

void CallDesktopPageModel::setScreenShareOffered(bool offered)
{
    if (screenShareOffered_ == offered)
        return;
    screenShareOffered_ = offered;
    emit changed();
}

void CallDesktopPageModel::setPipOffered(bool offered)
{
    if (pipOffered_ == offered)
        return;
    pipOffered_ = offered;
    emit changed();
}

void CallDesktopPageModel::setTranslate(Translate translate)
{
    // Translators are not compared, so each call announces a change and the labels are read again.
    translate_ = std::move(translate);
    emit changed();
}

void CallDesktopPageModel::setView(QQuickItem* view)
{
    if (view_ == view)
        return;
    view_ = view;
    // A translator the owner set earlier wins and skips this whole block, the language connection
    // included. Otherwise the window supplies one, and a new i18n revision is passed on as
    // changed() so that the texts are translated again.
    if (!translate_ && view) {
        if (auto basics = windowServices<ScreenBasics>(view, QStringLiteral("[通话]")))
            translate_ = basics->safeTranslate();
        if (WindowContainer* container = detail::windowContainerOf(view)) {
            connect(&container->read(appI18nProvider), &AppI18n::revisionChanged, this,
                    &CallDesktopPageModel::changed);
        }
    }
    emit viewChanged();
    emit changed();
}

void CallDesktopPageModel::setPickerSheet(QQmlComponent* sheet)
{
    pickerSheet_ = sheet;
    emit viewChanged();
}

QString CallDesktopPageModel::t(const QString& key, const TranslateParams& params) const
{
    // Without a translator the key itself is shown.
    return translate_ ? translate_(key, params) : key;
}

QString CallDesktopPageModel::presentation() const
{
    // Idle is tested first, so a call that has ended shows nothing even while pip_ is still set.
    if (state_.session.phase == CallPhase::idle)
        return QStringLiteral("none");
    return pip_ ? QStringLiteral("pip") : QStringLiteral("full");
}

bool CallDesktopPageModel::inCall() const
{
    return callInProgress(state_);
}

bool CallDesktopPageModel::peerInfoVisible() const
{
    // Hidden just when a video call has the remote picture and the controls are away. A video call
    // still waiting for that picture keeps the peer's details on screen.
    return !(video() && state_.hasRemoteStream && !controlsVisible());
}

bool CallDesktopPageModel::topArrangement() const
{
    // An incoming video call is laid out like a voice call until it leaves that phase. avatarPx()
    // follows: 112 for incoming video, 72 for outgoing.
    return video() && state_.session.phase != CallPhase::incoming;
}

bool CallDesktopPageModel::avatarVisible() const
{
    return !(inCall() && video());
}

QString CallDesktopPageModel::name() const
{
    return callPeerLabel(state_);
}

QString CallDesktopPageModel::statusText() const
{
    const QString key = callStatusKey(state_);
    // An empty key means there is no status to show, so it must not reach the translator.
    return key.isEmpty() ? QString() : t(key, {{QStringLiteral("name"), name()}});
}

QString CallDesktopPageModel::durationText() const
{
    return callDurationLabel(state_);
}

QString CallDesktopPageModel::pipDurationText() const
{
    return state_.session.callTime > 0 ? formatCallDuration(state_.session.callTime) : QString();
}

CallMediaStream* CallDesktopPageModel::bigStream() const
{
    // When the wanted stream is missing the other one takes its place. With remoteBig set and just
    // a local stream, the local one is big and smallStream() is null.
    CallMediaStream* wanted = state_.remoteBig ? remote_.data() : local_.data();
    if (wanted)
        return wanted;
    return state_.remoteBig ? local_.data() : remote_.data();
}

CallMediaStream* CallDesktopPageModel::smallStream() const
{
    CallMediaStream* big = bigStream();
    if (!big)
        return nullptr;
    // Compares with what bigStream() really returned, not with remoteBig, so the fallback above
    // cannot put one stream in both places.
    return big == local_.data() ? remote_.data() : local_.data();
}

bool CallDesktopPageModel::bigIsSharedScreen() const
{
    // While sharing, the local stream is treated as the screen. bigContain() then stays true
    // whatever fill_ says, and smallContain() applies the same test to the small video.
    return state_.screenSharing && bigStream() && bigStream() == local_.data();
}

bool CallDesktopPageModel::bigContain() const
{
    return !fill_ || bigIsSharedScreen();
}

bool CallDesktopPageModel::smallContain() const
{
    return state_.screenSharing && smallStream() && smallStream() == local_.data();
}

// Builds one button from the current state. The last return has no test of its own, so a key not
// matched above gets the picture-in-picture look; a new button needs its branch before that.
QVariantMap CallDesktopPageModel::button(const QString& key) const
{
    if (key == u"hangup")
        return buttonMap(key, QStringLiteral("hangup"), kOffIcon, kRed, t(QStringLiteral("call.hangup")));
    if (key == u"answer")
        return buttonMap(key, QStringLiteral("phone"), kOffIcon, kGreen, t(QStringLiteral("call.answer")));
    if (key == u"mic") {
        // The toggles share one scheme: a dark icon on a white circle when on, a white icon on the
        // faint circle when off.
        const bool on = state_.microphoneEnabled;
        return buttonMap(key, on ? QStringLiteral("mic") : QStringLiteral("mic-off"),
                         on ? kOnIcon : kOffIcon, on ? kOnCircle : kOffCircle,
                         t(on ? QStringLiteral("call.micOnState") : QStringLiteral("call.micOffState")));
    }
    if (key == u"camera") {
        // Disabled in the full layout while the screen is shared. press() repeats that condition
        // and must stay in step with it.
        const bool on = state_.cameraEnabled;
        return buttonMap(key, on ? QStringLiteral("camera") : QStringLiteral("camera-off"),
                         on ? kOnIcon : kOffIcon, on ? kOnCircle : kOffCircle,
                         t(on ? QStringLiteral("call.cameraOnState")
                              : QStringLiteral("call.cameraOffState")),
                         pip_ || !state_.screenSharing);
    }
    if (key == u"share") {
        const bool on = state_.screenSharing;
        return buttonMap(key, on ? QStringLiteral("screen-stop") : QStringLiteral("screen-share"),
                         on ? kOnIcon : kOffIcon, on ? kOnCircle : kOffCircle,
                         t(on ? QStringLiteral("call.stopShare") : QStringLiteral("call.screenShare")));
    }
    // Picture-in-picture: always the off colours.
    return buttonMap(key, QStringLiteral("pip"), kOffIcon, kOffCircle,
                     t(pip_ ? QStringLiteral("call.pipRestore") : QStringLiteral("call.pip")));
}

QVariantList CallDesktopPageModel::buttons() const
{
    // A ringing call can just be refused or answered, so the offered flags play no part here.
    if (state_.session.phase == CallPhase::incoming)
        return {button(QStringLiteral("hangup")), button(QStringLiteral("answer"))};
    // The order is the order on screen. A video call with both extras offered gives mic, camera,
    // share, pip, hangup; a voice call with neither gives mic, hangup.
    QVariantList out{button(QStringLiteral("mic"))};
    if (video()) {
        out.append(button(QStringLiteral("camera")));
        if (screenShareOffered_)
            out.append(button(QStringLiteral("share")));
    }
    if (pipOffered_)
        out.append(button(QStringLiteral("pip")));
    out.append(button(QStringLiteral("hangup")));
    return out;
}

QVariantList CallDesktopPageModel::pipButtons() const
{
    QVariantList out;
    if (state_.session.phase == CallPhase::incoming) {
        out = {button(QStringLiteral("hangup")), button(QStringLiteral("answer"))};
    } else {
        out.append(button(QStringLiteral("mic")));
        if (video())
            out.append(button(QStringLiteral("camera")));
        out.append(button(QStringLiteral("hangup")));
    }
    // Unlike in buttons(), this one comes after hangup and is there for incoming calls too, so the
    // small window can be restored while ringing. Sharing has no button here.
    if (pipOffered_)
        out.append(button(QStringLiteral("pip")));
    return out;
}

void CallDesktopPageModel::press(const QString& key)
{
    // Each press becomes a signal and changes no state here: the buttons alter when the owner
    // feeds back a new view state. Unknown keys are ignored.
    if (key == u"hangup")
        emit hangup();
    else if (key == u"answer")
        emit accept();
    else if (key == u"mic")
        emit mic();
    else if (key == u"camera") {
        // The controls bar's camera rests while the screen is shared.
        if (pip_ || !state_.screenSharing)
            emit camera();
    } else if (key == u"share")
        spawn(shareScreen(), QStringLiteral("[通话]"));
    else if (key == u"pip" && pipOffered_)
        emit pipRequested();
}

void CallDesktopPageModel::toggleControls()
{
    controlsShown_ = !controlsShown_;
    emit changed();
}

void CallDesktopPageModel::toggleFill()
{
    fill_ = !fill_;
    emit changed();
}

QCoro::Task<> CallDesktopPageModel::shareScreen()
{
    // press() passes "share" on without checking the offer, so it is checked here.
    if (!screenShareOffered_)
        co_return;
    // A press while sharing means stop, which needs no picker.
    if (state_.screenSharing) {
        emit screenShare(QVariant(), false);
        co_return;
    }
    // The code after the wait uses this model, so the wait goes through a guard tied to it.
    OwnerGuard guard(this);
    const QPointer<QQuickItem> view = view_;
    // Tells a page that went away from one that was never set. If there was a view, it must still
    // exist and be visible or the choice is dropped; a custom picker run without a view has its
    // choice accepted.
    const bool hadView = !view.isNull();
    std::optional<ScreenShareChoice> choice;
    if (picker_)
        choice = co_await guard(picker_(view.data()));
    else
        choice = co_await guard(pickFromWindow(view.data()));
    // Only for a page still on screen.
    if (!choice || (hadView && (view.isNull() || !view->isVisible())))
        co_return;
    emit screenShare(choice->sourceId ? QVariant(*choice->sourceId) : QVariant(),
                     choice->withAudio);
}

QCoro::Task<std::optional<ScreenShareChoice>>
CallDesktopPageModel::pickFromWindow(QQuickItem* view)
{
    WindowContainer* container = view ? detail::windowContainerOf(view) : nullptr;
    // No value reads the same as a cancelled picker to shareScreen(), so nothing is sent.
    if (!container || !pickerSheet_)
        co_return std::nullopt;
    // Shared because the sheet function below captures it, which keeps the presenter alive as long
    // as that function.
    auto overlay = std::make_shared<OverlayPresenter>(container->read(appI18nProvider),
                                                      container->read(schedulerProvider));
    overlay->setDesktopFeatures(container->read(desktopFeaturesProvider));
    ScreenSharePickerServices services;
    services.sources = &container->read(screenShareSourcesProvider);
    services.scheduler = &container->read(schedulerProvider);
    services.translate = translate_;
    // Weak pointers, since the model or the sheet component may be gone by the time the picker
    // asks for its sheet.
    const QPointer<CallDesktopPageModel> self = this;
    const QPointer<QQmlComponent> sheet = pickerSheet_;
    services.sheet = [self, sheet, overlay](QQuickItem* context, ScreenSharePickerModel* model)
        -> QCoro::Task<std::optional<QVariant>> {
        if (!self || !sheet)
            co_return std::nullopt;
        // Published before the sheet opens, so that its content can find the model through the
        // picker property.
        self->picker_model_ = model;
        emit self->pickerChanged();
        SheetOptions options;
        options.maxSize = QSizeF(420, -1);
        const std::optional<QVariant> answer =
            co_await overlay->showAppSheet(context, sheet.data(), QColor(Qt::white), options);
        // The model may have been destroyed while the sheet was open. The answer is returned
        // either way.
        if (self) {
            self->picker_model_ = nullptr;
            emit self->pickerChanged();
        }
        co_return answer;
    };
    co_return co_await showScreenSharePicker(view, std::move(services), true);
}

} // namespace tessaro
