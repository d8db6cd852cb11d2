#pragma once

#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_send_state.h"
#include "fake_session_state.h"
#include "fake_web_view_host.h"
#include "fresh_home.h"
#include "window_harness.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QString>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace tessaro {
class AppRouter;
class ChatViewModel;
class MessageRepository;
class WindowContext;
} // namespace tessaro

namespace tessaro::test {

// The real main window over the fake messaging server, signed out or with a
// stored session of "ann", in the phone layout (as tests run) or with
// desktop features switched on. Screens are driven as a user would: found
// by objectName in the page on top of the router's stack.
struct MainWindowRig {
    // First: every folder the window reads from its environment is the rig's own.
    FreshHome home;
    FakeMessagingServer server;
    FakeSessionState session{server};
    // The toasts the main window showed, in order (outlives the windows).
    QStringList toasts;
    WindowHarness harness;
    FakeChatState chat{server, session, harness.clock()};
    FakeSendState send{server, session, chat};
    // Web views that load nothing: QtWebEngine is not started in tests.
    FakeWebViewHost webViews;
    QString userId;
    WindowContext* main = nullptr;
    // Set before start(): desktop features on (the wide layout from 900 px).
    bool desktop = false;
    // Set before start(): the stored user's keys besides its id (a user
    // named "Ann" when empty), and more setup of every new window after the
    // rig's own (fakes put into its container).
    QJsonObject storedUser;
    std::function<void(WindowContext&)> windowSetup;
    // Set before start(): called with the main window the moment it shows
    // (its splash), before any step of its start-up has run.
    std::function<void(QQuickWindow*)> onShown;
    // Set before the first start(): the language stored in the preferences.
    QString language = QStringLiteral("en");

    // The signed-in user of the stored session.
    QString addAnn();
    // Starts the server and the main window at that width; false when either fails.
    bool start(bool signedIn, int width = 500, const QJsonObject& config = {});

    [[nodiscard]] QQuickWindow* window() const;
    [[nodiscard]] AppRouter& router() const;
    [[nodiscard]] QString path() const;
    bool settleOn(const QString& path);
    // The page item on top of the StackView, and an item by name inside it.
    [[nodiscard]] QQuickItem* top() const;
    [[nodiscard]] QQuickItem* inTop(const QString& name) const;
    [[nodiscard]] int depth() const;
    void resize(int width);
    // Saves a grab as <name>.png into $TESSARO_SHOT_DIR, when it is set.
    void saveShot(const QString& name) const;

    // Runs events until done() holds. The window's fake time moves 10 ms on
    // each turn that found the loop quiet (preference writes, toasts and
    // time-outs wait on it), never while events are still arriving.
    bool runUntil(const std::function<bool()>& done, int maxTurns = 1000000);
    // Lets exactly ms of fake time pass, running events between steps.
    void pass(qint64 ms);

    // --- Chats ---
    // Ann, Bob and Carol after addPeople(); the stored session is Ann's.
    QString ann;
    QString bob;
    QString carol;
    void addPeople();
    // Signed in at that width and waits until the window is bound and its
    // first catch-up is over (its group list is the last request before the
    // message pass), so no page of it mixes with a test's own requests.
    // Again after stop(): the same preferences and chat store.
    bool startBound(int width = 500);
    // Closes the main window as a quit would.
    void stop();
    // Lets queued work finish: a fixed number of turns, fake time moving
    // 1 ms every 20 of them.
    void settle();

    [[nodiscard]] MessageRepository& messages() const;
    [[nodiscard]] QQuickItem* chatPage() const;
    [[nodiscard]] ChatViewModel* chatModel() const;
    [[nodiscard]] QQuickItem* chatList() const;
    // Opens the chat and waits until its entry steps are done.
    bool openChat(const QString& id);
    // Messages already on the server, copied into Ann's store as read, as
    // if they had arrived earlier.
    bool store(const QList<FakeChatState::Message>& posted, const QString& conversationId);
    // Ann and a friend with a conversation and n of the friend's messages
    // already stored, the window bound at 500 px.
    bool startWithStoredChat(const QString& peer, int n);
    // How far apart postQuietly's messages are.
    static constexpr qint64 postGapMs = 10;
    // Posts n messages from one user, postGapMs apart, without any frame
    // (the socket missed them).
    QList<FakeChatState::Message> postQuietly(const QString& from, const QString& to, int n,
                                              const QString& prefix = QStringLiteral("m"));
    [[nodiscard]] QList<RecordedRequest> requestsSince(int index, QStringView path) const;
    // Scrolls the chat list so that its newest end is `offset` px below the view.
    void scrollToOffset(double offset) const;
    void scrollToTop() const;

private:
    bool serverUp_ = false;
};

} // namespace tessaro::test
