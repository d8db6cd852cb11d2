/*
 * Binds one window's call controller to QML through a slot that can swap the controller at run
 * time. Control enters through componentComplete or attach. From there follow subscribes to the
 * slot's current controller, and take copies each state it reports into state_, which most getters
 * read. User actions go the other way, straight to the controller, and do nothing while there is
 * none. Actions that return a task are handed to spawn, so their results reach the screens only as
 * later state changes.
 */
#include "features/call/call_view_model.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/util/call_format.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"

#include <QQmlEngine>

namespace tessaro {

namespace {
constexpr QStringView kTag = u"[通话]";
}

CallViewModel::CallViewModel(QObject* parent) : QObject(parent) {}

CallViewModel::~CallViewModel() = default;

// Runs after QML has built the object, because the engine that leads to the window context is not
// known in the constructor. A slot attached earlier by a C++ owner wins. If the lookup fails, the
// model keeps its default state.
void CallViewModel::componentComplete()
{
    if (slot_)
        return;
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    try {
        attach(&context->container().read(callControllerProvider));
    } catch (const std::exception& e) {
        logEvent(kTag, QStringLiteral("通话界面找不到通话控制器：") + QString::fromUtf8(e.what()));
    }
}

void CallViewModel::attach(CallControllerSlot* slot)
{
    if (slot_ == slot)
        return;
    if (slot_)
        disconnect(slot_, nullptr, this, nullptr);
    slot_ = slot;
    if (!slot)
        return;
    // The signal reports only later changes, so the controller already in the slot is followed
    // separately below.
    connect(slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    follow(slot->current());
}

CallController* CallViewModel::controller() const
{
    return controller_;
}

void CallViewModel::follow(CallController* controller)
{
    QObject::disconnect(stateConnection_);
    QObject::disconnect(pageConnection_);
    // Read before controller_ changes, since pageOpen() asks the current controller. The new
    // controller will not signal a difference from the old one, so follow compares the two values
    // itself.
    const bool pageWas = pageOpen();
    controller_ = controller;
    if (controller) {
        stateConnection_ = connect(controller, &CallController::stateChanged, this,
                                   [this](const CallViewState& state) { take(state); });
        pageConnection_ = connect(controller, &CallController::pageOpenChanged, this,
                                  &CallViewModel::pageOpenChanged);
    }
    // Without a controller a default state replaces the old one, so no details of the previous
    // call stay on screen.
    take(controller ? controller->state() : CallViewState{});
    if (pageWas != pageOpen())
        emit pageOpenChanged();
}

void CallViewModel::take(const CallViewState& state)
{
    // Stored before the signal, because bindings read the getters again as soon as it fires.
    state_ = state;
    emit stateChanged();
}

QString CallViewModel::phase() const
{
    return callPhaseName(state_.session.phase);
}

QString CallViewModel::durationText() const
{
    return formatCallDuration(state_.session.callTime);
}

CallMediaStream* CallViewModel::localStream() const
{
    // The state's flag gates the pointer, so localStream and hasLocalStream change together under
    // the same signal.
    return controller_ && state_.hasLocalStream ? controller_->localStream() : nullptr;
}

CallMediaStream* CallViewModel::remoteStream() const
{
    return controller_ && state_.hasRemoteStream ? controller_->remoteStream() : nullptr;
}

bool CallViewModel::pageOpen() const
{
    return controller_ && controller_->pageOpen();
}

void CallViewModel::setPageOpen(bool open)
{
    if (controller_)
        controller_->setPageOpen(open);
}

void CallViewModel::start(const QString& peerId, const QString& peerName,
                          const QString& peerAvatar, bool video)
{
    if (!controller_)
        return;
    CallStart request;
    request.peerId = peerId;
    request.peerName = peerName;
    request.avatar = peerAvatar;
    request.type = video ? 1 : 0;
    if (WindowContext* context = WindowContext::of(qmlEngine(this))) {
        // Read at each start, so the call uses the site settings of that moment. Only the exact
        // value 1 turns a flag on; without a window context the request keeps its defaults.
        const ChatInfo& info = context->container().read(sessionStoreProvider).state().config.chatInfo;
        request.simpleChat = info.simpleChat == 1;
        request.webrtc = info.webrtc == 1;
    }
    spawn(controller_->start(request), QStringLiteral("call start"));
}

void CallViewModel::accept()
{
    if (controller_)
        spawn(controller_->accept(), QStringLiteral("call accept"));
}

void CallViewModel::hangup()
{
    if (controller_)
        spawn(controller_->hangup(), QStringLiteral("call hangup"));
}

void CallViewModel::toggleMicrophone()
{
    if (controller_)
        controller_->toggleMicrophone();
}

void CallViewModel::toggleCamera()
{
    if (controller_)
        controller_->toggleCamera();
}

void CallViewModel::toggleSpeaker()
{
    if (controller_)
        spawn(controller_->toggleSpeaker(), QStringLiteral("call speaker"));
}

void CallViewModel::switchCamera()
{
    if (controller_)
        spawn(controller_->switchCamera(), QStringLiteral("call camera"));
}

void CallViewModel::toggleLayout()
{
    if (controller_)
        controller_->toggleLayout();
}

void CallViewModel::toggleScreenShare(const QString& sourceId, bool withAudio)
{
    if (!controller_)
        return;
    // QML passes a plain string, so an empty one is turned into "no source" here, while any other
    // id goes through unchanged.
    std::optional<QString> source;
    if (!sourceId.isEmpty())
        source = sourceId;
    spawn(controller_->toggleScreenShare(source, withAudio), QStringLiteral("call screen share"));
}

void CallViewModel::reset()
{
    if (controller_)
        spawn(controller_->reset(), QStringLiteral("call reset"));
}

} // namespace tessaro
