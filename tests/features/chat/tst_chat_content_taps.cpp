/*
 * Clicks real items in the running main window and checks where each tap leads: to a page on the
 * router's stack, a desktop window, the media saver, the call side or the audio player. TapRig
 * puts recording fakes in place of those openers, through a setup function that has to be in place
 * before the window starts. A test then starts the window, stores messages, opens the chat and
 * taps a row, which it finds by the message's content. Effects arrive later, so it waits with
 * runUntil or settle before it compares the records. It ends with stop(), which closes the window
 * while the fakes still exist.
 */
#include "main_window_rig.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include "fake_audio_player.h"
#include "fake_chat_call_entry.h"
#include "log_capture.h"
#include "recording_desktop_windows.h"
#include "recording_media_saver.h"
#include "shown_items.h"

#include "core/audio/audio_player_factory.h"
#include "core/audio/voice_player_notifier.h"
#include "core/media/media_saver.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "domain/chat/message_payloads.h"
#include "domain/group_call/group_call_presence_tracker.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Rooms that always have members: a live call stays live.
QCoro::Task<std::optional<bool>> roomHasMembers(QString, QStringList)
{
    // Answers at once and for any room, so a group call announced as live is not dropped for lack
    // of members while a test runs.
    co_return true;
}

// The chat window with its openers replaced: the media saver, the desktop
// windows, the call side and the audio engine record what they are asked;
// the live group calls are the test's.
struct TapRig : MainWindowRig {
    // The window is given these very objects. Members of a derived class are destroyed before its
    // base, so the window has to be closed with stop() before the rig goes out of scope.
    RecordingMediaSaver saver;
    RecordingDesktopWindows windows;
    FakeChatCallEntry calls;
    FakeAudioPlayerFactory audio;
    // The base class is built before this member, so the harness and its scheduler can be used
    // here already.
    GroupCallPresenceTracker groupCalls{roomHasMembers, harness.scheduler()};
    QString group;

    TapRig()
    {
        // The people come first because the group, the friendship and the conversation below are
        // made from their ids.
        addPeople();
        // The function is just stored here, and it keeps the address of this rig. The rig must
        // therefore stay where it was built, and further replacements have to be made before the
        // window starts.
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<MediaSaver>(mediaSaverProvider, saver);
            c.overrideInstance<DesktopWindowService>(desktopWindowServiceProvider, windows);
            c.overrideInstance<ChatCallEntry>(chatCallEntryProvider, calls);
            c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
            c.overrideInstance<GroupCallPresenceTracker>(groupCallPresenceProvider,
                                                         groupCalls);
        };
        // The group has all three people, for the group tests. Bob is also a friend with an open
        // conversation, which the one-to-one tests need.
        group = chat.addGroup(QStringLiteral("Team"), ann, {ann, bob, carol});
        chat.addFriends(ann, bob);
        chat.openConversation(ann, bob);
    }

    // Messages stored in a conversation as if they had come earlier.
    bool storeMessages(const QString& conversation,
                       const QList<std::tuple<QString, QString, QString, QJsonObject>>& posts)
    {
        QList<FakeChatState::Message> posted;
        FakeChatState::Post post;
        // Without a push the window hears nothing of these posts. They reach its store through the
        // store() call at the end, so they look like old messages.
        post.push = false;
        for (const auto& [from, type, content, ext] : posts) {
            // One Post serves the whole loop. Type and ext are both set on each turn, so nothing
            // of the message before is carried over.
            post.type = type;
            post.ext = ext;
            // Each message is one second newer than the one before, so the order in the list is
            // also the order in the chat.
            harness.clock().setNowMs(harness.clock().nowMs() + 1000);
            // A one-to-one conversation is the peer's id on Ann's side.
            const QString to =
                chat.group(conversation) ? conversation : (from == ann ? conversation : ann);
            // In the conversation with Bob, a post from Bob goes to Ann and a post from Ann goes
            // to Bob. In a group the target is the group, whoever writes.
            auto m = chat.postMessage(from, to, content, post);
            // A post the server refuses ends the call with false, before any of the messages has
            // been stored in the window.
            if (!m)
                return false;
            posted.append(*m);
        }
        return store(posted, conversation);
    }

    // The cast is to a reference, so a router of another kind throws std::bad_cast here instead of
    // giving a null that fails later.
    [[nodiscard]] StackRouter& stack() const { return dynamic_cast<StackRouter&>(router()); }
    // The last entry of the stack is the page in front. The stack must hold at least one page.
    [[nodiscard]] const RouterPage& topPage() const { return stack().pages().last(); }

    // The n-th row (newest first) of that content, scrolled into view, and an
    // item of its bubble.
    QQuickItem* rowItem(const QString& content, int occurrence = 0)
    {
        const QList<ChatRow>& rows = chatModel()->items()->rows();
        int row = -1;
        // Newer rows have higher indexes, so the search runs from the end. The index is signed:
        // with no rows it starts at -1 and the loop is skipped.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            // The count drops for a matching row alone, since it stands last in the condition.
            // With occurrence 1 the newest match turns it to 0 and the next older match is taken.
            // Dividers are passed over first, as they stand for no message.
            if (!rows.at(i).divider && rows.at(i).message.content == content && occurrence-- == 0) {
                row = int(i);
                break;
            }
        }
        if (row < 0)
            return nullptr;
        // A list view builds items just for the rows near its visible part, so a row far away has
        // none to return until the list has scrolled. Mode 1 places the row in the middle of the
        // view.
        QMetaObject::invokeMethod(chatList(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
        // The new position needs some turns before the row's item is created and laid out.
        settle();
        // Stays null if the list has no item for the row, and tapIn then reports a failed tap.
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(chatList(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                  Q_ARG(int, row));
        return item;
    }
    bool tapIn(const QString& content, const QString& name, int occurrence = 0)
    {
        return tapIn(rowItem(content, occurrence), name);
    }
    // A click at the middle of the named item inside that one.
    bool tapIn(QQuickItem* within, const QString& name)
    {
        // A null parent is accepted and ends in false, so the result of rowItem can be passed on
        // without a check.
        QQuickItem* target = within ? findItem(within, name) : nullptr;
        // A hidden item still has a position, and a click there would land on whatever is shown in
        // its place.
        if (!target || !target->isVisible())
            return false;
        // The mouse event needs window coordinates, while the item knows its size in its own. With
        // 40 by 20 the point (20, 10) is the one mapped to the scene.
        const QPointF at =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // The click goes through the window and not to the item directly, so something that lies
        // over the target gets it, as it would for a user.
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
        return true;
    }
};

} // namespace

// Each run of a slot builds a new TapRig and starts a new window, so the toasts, the recorded
// calls and the page stack begin afresh for every data row.
class TestChatContentTaps : public QObject {
    Q_OBJECT

private slots:
    // One tapped message in the group, from Bob unless said: where the tap
    // leads (the location of a route, the name of a page that is no route,
    // "" for nowhere), the toast, and what reached the saver, the desktop
    // windows and the log.
    void aTapOpensWhatTheContentIs_data()
    {
        // A width above 900 makes the run a desktop one. An empty "logged" means that the log is
        // not looked at, while an empty toast means that there must be none.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonObject>("ext");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("windowCalls");
        QTest::addColumn<QString>("logged");

        const QString web = QStringLiteral("https://cdn.example/");
        // The preview is put on the stack without a location, so the row expects the name of its
        // component instead of a route.
        QTest::newRow("sticker") << 500 << "emoji" << web + "s.png" << QJsonObject{}
                                 << "ImagePreviewPage" << "" << QStringList{} << QStringList{} << "";
        QTest::newRow("video") << 500 << "video" << web + "clip.mp4"
                               << QJsonObject{{"fileName", "clip.mp4"}} << "VideoPreviewPage" << ""
                               << QStringList{} << QStringList{} << "";
        // A peer's local path is nothing to open.
        QTest::newRow("video-peer-local") << 500 << "video" << "file:///etc/passwd"
                                          << QJsonObject{} << "" << "" << QStringList{}
                                          << QStringList{} << "";
        // The text {carol} stands in for her id, which does not exist until the rig has added her;
        // the test puts it in.
        QTest::newRow("contact") << 500 << "contact" << ""
                                 << QJsonObject{{"id", "{carol}"}, {"displayName", "Carol"}}
                                 << "/contacts/detail?id={carol}" << "" << QStringList{}
                                 << QStringList{} << "";
        // A card without an id leads nowhere and says nothing to the user. The log line is the one
        // sign that the tap was noticed.
        QTest::newRow("contact-without-id")
            << 500 << "contact" << "" << QJsonObject{{"displayName", "Dora"}} << "" << ""
            << QStringList{} << QStringList{} << "[聊天] 这张名片没带 id，跳不了资料页";
        QTest::newRow("location-nowhere") << 500 << "location" << "Nowhere" << QJsonObject{}
                                          << "" << "No data" << QStringList{} << QStringList{}
                                          << "";
        // The expected address comes from the same mapUrlOf, so this row checks that the
        // coordinates reach the opener, not how a map address is built.
        QTest::newRow("location")
            << 500 << "location" << "Harbour Café"
            << QJsonObject{{"latitude", 31.2}, {"longitude", 121.5}, {"address", "1 Quay St"}}
            << "" << "" << QStringList{QStringLiteral("url ") + mapUrlOf({}, 31.2, 121.5)}
            << QStringList{} << "";
        QTest::newRow("news-phone")
            << 500 << "news" << "" << QJsonObject{{"id", "n1"}, {"title", "Chips"}}
            << "/news/detail?id=n1" << "" << QStringList{} << QStringList{} << "";
        // The same article as in the row above, but on the wide window it goes to the desktop
        // windows as id and title, and the stack must not grow.
        QTest::newRow("news-wide")
            << 1200 << "news" << "" << QJsonObject{{"id", "n1"}, {"title", "Chips"}} << "" << ""
            << QStringList{} << QStringList{"article:n1:Chips"} << "";
        // This differs from the two rows before by its missing title alone, and that is enough for
        // the tap to open nothing.
        QTest::newRow("news-empty") << 500 << "news" << "" << QJsonObject{{"id", "n1"}} << ""
                                    << "" << QStringList{} << QStringList{} << "";
    }
    void aTapOpensWhatTheContentIs()
    {
        QFETCH(int, width);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QJsonObject, ext);
        QFETCH(QString, opens);
        QFETCH(QString, toast);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, windowCalls);
        QFETCH(QString, logged);
        TapRig rig;
        rig.desktop = width > 900;
        // The card of a user the server knows.
        if (ext.value(u"id").toString() == u"{carol}")
            ext.insert(QStringLiteral("id"), rig.carol);
        // The rows without the placeholder are left as they are by this.
        opens.replace(QStringLiteral("{carol}"), rig.carol);
        QVERIFY(rig.startBound(width));
        QVERIFY(rig.storeMessages(rig.group, {{rig.bob, type, content, ext}}));
        QVERIFY(rig.openChat(rig.group));
        // Taken with the chat already open, so a page the tap opens makes exactly one more.
        const int depth = int(rig.stack().pages().size());
        // The capture starts after the chat has been opened, so a line logged while starting up
        // cannot satisfy the check.
        LogCapture log;

        QVERIFY(rig.tapIn(content, QStringLiteral("messageMedia")));
        // What the chat itself said; the page it opened may speak for itself later.
        QStringList toasts = rig.toasts;
        if (!opens.isEmpty()) {
            QVERIFY(rig.runUntil([&] { return rig.stack().pages().size() == depth + 1; }));
            toasts = rig.toasts;
            const RouterPage& top = rig.topPage();
            // A page reached by a route is known by its location. One pushed without a route has
            // an empty location and is known by its component.
            QCOMPARE(top.location.isEmpty() ? top.view.component : top.location, opens);
        } else {
            // The tap has already let the window settle, so a page it opened would be on the stack
            // by now.
            QCOMPARE(int(rig.stack().pages().size()), depth);
            toasts = rig.toasts;
        }
        // The user detail page asks the fake server for details it does not
        // keep: that page's own failure toast is not the chat's.
        toasts.removeAll(QStringLiteral("not found"));
        // The full list is compared, so an unexpected toast fails the row just as a missing one
        // does.
        QCOMPARE(toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
        QCOMPARE(rig.saver.calls, saved);
        QCOMPARE(rig.windows.calls, windowCalls);
        if (!logged.isEmpty())
            QVERIFY2(!log.linesContaining(logged).isEmpty(), qPrintable(log.lines().join(u'\n')));
        rig.stop();
    }

    // A link to our own server in a message: on the desktop straight into the
    // web window, with no page put over the chat on the way; on the phone
    // the web-view page.
    void anOfficialLinkOpensWhereTheWindowOpensLinks_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 500;
        QTest::newRow("desktop") << 1200;
    }
    void anOfficialLinkOpensWhereTheWindowOpensLinks()
    {
        QFETCH(int, width);
        TapRig rig;
        rig.desktop = width > 900;
        QVERIFY(rig.startBound(width));
        // The address belongs to the fake server that is running now, so it cannot stand in the
        // data table.
        const QString link = rig.server.origin() + QStringLiteral("/help");
        QVERIFY(rig.storeMessages(rig.group, {{rig.bob, "text", link, {}}}));
        QVERIFY(rig.openChat(rig.group));
        // The spy begins after the chat page was pushed, so it counts just what the tap adds.
        QSignalSpy pushed(&rig.stack(), &StackRouter::pagePushed);

        QVERIFY(rig.tapIn(link, QStringLiteral("messageText")));
        if (rig.desktop) {
            QVERIFY(rig.runUntil([&] { return !rig.windows.calls.isEmpty(); }));
            // The window call has been recorded, but a page might still follow it. These turns
            // give it time to show up before the count is compared with 0.
            rig.settle();
            QCOMPARE(rig.windows.calls, QStringList{QStringLiteral("web:") + link});
            QCOMPARE(pushed.size(), 0);
            // The chat is still the current page, with the web window opened beside it.
            QCOMPARE(rig.path(), QStringLiteral("/message/chat"));
        } else {
            QVERIFY(rig.runUntil([&] { return rig.path() == u"/mine/webview"; }));
            // The link travels inside the route's query, so it is encoded whole: "://" becomes
            // "%3A%2F%2F". Left plain, its own signs could be read as parts of the route.
            QVERIFY(rig.topPage().location.contains(QString::fromLatin1(QUrl::toPercentEncoding(link))));
            QCOMPARE(rig.windows.calls, QStringList{});
        }
        rig.stop();
    }

    // The pager gets the chat's pictures and stickers, oldest first, and opens
    // at the first place of the tapped address; a video plays its own link.
    void thePagerOpensAtTheFirstOccurrence()
    {
        TapRig rig;
        QVERIFY(rig.startBound(500));
        const QString a = QStringLiteral("https://cdn.example/a.png");
        const QString b = QStringLiteral("https://cdn.example/b.png");
        const QString s = QStringLiteral("https://cdn.example/s.png");
        // Address a is posted twice, with a text, a sticker and another picture in between. The
        // text must be left out, so the pager's list is a, s, b, a.
        QVERIFY(rig.storeMessages(rig.group, {{rig.bob, "image", a, {}},
                                              {rig.carol, "text", "between", {}},
                                              {rig.bob, "emoji", s, {}},
                                              {rig.ann, "image", b, {}},
                                              {rig.bob, "image", a, {}}}));
        QVERIFY(rig.openChat(rig.group));
        // The newer of the two pictures of a.
        QVERIFY(rig.tapIn(a, QStringLiteral("messageMedia"), 0));
        QVERIFY(rig.runUntil([&] { return rig.topPage().view.component == u"ImagePreviewPage"; }));
        QCOMPARE(rig.topPage().view.properties.value("refs").toStringList(),
                 (QStringList{a, s, b, a}));
        // The tapped picture is the last of the four, at index 3, yet its address first occurs at
        // index 0, and the pager looks by address.
        QCOMPARE(rig.topPage().view.properties.value("index").toInt(), 0);
        // The test waits until the pager is really on screen before going back, not just until it
        // is on the stack.
        QVERIFY(rig.runUntil([&] { return shownItem(rig.window(),
                                                     QStringLiteral("imagePreviewPage")); }));
        rig.router().pop();
        // Without this wait the next click could still land on the pager, and the next check for
        // its component would pass on the old page.
        QVERIFY(rig.runUntil([&] { return rig.topPage().view.component != u"ImagePreviewPage"; }));
        QVERIFY(rig.tapIn(b, QStringLiteral("messageMedia")));
        QVERIFY(rig.runUntil([&] { return rig.topPage().view.component == u"ImagePreviewPage"; }));
        // In a, s, b, a the picture b has one place, index 2, so here the tapped picture and the
        // opened one are the same.
        QCOMPARE(rig.topPage().view.properties.value("index").toInt(), 2);
        rig.stop();
    }

    // A file: the sheet asks how; the answer decides between the system
    // opener, a download then the local opener, and the not-supported toast.
    // A peer's address that is no web address is never offered or touched.
    void aFileOpensTheWayChosen_data()
    {
        // The two last lists hold the full records in order. The failure text and the opens flag
        // script the saver: the one makes a download fail, the other says whether an opener
        // accepts the file.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("choice"); // the row of the sheet; -1 no sheet expected
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("toasts");

        const QString pdf = QStringLiteral("https://cdn.example/f/Plan.pdf");
        QTest::newRow("pdf-here") << pdf << "Plan.pdf" << 0 << "" << true
                                  << QStringList{"download " + pdf + " Plan.pdf", "open /saved/Plan.pdf"}
                                  << QStringList{"Loading the file…"};
        // The download works and the local opener then refuses, so both calls are recorded and a
        // second toast follows the loading one.
        QTest::newRow("pdf-here-no-opener")
            << pdf << "Plan.pdf" << 0 << "" << false
            << QStringList{"download " + pdf + " Plan.pdf", "open /saved/Plan.pdf"}
            << QStringList{"Loading the file…", "This file type cannot be opened here"};
        // A failed download must not be followed by an attempt to open. The user gets the general
        // network message and not the saver's own "disk full".
        QTest::newRow("pdf-here-download-fails")
            << pdf << "Plan.pdf" << 0 << "disk full" << true
            << QStringList{"download " + pdf + " Plan.pdf"}
            << QStringList{"Loading the file…", "Network error. Please try again later."};
        // Without a name, the address names the download.
        QTest::newRow("pdf-here-no-name") << pdf << "" << 0 << "" << true
                                          << QStringList{"download " + pdf + " Plan.pdf",
                                                         "open /saved/Plan.pdf"}
                                          << QStringList{"Loading the file…"};
        // The address itself goes to the system opener. Nothing is downloaded, so there is no
        // loading toast either.
        QTest::newRow("pdf-online") << pdf << "Plan.pdf" << 1 << "" << true
                                    << QStringList{"url " + pdf} << QStringList{};
        QTest::newRow("pdf-online-refused")
            << pdf << "Plan.pdf" << 1 << "" << false << QStringList{"url " + pdf}
            << QStringList{"Network error. Please try again later."};
        // Audio plays at its address whatever way was chosen.
        QTest::newRow("mp3") << "https://cdn.example/f/tune.MP3" << "tune.MP3" << 0 << "" << true
                             << QStringList{"url https://cdn.example/f/tune.MP3"} << QStringList{};
        // This type has no local viewer: the toast comes at once and the saver is not asked for
        // anything, not even the download.
        QTest::newRow("text-here") << "https://cdn.example/f/a.txt" << "a.txt" << 0 << "" << true
                                   << QStringList{}
                                   << QStringList{"This file type cannot be opened here"};
        // The names in this row and the three after it end in .pdf, a type that does open
        // elsewhere in the table. So it is the address that keeps the sheet from appearing.
        QTest::newRow("peer-local-path") << "file:///etc/passwd" << "passwd.pdf" << -1 << "" << true
                                         << QStringList{} << QStringList{};
        QTest::newRow("peer-smb") << "smb://host/share/x.pdf" << "x.pdf" << -1 << "" << true
                                  << QStringList{} << QStringList{};
        QTest::newRow("peer-device") << "/dev/zero" << "zero.pdf" << -1 << "" << true
                                     << QStringList{} << QStringList{};
        QTest::newRow("peer-script") << "javascript:alert(1)" << "x.pdf" << -1 << "" << true
                                     << QStringList{} << QStringList{};
    }
    void aFileOpensTheWayChosen()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(int, choice);
        QFETCH(QString, failure);
        QFETCH(bool, opens);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, toasts);
        TapRig rig;
        rig.saver.failure = failure;
        rig.saver.opens = opens;
        QVERIFY(rig.startBound(500));
        // An empty name leaves the key out altogether, so that row tests a message without a name
        // and not one whose name is blank.
        QJsonObject ext;
        if (!name.isEmpty())
            ext.insert(QStringLiteral("name"), name);
        QVERIFY(rig.storeMessages(rig.group, {{rig.bob, "file", address, ext}}));
        QVERIFY(rig.openChat(rig.group));
        QVERIFY(rig.tapIn(address, QStringLiteral("messageMedia")));
        // There is nothing to wait for when no sheet is expected, so the window gets its turns
        // first and is then checked for one. The comparisons at the end show that the saver and
        // the toasts stayed untouched.
        if (choice < 0) {
            rig.settle();
            QVERIFY(!shownItem(rig.window(), QStringLiteral("filePreviewSheet")));
        } else {
            QQuickItem* sheet = nullptr;
            QVERIFY(rig.runUntil([&] {
                sheet = shownItem(rig.window(), QStringLiteral("filePreviewSheet"));
                return sheet != nullptr;
            }));
            rig.settle();
            if (QTest::currentDataTag() == QByteArray("pdf-here"))
                rig.saveShot(QStringLiteral("chat-file-sheet-500"));
            const QList<QQuickItem*> rows = shownItems(sheet, QStringLiteral("filePreviewChoice"));
            QVERIFY(!rows.isEmpty());
            // A sheet may offer fewer rows than the table counts with. The choice is held to the
            // last row: with one row, choice 1 clicks that one.
            QQuickItem* row = rows.at(std::min<qsizetype>(choice, rows.size() - 1));
            const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            // The rows share one object name and tapIn looks an item up by name, so the chosen row
            // is clicked by its own position.
            QTest::mouseClick(rig.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
            // The wait ends on at least the expected number, so it does not hang if there are too
            // many. The exact comparison after settle catches those.
            QVERIFY(rig.runUntil([&] { return rig.saver.calls.size() >= saved.size() &&
                                              rig.toasts.size() >= toasts.size(); }));
            rig.settle();
        }
        QCOMPARE(rig.saver.calls, saved);
        QCOMPARE(rig.toasts, toasts);
        rig.stop();
    }

    // Avatars: one's own opens the profile, a peer's the user detail, with
    // the group in a group chat.
    void anAvatarOpensItsPerson_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<bool>("own");
        QTest::newRow("peer-in-group") << true << false;
        QTest::newRow("peer-one-to-one") << false << false;
        // One's own picture is tried in the group alone; the expected profile route carries
        // neither a user nor a group.
        QTest::newRow("own") << true << true;
    }
    void anAvatarOpensItsPerson()
    {
        QFETCH(bool, inGroup);
        QFETCH(bool, own);
        TapRig rig;
        QVERIFY(rig.startBound(500));
        // On Ann's side a one-to-one conversation has the peer's id, so Bob's id serves here both
        // as the chat and as the person.
        const QString conversation = inGroup ? rig.group : rig.bob;
        const QString from = own ? rig.ann : rig.bob;
        QVERIFY(rig.storeMessages(conversation, {{from, "text", "hi there", {}}}));
        QVERIFY(rig.openChat(conversation));
        QVERIFY(rig.tapIn(QStringLiteral("hi there"), QStringLiteral("messageAvatar")));
        // For Bob in the group this gives /contacts/detail?id= with his id, then &group_id= with
        // the group's. In the one-to-one chat the group part is missing.
        const QString expected =
            own ? QStringLiteral("/mine/profile")
                : QStringLiteral("/contacts/detail?id=") + rig.bob +
                      (inGroup ? QStringLiteral("&group_id=") + rig.group : QString());
        QVERIFY(rig.runUntil([&] { return rig.topPage().location == expected; }));
        rig.stop();
    }

    // A call record in a one-to-one chat starts a call of its kind through
    // the call side; a group-call record starts none.
    void aCallRecordCallsBack_data()
    {
        QTest::addColumn<QJsonObject>("ext");
        QTest::addColumn<QList<int>>("started");
        // The type in the record is the type of the new call: 0 starts a voice call and 1 a video
        // call.
        QTest::newRow("voice") << QJsonObject{{"type", 0}} << QList<int>{0};
        QTest::newRow("video") << QJsonObject{{"type", 1}} << QList<int>{1};
        // The type is 0, as in the voice row, so it is the group_call mark that must keep a call
        // from starting in this chat.
        QTest::newRow("group-call") << QJsonObject{{"type", 0}, {"group_call", 1}} << QList<int>{};
    }
    void aCallRecordCallsBack()
    {
        QFETCH(QJsonObject, ext);
        QFETCH(QList<int>, started);
        TapRig rig;
        QVERIFY(rig.startBound(500));
        QVERIFY(rig.storeMessages(rig.bob, {{rig.bob, "webrtc", "Call 00:42", ext}}));
        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(rig.tapIn(QStringLiteral("Call 00:42"), QStringLiteral("messageMedia")));
        // Waiting for a call makes sense just where one is expected. In the group-call row the
        // settle below gives a wrong call its chance to appear.
        if (!started.isEmpty())
            QVERIFY(rig.runUntil([&] { return !rig.calls.started.isEmpty(); }));
        rig.settle();
        QList<int> types;
        for (const ChatCallRequest& request : rig.calls.started) {
            types.append(request.type);
            // The peer is checked for each recorded request, while the list of types after the
            // loop also fixes how many there were.
            QCOMPARE(request.peerId, rig.bob);
        }
        QCOMPARE(types, started);
        rig.stop();
    }
    void aGroupCallRecordOpensItsSheet_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("participants");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QString>("action");
        // 75 seconds are one minute and 15, written 01:15. The five people come from the record:
        // the live event sent by the test speaks of two members.
        QTest::newRow("live-5-people-500") << false << true << 5 << 75 << "01:15"
                                           << "5 people in the call" << "Join";
        // Minutes run on past the hour: 3725 is 62 times 60 plus 5, so 62:05 and not 1:02:05.
        QTest::newRow("ended-nobody-1200") << true << false << 0 << 3725 << "62:05" << ""
                                           << "Start a new call";
        // Whether the button says Join depends on the call being live, not on the people in the
        // record, which are none here.
        QTest::newRow("live-nobody-500") << false << true << 0 << 59 << "00:59" << "" << "Join";
    }
    // A group-call record in a group opens its sheet: the group's name, the
    // call's length, its people when there were any, and the way into the
    // call that is live now or into a new one. Cancel closes it and does
    // nothing; the main button closes it and opens the group's call once.
    void aGroupCallRecordOpensItsSheet()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, live);
        QFETCH(int, participants);
        QFETCH(int, seconds);
        QFETCH(QString, duration);
        QFETCH(QString, people);
        QFETCH(QString, action);
        TapRig rig;
        rig.desktop = desktop;
        // The name has spaces and an ampersand on purpose: the sheet must show them as they are,
        // and the route must encode them.
        const QString owls =
            rig.chat.addGroup(QStringLiteral("Night Owls & Co"), rig.ann, {rig.ann, rig.bob});
        // The tracker belongs to the rig, so it can hear of the live call before there is a
        // window. Without the event the record counts as a call that is over.
        if (live)
            rig.groupCalls.onRoomEvent({{"room_id", owls}, {"live", true}, {"members", 2}}, {});
        const int width = desktop ? 1200 : 500;
        QVERIFY(rig.startBound(width));
        const QString record = QStringLiteral("Group call ended");
        QVERIFY(rig.storeMessages(owls, {{rig.bob, "webrtc", record,
                                          {{"type", 0}, {"group_call", 1},
                                           {"callTime", seconds},
                                           {"participants", participants}}}}));
        QVERIFY(rig.openChat(owls));
        // Kept to show later that Cancel leads back to the very same page.
        const QString before = rig.topPage().location;
        const auto openSheet = [&]() -> QQuickItem* {
            if (!rig.tapIn(record, QStringLiteral("messageMedia")))
                return nullptr;
            QQuickItem* sheet = nullptr;
            // The sheet can be found before it has been laid out, so being there is not enough: it
            // must be visible and have a height before its parts are read or clicked.
            rig.runUntil([&] {
                sheet = findItem(rig.window(), QStringLiteral("groupCallRecordSheet"));
                return sheet && sheet->isVisible() && sheet->height() > 0;
            });
            rig.settle();
            return sheet;
        };
        // A part that is missing or hidden reads as an empty string. So a row that expects no
        // people can compare with "" even though the text item may exist.
        const auto textIn = [](QQuickItem* sheet, const QString& name) {
            QQuickItem* item = findItem(sheet, name);
            return item && item->isVisible() ? item->property("text").toString() : QString();
        };

        QQuickItem* sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(textIn(sheet, QStringLiteral("groupCallRecordTitle")), QStringLiteral("Group call"));
        QCOMPARE(textIn(sheet, QStringLiteral("groupCallRecordName")),
                 QStringLiteral("Night Owls & Co"));
        QCOMPARE(textIn(sheet, QStringLiteral("groupCallRecordDurationValue")), duration);
        // The line for the people must disappear as a whole when there were none, not stay with an
        // empty value.
        QCOMPARE(findItem(sheet, QStringLiteral("groupCallRecordPeople"))->isVisible(),
                 !people.isEmpty());
        QCOMPARE(textIn(sheet, QStringLiteral("groupCallRecordPeopleValue")), people);
        // The button keeps its words in a property called label and not in text, so textIn cannot
        // read them.
        QCOMPARE(findItem(sheet, QStringLiteral("groupCallRecordAction"))->property("label").toString(),
                 action);
        rig.saveShot(QStringLiteral("chat-group-call-record-%1-%2")
                         .arg(QLatin1String(QTest::currentDataTag()))
                         .arg(width));

        QVERIFY(rig.tapIn(sheet, QStringLiteral("groupCallRecordCancel")));
        // The item has to be gone, not just hidden, or openSheet could find this old sheet again
        // the second time.
        QVERIFY(rig.runUntil([&] {
            return !findItem(rig.window(), QStringLiteral("groupCallRecordSheet"));
        }));
        rig.settle();
        QCOMPARE(rig.topPage().location, before);

        // The first sheet has been removed, so its pointer must not be used any more; the second
        // tap brings a new one.
        sheet = openSheet();
        QVERIFY(sheet);
        QVERIFY(rig.tapIn(sheet, QStringLiteral("groupCallRecordAction")));
        // The spaces become %20 and the ampersand %26. A plain ampersand would end the name after
        // "Night Owls" and start another parameter.
        const QString call = QStringLiteral("/message/group/call?id=") + owls +
                             QStringLiteral("&name=Night%20Owls%20%26%20Co");
        QVERIFY(rig.runUntil([&] { return rig.topPage().location == call; }));
        rig.settle();
        QVERIFY(!findItem(rig.window(), QStringLiteral("groupCallRecordSheet")));
        const QList<RouterPage> pages = rig.stack().pages();
        // The whole stack is counted, since a call page pushed twice would look right from the top
        // alone.
        QCOMPARE(std::count_if(pages.cbegin(), pages.cend(),
                               [&](const RouterPage& page) { return page.location == call; }),
                 1);
        // A group call is entered through its route. The call side, which starts one-to-one calls,
        // must not have been asked.
        QVERIFY(rig.calls.started.isEmpty());
        rig.stop();
    }
    // One voice message plays at a time: starting a second stops the first,
    // a tap on the playing one stops it, and leaving the chat stops it too.
    void oneVoicePlaysAtATime()
    {
        TapRig rig;
        QVERIFY(rig.startBound(500));
        const QString a = QStringLiteral("https://cdn.example/a.m4a");
        const QString b = QStringLiteral("https://cdn.example/b.m4a");
        QVERIFY(rig.storeMessages(rig.group, {{rig.bob, "voice", a, {{"duration", 4}}},
                                              {rig.carol, "voice", b, {{"duration", 9}}}}));
        QVERIFY(rig.openChat(rig.group));
        // The notifier's state is the address of the message that plays, and it is empty while
        // nothing does. It is read from the window's own container, so it is the one that the
        // bubbles use.
        VoicePlayerNotifier& voice = rig.main->container().read(voicePlayingProvider);
        // Asks the two rows themselves whether their wave moves, in the order a, b. A row that
        // cannot be found counts as not playing. Each lookup scrolls the list to its row.
        const auto waves = [&] {
            QList<bool> playing;
            for (const QString& address : {a, b}) {
                QQuickItem* row = rig.rowItem(address);
                QQuickItem* wave = row ? findItem(row, QStringLiteral("voiceWave")) : nullptr;
                playing.append(wave && wave->property("playing").toBool());
            }
            return playing;
        };

        QVERIFY(rig.tapIn(a, QStringLiteral("voiceBubble")));
        QVERIFY(rig.runUntil([&] { return voice.state() == a; }));
        QCOMPARE(waves(), (QList<bool>{true, false}));
        rig.saveShot(QStringLiteral("chat-voice-playing-500"));
        // Emptied while a plays, so a stop found later belongs to the change to b and not to the
        // start of a.
        rig.audio.clearJournal();
        QVERIFY(rig.tapIn(b, QStringLiteral("voiceBubble")));
        QVERIFY(rig.runUntil([&] { return voice.state() == b; }));
        QCOMPARE(waves(), (QList<bool>{false, true}));
        const QStringList journal = rig.audio.journal();
        // Any player number will do, since it does not matter here whether b gets a new player or
        // the old one. The address is escaped because its dots would match any character.
        const qsizetype stopped = journal.indexOf(QRegularExpression(QStringLiteral("^\\d+:stop$")));
        const qsizetype started =
            journal.indexOf(QRegularExpression(QStringLiteral("^\\d+:setSource ") +
                                               QRegularExpression::escape(b) + u'$'));
        // A missing entry has index -1. So the check fails if there was no stop, if b was never
        // loaded, or if b was loaded before a was stopped.
        QVERIFY2(stopped >= 0 && started > stopped, qPrintable(journal.join(u' ')));

        QVERIFY(rig.tapIn(b, QStringLiteral("voiceBubble")));
        // A tap on the playing message must leave nothing playing, not start it again from the
        // beginning.
        QVERIFY(rig.runUntil([&] { return !voice.state(); }));
        // Started once more so that leaving the chat has something to stop.
        QVERIFY(rig.tapIn(a, QStringLiteral("voiceBubble")));
        QVERIFY(rig.runUntil([&] { return voice.state() == a; }));
        rig.router().pop();
        QVERIFY(rig.runUntil([&] { return !voice.state(); }));
        rig.stop();
    }
};

// The generated main() builds the application object before the tests run, which the windows need.
// The moc output is included after it because the test class is declared in this .cpp file.
QTEST_MAIN(TestChatContentTaps)
#include "tst_chat_content_taps.moc"
