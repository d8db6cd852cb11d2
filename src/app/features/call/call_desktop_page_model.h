#pragma once

#include "core/i18n/translate.h"
#include "core/webrtc/call_media_stream.h"
#include "domain/call/call_view_state.h"
#include "features/call/screen_share_picker.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

// The desktop layout of a one-to-one call, as data for CallDesktopPage.qml:
// what to draw for the view state it is given, and the user's actions as
// signals. It holds no call: the owner feeds the state and streams and
// carries the actions out (the call page to the controller, the call window
// to the main window). Controls shown and fill live with the model.
class CallDesktopPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the call page or the call window")
    Q_PROPERTY(QString presentation READ presentation NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool fill READ fill NOTIFY changed)
    Q_PROPERTY(bool topShade READ topShade NOTIFY changed)
    Q_PROPERTY(bool peerInfoVisible READ peerInfoVisible NOTIFY changed)
    Q_PROPERTY(bool topArrangement READ topArrangement NOTIFY changed)
    Q_PROPERTY(bool avatarVisible READ avatarVisible NOTIFY changed)
    Q_PROPERTY(int avatarPx READ avatarPx NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int nameSize READ nameSize NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString pipDurationText READ pipDurationText NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* bigStream READ bigStream NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* smallStream READ smallStream NOTIFY changed)
    Q_PROPERTY(bool bigContain READ bigContain NOTIFY changed)
    Q_PROPERTY(bool smallContain READ smallContain NOTIFY changed)
    // {key, icon, iconColor, color, label, enabled} of each button in order.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(QVariantList pipButtons READ pipButtons NOTIFY changed)
    // The picker of the screen share being chosen (null otherwise).
    Q_PROPERTY(tessaro::ScreenSharePickerModel* picker READ picker NOTIFY pickerChanged)
    // The page item (the picker opens over it) and the picker's sheet content.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QQmlComponent* pickerSheet READ pickerSheet WRITE setPickerSheet NOTIFY viewChanged)

public:
    using Picker = std::function<QCoro::Task<std::optional<ScreenShareChoice>>(QQuickItem*)>;

    explicit CallDesktopPageModel(QObject* parent = nullptr);

    // What the owner gives; each change redraws.
    void setViewState(const CallViewState& state);
    void setStreams(CallMediaStream* local, CallMediaStream* remote);
    void setPip(bool pip);
    // Whether the owner takes screen shares and picture-in-picture requests:
    // without them their buttons are not shown.
    void setScreenShareOffered(bool offered);
    void setPipOffered(bool offered);
    void setTranslate(Translate translate);
    // The screen share picker; the window's picker sheet by default.
    void setPicker(Picker picker) { picker_ = std::move(picker); }
    // Shows a text briefly (already translated): the page's notices, such
    // as the one that the peer cannot be heard here, said once when its
    // state first shows it.
    void setToast(std::function<void(const QString&)> toast) { toast_ = std::move(toast); }

    [[nodiscard]] const CallViewState& viewState() const { return state_; }
    [[nodiscard]] bool pip() const { return pip_; }

    [[nodiscard]] QString presentation() const;
    [[nodiscard]] bool video() const { return state_.isVideo(); }
    [[nodiscard]] bool controlsShown() const { return controlsShown_; }
    // While the peer is quiet the page shows what goes on, and the hang-up.
    [[nodiscard]] bool controlsVisible() const
    {
        return controlsShown_ || !video() || state_.reconnecting;
    }
    [[nodiscard]] bool fill() const { return fill_; }
    [[nodiscard]] bool topShade() const { return video() && controlsVisible(); }
    [[nodiscard]] bool peerInfoVisible() const;
    [[nodiscard]] bool topArrangement() const;
    [[nodiscard]] bool avatarVisible() const;
    [[nodiscard]] int avatarPx() const { return topArrangement() ? 72 : 112; }
    [[nodiscard]] QString avatar() const { return state_.session.peerAvatar; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] int nameSize() const { return video() ? 20 : 22; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] QString pipDurationText() const;
    [[nodiscard]] CallMediaStream* bigStream() const;
    [[nodiscard]] CallMediaStream* smallStream() const;
    [[nodiscard]] bool bigContain() const;
    [[nodiscard]] bool smallContain() const;
    [[nodiscard]] QVariantList buttons() const;
    [[nodiscard]] QVariantList pipButtons() const;
    [[nodiscard]] ScreenSharePickerModel* picker() const { return picker_model_; }
    [[nodiscard]] QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    [[nodiscard]] QQmlComponent* pickerSheet() const { return pickerSheet_; }
    void setPickerSheet(QQmlComponent* sheet);

    // A button of the controls bar or the picture-in-picture bar.
    Q_INVOKABLE void press(const QString& key);
    // Tap on the big video or the small peer block: controls shown flips.
    Q_INVOKABLE void toggleControls();
    // Double tap on the big video: fill flips.
    Q_INVOKABLE void toggleFill();
    // Tap on the small video.
    Q_INVOKABLE void tapSmall() { emit layout(); }
    // Long press or secondary click on the controls bar.
    Q_INVOKABLE void barHeld() { emit diagnostics(); }

signals:
    void changed();
    void pickerChanged();
    void viewChanged();

    void accept();
    void hangup();
    void mic();
    void camera();
    void layout();
    void diagnostics();
    // sourceId is a text, or null for the default screen (and to stop).
    void screenShare(const QVariant& sourceId, bool withAudio);
    void pipRequested();

private:
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;
    [[nodiscard]] bool inCall() const;
    [[nodiscard]] bool bigIsSharedScreen() const;
    [[nodiscard]] QVariantMap button(const QString& key) const;
    QCoro::Task<> shareScreen();
    QCoro::Task<std::optional<ScreenShareChoice>> pickFromWindow(QQuickItem* view);

    CallViewState state_;
    QPointer<CallMediaStream> local_;
    QPointer<CallMediaStream> remote_;
    bool pip_ = false;
    bool screenShareOffered_ = false;
    bool pipOffered_ = false;
    bool controlsShown_ = true;
    bool fill_ = false;
    Translate translate_;
    Picker picker_;
    std::function<void(const QString&)> toast_;
    QPointer<ScreenSharePickerModel> picker_model_;
    QPointer<QQuickItem> view_;
    QPointer<QQmlComponent> pickerSheet_;
};

} // namespace tessaro
