#pragma once

#include "core/i18n/translate.h"
#include "core/webrtc/call_media_stream.h"
#include "domain/call/call_view_state.h"
#include "features/call/call_desktop_page_model.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class CallController;
class CallControllerSlot;

// What the call page asks of the call: the controller's operations and
// streams. The main window fills it from its CallController; tests record.
struct CallPageControls {
    std::function<void()> accept;
    std::function<void()> hangup;
    std::function<void()> toggleMicrophone;
    std::function<void()> toggleSpeaker;
    std::function<void()> toggleCamera;
    std::function<void()> switchCamera;
    std::function<void(std::optional<QString> sourceId, bool withAudio)> toggleScreenShare;
    std::function<void()> toggleLayout;
    std::function<void()> minimizeToPip;
    // The diagnostics sheet over the page.
    std::function<void(QQuickItem* view)> diagnostics;
    // The page came up (pageOpen set) / went (pageOpen cleared, call reset).
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<CallMediaStream*()> localStream;
    std::function<CallMediaStream*()> remoteStream;
};

// The call page of the main window ("/message/call"): nothing while idle,
// the picture-in-picture view, the desktop layout (CallDesktopPageModel)
// with the desktop features on, else the phone layout, whose look this
// model works out. Controls shown, the big frame size and the fill choice
// live with the page.
class CallPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presentation READ presentation NOTIFY changed)
    Q_PROPERTY(tessaro::CallDesktopPageModel* desktop READ desktop CONSTANT)
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool topShade READ topShade NOTIFY changed)
    Q_PROPERTY(bool minimizeVisible READ minimizeVisible NOTIFY changed)
    Q_PROPERTY(bool avatarVisible READ avatarVisible NOTIFY changed)
    Q_PROPERTY(int avatarSize READ avatarSize NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int nameSize READ nameSize NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(bool sharingNotice READ sharingNotice NOTIFY changed)
    Q_PROPERTY(QString sharingText READ sharingText NOTIFY changed)
    // Rows of controls; each control {key, kind ("toggle", "big", "plain",
    // "space"), icon, iconColor, color, label, active, enabled}.
    Q_PROPERTY(QVariantList controlRows READ controlRows NOTIFY changed)
    Q_PROPERTY(QVariantMap minimizeButton READ minimizeButton NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* bigStream READ bigStream NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* smallStream READ smallStream NOTIFY changed)
    Q_PROPERTY(bool bigCover READ bigCover NOTIFY changed)
    // Picture-in-picture view.
    Q_PROPERTY(bool pipVideo READ pipVideo NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* pipRemote READ pipRemote NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* pipLocal READ pipLocal NOTIFY changed)
    Q_PROPERTY(QString pipText READ pipText NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

public:
    explicit CallPageModel(QObject* parent = nullptr);
    ~CallPageModel() override;

    // Set once before the page shows; the page reads the controller's
    // operations and streams through it.
    void setControls(CallPageControls controls);
    // Follows the slot's current controller: its state, streams and
    // operations (what a page made by QML does with its window's slot).
    void attach(CallControllerSlot& slot);
    void setViewState(const CallViewState& state);
    void setDesktopFeatures(bool on);
    void setTranslate(Translate translate);
    // The page's size, for the fit of the big video.
    Q_INVOKABLE void setViewSize(qreal width, qreal height);

    [[nodiscard]] QString presentation() const;
    [[nodiscard]] CallDesktopPageModel* desktop() const { return desktop_; }
    [[nodiscard]] bool video() const { return state_.isVideo(); }
    // While the peer is quiet the page shows what goes on, and the hang-up.
    [[nodiscard]] bool controlsVisible() const
    {
        return controlsShown_ || !video() || state_.reconnecting;
    }
    [[nodiscard]] bool topShade() const { return video() && controlsVisible(); }
    [[nodiscard]] bool minimizeVisible() const;
    [[nodiscard]] bool avatarVisible() const;
    [[nodiscard]] int avatarSize() const { return video() ? 130 : 190; }
    [[nodiscard]] QString avatar() const { return state_.session.peerAvatar; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] int nameSize() const { return video() ? 30 : 36; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] bool sharingNotice() const { return state_.screenSharing; }
    [[nodiscard]] QString sharingText() const;
    [[nodiscard]] QVariantList controlRows() const;
    [[nodiscard]] QVariantMap minimizeButton() const;
    [[nodiscard]] CallMediaStream* bigStream() const;
    [[nodiscard]] CallMediaStream* smallStream() const;
    [[nodiscard]] bool bigCover() const;
    [[nodiscard]] bool pipVideo() const;
    [[nodiscard]] CallMediaStream* pipRemote() const;
    [[nodiscard]] CallMediaStream* pipLocal() const;
    [[nodiscard]] QString pipText() const;
    [[nodiscard]] QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

    // A control of the phone layout.
    Q_INVOKABLE void press(const QString& key);
    Q_INVOKABLE void tapBig();
    // Long press on the big video: cover and contain swap, starting from
    // what the automatic rule shows.
    Q_INVOKABLE void toggleFill();
    Q_INVOKABLE void tapSmall();
    // A long press or secondary click on the peer block or the controls.
    Q_INVOKABLE void openDiagnostics();
    // The big video's frame size.
    Q_INVOKABLE void bigFrame(int width, int height);
    // A back action that did not pop the page.
    Q_INVOKABLE void back();

signals:
    void changed();
    void viewChanged();
    // The page's own diagnostics sheet opens (the controller's call).
    void diagnosticsRequested();

private:
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;
    [[nodiscard]] bool inCall() const;
    [[nodiscard]] CallMediaStream* local() const;
    [[nodiscard]] CallMediaStream* remote() const;
    void refreshDesktop();
    void call(const std::function<void()>& operation) const;
    void follow(CallController* controller);

    CallPageControls controls_;
    CallViewState state_;
    bool desktopFeatures_ = false;
    Translate translate_;
    bool controlsShown_ = true;
    std::optional<QSizeF> bigFrame_;
    std::optional<bool> fillOverride_;
    QSizeF viewSize_;
    bool opened_ = false;
    CallDesktopPageModel* desktop_;
    QPointer<QQuickItem> view_;
    QPointer<CallControllerSlot> slot_;
    QPointer<CallController> controller_;
    QMetaObject::Connection stateConnection_;
};

} // namespace tessaro
