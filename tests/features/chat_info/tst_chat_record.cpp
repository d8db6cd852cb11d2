/*
 * Checks the chat history page: first the plain function that decides what a tap on a message
 * opens, then the page itself with its pager, tabs, search, context sheet and taps. RecordRig adds
 * a searchable history to the chat information rig and reads the searches back from the recorded
 * requests. Messages are posted before the sign-in, and tests of an existing conversation with Bob
 * wait until it is stored before opening the page, because an unknown conversation sends the user
 * home. Loads are awaited by counting requests first and then watching for a new search and an
 * idle model.
 */
#include "chat_info_rig.h"
#include "fake_search_state.h"
#include "features/chat_info/chat_record_page_model.h"
#include "features/chat_info/record_content_tap.h"

#include <QSet>
#include "features/chat_info/group_settings_draft.h"

#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Fills in just the three fields that the tap rules are tested with; the rest of the message keeps
// its defaults.
Message messageOf(const QString& type, const QString& content, const QJsonObject& ext = {})
{
    Message m;
    m.type = type;
    m.content = content;
    m.ext = ext;
    return m;
}

// The chat information rig with the server's history search.
struct RecordRig : ChatInfoRig {
    // Takes the server, session and chat of the base, which are constructed before this member and
    // destroyed after it.
    FakeSearchState search{server, session, chat};

    void post(const QString& from, const QString& to, const QString& text,
              const QString& type = QStringLiteral("text"), const QJsonObject& ext = {})
    {
        FakeChatState::Post p;
        p.type = type;
        p.ext = ext;
        p.push = false;
        chat.postMessage(from, to, text, p);
    }

    // The group, and that many notes "note 1", "note 2", ... between Bob and
    // Ann, Bob first.
    void seedNotes(int count)
    {
        // Odd numbers come from Bob and even ones from Ann. With 25 notes Bob writes 13 and Ann
        // 12, and the last one is Bob's.
        seed(true, 1);
        for (int i = 1; i <= count; ++i)
            post(i % 2 ? bob : ann, i % 2 ? ann : bob, QStringLiteral("note %1").arg(i));
    }

    ChatRecordPageModel* openRecord(const QString& id, int isGroup)
    {
        // The route takes is_group as 0 or 1, and the number is passed on unchecked, so a test can
        // open a conversation under the wrong kind.
        router().push(QStringLiteral("/message/record?id=") + id + QStringLiteral("&is_group=") +
                      QString::number(isGroup));
        ChatRecordPageModel* model = nullptr;
        // Looks the page and its model up anew on each turn, as neither exists right after the
        // push. If the wait runs out before they appear, the result is null, which the callers
        // check.
        runUntil([&] {
            QQuickItem* page = inTop(QStringLiteral("chatRecordPage"));
            model = page ? qobject_cast<ChatRecordPageModel*>(
                               page->property("pageModel").value<QObject*>())
                         : nullptr;
            return model && !model->loading();
        });
        return model;
    }

    // The history searches sent since before.
    [[nodiscard]] QList<QJsonObject> searches(int before) const
    {
        QList<QJsonObject> out;
        // The path also takes requests without keywords. Those are no searches and are left out,
        // so counts made from this list concern the pager, the tabs and the search field.
        for (const RecordedRequest& r : server.requests())
            if (r.index >= before && r.path == u"/enterprise/im/getMessageList" &&
                r.json.toObject().contains(QStringLiteral("keywords")))
                out.append(r.json.toObject());
        return out;
    }

    // Clicks and waits for the page's next answer.
    bool clickAndLoad(ChatRecordPageModel* model, const QString& name)
    {
        // The count is taken before the click. Waiting for an idle model alone could succeed at
        // once, before the click's request had even been sent; a new search must be seen first.
        const int before = int(server.requests().size());
        return click(name) &&
               runUntil([&] { return !searches(before).isEmpty() && !model->loading(); });
    }

    [[nodiscard]] QString label(ChatRecordPageModel*)
    {
        // Reads the text that is drawn, so the label is checked as the user sees it and not as the
        // model counts it.
        return waitFor(QStringLiteral("chatRecordPageLabel"))->property("text").toString();
    }
    [[nodiscard]] bool arrow(const QString& name)
    {
        return waitFor(name)->property("enabled").toBool();
    }
};

} // namespace

class TestChatRecord : public QObject {
    Q_OBJECT

    FreshFolders folders_;

private slots:
    // Asks for new folders before every test and data row; a failure here keeps the test's body
    // from running.
    void init() { QVERIFY(folders_.next()); }

    // What a tap on a message's content opens, by its type.
    void theContentTapRouting_data()
    {
        // "tapped" is a position in the page built by the test, while "index" is a position in
        // "refs", the list of pictures handed to the preview. It is 0 when there are none.
        QTest::addColumn<int>("tapped");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("link");

        using Kind = RecordContentTap::Kind;
        // The images and stickers that have a link, in page order: positions 0, 2, 3 and 4. The
        // repeated a.png is kept, and the image without a link adds nothing.
        const QStringList pictures{"http://h/a.png", "http://h/s.gif", "http://h/a.png",
                                   "http://h/c.png"};
        // The page: 0 a.png, 1 text, 2 sticker s.gif, 3 a.png again, 4 c.png,
        // 5 an image without a link, 6 video, 7 video without a link,
        // 8 contact, 9 contact without a user, 10 file, 11 location,
        // 12 music card, 13 news card, 14 voice.
        QTest::newRow("the third picture") << 4 << int(Kind::Preview) << pictures << 3 << "";
        // Position 3 holds a.png, which stands third in the list, but the link is found at its
        // first place, so the index is 0. The row before it taps c.png, found at 3.
        QTest::newRow("a repeated link opens at its first place")
            << 3 << int(Kind::Preview) << pictures << 0 << "";
        QTest::newRow("a sticker") << 2 << int(Kind::Preview) << pictures << 1 << "";
        QTest::newRow("an image without a link") << 5 << int(Kind::None) << QStringList{} << 0 << "";
        QTest::newRow("text") << 1 << int(Kind::None) << QStringList{} << 0 << "";
        QTest::newRow("video") << 6 << int(Kind::Video) << QStringList{} << 0 << "http://h/v.mp4";
        QTest::newRow("video without a link") << 7 << int(Kind::None) << QStringList{} << 0 << "";
        // For a contact the link carries the user's id from ext, not an address; without an id
        // there is nothing to open.
        QTest::newRow("contact") << 8 << int(Kind::Contact) << QStringList{} << 0 << "42";
        QTest::newRow("contact without a user") << 9 << int(Kind::None) << QStringList{} << 0 << "";
        // For files, places, songs and news the result names the kind alone, and both the link and
        // the list stay empty.
        QTest::newRow("file") << 10 << int(Kind::File) << QStringList{} << 0 << "";
        QTest::newRow("location") << 11 << int(Kind::Location) << QStringList{} << 0 << "";
        QTest::newRow("music") << 12 << int(Kind::Music) << QStringList{} << 0 << "";
        QTest::newRow("news") << 13 << int(Kind::News) << QStringList{} << 0 << "";
        QTest::newRow("voice") << 14 << int(Kind::None) << QStringList{} << 0 << "";
    }
    void theContentTapRouting()
    {
        QFETCH(int, tapped);
        QFETCH(int, kind);
        QFETCH(QStringList, refs);
        QFETCH(int, index);
        QFETCH(QString, link);

        const QList<Message> page{
            messageOf("image", "http://h/a.png"),
            messageOf("text", "hello"),
            messageOf("emoji", "http://h/s.gif"),
            messageOf("image", "http://h/a.png"),
            messageOf("image", "http://h/c.png"),
            messageOf("image", ""),
            messageOf("video", "http://h/v.mp4"),
            messageOf("video", ""),
            messageOf("contact", "", {{"id", "42"}}),
            messageOf("contact", "", {}),
            messageOf("file", "http://h/f.pdf"),
            messageOf("location", "Park", {{"latitude", 1.5}, {"longitude", 2.5}}),
            messageOf("melodeck", "", {{"audioUrl", "http://h/s.mp3"}}),
            messageOf("news", "", {{"title", "T"}}),
            messageOf("voice", "http://h/v.m4a"),
        };
        // The whole page goes in beside the tapped message, because a picture's preview needs its
        // neighbours too.
        const RecordContentTap tap = recordContentTapOf(page.at(tapped), page);
        QCOMPARE(int(tap.kind), kind);
        QCOMPARE(tap.refs, refs);
        QCOMPARE(tap.index, index);
        QCOMPARE(tap.link, link);
    }

    // 28 hits page by 10: the pager, its arrows and the last page; a tab
    // goes back to page 1 and repeats nothing when chosen again; the stored
    // conversation's kind replaces the route's.
    void pagingAndTabs()
    {
        RecordRig rig;
        rig.seedNotes(25);
        // Three pictures on top of 25 notes make the 28 hits, and give the image tab a result of
        // its own to count.
        for (int i = 1; i <= 3; ++i)
            rig.post(rig.bob, rig.ann, QStringLiteral("http://127.0.0.1:9/p%1.png").arg(i),
                     QStringLiteral("image"));
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.runUntil([&] { return rig.stored(rig.bob).has_value(); }));
        const int before = int(rig.server.requests().size());
        // Opens Bob's conversation as if it were a group. The stored row knows better, so the
        // request below must say is_group 0.
        ChatRecordPageModel* model = rig.openRecord(rig.bob, 1);
        QVERIFY(model);
        const QList<QJsonObject> first = rig.searches(before);
        // Opening the page sends one search, not one for the route's kind and another for the
        // stored kind.
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0), (QJsonObject{{"toContactId", rig.bob},
                                          {"is_group", 0},
                                          {"type", "all"},
                                          {"keywords", ""},
                                          {"page", 1},
                                          {"limit", 10}}));
        // 28 hits at 10 a page need 3 pages, the last one holding 8.
        QCOMPARE(rig.label(model), QStringLiteral("1 / 3"));
        QVERIFY(!rig.arrow(QStringLiteral("chatRecordPrevious")));
        QVERIFY(rig.arrow(QStringLiteral("chatRecordNext")));
        QCOMPARE(model->rows()->rowCount(), 10);
        rig.saveShot(QStringLiteral("chat-record-500"));

        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordNext")));
        QCOMPARE(rig.label(model), QStringLiteral("2 / 3"));
        QVERIFY(rig.arrow(QStringLiteral("chatRecordPrevious")));
        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordNext")));
        QCOMPARE(rig.label(model), QStringLiteral("3 / 3"));
        QVERIFY(!rig.arrow(QStringLiteral("chatRecordNext")));
        QCOMPARE(model->rows()->rowCount(), 8);

        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordTab_image")));
        QCOMPARE(rig.searches(before).last().value(QStringLiteral("type")), QJsonValue("image"));
        // The pager stood at page 3. Keeping it would ask for a page that three pictures do not
        // fill, so the tab must start at 1.
        QCOMPARE(rig.searches(before).last().value(QStringLiteral("page")), QJsonValue(1));
        QCOMPARE(rig.label(model), QStringLiteral("1 / 1"));
        QCOMPARE(model->rows()->rowCount(), 3);
        rig.saveShot(QStringLiteral("chat-record-images-500"));
        const int again = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("chatRecordTab_image")));
        // A condition that is never true makes this a fixed wait. A request that must not come
        // needs time in which it could.
        rig.runUntil([] { return false; }, 300);
        QVERIFY(rig.searches(again).isEmpty());
    }

    // The search keeps the chosen tab's type; a hit opens the messages
    // around it, which grow both ways without repeats; leaving the search
    // empties the keyword and loads page 1 again.
    void searchAndContext()
    {
        RecordRig rig;
        rig.seedNotes(25);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.runUntil([&] { return rig.stored(rig.bob).has_value(); }));
        ChatRecordPageModel* model = rig.openRecord(rig.bob, 0);
        QVERIFY(model);
        // Chooses the text tab first, so that the search has a type other than "all" to keep.
        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordTab_text")));

        QVERIFY(rig.click(QStringLiteral("chatRecordSearchToggle")));
        QVERIFY(model->searchMode());
        QQuickItem* field = rig.waitFor(QStringLiteral("chatRecordSearchField"));
        // The typing that follows goes to the item with the focus, so the field must have taken it
        // by itself when the search opened.
        QVERIFY(field && field->hasActiveFocus());
        // The blanks around the keyword must be gone from the request. A search for " note 1 "
        // would not give the same hits.
        rig.type(QStringLiteral(" note 1 "));
        const int before = int(rig.server.requests().size());
        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordSearchButton")));
        const QJsonObject sent = rig.searches(before).last();
        QCOMPARE(sent.value(QStringLiteral("keywords")), QJsonValue("note 1"));
        QCOMPARE(sent.value(QStringLiteral("type")), QJsonValue("text"));
        // "note 1" and "note 10" to "note 19".
        QCOMPARE(model->total(), 11);
        // 11 hits at 10 a page spill over onto a second page.
        QCOMPARE(rig.label(model), QStringLiteral("1 / 2"));
        rig.saveShot(QStringLiteral("chat-record-search-500"));

        QVERIFY(rig.click(QStringLiteral("chatRecordViewContext_0")));
        QVERIFY(rig.waitFor(QStringLiteral("chatRecordContextSheet")));
        ChatRecordContextModel* context = model->contextModel();
        QVERIFY(context);
        // The id of the first hit is optional in the message; an empty one would make the wait
        // below look for a name without an id.
        const QString hit = model->messages().at(0).msgId.value_or(QString());
        QVERIFY(rig.waitFor(QStringLiteral("chatRecordContext_i") + hit));
        const qsizetype shown = context->messages().size();
        // More than one message shows that the sheet holds the hit's surroundings and not the hit
        // alone.
        QVERIFY(shown > 1);
        rig.saveShot(QStringLiteral("chat-record-context-500"));

        // Reads the context's messages anew on each call, so the wait below sees the list grow.
        const auto ids = [&] {
            QStringList out;
            for (const Message& m : context->messages())
                out.append(m.msgId.value_or(QString()));
            return out;
        };
        QVERIFY(rig.click(QStringLiteral("chatRecordContextEarlier")));
        QVERIFY(rig.runUntil([&] { return !context->loading() && ids().size() > shown; }));
        const QStringList grown = ids();
        // A set drops repeats, so equal sizes mean that no message was added twice where the older
        // part joins the rest.
        QCOMPARE(QSet<QString>(grown.cbegin(), grown.cend()).size(), grown.size());
        QVERIFY(grown.contains(hit));
        QVERIFY(rig.click(QStringLiteral("chatRecordContextClose")));
        QVERIFY(rig.runUntil([&] { return model->contextModel() == nullptr; }));

        const int leave = int(rig.server.requests().size());
        // The same button that opened the search leaves it, and leaving has to send a search of
        // its own: empty keyword, page 1.
        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordSearchToggle")));
        QCOMPARE(rig.searches(leave).last().value(QStringLiteral("keywords")), QJsonValue(""));
        QCOMPARE(rig.searches(leave).last().value(QStringLiteral("page")), QJsonValue(1));
        QVERIFY(!model->searchMode());
    }

    // No hits: 1 / 1, both arrows off and the empty text; a conversation
    // that is not stored leaves for home with a toast.
    void nothingFoundAndNoConversation()
    {
        RecordRig rig;
        rig.seed(true, 1);
        QVERIFY(rig.startSignedIn());
        ChatRecordPageModel* model = rig.openRecord(rig.group, 1);
        QVERIFY(model);
        QVERIFY(rig.click(QStringLiteral("chatRecordSearchToggle")));
        rig.type(QStringLiteral("nothing like it"));
        QVERIFY(rig.clickAndLoad(model, QStringLiteral("chatRecordSearchButton")));
        // No hits still make one page, so the label never reads 1 / 0, and with a single page
        // neither arrow has anywhere to go.
        QCOMPARE(rig.label(model), QStringLiteral("1 / 1"));
        QVERIFY(!rig.arrow(QStringLiteral("chatRecordPrevious")));
        QVERIFY(!rig.arrow(QStringLiteral("chatRecordNext")));
        QVERIFY(rig.shown(QStringLiteral("chatRecordNone")));

        // No conversation is stored under this id, and none is waited for. Both the return home
        // and the message to the user are required.
        rig.router().push(QStringLiteral("/message/record?id=nobody&is_group=0"));
        QVERIFY(rig.runUntil([&] {
            return rig.path() == u"/" &&
                   rig.toasts.contains(QStringLiteral("This conversation does not exist"));
        }));
    }

    // A tap on a message's content in the history, in the real window: the
    // page or sheet it reaches. A peer's local path opens nothing.
    void aContentTapOpensWhatItIs_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonObject>("ext");
        // The objectName of the page pushed or the sheet shown, or the
        // route opened ("/..."); empty: the history stays alone.
        QTest::addColumn<QString>("opens");

        const QString web = QStringLiteral("http://127.0.0.1:9/");
        QTest::newRow("image") << "image" << web + "a.png" << QJsonObject{} << "imagePreviewPage";
        QTest::newRow("sticker") << "emoji" << web + "s.gif" << QJsonObject{} << "imagePreviewPage";
        QTest::newRow("video") << "video" << web + "clip.mp4"
                               << QJsonObject{{"fileName", "clip.mp4"}} << "videoPreviewPage";
        // The link comes from the other person's message. A path on this device is not something
        // to play from there, so nothing may open.
        QTest::newRow("video at a peer's local path")
            << "video" << "file:///etc/passwd" << QJsonObject{} << "";
        // Bob's id is not known while the table is filled. The mark {bob} stands in both the
        // message and the expected route and is replaced in the test after seeding.
        QTest::newRow("contact") << "contact" << "" << QJsonObject{{"id", "{bob}"}, {"displayName", "Bob"}}
                                 << "/contacts/detail?id={bob}";
        QTest::newRow("file") << "file" << web + "f/report.pdf"
                              << QJsonObject{{"name", "report.pdf"}} << "filePreviewSheet";
        QTest::newRow("file at a peer's local path")
            << "file" << "file:///etc/passwd" << QJsonObject{{"name", "passwd"}} << "";
        QTest::newRow("news") << "news" << "" << QJsonObject{{"id", "n1"}, {"title", "Chips"}}
                              << "/news/detail?id=n1";
        // An id alone is not enough for a news card: without a title or a link the tap leads
        // nowhere.
        QTest::newRow("news without a title or link")
            << "news" << "" << QJsonObject{{"id", "n1"}} << "";
    }
    void aContentTapOpensWhatItIs()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QJsonObject, ext);
        QFETCH(QString, opens);
        RecordRig rig;
        rig.seed(true, 1);
        if (ext.value(u"id").toString() == u"{bob}")
            ext.insert(QStringLiteral("id"), rig.bob);
        opens.replace(QStringLiteral("{bob}"), rig.bob);
        rig.post(rig.bob, rig.ann, content, type, ext);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.runUntil([&] { return rig.stored(rig.bob).has_value(); }));
        ChatRecordPageModel* model = rig.openRecord(rig.bob, 0);
        QVERIFY(model);
        // Just the one posted message is in the history, so row 0 is certain to be the bubble
        // under test.
        QCOMPARE(model->rows()->rowCount(), 1);
        QQuickItem* bubble = rig.waitFor(QStringLiteral("chatRecordBubble_0"));
        QVERIFY(bubble);
        QQuickItem* media = findItem(bubble, QStringLiteral("messageMedia"));
        QVERIFY(media && media->isVisible());
        // Draws a frame before the click, so that the positions used for it come from a finished
        // layout.
        rig.window()->grabWindow();
        // Clicks the middle of the media with a real mouse event in scene coordinates, so an item
        // lying over it would take the click and fail the test.
        QTest::mouseClick(rig.window(), Qt::LeftButton, {},
                          media->mapToScene(QPointF(media->width() / 2, media->height() / 2)).toPoint());

        // A leading slash means a route, compared with its query; another name is a page or sheet
        // to wait for; an empty one means that nothing may open.
        if (opens.startsWith(u'/')) {
            QVERIFY(rig.runUntil([&] { return rig.router().currentLocation() == opens; }));
        } else if (!opens.isEmpty()) {
            QQuickItem* opened = rig.waitFor(opens);
            QVERIFY(opened);
            if (opens == u"videoPreviewPage")
                QCOMPARE(opened->property("url").toString(), content);
        } else {
            // Waits a while for something that should not happen. A page pushed during the click
            // itself would already be in this depth, which is why the path is checked as well.
            const int depth = rig.depth();
            rig.runUntil([] { return false; }, 300);
            QCOMPARE(rig.depth(), depth);
            QCOMPARE(rig.path(), QStringLiteral("/message/record"));
            for (const char* name : {"imagePreviewPage", "videoPreviewPage", "filePreviewSheet"})
                QVERIFY2(!rig.shown(QString::fromLatin1(name)), name);
        }
    }

    // Content taps that refuse: a place at 0,0 and a song without audio.
    void tapsThatRefuse_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("ext");
        QTest::addColumn<QString>("toast");
        // Both coordinates at zero count as no place at all, so the tap gives a message instead of
        // a map.
        QTest::newRow("location at 0,0")
            << "location" << QJsonObject{{"latitude", 0}, {"longitude", 0}} << "No data";
        QTest::newRow("a song without audio")
            << "melodeck" << QJsonObject{{"name", "Song"}, {"songId", 7}}
            << "This song cannot be played";
    }
    void tapsThatRefuse()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, ext);
        QFETCH(QString, toast);
        RecordRig rig;
        rig.seed(true, 1);
        rig.post(rig.bob, rig.ann, QStringLiteral("Somewhere"), type, ext);
        QVERIFY(rig.startSignedIn());
        QVERIFY(rig.runUntil([&] { return rig.stored(rig.bob).has_value(); }));
        ChatRecordPageModel* model = rig.openRecord(rig.bob, 0);
        QVERIFY(model);
        QCOMPARE(model->rows()->rowCount(), 1);
        // Calls the model directly, as the refusal is decided there; row 0 is the only message.
        model->tapContent(0);
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(toast); }));
        // The toast replaces any change of page: the history must still be on top.
        QCOMPARE(rig.path(), QStringLiteral("/message/record"));
    }
};

// Makes this file a test program of its own, with a main function that runs the slots of the
// class.
QTEST_MAIN(TestChatRecord)
#include "tst_chat_record.moc"
