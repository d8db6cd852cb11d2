#pragma once

#include "domain/call/call_view_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class CallController;
class CallControllerSlot;
class CallMediaStream;

// The window's one-to-one call as the call screens bind it: the current
// controller's view state as properties and its user actions as
// invokables. Made by QML, it finds its window's controller itself and
// follows a new one after a change of user; tests may attach a slot.
class CallViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "idle", "outgoing", "incoming", "connecting", "connected", "ended".
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(bool video READ video NOTIFY stateChanged)
    Q_PROPERTY(bool caller READ caller NOTIFY stateChanged)
    Q_PROPERTY(QString peerId READ peerId NOTIFY stateChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY stateChanged)
    Q_PROPERTY(QString peerAvatar READ peerAvatar NOTIFY stateChanged)
    Q_PROPERTY(int callTime READ callTime NOTIFY stateChanged)
    // HH:MM:SS of callTime.
    Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
    Q_PROPERTY(bool microphoneEnabled READ microphoneEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool cameraEnabled READ cameraEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool speakerEnabled READ speakerEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool hasLocalStream READ hasLocalStream NOTIFY stateChanged)
    Q_PROPERTY(bool hasRemoteStream READ hasRemoteStream NOTIFY stateChanged)
    Q_PROPERTY(bool remoteBig READ remoteBig NOTIFY stateChanged)
    Q_PROPERTY(bool canShareScreen READ canShareScreen NOTIFY stateChanged)
    Q_PROPERTY(bool screenSharing READ screenSharing NOTIFY stateChanged)
    Q_PROPERTY(tessaro::CallMediaStream* localStream READ localStream NOTIFY stateChanged)
    Q_PROPERTY(tessaro::CallMediaStream* remoteStream READ remoteStream NOTIFY stateChanged)
    Q_PROPERTY(bool pageOpen READ pageOpen WRITE setPageOpen NOTIFY pageOpenChanged)

public:
    explicit CallViewModel(QObject* parent = nullptr);
    ~CallViewModel() override;

    // For tests and C++ owners; QML finds its window's slot on completion.
    void attach(CallControllerSlot* slot);
    [[nodiscard]] CallController* controller() const;
    [[nodiscard]] const CallViewState& state() const { return state_; }

    [[nodiscard]] QString phase() const;
    [[nodiscard]] bool active() const { return state_.isActive(); }
    [[nodiscard]] bool video() const { return state_.isVideo(); }
    [[nodiscard]] bool caller() const { return state_.session.isCaller; }
    [[nodiscard]] QString peerId() const { return state_.session.peerId; }
    [[nodiscard]] QString peerName() const { return state_.session.peerName; }
    [[nodiscard]] QString peerAvatar() const { return state_.session.peerAvatar; }
    [[nodiscard]] int callTime() const { return static_cast<int>(state_.session.callTime); }
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] bool microphoneEnabled() const { return state_.microphoneEnabled; }
    [[nodiscard]] bool cameraEnabled() const { return state_.cameraEnabled; }
    [[nodiscard]] bool speakerEnabled() const { return state_.speakerEnabled; }
    [[nodiscard]] bool hasLocalStream() const { return state_.hasLocalStream; }
    [[nodiscard]] bool hasRemoteStream() const { return state_.hasRemoteStream; }
    [[nodiscard]] bool remoteBig() const { return state_.remoteBig; }
    [[nodiscard]] bool canShareScreen() const { return state_.canShareScreen; }
    [[nodiscard]] bool screenSharing() const { return state_.screenSharing; }
    [[nodiscard]] CallMediaStream* localStream() const;
    [[nodiscard]] CallMediaStream* remoteStream() const;
    [[nodiscard]] bool pageOpen() const;
    void setPageOpen(bool open);

    // Starts a call from a screen (voice when video is false).
    Q_INVOKABLE void start(const QString& peerId, const QString& peerName,
                           const QString& peerAvatar, bool video);
    Q_INVOKABLE void accept();
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void toggleMicrophone();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void toggleLayout();
    // An empty sourceId shares the whole screen.
    Q_INVOKABLE void toggleScreenShare(const QString& sourceId, bool withAudio);
    // The call page went away: the controller goes back to idle.
    Q_INVOKABLE void reset();

signals:
    void stateChanged();
    void pageOpenChanged();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void follow(CallController* controller);
    void take(const CallViewState& state);

    QPointer<CallControllerSlot> slot_;
    QPointer<CallController> controller_;
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection pageConnection_;
    CallViewState state_;
};

} // namespace tessaro
