#pragma once

#include "core/i18n/translate.h"
#include "core/ui/overlay_presenter.h"
#include "domain/group_call/sfu_periodic_timer.h"
#include "features/call/screen_share_picker.h"
#include "features/group_call/group_call_members_model.h"
#include "features/group_call/group_call_screen_state.h"
#include "features/group_call/group_call_stage_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class Scheduler;
class WindowContainer;

// What the group-call page reaches: the window's session host, the call's
// controller, the presence tracker, the router and the pickers. The window
// fills it (GroupCallPageServices::from); tests give their own. Every
// operation takes the page's conversation id and acts only on that call.
struct GroupCallPageServices {
    Translate translate;
    Scheduler* scheduler = nullptr;
    // The running call of that conversation, or none.
    std::function<std::optional<GroupCallScreenState>(const QString& id)> state;
    // Calls changed on every notification of the session host (each change
    // of the running call's view is one), as long as context lives.
    std::function<void(QObject* context, std::function<void()> changed)> watch;
    // The microphone permission for a new call.
    std::function<QCoro::Task<bool>(QQuickItem* view)> permissions;
    std::function<QCoro::Task<>(QString id, QString name)> openPage;
    std::function<void(const QString& id)> closePage;
    // Starts ending the running call; nobody waits for it.
    std::function<void()> end;
    std::function<void(const QString& id)> retry;
    std::function<void(const QString& id)> toggleMicrophone;
    std::function<void(const QString& id, std::optional<QString> sourceId, bool withAudio)>
        toggleScreenShare;
    std::function<bool()> pipAvailable;
    std::function<void(const QString& id)> minimizeToPip;
    // The call entered is no longer offered as an invitation.
    std::function<void(const QString& id)> joinedRoom;
    std::function<void()> withdrawInvitation;
    std::function<QCoro::Task<std::optional<ScreenShareChoice>>(QQuickItem* view)> pickScreen;
    std::function<void(QQuickItem* view, const QString& id)> diagnostics;
    std::function<bool()> canPop;
    std::function<void()> pop;
    // Closes the page of that router key wherever it lies in the stack.
    std::function<void(const QString& key)> removePage;
    // Shows a text briefly (already translated).
    std::function<void(const QString& text)> toast;
    // The page's sheets (members, diagnostics) open through it.
    std::shared_ptr<OverlayPresenter> overlays;

    [[nodiscard]] static GroupCallPageServices from(WindowContainer& container);
};

// The group-call page ("/message/group/call"): joins or returns to the call
// of its conversation, draws the running call's header, stage and controls,
// and leaves once, by its hang-up or when the call ends elsewhere. Closing
// the page never hangs up.
class GroupCallPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY identityChanged)
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY identityChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY changed)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    // The router's key of the page, when the router made it: the page
    // leaves by it, so a page left under another one takes only itself away.
    Q_PROPERTY(QString routeKey READ routeKey WRITE setRouteKey NOTIFY identityChanged)
    // "spinner" (no call yet, or it went), "pip", "layout".
    Q_PROPERTY(QString presentation READ presentation NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool micWarning READ micWarning NOTIFY changed)
    Q_PROPERTY(QString micWarningText READ micWarningText NOTIFY changed)
    Q_PROPERTY(QString joiningText READ joiningText NOTIFY changed)
    // Each control: {key, icon, label, active, enabled, dimmed, hangup}.
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(bool minimizeVisible READ minimizeVisible NOTIFY changed)
    Q_PROPERTY(tessaro::GroupCallStageModel* stage READ stage CONSTANT)
    Q_PROPERTY(tessaro::GroupCallMembersModel* members READ members CONSTANT)
    Q_PROPERTY(QString membersTitle READ membersTitle NOTIFY changed)
    Q_PROPERTY(bool pipVideo READ pipVideo NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* pipStream READ pipStream NOTIFY changed)
    Q_PROPERTY(QString pipText READ pipText NOTIFY changed)
    Q_PROPERTY(tessaro::OverlayPresenter* overlays READ overlays NOTIFY changed)
    // Follows the translations (bindings of plain keys read it).
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static constexpr qint64 kTickMs = 1000;

    explicit GroupCallPageModel(QObject* parent = nullptr);
    ~GroupCallPageModel() override;

    // Before open; QML pages take the window's.
    void setServices(GroupCallPageServices services);

    [[nodiscard]] QString groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] QString groupName() const { return groupName_; }
    void setGroupName(const QString& name);
    [[nodiscard]] bool wide() const { return wide_; }
    void setWide(bool wide);
    [[nodiscard]] QString routeKey() const { return routeKey_; }
    void setRouteKey(const QString& key);
    [[nodiscard]] QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

    [[nodiscard]] QString presentation() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool micWarning() const;
    [[nodiscard]] QString micWarningText() const;
    [[nodiscard]] QString joiningText() const;
    [[nodiscard]] QVariantList controls() const;
    [[nodiscard]] bool minimizeVisible() const;
    [[nodiscard]] GroupCallStageModel* stage() const { return stage_; }
    [[nodiscard]] GroupCallMembersModel* members() const { return members_; }
    [[nodiscard]] QString membersTitle() const;
    [[nodiscard]] bool pipVideo() const;
    [[nodiscard]] CallMediaStream* pipStream() const;
    [[nodiscard]] QString pipText() const;
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] OverlayPresenter* overlays() const { return services_.overlays.get(); }
    [[nodiscard]] bool opened() const { return opened_; }
    [[nodiscard]] bool leaving() const { return leaving_; }
    [[nodiscard]] bool refused() const { return refused_; }
    [[nodiscard]] bool ticking() const { return ticker_ && ticker_->running(); }
    [[nodiscard]] const std::optional<GroupCallScreenState>& state() const { return state_; }

    // The page came on screen: the open request starts. A route whose id is
    // no group conversation joins nothing and ends nothing: the page says
    // the call failed and goes back.
    Q_INVOKABLE void open();
    // The page went (once): the ticker stops and the host learns that no
    // page shows the call. The call goes on.
    Q_INVOKABLE void close();
    // After the page's first frame (once).
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE QString tr(const QString& key) const;
    // A control's tap, by its key; disabled controls do nothing.
    Q_INVOKABLE void press(const QString& key);
    // The failure view's "retry" and "back".
    Q_INVOKABLE void retry();
    Q_INVOKABLE void hangup();
    // The mouse's back button: the page goes and the call runs on, reached
    // again through the mini bar.
    Q_INVOKABLE void back();
    // A long press or secondary click on the header or the stage.
    Q_INVOKABLE void openDiagnostics();
    Q_INVOKABLE void minimize();
    // Reads the call again (the services call it on every change).
    Q_INVOKABLE void refresh();

signals:
    void changed();
    void identityChanged();
    void viewChanged();
    // The members control was tapped with a call to show.
    void membersSheetRequested();
    // A long press or secondary click asked for the diagnostics sheet.
    void diagnosticsRequested();

private:
    QCoro::Task<> openRequest();
    QCoro::Task<> shareScreen();
    void evaluateTicker();
    void leaveOnce();
    void leaveAfterThisTurn();
    void refuse();
    [[nodiscard]] Translate translator() const;
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;
    [[nodiscard]] QVariantMap control(const QString& key) const;

    GroupCallPageServices services_;
    QString groupId_;
    QString groupName_;
    QString routeKey_;
    bool wide_ = false;
    QPointer<QQuickItem> view_;
    std::optional<GroupCallScreenState> state_;
    bool openStarted_ = false;
    bool opened_ = false;
    bool leaving_ = false;
    bool refused_ = false;
    bool firstFrame_ = false;
    bool closed_ = false;
    bool watching_ = false;
    int revision_ = 0;
    std::unique_ptr<SfuPeriodicTimer> ticker_;
    GroupCallStageModel* stage_;
    GroupCallMembersModel* members_;
};

} // namespace tessaro
