/*
 * Drives the chat's message views, the forward picker, the file sheet, the picture viewer and the
 * video page in a real window, then checks what is on screen, what the fake server was asked for
 * and what was handed on. Most tests take the same path: set up a MainWindowRig and its overrides,
 * call startBound, open a chat, sheet or page, wait for a condition while events run, then find
 * items by name and read their properties. The server both answers and records, so network
 * behaviour is checked by counting requests. The last test does without the rig and puts one
 * picture straight into a bare window.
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
#include "core/i18n/app_i18n.h"
#include "core/media/image_loader.h"
#include "core/util/app_paths.h"
#include "core/platform/time_providers.h"
#include "core/ui/overlay_presenter.h"
#include "features/message_media/file_preview.h"
#include "core/ui/notice_bus.h"
#include "features/message_media/media_picture.h"
#include "features/message_media/video_preview_model.h"
#include "png_fixture.h"
#include "recording_media_saver.h"
#include "shown_items.h"
#include "test_video.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QImage>
#include <QJsonArray>
#include <QTest>
#include <cmath>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Counts by exact path over everything the server has recorded so far, whatever the answer was.
// Each test builds its own rig and so starts with a fresh record, but a test that wants the
// requests of one step has to take the count before it and compare.
int requestsFor(const FakeMessagingServer& server, const QString& path)
{
    int n = 0;
    for (const RecordedRequest& r : server.requests())
        n += r.path == path ? 1 : 0;
    return n;
}

// Gives the index that chooseAction takes. Dividers keep their place in the numbering but are not
// matched, the first of several equal contents wins, and -1 means the message is not in the model.
// The index goes stale when rows are added or removed, so look it up right before use.
int rowOfContent(ChatViewModel* model, const QString& content)
{
    const QList<ChatRow>& rows = model->items()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The divider check has to come first: a divider is a row without a message of its own to
        // match, and it must not answer a search by content.
        if (!rows.at(i).divider && rows.at(i).message.content == content)
            return int(i);
    }
    return -1;
}

// Taps an item of the window at its centre, once its layout has settled (a
// bottom sheet is sized by its content over more than one polish).
void tap(QQuickItem* item)
{
    // A failing QVERIFY returns from this helper, not from the test that called it. The failure is
    // recorded, but the test runs on with the tap not made, so look at the first failure reported.
    QVERIFY(tapItem(item));
}

// A picture that records whether it gave the scene graph a node at its last
// update: a painted item's node is a canvas of the item's whole size.
class NodeProbe : public MediaPicture {
public:
    // Tells about the last update alone and starts out false, so false by itself could also mean
    // that the item was not painted yet. Read it together with updates.
    bool hasNode = false;
    int updates = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override
    {
        // The base class decides whether there is a node and deals with the old one. Its result
        // must be returned unchanged, because the scene graph takes the returned pointer as the
        // item's node from then on. This may run on the render thread, but the GUI thread is
        // blocked meanwhile, so the plain fields can be read after a grab without a lock.
        QSGNode* node = MediaPicture::updatePaintNode(oldNode, data);
        hasNode = node != nullptr;
        ++updates;
        return node;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. Rig, server and models are locals of each
// slot, so tests pass nothing to one another and a single one can be run alone.
class TestMessageMediaScreens : public QObject {
    Q_OBJECT

private slots:
    // Every kind of content, from someone else and from oneself, in a tall
    // window so that every row is laid out: each view shows; one picture
    // address goes over the network once however many views show it; a 404
    // and a peer's local address end in the broken box without reading
    // anything.
    void everyKindShows_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone-500") << false << 500;
        QTest::newRow("desktop-frame-1200") << true << 1200;
    }
    void everyKindShows()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = desktop;
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.ann, {rig.ann, rig.bob, rig.carol});
        QVERIFY(rig.startBound(width));
        // Replies are set for these two pictures and not for missing.png, which is how that
        // address comes to fail. The widths of 400 and 96 differ so that the decoding check
        // further down can tell the picture from the sticker.
        rig.server.setReply(QStringLiteral("/img/a.png"),
                            FakeReply::raw(200, pngOf(QColor(0x4A, 0x90, 0xD9), {400, 300}), "image/png"));
        rig.server.setReply(QStringLiteral("/img/sticker.png"),
                            FakeReply::raw(200, pngOf(QColor(0xF5, 0xA6, 0x23), {96, 96}), "image/png"));
        const QString picture = rig.server.url(QStringLiteral("/img/a.png")).toString();
        const QString missing = rig.server.url(QStringLiteral("/img/missing.png")).toString();
        const QString sticker = rig.server.url(QStringLiteral("/img/sticker.png")).toString();
        const QString video = rig.server.url(QStringLiteral("/media/clip.mp4")).toString();
        const QString voice = rig.server.url(QStringLiteral("/media/voice.m4a")).toString();

        FakeChatState::Post post;
        // The messages are not pushed one by one. They are gathered in posted and handed to
        // rig.store together, before the chat is opened.
        post.push = false;
        QList<FakeChatState::Message> posted;
        const auto add = [&](const QString& from, const QString& type, const QString& content,
                             const QJsonObject& ext = {}) {
            post.type = type;
            post.ext = ext;
            // Moving the clock on by a second before each post gives every message a later time
            // than the one before, so their order does not hang on how ties are broken.
            rig.harness.clock().setNowMs(rig.harness.clock().nowMs() + 1000);
            if (auto m = rig.chat.postMessage(from, group, content, post))
                posted.append(*m);
        };
        add(rig.bob, "image", picture, {{"width", 400}, {"height", 300}});
        add(rig.ann, "image", picture, {{"width", 300}, {"height", 600}});
        add(rig.bob, "image", missing, {{"width", 400}, {"height", 300}});
        add(rig.carol, "image", "file:///etc/passwd", {{"width", 400}, {"height", 300}});
        add(rig.bob, "emoji", sticker);
        // 3725 seconds is 1 x 3600 + 2 x 60 + 5, which the list must show as 1:02:05. The next
        // video has a duration of 0 and must show no duration at all.
        add(rig.bob, "video", video,
            {{"poster", picture}, {"duration", 3725}, {"width", 1920}, {"height", 1080}});
        add(rig.ann, "video", video, {{"duration", 0}});
        add(rig.bob, "voice", voice, {{"duration", 10}});
        // The added query makes this a different address from Bob's voice message while the path
        // stays the same.
        add(rig.ann, "voice", voice + "?2", {{"duration", 3}});
        add(rig.bob, "file", rig.server.url(QStringLiteral("/files/Report.PDF")).toString(),
            {{"name", "Quarterly Report.PDF"}, {"size", 1536}});
        // The name is over 300 characters long and the size comes as a string, where the file
        // before it has a number. The address has no extension, so the badge can come from the
        // name alone.
        add(rig.ann, "file", rig.server.url(QStringLiteral("/files/notes")).toString(),
            {{"name", QString(300, QLatin1Char('n')) + ".markdown"}, {"size", "2048"}});
        add(rig.carol, "location", "Harbour Café", {{"address", "1 Quay Street, Old Town"}});
        add(rig.bob, "contact", "", {{"displayName", "Dora Lin"}, {"avatar", picture}, {"userId", "u9"}});
        add(rig.bob, "webrtc", "Video call 00:42", {{"type", 1}});
        add(rig.ann, "webrtc", "Call ended 01:05", {{"type", 0}});
        // A group call's record, longer than the row of a phone-wide window.
        add(rig.ann, "webrtc", "Group voice call ended, duration 01:02:03", {{"type", 0}});
        add(rig.bob, "melodeck", "",
            {{"name", "A song with a rather long name that needs two lines"}, {"singer", "Ann Lee"},
             {"cover", picture}, {"songId", 7}, {"audioUrl", voice}});
        // Without any details the message must still get a music card, not the unsupported view:
        // the table below expects two cards.
        add(rig.ann, "melodeck", "", {});
        add(rig.carol, "news", "",
            {{"title", "Chips get faster again"}, {"source", "ithome"}, {"image", picture},
             {"published", "2023-11-14T20:00:00Z"}});
        // These last two types have no view of their own and make up the two unsupported bubbles
        // counted below.
        add(rig.bob, "money", "5");
        add(rig.ann, "diy", "x");
        QVERIFY(rig.store(posted, group));
        QVERIFY(rig.openChat(group));
        rig.window()->resize(width, 6000);
        QVERIFY(rig.runUntil([&] {
            return shownItems(rig.chatList(), QStringLiteral("messageMedia")).size() == posted.size();
        }));
        // Every picture has arrived or failed.
        QVERIFY(rig.runUntil([&] {
            // A failed picture has left Loading just as a finished one has, so this wait also ends
            // for the missing and refused addresses. Without it the checks below could meet
            // pictures that are still on their way.
            for (QQuickItem* image : shownItems(rig.chatList(), QStringLiteral("mediaImage"))) {
                if (image->property("status").toInt() == MediaPicture::Loading)
                    return false;
            }
            return true;
        }));
        rig.settle();

        // The counts add up to 21, the number of add calls above, so a message shown by the wrong
        // view upsets two entries. The four image bubbles include the two broken ones, which keep
        // their bubble. Adding a message above means raising a count here.
        const QList<QPair<QString, int>> views{
            {"imageBubble", 4},    {"stickerBubble", 1}, {"videoBubble", 2},
            {"voiceBubble", 2},    {"fileBubble", 2},    {"locationBubble", 1},
            {"contactBubble", 1},  {"callBubble", 3},    {"musicCardBubble", 2},
            {"newsCardBubble", 1}, {"unsupportedBubble", 2}};
        for (const auto& [name, count] : views)
            QVERIFY2(shownItems(rig.chatList(), name).size() == count,
                     qPrintable(name + QStringLiteral(" ") +
                                QString::number(shownItems(rig.chatList(), name).size())));

        // Each picture is decoded at the size it is shown at: it covers its
        // box with one side at the box's, and a 400 x 300 file in a smaller
        // box is decoded smaller.
        int scaledDown = 0;
        for (QQuickItem* image : shownItems(rig.chatList(), QStringLiteral("mediaImage"))) {
            // The item found by name is a wrapper, and the MediaPicture that decodes and paints
            // sits inside it. The broken ones are passed over next, since they have no decoded
            // size to compare.
            auto* picture = image->findChild<MediaPicture*>();
            QVERIFY(picture);
            if (picture->status() != MediaPicture::Ready)
                continue;
            const QSizeF natural = picture->naturalSize();
            // Layout widths can be fractions while a decoded picture has whole pixels, hence the
            // rounding up and the one pixel of slack. One fitting side is enough, because a
            // picture that covers its box may stick out on the other: a 400 x 300 file covering a
            // 150 x 200 box is decoded at about 267 x 200, where the height fits and the width
            // does not.
            const QSizeF shown(std::ceil(picture->width()), std::ceil(picture->height()));
            QVERIFY2(natural.width() <= shown.width() + 1 || natural.height() <= shown.height() + 1,
                     qPrintable(QStringLiteral("%1x%2 shown at %3x%4")
                                    .arg(natural.width()).arg(natural.height())
                                    .arg(shown.width()).arg(shown.height())));
            // A width of 96 is the sticker at its full size and proves nothing, so it is left out.
            // The count must end above zero, which also catches a run in which no picture became
            // ready and the loop compared nothing.
            if (natural.width() < 400 && natural.width() != 96)
                ++scaledDown;
        }
        QVERIFY(scaledDown > 0);

        // The 404 and the peer's local file are broken; the rest show.
        int broken = 0;
        // Counts bubbles, not boxes: a bubble adds one however many broken boxes are found inside
        // it.
        for (QQuickItem* image : shownItems(rig.chatList(), QStringLiteral("imageBubble")))
            broken += shownItems(image, QStringLiteral("brokenMediaBox")).isEmpty() ? 0 : 1;
        QCOMPARE(broken, 2);
        // Six views show this address and share its requests (the loader's
        // own test pins one request for loads under way at once).
        QVERIFY(requestsFor(rig.server, QStringLiteral("/img/a.png")) < 6);
        // One message shows this address, so exactly one request means that the failed load was
        // not repeated.
        QCOMPARE(requestsFor(rig.server, QStringLiteral("/img/missing.png")), 1);
        // The video is never fetched in the list.
        QCOMPARE(requestsFor(rig.server, QStringLiteral("/media/clip.mp4")), 0);

        // Every call record is read to its end, on as many lines as it
        // takes, inside its bubble.
        for (QQuickItem* bubble : shownItems(rig.chatList(), QStringLiteral("callBubble"))) {
            // value(0) gives null for an empty list, where at(0) would assert, so a bubble without
            // its text ends in an ordinary test failure.
            QQuickItem* text = shownItems(bubble, QStringLiteral("callText")).value(0);
            QVERIFY(text);
            QVERIFY2(!text->property("truncated").toBool(),
                     qPrintable(text->property("text").toString()));
            // The text's rectangle is moved into the bubble's coordinates before comparing, since
            // the two items need not share a parent. This catches a text that is complete but runs
            // over the edge, which the truncated check cannot see.
            const QRectF inBubble = text->mapRectToItem(bubble, QRectF(0, 0, text->width(), text->height()));
            QVERIFY(QRectF(0, 0, bubble->width(), bubble->height()).contains(inBubble));
        }

        // The badges are sorted so that the comparison does not rest on the order in which items
        // are found. MARK is the first four letters of the markdown extension in upper case.
        QStringList badges;
        for (QQuickItem* badge : shownItems(rig.chatList(), QStringLiteral("fileBadgeText")))
            badges.append(badge->property("text").toString());
        badges.sort();
        QCOMPARE(badges, (QStringList{"MARK", "PDF"}));
        QStringList durations;
        for (QQuickItem* text : shownItems(rig.chatList(), QStringLiteral("videoDuration")))
            durations.append(text->property("text").toString());
        // Comparing the whole list also proves that the video with a duration of 0 added no label.
        QCOMPARE(durations, QStringList{"1:02:05"});
        QStringList unsupported;
        for (QQuickItem* text : shownItems(rig.chatList(), QStringLiteral("unsupportedText")))
            unsupported.append(text->property("text").toString());
        unsupported.sort();
        QCOMPARE(unsupported, (QStringList{"Custom", "Unsupported message"}));

        const QString shot = desktop ? QStringLiteral("media-1200") : QStringLiteral("media-500");
        // The window shrinks only after the counting is done, because a list need not keep rows
        // that fall outside its view. Offset 0 is the newest end of the chat and the top is the
        // oldest, as the names of the two shots show.
        rig.window()->resize(width, 1600);
        rig.settle();
        rig.scrollToOffset(0);
        rig.settle();
        rig.saveShot(shot + QStringLiteral("-newest"));
        rig.scrollToTop();
        rig.settle();
        rig.saveShot(shot + QStringLiteral("-oldest"));
    }

    // Forwarding from a group: the picker leaves the group out, marks the
    // other group, keeps the order of choosing, and the request carries the
    // chosen ids in that order.
    void forwardingGoesOutWithTheChosenIds()
    {
        MainWindowRig rig;
        rig.addPeople();
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.ann, {rig.ann, rig.bob, rig.carol});
        const QString other =
            rig.chat.addGroup(QStringLiteral("Others"), rig.bob, {rig.ann, rig.bob});
        // Bob and Carol become friends of Ann besides sharing the group with her, because the
        // picker offers friends and groups, not the members of the group forwarded from.
        rig.chat.addFriends(rig.ann, rig.bob);
        rig.chat.addFriends(rig.ann, rig.carol);
        QVERIFY(rig.startBound(500));
        FakeChatState::Post post;
        post.push = false;
        auto sent = rig.chat.postMessage(rig.bob, group, QStringLiteral("pass this on"), post);
        QVERIFY(sent);
        QVERIFY(rig.store({*sent}, group));
        QVERIFY(rig.openChat(group));
        ChatViewModel* model = rig.chatModel();
        const int row = rowOfContent(model, QStringLiteral("pass this on"));
        QVERIFY(row >= 0);
        model->chooseAction(row, QStringLiteral("forward"));

        QQuickItem* sheet = nullptr;
        // The sheet can be up before its rows, which wait for the friend list's reply, so the wait
        // asks for at least one row as well.
        QVERIFY(rig.runUntil([&] {
            sheet = shownItem(rig.window(), QStringLiteral("forwardPicker"));
            return sheet && !shownItems(sheet, QStringLiteral("forwardPickerRow")).isEmpty();
        }));
        QStringList labels;
        for (QQuickItem* r : shownItems(sheet, QStringLiteral("forwardPickerRow")))
            labels.append(r->property("label").toString());
        // Friends come first and groups after them, a group carrying its mark in full-width
        // brackets. Team, the group the message comes from, must not be here.
        QCOMPARE(labels, (QStringList{"Bob", "Carol", "Others（Groups）"}));
        QCOMPARE(shownItem(sheet, QStringLiteral("forwardPickerCount"))->property("text").toString(),
                 QStringLiteral("Selected 0 / 5"));
        rig.saveShot(QStringLiteral("forward-picker-500"));

        // Index 2 is Others and index 1 is Carol, so they are chosen against their order on
        // screen. That way the order in the request can come from the order of tapping and not
        // from the list.
        const QList<QQuickItem*> rows = shownItems(sheet, QStringLiteral("forwardPickerRow"));
        tap(rows.at(2));
        tap(rows.at(1));
        rig.settle();
        QCOMPARE(shownItem(sheet, QStringLiteral("forwardPickerCount"))->property("text").toString(),
                 QStringLiteral("Selected 2 / 5"));
        // Notes how many requests were made before the tap, so that the search afterwards starts
        // from there.
        const int mark = rig.server.requests().size();
        tap(shownItem(sheet, QStringLiteral("forwardPickerComplete")));
        QVERIFY(rig.runUntil(
            [&] { return !rig.requestsSince(mark, u"/enterprise/im/forwardMessage").isEmpty(); }));
        const QJsonObject body =
            rig.requestsSince(mark, u"/enterprise/im/forwardMessage").first().jsonObject();
        // Group ids and user ids travel in the same user_ids array, here the group first because
        // it was tapped first.
        QCOMPARE(body.value("user_ids").toArray(), (QJsonArray{other, rig.carol}));
        QCOMPARE(body.value("msg_id").toString(), sent->msgId);
        rig.stop();
    }

    // A friend list that fails leaves nothing to choose; completing only
    // toasts and the sheet stays.
    void aFailedFriendListOffersNobody()
    {
        MainWindowRig rig;
        rig.addPeople();
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.ann, {rig.ann, rig.bob, rig.carol});
        rig.chat.addFriends(rig.ann, rig.bob);
        QVERIFY(rig.startBound(500));
        FakeChatState::Post post;
        post.push = false;
        auto sent = rig.chat.postMessage(rig.bob, group, QStringLiteral("hello"), post);
        QVERIFY(sent);
        QVERIFY(rig.store({*sent}, group));
        QVERIFY(rig.openChat(group));
        // Set after the chat is open and right before forwarding, so that a friend list asked for
        // while the window starts cannot use up the one refusal.
        rig.chat.refuseNextReply(u"/enterprise/im/getFriendList", QStringLiteral("busy"));
        ChatViewModel* model = rig.chatModel();
        // Waiting for the row keeps -1 from being passed to chooseAction below.
        QVERIFY(rig.runUntil([&] { return rowOfContent(model, QStringLiteral("hello")) >= 0; }));
        model->chooseAction(rowOfContent(model, QStringLiteral("hello")), QStringLiteral("forward"));
        QQuickItem* sheet = nullptr;
        // Waits for the notice that there is nobody to choose. Having no rows would not do as the
        // condition, since that is just as true while the list is still loading.
        QVERIFY(rig.runUntil([&] {
            sheet = shownItem(rig.window(), QStringLiteral("forwardPicker"));
            QQuickItem* empty = sheet ? shownItem(sheet, QStringLiteral("forwardPickerEmpty")) : nullptr;
            return empty && empty->isVisible();
        }));
        tap(shownItem(sheet, QStringLiteral("forwardPickerComplete")));
        rig.settle();
        QVERIFY(rig.toasts.contains(QStringLiteral("Choose who to send it to")));
        // Looked up again from the window after the events have run, so a sheet that was closed by
        // the tap would be noticed.
        QVERIFY(shownItem(rig.window(), QStringLiteral("forwardPicker")));
        rig.stop();
    }

    // The file sheet: both ways for a document, only online for audio; a
    // tap answers the way, close answers nothing.
    void theFileSheetOffersItsWays_data()
    {
        // The column tapped is an index among the choices on show, while answer is the number of
        // the enum value. They differ for audio: its one choice has index 0 but answers 1, the
        // online way, because the local way is not offered.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("choices");
        QTest::addColumn<int>("tapped"); // -1 close
        QTest::addColumn<int>("answer"); // -1 nothing
        QTest::addColumn<int>("width"); // 1200: the desktop frame
        // The quotation marks in the name must reach the title unchanged.
        QTest::newRow("pdf-local") << "Plan \"final\".pdf" << "Plan \"final\".pdf" << 2 << 0 << 0
                                   << 500;
        // The extension is in upper case, so this row also proves that audio is recognised
        // whatever the case.
        QTest::newRow("mp3-online") << "song.MP3" << "song.MP3" << 1 << 0 << 1 << 500;
        QTest::newRow("no-name-closed") << "" << "Open file" << 2 << -1 << -1 << 500;
        QTest::newRow("pdf-local-desktop") << "Plan \"final\".pdf" << "Plan \"final\".pdf" << 2 << 0
                                           << 0 << 1200;
    }
    void theFileSheetOffersItsWays()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(int, choices);
        QFETCH(int, tapped);
        QFETCH(int, answer);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        // Of the widths in the table, 500 gives the phone form and 1200 the desktop form.
        rig.desktop = width >= 900;
        QVERIFY(rig.startBound(width));
        WindowContainer& c = rig.main->container();
        // The function given to the sheet refers to this presenter. It is declared before the
        // probe and therefore destroyed after it, and that order must stay.
        OverlayPresenter presenter(c.read(appI18nProvider), c.read(schedulerProvider));
        presenter.setDesktopFeatures(rig.desktop);
        Message file;
        file.type = QStringLiteral("file");
        file.content = QStringLiteral("https://cdn.example/f/x");
        file.ext = QJsonObject{{"name", name}};
        // An address ending in a slash has no file name to offer in place of the missing one, so
        // the title has to fall back to "Open file".
        if (name.isEmpty())
            file.content = QStringLiteral("https://cdn.example/");
        auto probe = TaskProbe(showFilePreviewSheet(
            rig.window()->contentItem(), file,
            [&presenter](QQuickItem* context, QQmlComponent* content) {
                return presenter.showAppSheet(context, content, Qt::white);
            }));
        QQuickItem* sheet = nullptr;
        // The number of choices is part of the condition, so a wrong number shows up as this wait
        // running out.
        QVERIFY(rig.runUntil([&] {
            sheet = shownItem(rig.window(), QStringLiteral("filePreviewSheet"));
            return sheet && shownItems(sheet, QStringLiteral("filePreviewChoice")).size() == choices;
        }));
        rig.settle();
        QCOMPARE(shownItem(sheet, QStringLiteral("filePreviewTitle"))->property("text").toString(), title);
        // The two rows that answer 0 have different widths, so their shots get different names and
        // do not overwrite each other.
        if (answer == 0)
            rig.saveShot(QStringLiteral("file-sheet-%1").arg(width));
        tap(tapped < 0 ? shownItem(sheet, QStringLiteral("filePreviewClose"))
                       : shownItems(sheet, QStringLiteral("filePreviewChoice")).at(tapped));
        QVERIFY(rig.runUntil([&] { return probe.done(); }));
        // An empty optional means closed without a choice and is turned into the table's -1.
        const std::optional<FilePreviewChoice> chosen = probe.value();
        QCOMPARE(chosen ? int(*chosen) : -1, answer);
        rig.stop();
    }

    // The picture viewer pushed over the window: the picture asked for is on
    // screen with its counter; a broken one shows the broken box.
    void thePicturePreviewOpensAtItsIndex()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startBound(500));
        rig.server.setReply(QStringLiteral("/img/a.png"),
                            FakeReply::raw(200, pngOf(QColor(0x4A, 0x90, 0xD9), {400, 300}), "image/png"));
        // The working picture comes second, so a viewer that ignored the index would open on the
        // missing one. The index counts from 0 and the counter from 1: index 1 of two pictures
        // reads "2 / 2".
        const QStringList refs{rig.server.url(QStringLiteral("/img/missing.png")).toString(),
                               rig.server.url(QStringLiteral("/img/a.png")).toString()};
        rig.router().pushPage(QStringLiteral("ImagePreviewPage"),
                              {{"refs", refs}, {"index", 1}});
        QQuickItem* page = nullptr;
        QVERIFY(rig.runUntil([&] {
            page = shownItem(rig.window(), QStringLiteral("imagePreviewPage"));
            return page && requestsFor(rig.server, QStringLiteral("/img/a.png")) == 1;
        }));
        rig.settle();
        QCOMPARE(shownItem(page, QStringLiteral("imagePreviewCounter"))->property("text").toString(),
                 QStringLiteral("2 / 2"));
        QCOMPARE(shownItem(page, QStringLiteral("imagePreviewPager"))->property("currentIndex").toInt(), 1);
        rig.saveShot(QStringLiteral("image-preview-500"));
        rig.stop();
    }
    // The video page plays a video from the network: the position moves, a
    // tap pauses (the play icon shows), save hands the address and name to
    // the saver, and the player goes with the page.
    void theVideoPreviewPlays()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("clip.webm"));
        QVERIFY(writeTestVideo(file, 8));
        QFile video(file);
        QVERIFY(video.open(QIODevice::ReadOnly));
        MainWindowRig rig;
        rig.addPeople();
        RecordingMediaSaver saver;
        // Set before startBound, so the overrides are in place before the page asks for either
        // provider. The saver goes in by reference, which lets the test read its calls afterwards,
        // and playing without audio output keeps the test from needing a sound device.
        rig.windowSetup = [&saver](WindowContext& w) {
            w.container().overrideInstance<MediaSaver>(mediaSaverProvider, saver);
            w.container().overrideValue(videoPreviewAudioProvider,
                                        AudioOutputSetting{.kind = AudioOutputSetting::Kind::none});
        };
        QVERIFY(rig.startBound(500));
        rig.server.setReply(QStringLiteral("/media/clip.webm"),
                            FakeReply::raw(200, video.readAll(), "video/webm"));
        const QString address = rig.server.url(QStringLiteral("/media/clip.webm")).toString();
        rig.router().pushPage(QStringLiteral("VideoPreviewPage"),
                              {{"url", address}, {"name", "holiday.webm"}});
        QQuickItem* page = nullptr;
        VideoPreviewModel* model = nullptr;
        // The video plays in real time: a second of it is waited for as such.
        QVERIFY(QTest::qWaitFor([&] {
            // Page and model are looked up afresh on each round, and either may be missing at
            // first. A position beyond 1000 ms proves that the video is moving, which ready alone
            // would not. The wait gives up after 20 seconds.
            page = shownItem(rig.window(), QStringLiteral("videoPreviewPage"));
            model = page ? qobject_cast<VideoPreviewModel*>(
                               page->property("model").value<QObject*>())
                         : nullptr;
            return model && model->ready() && model->position() > 1000;
        }, 20000));
        QVERIFY(shownItem(page, QStringLiteral("videoPreviewProgress")));
        QVERIFY(!shownItem(page, QStringLiteral("videoPreviewError")));
        QVERIFY(model->duration() > 0);
        rig.saveShot(QStringLiteral("video-preview-500"));
        // Resizing while the video plays takes the page through its wide layout without opening it
        // again.
        rig.window()->resize(1200, 800);
        rig.settle();
        rig.saveShot(QStringLiteral("video-preview-1200"));

        tap(shownItem(page, QStringLiteral("videoPreviewFrame")));
        QVERIFY(rig.runUntil([&] { return !model->playing(); }));
        QVERIFY(shownItem(page, QStringLiteral("videoPreviewPlayIcon")));
        tap(shownItem(page, QStringLiteral("videoPreviewSave")));
        // The toast marks the end of the save, so the saver's record is complete by the time it is
        // compared.
        QVERIFY(rig.runUntil([&] { return !rig.toasts.isEmpty(); }));
        // The whole list is compared, so a second save from one tap would fail here too.
        QCOMPARE(saver.calls, QStringList{"video " + address + " holiday.webm"});
        QCOMPARE(rig.toasts, QStringList{"Saved to the gallery"});

        // A QPointer turns null when its object is deleted, which is how the test sees the player
        // go. It must be checked as set first, or the wait after closing would pass at once
        // without proving anything.
        const QPointer<QMediaPlayer> player = model->player();
        QVERIFY(player);
        tap(shownItem(page, QStringLiteral("videoPreviewClose")));
        QVERIFY(rig.runUntil([&] { return player.isNull(); }));
        rig.stop();
    }

    // A save whose download's reply went without any answer frees the
    // button, says nothing, and the next tap saves.
    void aVideoSaveThatBrokeOffFreesTheButton()
    {
        MainWindowRig rig;
        rig.addPeople();
        RecordingMediaSaver saver;
        // The closed gate holds the save under way long enough for saving() to be seen, and
        // brokenOff then lets it end without an answer.
        saver.gate.open = false;
        saver.brokenOff = true;
        rig.windowSetup = [&saver](WindowContext& w) {
            w.container().overrideInstance<MediaSaver>(mediaSaverProvider, saver);
            w.container().overrideValue(videoPreviewAudioProvider,
                                        AudioOutputSetting{.kind = AudioOutputSetting::Kind::none});
        };
        QVERIFY(rig.startBound(500));
        // The page cannot play this address, but the save button is there all the same. The save
        // goes to the recording saver, so the test needs no video and no reply from the server.
        const QString address = QStringLiteral("smb://host/share/clip.webm");
        rig.router().pushPage(QStringLiteral("VideoPreviewPage"),
                              {{"url", address}, {"name", "clip.webm"}});
        QQuickItem* page = nullptr;
        VideoPreviewModel* model = nullptr;
        QVERIFY(rig.runUntil([&] {
            page = shownItem(rig.window(), QStringLiteral("videoPreviewPage"));
            model = page ? qobject_cast<VideoPreviewModel*>(
                               page->property("model").value<QObject*>())
                         : nullptr;
            return model && shownItem(page, QStringLiteral("videoPreviewSave"));
        }));
        tap(shownItem(page, QStringLiteral("videoPreviewSave")));
        // Saving must be seen to begin before the gate opens. Otherwise the wait for it to end
        // could be met before the tap had any effect.
        QVERIFY(rig.runUntil([&] { return model->saving(); }));
        saver.gate.release();
        QVERIFY(rig.runUntil([&] { return !model->saving(); }));
        QVERIFY(rig.toasts.isEmpty());

        // The gate stays open from here on, so the second save runs through to its toast.
        saver.brokenOff = false;
        tap(shownItem(page, QStringLiteral("videoPreviewSave")));
        QVERIFY(rig.runUntil([&] { return !rig.toasts.isEmpty(); }));
        // Both taps reached the saver, while the one toast belongs to the second.
        QCOMPARE(saver.calls.size(), 2);
        QCOMPARE(rig.toasts, QStringList{"Saved to the gallery"});
        rig.stop();
    }

    // An address that cannot play shows the error box and no bar, never a
    // player on a peer's local path; a tap tries again.
    void aVideoThatCannotPlayShowsTheErrorBox_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("requestsPerTry");
        QTest::newRow("404") << "/media/missing.webm" << 1;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("peer-file") << "file:///etc/passwd" << 0;
        QTest::newRow("smb") << "smb://host/share/clip.webm" << 0;
    }
    void aVideoThatCannotPlayShowsTheErrorBox()
    {
        QFETCH(QString, address);
        QFETCH(int, requestsPerTry);
        MainWindowRig rig;
        rig.addPeople();
        rig.windowSetup = [](WindowContext& w) {
            w.container().overrideValue(videoPreviewAudioProvider,
                                        AudioOutputSetting{.kind = AudioOutputSetting::Kind::none});
        };
        QVERIFY(rig.startBound(500));
        // A value starting with a slash is a path on the fake server, whose full address is known
        // only once the rig runs. The other values go to the page as they stand.
        const QString url = address.startsWith(u'/') ? rig.server.url(address).toString() : address;
        rig.router().pushPage(QStringLiteral("VideoPreviewPage"), {{"url", url}});
        QQuickItem* page = nullptr;
        // The video plays in real time: a second of it is waited for as such.
        QVERIFY(QTest::qWaitFor([&] {
            page = shownItem(rig.window(), QStringLiteral("videoPreviewPage"));
            return page && shownItem(page, QStringLiteral("videoPreviewError"));
        }));
        rig.settle();
        QVERIFY(!shownItem(page, QStringLiteral("videoPreviewProgress")));
        QVERIFY(shownItem(page, QStringLiteral("videoPreviewSave")));
        const QString path = address.startsWith(u'/') ? address : QStringLiteral("/none");
        // The player may ask more than once in a single try, so the count is reduced to whether
        // there was any request. Rows that must not touch the server are counted under a path that
        // nothing here asks for.
        QCOMPARE(requestsFor(rig.server, path) > 0 ? 1 : 0, requestsPerTry);
        const int before = requestsFor(rig.server, path);
        if (QTest::currentDataTag() == QByteArray("404"))
            rig.saveShot(QStringLiteral("video-preview-error-500"));
        // The tap retries: the spinner, then the same failure again.
        auto* model = qobject_cast<VideoPreviewModel*>(page->property("model").value<QObject*>());
        // The model has already failed once, so failed() is true before the tap. The spy must be
        // set up first, so that the wait below also asks for a change made since then.
        QSignalSpy changes(model, &VideoPreviewModel::changed);
        tap(page);
        QVERIFY(rig.runUntil([&] { return !changes.isEmpty() && model->failed(); }));
        // For the 404 row the count must rise by at least one above the count taken before the
        // tap. For the others the condition is 0 >= 0 and holds at once.
        QVERIFY(rig.runUntil([&] { return requestsFor(rig.server, path) >= before + requestsPerTry; }));
        rig.stop();
    }

    // The page goes before the video answers: the player goes with it.
    void closingBeforeReadyReleasesThePlayer()
    {
        MainWindowRig rig;
        rig.addPeople();
        rig.windowSetup = [](WindowContext& w) {
            w.container().overrideValue(videoPreviewAudioProvider,
                                        AudioOutputSetting{.kind = AudioOutputSetting::Kind::none});
        };
        QVERIFY(rig.startBound(500));
        // The reply is held back, so the request arrives but the video cannot become ready until
        // the test lets it go.
        rig.server.setReply(QStringLiteral("/media/slow.webm"),
                            FakeReply::raw(200, QByteArray(64, 'x'), "video/webm").heldUntilReleased());
        rig.router().pushPage(QStringLiteral("VideoPreviewPage"),
                              {{"url", rig.server.url(QStringLiteral("/media/slow.webm")).toString()}});
        QPointer<QMediaPlayer> player;
        QVERIFY(rig.runUntil([&] {
            QQuickItem* page = shownItem(rig.window(), QStringLiteral("videoPreviewPage"));
            auto* model = page ? qobject_cast<VideoPreviewModel*>(
                                     page->property("model").value<QObject*>())
                               : nullptr;
            // Waiting for both the player and its request makes sure that the page is left in the
            // middle of a load, not before it began.
            player = model ? model->player() : nullptr;
            return player && requestsFor(rig.server, QStringLiteral("/media/slow.webm")) > 0;
        }));
        QVERIFY(shownItem(rig.window(), QStringLiteral("videoPreviewSpinner")));
        rig.router().pop();
        QVERIFY(rig.runUntil([&] { return player.isNull(); }));
        // The held reply goes out after the player is gone, and settling lets its events run, so
        // anything still waiting for that answer would be touched here.
        rig.server.releaseHeld();
        rig.settle();
        rig.stop();
    }

    // A picture holds a canvas only while it has a picture to paint: an
    // empty one (a chat without a background covers the whole list) or a
    // failed one has none, a shown one has one, and clearing it lets it go.
    void aPictureHoldsACanvasOnlyWhileItShowsOne_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("status");
        QTest::newRow("nothing to show") << QString() << int(MediaPicture::Empty);
        QTest::newRow("a refused address")
            << QStringLiteral("ftp://x.example/a.png") << int(MediaPicture::Failed);
        // The word own stands for a picture file that the test writes itself, since its path lies
        // in a temporary folder made at run time.
        QTest::newRow("a picture") << QStringLiteral("own") << int(MediaPicture::Ready);
    }
    void aPictureHoldsACanvasOnlyWhileItShowsOne()
    {
        QFETCH(QString, source);
        QFETCH(int, status);
        QTemporaryDir root;
        AppPaths paths = AppPaths::under(root.path());
        // An empty result from prepare means that it worked. The folders must exist before the
        // picture can be written into one of them.
        QVERIFY(!paths.prepare().has_value());
        const QString own = QDir(paths.temp()).filePath(QStringLiteral("own.png"));
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(QColor(0x4A, 0x90, 0xD9)));
        // Closing writes out what is still buffered, so the loader finds the whole picture.
        file.close();
        // Declared before the window and the picture, so it is destroyed after both. The picture
        // holds a plain pointer to it.
        ImageLoader loader(paths, {});

        QQuickWindow window;
        window.resize(600, 400);
        window.show();
        NodeProbe picture;
        // Loader, permission for local files and size are all set before the source, so that the
        // load starts with everything it depends on. The picture is a local made after the window,
        // so it is destroyed first and leaves the window's item tree by itself.
        picture.setLoader(&loader);
        picture.setAllowLocal(true);
        picture.setSize({600, 400});
        picture.setParentItem(window.contentItem());
        picture.setSource(source == u"own" ? own : source);
        // An empty source passes at once because it has nothing to load. The other two rows end as
        // Failed or Ready.
        QVERIFY(runEventsUntil([&] { return picture.status() != MediaPicture::Loading; }));
        QCOMPARE(int(picture.status()), status);
        // A grab syncs the scene graph with the items, as a frame does.
        (void)window.grabWindow();
        // Proves that the item was updated at all, without which the missing node expected for the
        // empty and failed rows would mean nothing.
        QVERIFY(picture.updates > 0);
        QCOMPARE(picture.hasNode, status == MediaPicture::Ready);

        picture.setSource({});
        (void)window.grabWindow();
        // In the row with a picture the flag was true before, so it can be false now only if
        // another update ran and gave no node.
        QVERIFY(!picture.hasNode);
    }
};

// Supplies main with the application object that windows need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMessageMediaScreens)
#include "tst_message_media_screens.moc"
