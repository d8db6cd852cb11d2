/*
 * Takes a main window running over fake servers to each of ten screens, lets it come to rest and
 * counts the frames it swaps from then on. start() comes first: it installs the fakes, brings the
 * window up and posts the group's messages. show() then clears what the last screen left behind
 * and calls the opener for the given name, which may set screenWindow_, newsShown_, clock_ and
 * pageClockMs_. bringToRest() and framesOver() read those members, so they describe the screen
 * shown last. The openers poll with runUntil() and give up with false at the first step that
 * fails.
 */
#include "rest_screens.h"

#include "core/audio/audio_player_factory.h"
#include "core/audio/call_tones.h"
#include "core/config/service_settings.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/window_hub.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/credential_store.h"
#include "core/store/melodeck_store.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_client.h"
#include "data/news/news_feed.h"
#include "data/news/news_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/sfu_room.h"
#include "domain/news/news_covers_notifier.h"
#include "features/chat/chat_items_model.h"
#include "features/group_call/group_call_page_model.h"
#include "features/chat/chat_view_model.h"
#include "png_fixture.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QDir>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro::test {

namespace {

// Each window's one-to-one calls get a fake engine; the rig keeps the last.
class RecordingEngines final : public CallMediaEngineFactory {
public:
    // Holds a reference to the rig's own pointer, not a copy of it, so make() can change what the
    // rig sees. The rig's pointer must therefore outlive this factory.
    explicit RecordingEngines(FakeCallMediaEngine*& last) : last_(last) {}
    std::unique_ptr<CallMediaEngine> make() override
    {
        // The raw pointer is taken before the engine is handed over. The caller owns the engine
        // from then on, and last_ only observes it, so it must not be used once that owner has let
        // the engine go.
        auto engine = std::make_unique<FakeCallMediaEngine>();
        last_ = engine.get();
        return engine;
    }

private:
    FakeCallMediaEngine*& last_;
};

// The shown item of the window whose right-click menu has an entry of that
// label, as the chat's menu lists them.
QQuickItem* menuEntry(QQuickWindow* window, const QString& label)
{
    // The loop has no upper bound of its own: it ends at the first index that is missing or
    // hidden. Entries must be numbered without gaps from 0, since a label behind a hidden entry is
    // not reached.
    for (int i = 0;; ++i) {
        QQuickItem* entry = findItem(window, QStringLiteral("appMenuItem%1").arg(i));
        if (!entry || !entry->isVisible())
            return nullptr;
        if (entry->property("modelData").toString() == label)
            return entry;
    }
}

// Image.Loading, the status of a picture still on its way.
constexpr int kImageLoading = 2;

// The first picture under root still on its way.
QQuickItem* loadingImage(QQuickItem* root)
{
    // The recursion tests children and never the root itself, and it looks at hidden items too, so
    // a picture loading out of sight still counts as on its way.
    if (!root)
        return nullptr;
    for (QQuickItem* child : root->childItems()) {
        // The class is matched by its meta-object name, which also accepts subclasses and needs no
        // private Qt Quick header.
        if (child->inherits("QQuickImageBase") && child->property("status").toInt() == kImageLoading)
            return child;
        if (QQuickItem* found = loadingImage(child))
            return found;
    }
    return nullptr;
}

// Depth-first search for a shown bubble with exactly this text. A child that is not shown is
// skipped together with everything below it. With two bubbles of the same text the first in child
// order wins, and a null root gives null, so the search can be polled.
QQuickItem* bubbleWithText(QQuickItem* root, const QString& text)
{
    if (!root)
        return nullptr;
    for (QQuickItem* child : root->childItems()) {
        if (!shownHere(child))
            continue;
        if (child->objectName() == u"messageBubble" &&
            child->property("messageText").toString() == text)
            return child;
        if (QQuickItem* found = bubbleWithText(child, text))
            return found;
    }
    return nullptr;
}

// The title the group call is joined under.
const QString kGroupCall = QStringLiteral("Team call");
const QString kBobsWords = QStringLiteral("The notes are on https://docs.example/notes");
// Posted last in start(), so a bubble with these words tells openChat() that the newest row has
// arrived. The forward picker is opened from the same bubble.
const QString kBobsLastWords = QStringLiteral("See you at ten");

} // namespace

// show() compares these names literally. A name added here needs a branch there as well, or show()
// returns false for it.
const QStringList RestScreens::kScreens{
    QStringLiteral("list"),    QStringLiteral("chat"),          QStringLiteral("contacts"),
    QStringLiteral("me"),      QStringLiteral("discover"),      QStringLiteral("music"),
    QStringLiteral("news"),    QStringLiteral("forward picker"), QStringLiteral("group call"),
    QStringLiteral("call")};

RestScreens::RestScreens()
{
    // The people are added on construction because start() begins by making friends of them.
    addPeople();
}

bool RestScreens::start(int width)
{
    // The friendships and the conversation with Bob are set up on the server before the window
    // starts, so it finds them there.
    if (!chat.addFriends(ann, bob) || !chat.addFriends(ann, carol) ||
        !chat.openConversation(ann, bob))
        return false;
    group = chat.addGroup(QStringLiteral("Team"), ann, {ann, bob, carol});
    // 900 itself already counts as desktop, 899 does not. openTab() and the news functions choose
    // their route by this flag, so it has to agree with the width passed to startBound().
    desktop = width >= 900;
    // Assigned before startBound(), so the overrides are known by the time a window is set up.
    // Objects given by overrideInstance() belong to the rig and are shared, while the override()
    // builders make a new object for the container that asks.
    windowSetup = [this](WindowContext& w) {
        WindowContainer& c = w.container();
        c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
        c.override(melodeckClientProvider, [this](WindowContainer& wc) {
            return std::make_unique<MelodeckClient>(wc.read(melodeckStoreProvider),
                                                    wc.read(schedulerProvider), music.origin());
        });
        c.overrideInstance<SfuLocalMedia>(sfuLocalMediaProvider, sfuMedia);
        c.override<SfuConnectionFactory>(sfuConnectionFactoryProvider, [this](WindowContainer&) {
            return std::make_unique<SfuConnectionFactory>(sfuConnections.factory());
        });
        // The tones sit in the first base class, and bases are destroyed in reverse order, so they
        // are still alive while MainWindowRig is being torn down.
        c.overrideInstance<CallTones>(callTonesProvider, tones);
        c.override<CallMediaEngineFactory>(callMediaEngineProvider, [this](WindowContainer&) {
            return std::make_unique<RecordingEngines>(callEngine);
        });
        c.override(newsRepositoryProvider, [this](WindowContainer& wc) {
            // Made once the server listens: the feeds name its port.
            if (!news)
                news = std::make_unique<FakeNewsSites>(server, harness.clock().nowMs());
            // Only the feed addresses differ from the default settings, so the repository goes
            // through its usual feed set-up but asks the fake sites.
            ServiceSettings settings = ServiceSettings::buildDefaults();
            settings.newsFeedUrls = news->feedUrls();
            return std::make_unique<NewsRepository>(wc.read(credentialStoreProvider),
                                                    wc.read(clockProvider), wc.read(schedulerProvider),
                                                    newsFeedsFrom(settings));
        });
    };
    if (!startBound(width))
        return false;
    // The builder above has made the sites only if something read the news repository during
    // startBound(). Both places check for null, so a single set of sites exists whichever comes
    // first.
    if (!news)
        news = std::make_unique<FakeNewsSites>(server, harness.clock().nowMs());
    // The picture really is 400 by 300, the size the image message below states. The emoji
    // message, the video's poster and the image message share this one address.
    server.setReply(QStringLiteral("/img/a.png"),
                    FakeReply::raw(200, pngOf(QColor(0x4A, 0x90, 0xD9), {400, 300}), "image/png"));
    const QString picture = server.url(QStringLiteral("/img/a.png")).toString();
    const QString voice = server.url(QStringLiteral("/media/voice.m4a")).toString();
    // Song 1 is the link between the music page and the chat: the daily list, the hot list and the
    // song card posted below refer to it by that id.
    music.addSong({{QStringLiteral("songId"), 1},
                   {QStringLiteral("songName"), QStringLiteral("Morning Tide")},
                   {QStringLiteral("singerName"), QStringLiteral("Lin Hai")}});
    music.setDaily({1});
    music.setHot({1});

    // A message of every kind, from others and from Ann.
    FakeChatState::Post post;
    // The messages are not pushed one by one; they are collected in posted and put into the store
    // together at the end.
    post.push = false;
    QList<FakeChatState::Message> posted;
    // One Post is reused, so type and ext are overwritten on each call, and a call without ext
    // clears the one before. The clock moves on a second per message, which gives the sixteen
    // messages distinct, rising times: the first is 1 s after the start, the last 16 s. A post
    // that yields no message is left out of posted.
    const auto add = [&](const QString& from, const QString& type, const QString& content,
                         const QJsonObject& ext = {}) {
        post.type = type;
        post.ext = ext;
        harness.clock().setNowMs(harness.clock().nowMs() + 1000);
        if (auto m = chat.postMessage(from, group, content, post))
            posted.append(*m);
    };
    add(bob, QStringLiteral("text"), kBobsWords);
    add(bob, QStringLiteral("event"), QStringLiteral("Bob renamed the group"));
    add(ann, QStringLiteral("text"), QStringLiteral("Thanks"),
        {{QStringLiteral("content"), QStringLiteral("Bob: The notes are on ...")}});
    add(bob, QStringLiteral("image"), picture, {{QStringLiteral("width"), 400}, {QStringLiteral("height"), 300}});
    add(carol, QStringLiteral("emoji"), picture);
    add(bob, QStringLiteral("video"), server.url(QStringLiteral("/media/clip.mp4")).toString(),
        {{QStringLiteral("poster"), picture}, {QStringLiteral("duration"), 12}});
    add(ann, QStringLiteral("voice"), voice, {{QStringLiteral("duration"), 3}});
    add(bob, QStringLiteral("file"), server.url(QStringLiteral("/files/Plan.pdf")).toString(),
        {{QStringLiteral("name"), QStringLiteral("Plan.pdf")}, {QStringLiteral("size"), 1536}});
    add(carol, QStringLiteral("location"), QStringLiteral("Harbour Café"),
        {{QStringLiteral("address"), QStringLiteral("1 Quay Street")}});
    add(bob, QStringLiteral("contact"), QString(),
        {{QStringLiteral("displayName"), QStringLiteral("Dora Lin")}, {QStringLiteral("userId"), QStringLiteral("u9")}});
    add(ann, QStringLiteral("webrtc"), QStringLiteral("Call ended 01:05"), {{QStringLiteral("type"), 0}});
    add(bob, QStringLiteral("melodeck"), QString(),
        {{QStringLiteral("name"), QStringLiteral("Morning Tide")}, {QStringLiteral("singer"), QStringLiteral("Lin Hai")},
         {QStringLiteral("songId"), 1}, {QStringLiteral("audioUrl"), voice}});
    add(carol, QStringLiteral("news"), QString(),
        {{QStringLiteral("title"), QStringLiteral("Chips get faster again")}, {QStringLiteral("source"), QStringLiteral("ithome")}});
    add(bob, QStringLiteral("hologram"), QStringLiteral("?"));
    add(carol, QStringLiteral("text"), QStringLiteral("oops"));
    // Read before the next add(): last() is "oops" here, but would be Bob's closing line one call
    // later.
    const qint64 recalled = posted.last().id;
    add(bob, QStringLiteral("text"), kBobsLastWords);
    // The order matters: the rows must be in the store before the recall, because recallTaken()
    // looks for the stored row to turn into a recalled one.
    return store(posted, group) && chat.recall(recalled) && recallTaken(recalled);
}

bool RestScreens::recallTaken(qint64 serverId)
{
    // The recall reaches Ann as a frame, on the socket's own time: once
    // taken, it rewrites her rows and whatever lists them, so a screen
    // counted before it came would count that.
    std::optional<TaskProbe<QList<Message>>> rows;
    // Reading the cache is asynchronous, so one poll starts a read and a later one looks at its
    // result. A finished read without the recalled row is dropped and a fresh one begins in the
    // same poll, as the old result would never change.
    return runUntil([&] {
        if (rows && rows->done()) {
            for (const Message& m : rows->value()) {
                if (m.serverId == serverId && m.isUndo)
                    return true;
            }
            rows.reset();
        }
        if (!rows)
            rows.emplace(messages().cached(group, 100));
        return false;
    });
}

bool RestScreens::show(const QString& screen)
{
    // Cleared before the name is looked at, so a screen without a clock does not count ticks of an
    // earlier call, and a screen in the main window is not measured in the news window.
    clock_ = {};
    pageClockMs_ = 0;
    screenWindow_ = nullptr;
    newsShown_ = false;
    // Two rows are expected: the conversation with Bob and the group, both made in start().
    if (screen == u"list")
        return settleOn(QStringLiteral("/")) && runUntil([&] {
                   QQuickItem* list = findShownItem(window(), QStringLiteral("conversationList"));
                   return list && list->property("count").toInt() >= 2;
               });
    if (screen == u"chat")
        return openChat();
    if (screen == u"contacts")
        return openTab(QStringLiteral("contacts")) &&
               runUntil([&] { return findShownItem(window(), QStringLiteral("contactsPage")); });
    if (screen == u"me")
        return openTab(QStringLiteral("mine")) &&
               runUntil([&] { return findShownItem(window(), QStringLiteral("minePage")); });
    if (screen == u"discover")
        return openTab(QStringLiteral("compass")) &&
               runUntil([&] { return findShownItem(window(), QStringLiteral("compassPage")); });
    if (screen == u"music")
        return openMusic();
    // openNews() returns while the fetch may still be running, so the wait for the updating bar is
    // added here.
    if (screen == u"news")
        return openNews() && newsUpdated();
    if (screen == u"forward picker")
        return openForwardPicker();
    if (screen == u"group call")
        return runGroupCall();
    if (screen == u"call")
        return runCall();
    return false;
}

bool RestScreens::openTab(const QString& key)
{
    // For "contacts" this gives "desktopRailTab_contacts" on the wide frame and "homeTab_contacts"
    // on the narrow one. The tap is itself the polled condition: it is tried again until it lands,
    // then not repeated.
    const QString name = (desktop ? QStringLiteral("desktopRailTab_") : QStringLiteral("homeTab_")) + key;
    return settleOn(QStringLiteral("/")) &&
           runUntil([&] { return tapItem(findShownItem(window(), name)); });
}

bool RestScreens::openChat()
{
    // The base class must be named, because this struct's own openChat() hides the one that takes
    // a conversation.
    if (!MainWindowRig::openChat(group))
        return false;
    const ChatViewModel* model = chatModel();
    if (!runUntil([&] { return model->ready() && bubbleWithText(chatList(), kBobsLastWords); }))
        return false;
    // An own send that failed: the server stored it, but its answer and
    // echo were lost.
    send.setEchoing(false);
    send.setDroppingReplies(true);
    // Declared outside the wait because the polls below look at it again and again. It is filled
    // by the time they run, since sendAsAnn() has then returned true.
    std::optional<TaskProbe<SendResult>> sending;
    const QString lost = QStringLiteral("Did this go out?");
    const bool failed = sendAsAnn(lost, &sending) && runUntil([&] {
        QQuickItem* bubble = bubbleWithText(chatList(), lost);
        // The mark alone would not do: on a second visit an earlier bubble with the same text may
        // already carry it, so this send must have finished too.
        return sending->done() && bubble && findShownItem(bubble, QStringLiteral("messageFailed"));
    });
    // Put back whether or not the wait succeeded, so later sends get their answer and echo again.
    send.setDroppingReplies(false);
    send.setEchoing(true);
    return failed;
}

bool RestScreens::openForwardPicker()
{
    QQuickItem* bubble = nullptr;
    if (!openChat() || !runUntil([&] { return (bubble = bubbleWithText(chatList(), kBobsLastWords)); }))
        return false;
    // The list is left to settle between finding the bubble and the right click on it.
    settle();
    if (!tapItem(bubble, Qt::RightButton))
        return false;
    QQuickItem* forward = nullptr;
    if (!runUntil([&] { return (forward = menuEntry(window(), QStringLiteral("Forward"))); }) ||
        !tapItem(forward))
        return false;
    // Rows alone are not enough: the picker counts as open only when its spinner has gone as well.
    return runUntil([&] {
        QQuickItem* picker = findShownItem(window(), QStringLiteral("forwardPicker"));
        return picker && findShownItem(picker, QStringLiteral("forwardPickerRow")) &&
               !findShownItem(picker, QStringLiteral("forwardPickerSpinner"));
    });
}

bool RestScreens::openMusic()
{
    if (!settleOn(QStringLiteral("/")))
        return false;
    router().push(QStringLiteral("/melodeck/index"));
    // Asks only that the page is shown and has not failed. Whatever it still loads is left to
    // bringToRest().
    return runUntil([&] {
        QQuickItem* page = findShownItem(window(), QStringLiteral("melodeckHomePage"));
        return page && !findShownItem(page, QStringLiteral("melodeckHomeFailed"));
    });
}

bool RestScreens::openNews()
{
    // Starts as the main window, which is right for the narrow layout; on the desktop the wait
    // below replaces it with the news window as soon as that exists.
    QQuickWindow* shows = window();
    if (desktop) {
        // The wide desktop reads the news in a window of its own.
        if (!openTab(QStringLiteral("compass")) || !runUntil([&] {
                return tapItem(findShownItem(window(), QStringLiteral("compassEntry_news")));
            }) ||
            !runUntil([&] { return (shows = newsWindow()) != nullptr; }) ||
            // Titled, sized and centred before it is shown: until then
            // each of those steps still changes it.
            !runUntil([&] { return shows->isVisible(); }))
            return false;
    } else {
        if (!settleOn(QStringLiteral("/")))
            return false;
        router().push(QStringLiteral("/news/index"));
    }
    if (!runUntil([&] {
            QQuickItem* page = findShownItem(shows, QStringLiteral("newsListPage"));
            return page && findShownItem(page, QStringLiteral("newsFeed"));
        }))
        return false;
    // Set only on success, so after a failed attempt screenWindow() still means the main window.
    screenWindow_ = shows;
    newsShown_ = true;
    return true;
}

bool RestScreens::newsUpdated()
{
    // The feeds' answers come through the network's own thread: the fetch has
    // them all once it puts the digest into the store (every window's store
    // is the same). That write then waits on a fake-time timer, but the
    // updating bar's spinner draws a frame on every turn, so no turn is quiet
    // and fake time passes frame by frame instead.
    const CredentialStore& store = main->container().read(credentialStoreProvider);
    // Two waits of different kinds, in this order: the first gives the network real time, the
    // second moves fake time. Started first, the second could spend its whole allowance before the
    // answers came. Its 5000 ms are at most 313 steps of 16 ms.
    return runUntil([&] { return store.getJson(QStringLiteral("newsCache")).has_value(); }) &&
           passUntil(harness.scheduler(), [&] {
               return !findShownItem(screenWindow(), QStringLiteral("newsUpdating"));
           }, 5000);
}

QQuickItem* RestScreens::newsSpinner() const
{
    return findItem(screenWindow(), QStringLiteral("newsUpdatingSpinner"));
}

QQuickWindow* RestScreens::newsWindow()
{
    // The local name hides the member news, which holds the fake sites. On the narrow layout the
    // result is null, whereas newsContext() gives the main window's context there.
    WindowContext* news = desktop ? newsContext() : nullptr;
    return news ? news->window() : nullptr;
}

WindowContext* RestScreens::newsContext()
{
    if (!desktop)
        return main;
    // The news window is recognised by its decoded arguments. Windows whose arguments do not
    // decode, or that are of another kind, are passed over, so the result is null until the news
    // window is listed.
    for (const WindowInfo& info : harness.hub().list()) {
        const auto args = DesktopWindowArgs::decode(info.arguments);
        if (info.id != 0 && args && args->kind == DesktopWindowKind::News)
            return harness.hub().window(info.id);
    }
    return nullptr;
}

QQuickWindow* RestScreens::screenWindow() const
{
    // A QPointer turns null when its window is destroyed, so this falls back to the main window
    // instead of returning a dangling pointer.
    return screenWindow_ ? screenWindow_.data() : window();
}

bool RestScreens::runGroupCall()
{
    if (!settleOn(QStringLiteral("/")))
        return false;
    // Bob is in the room with his microphone, silent.
    sfu.seedPublisher(QString(group).remove(QStringLiteral("group-")), bob, {QStringLiteral("mic")});
    GroupCallSessionHost& host = main->container().read(groupCallSessionProvider);
    // The join runs on its own, and its progress is read from the session. current() may be null
    // until there is one, so the wait checks it on each poll.
    spawn(host.join(group, kGroupCall), QStringLiteral("rest"));
    if (!runUntil([&] {
            GroupCallSession* s = host.current();
            return s && s->view().phase == SfuRoomPhase::joined &&
                   findShownItem(window(), QStringLiteral("groupCallMiniTitle"));
        }))
        return false;
    if (!tapItem(findShownItem(window(), QStringLiteral("groupCallMiniTitle"))) ||
        !runUntil([&] { return findShownItem(window(), QStringLiteral("groupCallStage")); }))
        return false;
    // The page also refreshes itself on a clock of its own, beside the
    // call's running time.
    pageClockMs_ = GroupCallPageModel::kTickMs;
    // The item is looked up on each call, so the closure keeps no pointer to one that may be gone.
    // If the subtitle disappears the text becomes empty, which counts as one change.
    clock_ = [this] {
        QQuickItem* subtitle = findShownItem(window(), QStringLiteral("groupCallSubtitle"));
        return subtitle ? subtitle->property("text").toString() : QString();
    };
    return true;
}

bool RestScreens::runCall()
{
    if (!settleOn(QStringLiteral("/")))
        return false;
    bobDevice = std::make_unique<RawWsClient>(server);
    if (!bobDevice->waitForInit())
        return false;
    bobDevice->bind(bob, session.issueToken(bob));
    // Exactly one connection: if an earlier run left a device for Bob, the new one has replaced
    // it, and the old connection must have ended as well.
    if (!runUntil([&] { return session.connectionsOf(bob).size() == 1; }))
        return false;
    const QString callId = QStringLiteral("call-from-bob");
    QJsonObject signal{{QStringLiteral("id"), callId},
                       {QStringLiteral("msg_id"), QString()},
                       {QStringLiteral("toContactId"), ann},
                       {QStringLiteral("type"), 0},
                       {QStringLiteral("event"), QStringLiteral("calling")},
                       {QStringLiteral("status"), 3},
                       {QStringLiteral("code"), 901},
                       {QStringLiteral("callTime"), QString()},
                       {QStringLiteral("sdp"), QString()},
                       {QStringLiteral("iceCandidate"), QString()}};
    bobDevice->post(FakeCallState::signalPath, signal);
    CallControllerSlot& slot = main->container().read(callControllerProvider);
    // No controller reads as idle, so once the phase is incoming, slot.current() is known to be
    // non-null for accept().
    const auto phase = [&] {
        CallController* c = slot.current();
        return c ? c->state().session.phase : CallPhase::idle;
    };
    if (!runUntil([&] { return phase() == CallPhase::incoming; }))
        return false;
    spawn(slot.current()->accept(), QStringLiteral("rest"));
    if (!runUntil([&] { return phase() == CallPhase::connecting; }))
        return false;
    // The same object is reused with four fields changed. Its id stays, which ties the offer to
    // the call that was just accepted.
    signal.insert(QStringLiteral("event"), QStringLiteral("offer"));
    signal.insert(QStringLiteral("status"), 0);
    signal.insert(QStringLiteral("code"), 0);
    signal.insert(QStringLiteral("sdp"), QStringLiteral("v=0 remote"));
    bobDevice->post(FakeCallState::signalPath, signal);
    // callEngine stays null until the window asks the factory for an engine. The recorded call
    // must carry the very sdp sent above, which shows that the offer got through to the engine.
    if (!runUntil([&] {
            return callEngine && callEngine->calls.contains(QStringLiteral("acceptOffer(v=0 remote)"));
        }))
        return false;
    // The fake engine's connection is reported by hand, and only after it took the offer.
    callEngine->onConnected();
    if (!runUntil([&] {
            return phase() == CallPhase::connected &&
                   (findShownItem(window(), QStringLiteral("callPhoneDuration")) ||
                    findShownItem(window(), QStringLiteral("callDuration")));
        }))
        return false;
    // The phone and the desktop call page name their duration differently, so both are tried, as
    // in the wait above.
    clock_ = [this] {
        QQuickItem* duration = findShownItem(window(), QStringLiteral("callPhoneDuration"));
        if (!duration)
            duration = findShownItem(window(), QStringLiteral("callDuration"));
        return duration ? duration->property("text").toString() : QString();
    };
    return true;
}

bool RestScreens::waitsForServer()
{
    // A news card's cover comes from its article's page, looked up after the
    // list showed: the picture then takes the card's place.
    if (newsShown_) {
        // The covers are asked of the window that shows the list, which on the desktop has a
        // container of its own.
        WindowContext* news = newsContext();
        if (news && news->container().read(newsCoversProvider).inFlight() > 0)
            return true;
    }
    return loadingImage(screenWindow()->contentItem()) != nullptr;
}

void RestScreens::bringToRest()
{
    // Without a stack in this window the wait passes at once. The results of both waits here are
    // not looked at, so a wait that runs out does not stop the rest.
    QQuickItem* stack = findItem(screenWindow(), QStringLiteral("routerStack"));
    runUntil([&] { return !stack || !stack->property("busy").toBool(); });
    settle();
    // Answers come on the network's own time, not the fake one: fake time
    // alone would run past them and leave them to land while frames count.
    runUntil([&] { return !waitsForServer(); });
    // Arrived pictures and covers change the page once more, so it settles again before the 4000
    // ms of fake time, which are 250 frames of 16 ms. The count of those frames is dropped.
    settle();
    // Fades, toasts, scroll bars and first loads end well within this.
    framesOver(4000);
}

void RestScreens::saveScreenShot(const QString& name) const
{
    // Unset and empty both mean that no picture is saved.
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    screenWindow()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

SwappedFrames RestScreens::framesOver(qint64 ms)
{
    // The qualifier is needed: inside the struct the plain name finds this member, not the free
    // function.
    SwappedFrames seen = test::framesOver(screenWindow(), harness.scheduler(), ms, clock_);
    // These ticks are worked out, not observed: a period of 250 ms would add 4 for 1000 ms, and a
    // started period is rounded down. They come on top of the changes clock_ showed.
    if (pageClockMs_ > 0)
        seen.ticks += int(ms / pageClockMs_);
    return seen;
}

// Returns true once the send has started, not when it has ended; false means the group's
// conversation could not be found. To learn the outcome a caller passes a probe or watches the
// bubble.
bool RestScreens::sendAsAnn(const QString& text, std::optional<TaskProbe<SendResult>>* probe)
{
    auto conversation = TaskProbe(main->container().read(conversationRepositoryProvider).find(group));
    if (!runUntil([&] { return conversation.done(); }) || !conversation.value())
        return false;
    UserInfo me;
    me.id = ann;
    // Gives each key back as its own text, so the send needs no translations.
    const Translate keys = [](const QString& key, const TranslateParams&) { return key; };
    QCoro::Task<SendResult> sending = main->container().read(messageSenderProvider)
                                          .sendText(*conversation.value(), me, text, {}, std::nullopt, keys);
    // Without a probe the task is moved into a small coroutine as a parameter, which lives in the
    // coroutine's frame until it ends. A capture would die with the temporary lambda while the
    // send is still running.
    if (probe)
        probe->emplace(std::move(sending));
    else
        spawn([](QCoro::Task<SendResult> task) -> QCoro::Task<> { co_await std::move(task); }(
                  std::move(sending)),
              QStringLiteral("rest"));
    return true;
}

bool RestScreens::sendHeld(const QString& text)
{
    // Neither the answer nor the echo comes until releaseSend().
    send.setHoldingReplies(true);
    send.setEchoing(false);
    // The chat must already be open, as the bubble is looked for in its list. Both switches stay
    // set on return, so releaseSend() has to follow before sends complete normally again.
    if (!sendAsAnn(text))
        return false;
    return runUntil([&] {
        QQuickItem* bubble = bubbleWithText(chatList(), text);
        return bubble && findShownItem(bubble, QStringLiteral("messageGoing"));
    });
}

bool RestScreens::releaseSend(const QString& text)
{
    // The switches go back first, then the held answers are let go. Success needs the bubble to be
    // there with neither mark, so text must be the one given to sendHeld().
    send.setHoldingReplies(false);
    send.setEchoing(true);
    server.releaseHeld();
    return runUntil([&] {
        QQuickItem* bubble = bubbleWithText(chatList(), text);
        return bubble && !findShownItem(bubble, QStringLiteral("messageGoing")) &&
               !findShownItem(bubble, QStringLiteral("messageFailed"));
    });
}

} // namespace tessaro::test
