#pragma once

#include "core/platform/desktop_window_args.h"
#include "core/platform/provider.h"
#include "core/util/wait_list.h"
#include "domain/call/call_view_state.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "features/call/call_desktop_page_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tessaro {

class WindowContext;
class WindowContainer;

// Makes the call window's engine over the call's whole ICE list (it already
// holds the TURN entries, so there is no TURN source). Tests give test
// patterns and loopback-only ICE.
using CallWindowEngineFactory =
    std::function<std::unique_ptr<WebrtcCallMediaEngine>(QJsonArray iceServers, WindowContainer&)>;
extern const Provider<CallWindowEngineFactory> callWindowEngineFactoryProvider;

// The root of the call window: its own media engine run on the main
// window's "media" commands, the call page for the state the main window
// pushes, every engine event and pressed control sent back, and its end on
// "bye" or when the user closes it (one "hangup" however often).
class DesktopCallWindowModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tessaro::CallDesktopPageModel* page READ page CONSTANT)

public:
    static constexpr qint64 kCloseEngineMs = 3000;
    // How long a window the user closed waits for the main window's "bye".
    static constexpr qint64 kByeWaitMs = 3000;
    static constexpr QSize kPipSize{320, 180};

    explicit DesktopCallWindowModel(QObject* parent = nullptr);
    ~DesktopCallWindowModel() override;

    void classBegin() override {}
    void componentComplete() override;
    // The start, for tests and once the component is complete.
    void setUp(WindowContext& window);

    [[nodiscard]] CallDesktopPageModel* page() const { return page_; }
    [[nodiscard]] bool closing() const { return closing_; }
    [[nodiscard]] bool pip() const { return pip_; }
    [[nodiscard]] WebrtcCallMediaEngine* engine() const { return engine_.get(); }
    [[nodiscard]] static CallViewState initialState(const DesktopWindowArgs& args);

    // The answer to one message of the main window.
    QCoro::Task<QVariant> answerMain(QString method, QVariant args);
    // The user's close of the window.
    void closeRequested();

    Q_INVOKABLE void dragBegin();
    Q_INVOKABLE void dragUpdate();
    Q_INVOKABLE void dragEnd();

private:
    WebrtcCallMediaEngine& engineOf();
    QCoro::Task<QVariant> runMedia(QString command, QVariantMap args);
    QCoro::Task<> bye();
    QCoro::Task<> closeByUser();
    QCoro::Task<> byeHeard();
    // The main window went (closed, or its process part torn down) without
    // a "bye": nobody is left to end the call, so the media and the window go.
    void mainWindowGone();
    // The media closed (bounded), then the window.
    QCoro::Task<> closeMediaAndWindow();
    QCoro::Task<> togglePip();
    void sendEvent(const QString& event, QVariantMap fields = {});
    void sendAction(const QString& action, QVariantMap fields = {});
    void send(const QString& method, const QString& nameKey, const QString& name, QVariantMap fields);
    void sendCapabilities();
    void showStreams();

    QPointer<WindowContext> window_;
    DesktopWindowArgs args_;
    CallDesktopPageModel* page_;
    std::unique_ptr<WebrtcCallMediaEngine> engine_;
    bool setUp_ = false;
    bool closing_ = false;
    bool byeHeard_ = false;
    WaitList byeWaiters_;
    bool pip_ = false;
};

} // namespace tessaro
