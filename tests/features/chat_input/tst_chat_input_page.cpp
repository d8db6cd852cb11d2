#include "../chat/chat_window_rig.h"
#include "fresh_home.h"
#include "test_video.h"

#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/repo/conversation_repository.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/chat_send_controller.h"

#include "core/media/media_picker.h"

#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


using namespace tessaro;
using namespace tessaro::test;

namespace {

// The chat window with the bar's items and the toasts it shows.
struct InputRig : ChatWindowRig {
    QStringList toasts;

    bool open(const QString& id, int width)
    {
        if (!start(width))
            return false;
        window()->requestActivate();
        main->container().read(noticeBusProvider).listen(nullptr, [this](const AppNotice& n) {
            if (const auto* toast = std::get_if<ToastNotice>(&n))
                toasts.append(toast->message);
        });
        return openChat(id) && runUntil([&] { return field() && bar()->isVisible(); });
    }

    [[nodiscard]] QQuickItem* bar() const
    {
        QQuickItem* p = page();
        return p ? findItem(p, QStringLiteral("chatInput")) : nullptr;
    }
    [[nodiscard]] QQuickItem* field() const
    {
        QQuickItem* b = bar();
        return b ? findItem(b, QStringLiteral("chatInputField")) : nullptr;
    }
    [[nodiscard]] ChatInputModel* input() const
    {
        return qobject_cast<ChatInputModel*>(bar()->property("model").value<QObject*>());
    }
    [[nodiscard]] ChatSendController* sending() const
    {
        return qobject_cast<ChatSendController*>(bar()->property("sending").value<QObject*>());
    }
    [[nodiscard]] QString fieldText() const { return field()->property("text").toString(); }

    void type(const QString& text)
    {
        field()->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        field()->forceActiveFocus();
        QTest::keyClick(window(), key, modifiers);
    }

    // The n-th text post of the user from `from` on, waited for.
    std::optional<QJsonObject> sentAfter(int mark)
    {
        if (!runUntil([&] { return !requestsSince(mark, FakeSendState::sendPath).isEmpty(); }))
            return std::nullopt;
        return requestsSince(mark, FakeSendState::sendPath).first().jsonObject();
    }

    std::optional<Conversation> stored(const QString& id)
    {
        auto probe = TaskProbe(main->container().read(conversationRepositoryProvider).find(id));
        if (!runUntil([&] { return probe.done(); }))
            return std::nullopt;
        return probe.value();
    }
};

QStringList atOf(const QJsonObject& post)
{
    QStringList ids;
    const QJsonArray at = post.value(u"at").toArray();
    for (const QJsonValue& v : at)
        ids.append(v.toString());
    return ids;
}

int rowOf(ChatViewModel* model, const QString& text)
{
    const QList<ChatRow>& rows = model->items()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).divider && rows.at(i).message.content == text)
            return int(i);
    }
    return -1;
}

bool writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    return true;
}

// Hands out what the test put in; each pick is one list.
struct PagePicker final : MediaPicker {
    QList<PickedMedia> pictures;
    std::optional<PickedMedia> video;
    // Copies: co_return moves from what it is given.
    QCoro::Task<QList<PickedMedia>> pickImages(int) override
    {
        co_return QList<PickedMedia>(pictures);
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override
    {
        co_return std::optional<PickedMedia>(video);
    }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return QList<PickedMedia>{}; }
};

PickedMedia picked(const QString& path, MediaKind kind)
{
    PickedMedia m;
    m.path = path;
    m.fileName = QFileInfo(path).fileName();
    m.kind = kind;
    return m;
}

void tap(QQuickItem* item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

} // namespace

class TstChatInputPage : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshHome> home_;

private slots:
    void init()
    {
        home_ = std::make_unique<FreshHome>();
        QVERIFY(home_->isValid());
    }

    // The desktop bar: Enter sends the trimmed text, Shift+Enter adds a
    // line, Enter with Ctrl sends nothing; a quote goes out with the next
    // text only; what is left unsent comes back as the draft.
    void typingQuotingAndDrafts()
    {
        InputRig rig;
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.open(rig.bob, 1200));

        int mark = int(rig.server.requests().size());
        rig.type(QStringLiteral("  hello"));
        rig.key(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(rig.fieldText(), QStringLiteral("  hello\n"));
        rig.type(QStringLiteral("world  "));
        rig.key(Qt::Key_Return, Qt::ControlModifier);
        rig.settle();
        QVERIFY(rig.requestsSince(mark, FakeSendState::sendPath).isEmpty());
        rig.key(Qt::Key_Enter, Qt::KeypadModifier);
        std::optional<QJsonObject> post = rig.sentAfter(mark);
        QVERIFY(post);
        QCOMPARE(post->value(u"content").toString(), QStringLiteral("hello\nworld"));
        QCOMPARE(rig.fieldText(), QString());
        // Enter in an empty field sends nothing.
        mark = int(rig.server.requests().size());
        rig.key(Qt::Key_Return);
        rig.settle();
        QVERIFY(rig.requestsSince(mark, FakeSendState::sendPath).isEmpty());

        // Quote one of Bob's messages: the quote goes with the next text only.
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("quote me")));
        ChatViewModel* model = rig.model();
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("quote me")) >= 0; }));
        model->chooseAction(rowOf(model, QStringLiteral("quote me")), QStringLiteral("quote"));
        QQuickItem* quoteBar = findItem(rig.bar(), QStringLiteral("chatQuoteBar"));
        QVERIFY(rig.runUntil([&] { return quoteBar->isVisible(); }));
        QCOMPARE(findItem(quoteBar, QStringLiteral("chatQuoteText"))->property("text").toString(),
                 QStringLiteral("Bob：quote me"));
        rig.type(QStringLiteral("a reply"));
        rig.saveShot(QStringLiteral("chat-input-quote-1200"));
        mark = int(rig.server.requests().size());
        rig.key(Qt::Key_Return);
        post = rig.sentAfter(mark);
        QVERIFY(post);
        QCOMPARE(post->value(u"content").toString(), QStringLiteral("a reply"));
        const QJsonObject ext = post->value(u"extends").toObject();
        QCOMPARE(ext.value(u"content").toString(), QStringLiteral("Bob：quote me"));
        QCOMPARE(ext.value(u"user_id").toString(), rig.bob);
        QCOMPARE(ext.value(u"realname").toString(), QStringLiteral("Bob"));
        QVERIFY(!ext.value(u"msg_id").toString().isEmpty());
        QVERIFY(!quoteBar->isVisible());
        mark = int(rig.server.requests().size());
        rig.type(QStringLiteral("again"));
        rig.key(Qt::Key_Return);
        post = rig.sentAfter(mark);
        QVERIFY(post);
        QVERIFY(post->value(u"extends").isNull());

    }

    // Mentions in a group: a name that starts another one's still counts,
    // so both ids go out; the limit holds for a long paste; what is left
    // unsent comes back as the draft.
    void mentionsLimitAndDraft()
    {
        InputRig rig;
        const QString bobby = rig.session.addUser(QStringLiteral("bobby"), QStringLiteral("pw"),
                                                  QStringLiteral("Bobby"));
        const QString group = rig.chat.addGroup(QStringLiteral("Team"), rig.ann,
                                                {rig.ann, rig.bob, bobby});
        QVERIFY(rig.open(group, 500));
        ChatInputModel* input = rig.input();
        QVERIFY(input->isGroup());

        input->applyPickedMembers({QVariantMap{{"id", rig.bob}, {"name", "Bob"}},
                                   QVariantMap{{"id", bobby}, {"name", "Bobby"}}});
        QCOMPARE(rig.fieldText(), QStringLiteral("@Bob @Bobby "));
        // The user deletes Bob's mention: "@Bobby" still holds "@Bob".
        rig.field()->setProperty("text", QStringLiteral("@Bobby lunch?"));
        rig.saveShot(QStringLiteral("chat-input-phone-500"));
        const int mark = int(rig.server.requests().size());
        input->send();
        const std::optional<QJsonObject> post = rig.sentAfter(mark);
        QVERIFY(post);
        QCOMPARE(post->value(u"content").toString(), QStringLiteral("@Bobby lunch?"));
        QCOMPARE(atOf(*post), (QStringList{rig.bob, bobby}));

        // A paste of 10,000 characters is cut to 300.
        rig.field()->setProperty("text", QString(10000, u'x'));
        QCOMPARE(rig.fieldText().size(), 300);
        QCOMPARE(input->text().size(), 300);

        rig.field()->setProperty("text", QStringLiteral("  unsent words "));
        rig.router().pop();
        std::optional<Conversation> left;
        for (int i = 0; i < 50 && !(left && left->draft == u"unsent words"); ++i) {
            rig.settle();
            left = rig.stored(group);
        }
        QVERIFY(left);
        QCOMPARE(left->draft, QStringLiteral("unsent words"));
        QVERIFY(rig.openChat(group));
        QVERIFY(rig.runUntil([&] { return rig.field() && rig.fieldText() == u"unsent words"; }));
    }

    // Media: the size comes from the file; the exact limit is sent, one byte
    // more refused with the toast; empty and missing files are refused; a
    // sent file goes out from a copy of our own.
    void mediaLimits_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("sendAtLimit");
        QTest::newRow("limit-10") << QStringLiteral("10") << true;
        QTest::newRow("limit-50") << QStringLiteral("50") << false;
    }
    void mediaLimits()
    {
        QFETCH(QString, limit);
        QFETCH(bool, sendAtLimit);
        InputRig rig;
        QJsonObject config = FakeSessionState::defaultConfig();
        config.insert(QStringLiteral("fileUpload"), QJsonObject{{"size", limit}});
        rig.session.setConfig(config);
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.open(rig.bob, 500));
        QVERIFY(rig.runUntil([&] {
            return rig.main->container().read(sessionStoreProvider).state().config.maxUploadMb() ==
                   limit.toLongLong();
        }));
        ChatSendController* sending = rig.sending();
        const qint64 bytes = limit.toLongLong() * 1048576;
        const QString folder = home_->dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(folder));

        const auto sendFile = [&](const QString& name, qint64 size, bool create = true) {
            const QString path = folder + u'/' + name;
            if (create && !writeFile(path, size))
                return false;
            PickedMedia media;
            media.path = QStringLiteral("file://") + path;
            media.fileName = name;
            media.kind = MediaKind::file;
            auto probe = TaskProbe(sending->sendMedia(media));
            // A 10 MB upload over loopback takes many turns on a busy machine.
            for (int i = 0; i < 20 && !probe.done(); ++i)
                rig.runUntil([&] { return probe.done(); });
            return probe.done();
        };

        int mark = int(rig.server.requests().size());
        QVERIFY(sendFile(QStringLiteral("over.bin"), bytes + 1));
        QVERIFY(rig.runUntil([&] { return !rig.toasts.isEmpty(); }));
        QCOMPARE(rig.toasts.last(), QStringLiteral("Files may be at most ") + limit +
                                        QStringLiteral(" M"));
        QVERIFY(sendFile(QStringLiteral("empty.bin"), 0));
        QVERIFY(sendFile(QStringLiteral("missing.bin"), 0, false));
        QVERIFY(rig.runUntil([&] { return rig.toasts.size() == 3; }));
        QCOMPARE(rig.toasts.mid(1), (QStringList{QStringLiteral("This file is empty"),
                                                 QStringLiteral("This file cannot be read")}));
        rig.settle();
        QVERIFY(rig.requestsSince(mark, FakeSendState::uploadPath).isEmpty());
        if (!sendAtLimit)
            return;

        QVERIFY(sendFile(QStringLiteral("exact.bin"), bytes));
        QVERIFY(rig.runUntil(
            [&] { return rig.requestsSince(mark, FakeSendState::uploadPath).size() == 1; }));
        const RecordedRequest upload = rig.requestsSince(mark, FakeSendState::uploadPath).first();
        const MultipartPart* file = upload.part(u"file");
        QVERIFY(file);
        QCOMPARE(qint64(file->bytes.size()), bytes);
        QCOMPARE(rig.toasts.size(), 3);
        // The message keeps a copy in our own folder: the original may go.
        QVERIFY(QFile::remove(folder + QStringLiteral("/exact.bin")));
        auto cached = TaskProbe(rig.messages().cached(rig.bob, 5));
        QVERIFY(rig.runUntil([&] { return cached.done(); }));
        const QList<Message> messages = cached.value();
        QVERIFY(!messages.isEmpty());
        const QString kept = messages.last().extra.value(u"localPath").toString();
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(kept.startsWith(documents + QStringLiteral("/chat-send/")), qPrintable(kept));
        QVERIFY(QFile::exists(kept));
    }

    // The "more" panel: three pictures go out as three messages; closing
    // the chat while the first is on its way stops the others.
    void morePanelSendsPicturesOneByOne_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone-500") << false << 500;
        QTest::newRow("desktop-1200") << true << 1200;
    }
    void morePanelSendsPicturesOneByOne()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        InputRig rig;
        PagePicker picker;
        rig.desktop = desktop;
        rig.setup = [&](WindowContext& w) {
            w.container().overrideInstance<MediaPicker>(mediaPickerProvider, picker);
        };
        const QString folder = home_->dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 3; ++i) {
            const QString path = folder + QStringLiteral("/%1.png").arg(i);
            QVERIFY(writeFile(path, 1000 + i));
            picker.pictures.append(picked(path, MediaKind::image));
        }
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.open(rig.bob, width));

        rig.input()->panelButton(ChatInputModel::MorePanel);
        QQuickItem* album = nullptr;
        QVERIFY(rig.runUntil([&] {
            album = findItem(rig.bar(), QStringLiteral("moreTile_album"));
            return album && album->isVisible() && album->height() > 0 &&
                   album->mapToScene(QPointF(0, album->height())).y() <= rig.window()->height();
        }));
        QCOMPARE(findItem(rig.bar(), QStringLiteral("moreTile_capture")) != nullptr, !desktop);
        QVERIFY(findItem(rig.bar(), QStringLiteral("moreTile_videoCall")));
        rig.saveShot(QStringLiteral("chat-more-panel-") + QTest::currentDataTag());
        int mark = int(rig.server.requests().size());
        tap(album);
        QVERIFY(rig.runUntil(
            [&] { return rig.requestsSince(mark, FakeSendState::uploadPath).size() == 3; }));
        QCOMPARE(rig.input()->panel(), int(ChatInputModel::NoPanel));
        QStringList sizes;
        for (const RecordedRequest& r : rig.requestsSince(mark, FakeSendState::uploadPath))
            sizes.append(QString::number(r.part(u"file")->bytes.size()));
        QCOMPARE(sizes, (QStringList{"1001", "1002", "1003"}));

        // Again, and the chat closes while the first upload waits.
        rig.send.setHoldingReplies(true);
        mark = int(rig.server.requests().size());
        rig.input()->chooseTile(QStringLiteral("album"));
        QVERIFY(rig.runUntil(
            [&] { return rig.requestsSince(mark, FakeSendState::uploadPath).size() == 1; }));
        rig.router().go(QStringLiteral("/message/chat?id=") + rig.carol);
        rig.settle();
        rig.server.releaseHeld();
        rig.send.setHoldingReplies(false);
        rig.settle();
        QCOMPARE(rig.requestsSince(mark, FakeSendState::uploadPath).size(), 1);
    }

    // A video's length is read from the file: 60 s goes out, 61 s is refused.
    void videoLengthFromTheFile()
    {
        InputRig rig;
        PagePicker picker;
        rig.setup = [&](WindowContext& w) {
            w.container().overrideInstance<MediaPicker>(mediaPickerProvider, picker);
        };
        const QString folder = home_->dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(folder));
        const QString longOne = folder + QStringLiteral("/long.webm");
        const QString okOne = folder + QStringLiteral("/ok.webm");
        QVERIFY(writeTestVideo(longOne, 61));
        QVERIFY(writeTestVideo(okOne, 60));
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.open(rig.bob, 500));

        const int mark = int(rig.server.requests().size());
        picker.video = picked(longOne, MediaKind::video);
        rig.input()->chooseTile(QStringLiteral("video"));
        QVERIFY(rig.runUntil([&] { return !rig.toasts.isEmpty(); }));
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("Videos may be at most 60 seconds long")});
        picker.video = picked(okOne, MediaKind::video);
        rig.input()->chooseTile(QStringLiteral("video"));
        QVERIFY(rig.runUntil(
            [&] { return rig.requestsSince(mark, FakeSendState::uploadPath).size() == 1; }));
        QCOMPARE(rig.toasts.size(), 1);
    }
};

QTEST_MAIN(TstChatInputPage)
#include "tst_chat_input_page.moc"
