#include "dropped_replies.h"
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
#include "test_video.h"

#include "core/platform/app_paths_provider.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/repo/conversation_repository.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/chat_send_controller.h"

#include "core/media/media_picker.h"
#include "core/audio/gst_audio_recorder.h"
#include "core/audio/system_voice_recorder.h"
#include "core/net/speech_to_text_service.h"
#include "core/platform/time_providers.h"
#include "core/store/recent_emoji_notifier.h"
#include "core/util/app_paths.h"
#include "fake_group_state.h"
#include "fake_profile_state.h"
#include "features/chat_input/emoji_catalog.h"
#include "features/chat_input/emoji_panel_model.h"
#include "features/chat_input/voice_record_controller.h"
#include "log_capture.h"
#include "core/util/emoji_text.h"

#include <QBuffer>
#include <QImage>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


using namespace tessaro;
using namespace tessaro::test;

namespace {

// The first shown item of that name under root.
QQuickItem* shownItem(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// A click in the middle of the item; a missing item is reported and the
// checks after it fail.
void tap(QQuickItem* item)
{
    if (!item) {
        qWarning("tap: no such item shown");
        return;
    }
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

// The chat window with the bar's items.
struct InputRig : MainWindowRig {
    InputRig() { addPeople(); }

    bool open(const QString& id, int width)
    {
        if (!startBound(width))
            return false;
        window()->requestActivate();
        return openChat(id) && runUntil([&] { return field() && bar()->isVisible(); });
    }

    // Ann's chat with her friend Bob, opened in a window that wide.
    bool openWithBob(int width)
    {
        return chat.addFriends(ann, bob) && chat.openConversation(ann, bob) && open(bob, width);
    }

    [[nodiscard]] QQuickItem* bar() const
    {
        QQuickItem* p = chatPage();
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
    // Waits until the server holds `text` as its newest message, recalls it
    // there and returns the re-edit link once the chat shows it.
    QQuickItem* recallNewest(const QString& text)
    {
        if (!runUntil([&] {
                const QList<FakeChatState::Message>& all = chat.messages();
                return !all.isEmpty() && all.last().content == text;
            }) ||
            !chat.recall(chat.messages().last().id))
            return nullptr;
        QQuickItem* link = nullptr;
        runUntil([&] {
            link = shownItem(chatPage(), QStringLiteral("messageReedit"));
            return link != nullptr;
        });
        return link;
    }
    // The first shown item of that name in the window (sheets included).
    [[nodiscard]] QQuickItem* shown(const QString& name) const
    {
        return shownItem(window()->contentItem(), name);
    }
    [[nodiscard]] VoiceRecordController* voice() const { return input()->voice(); }

    // Records from a test tone instead of the microphone.
    void useTestMicrophone()
    {
        const auto more = windowSetup;
        windowSetup = [more](WindowContext& w) {
            if (more)
                more(w);
            w.container().override(voiceRecorderProvider, [](WindowContainer& c) {
                auto tone = std::make_unique<GstAudioRecorder>(
                    QStringLiteral("audiotestsrc is-live=true"), c.read(schedulerProvider));
                return std::make_unique<SystemVoiceRecorder>(
                    std::move(tone), c.read(clockProvider), c.read(appPathsProvider).temp());
            });
        };
    }
    // Speech to text at the fake server's "/v1/stt", with that token.
    void useSpeechServer(const QString& token)
    {
        const auto more = windowSetup;
        FakeMessagingServer* speech = &server;
        windowSetup = [more, speech, token](WindowContext& w) {
            if (more)
                more(w);
            // Made on first use, when the server listens.
            w.container().override(speechToTextProvider, [speech, token](WindowContainer& c) {
                return std::make_unique<SpeechToTextService>(
                    c.read(schedulerProvider), speech->url(QStringLiteral("/v1/stt")), token);
            });
        };
    }

    // Holds the hold-to-talk button down until some levels came in; the
    // window's clock stands still from the recording's start on.
    bool pressToTalk()
    {
        if (!input()->voiceMode())
            tap(shown(QStringLiteral("chatVoiceToggle")));
        QQuickItem* hold = nullptr;
        if (!runUntil([&] { return (hold = shown(QStringLiteral("chatHoldToTalk"))) != nullptr; }))
            return false;
        // Where the button ends up once the row took its voice form.
        settle();
        holdAt = hold->mapToScene(QPointF(hold->width() / 2, hold->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, holdAt);
        if (!runUntil([&] { return voice()->recording(); }))
            return false;
        recordingFrom = harness.clock().nowMs();
        // The levels come in real time from the test tone.
        return runEventsUntil(
            [&] {
                // Enough readings for the bars to show them.
                const QVariantList levels = voice()->levelList();
                return levels.last().toDouble() > 0 && levels.at(levels.size() - 8).toDouble() > 0;
            },
            50'000'000);
    }
    void pointerTo(QPoint at) { QTest::mouseMove(window(), at); }
    // The recording ran that long on the window's clock; the pointer lets go
    // there.
    void releaseAfter(qint64 ms, QPoint at)
    {
        harness.clock().setNowMs(recordingFrom + ms);
        harness.scheduler().advance(0);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at);
    }
    qint64 recordingFrom = 0;
    QPoint holdAt;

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


} // namespace

class TstChatInputPage : public QObject {
    Q_OBJECT

private slots:
    // The desktop bar: Enter sends the trimmed text, Shift+Enter adds a
    // line, Enter with Ctrl sends nothing; a quote goes out with the next
    // text only; what is left unsent comes back as the draft.
    void typingQuotingAndDrafts()
    {
        InputRig rig;
        rig.desktop = true;
        QVERIFY(rig.openWithBob(1200));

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
        ChatViewModel* model = rig.chatModel();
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

    // One's own upload shows on its pending bubble how much went up, until
    // the server answers; the re-edit link of one's own recalled text puts
    // the words back into the field.
    void uploadProgressAndReedit()
    {
        InputRig rig;
        QVERIFY(rig.openWithBob(500));

        const QString path = rig.home.dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(writeFile(path, 3 * 1048576));
        rig.send.setHoldingReplies(true);
        auto sending = TaskProbe(rig.sending()->sendMedia(picked(path, MediaKind::file)));
        QQuickItem* percent = nullptr;
        QVERIFY(rig.runUntil([&] {
            percent = shownItem(rig.chatPage(), QStringLiteral("messageUploadPercent"));
            return percent && percent->property("text").toString() == u"100%";
        }));
        rig.saveShot(QStringLiteral("chat-upload-progress-500"));
        rig.server.releaseHeld();
        rig.send.setHoldingReplies(false);
        QVERIFY(rig.runUntil([&] { return sending.done(); }));
        QVERIFY(rig.runUntil(
            [&] { return !shownItem(rig.chatPage(), QStringLiteral("messageUploadPercent")); }));

        // The server takes the text and recalls it while its answer is still
        // on the way: the recall finds the row by the msg_id the server's
        // echo gave it, and the answer that comes after keeps it recalled.
        const int mark = int(rig.server.requests().size());
        rig.send.setHoldingReplies(true);
        rig.type(QStringLiteral("see you at 5"));
        rig.key(Qt::Key_Return);
        QVERIFY(rig.sentAfter(mark));
        QQuickItem* link = rig.recallNewest(QStringLiteral("see you at 5"));
        QVERIFY(link);
        QVERIFY(rig.server.releaseHeld() > 0);
        rig.send.setHoldingReplies(false);
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, QStringLiteral("see you at 5"));
            return row >= 0 && model->items()->rows().at(row).message.serverId.has_value();
        }));
        QCOMPARE(model->items()->rows().at(rowOf(model, QStringLiteral("see you at 5"))).message.isUndo,
                 1);
        link = shownItem(rig.chatPage(), QStringLiteral("messageReedit"));
        QVERIFY(link);
        rig.type(QStringLiteral("draft"));
        QVERIFY(tapItem(link));
        QVERIFY(rig.runUntil([&] { return rig.fieldText() == u"see you at 5"; }));
        QVERIFY(rig.field()->hasActiveFocus());
        // The same message once more: the text comes back again.
        rig.field()->setProperty("text", QString());
        QVERIFY(tapItem(link));
        QVERIFY(rig.runUntil([&] { return rig.fieldText() == u"see you at 5"; }));
    }

    // The server shortens the recall window below the age of a recalled
    // text: the re-edit link that still shows until the next delivery does
    // nothing when pressed, and the next delivery takes it away.
    void aShortenedRecallWindowTakesTheReeditAway()
    {
        InputRig rig;
        QVERIFY(rig.openWithBob(500));
        rig.type(QStringLiteral("see you at 5"));
        rig.key(Qt::Key_Return);
        QQuickItem* link = rig.recallNewest(QStringLiteral("see you at 5"));
        QVERIFY(link);
        // Half a minute on, a delivery patches the rows: the link stays while
        // its window of two minutes is open.
        rig.harness.clock().setNowMs(rig.harness.clock().nowMs() + 30'000);
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("first")));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("first")) == 0; }));
        link = shownItem(rig.chatPage(), QStringLiteral("messageReedit"));
        QVERIFY(link);

        // Ten seconds of window: it closed before the rows were last looked at.
        QJsonObject config = rig.session.config();
        QJsonObject chatInfo = config.value(u"chatInfo").toObject();
        chatInfo.insert(QStringLiteral("redoTime"), 10);
        config.insert(QStringLiteral("chatInfo"), chatInfo);
        QCOMPARE(rig.session.publishConfig(config), 1);
        QVERIFY(rig.runUntil([&] {
            return rig.main->container().read(sessionStoreProvider).state().config.chatInfo.redoTime ==
                   10;
        }));
        if (QQuickItem* stale = shownItem(rig.chatPage(), QStringLiteral("messageReedit"))) {
            QVERIFY(tapItem(stale));
            QCoreApplication::processEvents();
            QCOMPARE(rig.fieldText(), QString());
        }

        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("second")));
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("second")) == 0; }));
        QVERIFY(!shownItem(rig.chatPage(), QStringLiteral("messageReedit")));
        const int recalled = rowOf(model, QStringLiteral("see you at 5"));
        QVERIFY(recalled >= 0);
        QVERIFY(!model->items()->rows().at(recalled).canReedit);
        rig.sending()->reedit(recalled);
        QCOMPARE(rig.fieldText(), QString());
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

        // A paste of 10,000 characters is cut to 300, and the window says so.
        const qsizetype toastsBefore = rig.toasts.size();
        rig.field()->setProperty("text", QString(10000, u'x'));
        QCOMPARE(rig.fieldText().size(), 300);
        QCOMPARE(input->text().size(), 300);
        QVERIFY(rig.runUntil([&] { return rig.toasts.size() > toastsBefore; }));
        QCOMPARE(rig.toasts.mid(toastsBefore),
                 QStringList{"A message holds at most 300 characters; the rest was left out"});
        QQuickItem* toast = nullptr;
        QVERIFY(rig.runUntil([&] { return (toast = rig.shown(QStringLiteral("toastCard"))) != nullptr; }));
        // The fade-in runs on the animation clock: grab it once faded in.
        if (QObject* fadeIn = findByName(toast->parentItem(), QStringLiteral("toastFadeIn")))
            QMetaObject::invokeMethod(fadeIn, "complete");
        rig.saveShot(QStringLiteral("chat-input-cut-500"));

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
        QVERIFY(rig.openWithBob(500));
        QVERIFY(rig.runUntil([&] {
            return rig.main->container().read(sessionStoreProvider).state().config.maxUploadMb() ==
                   limit.toLongLong();
        }));
        ChatSendController* sending = rig.sending();
        const qint64 bytes = limit.toLongLong() * 1048576;
        const QString folder = rig.home.dir.filePath(QStringLiteral("picked"));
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
        const QString documents = rig.harness.paths().documents();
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
        rig.windowSetup = [&](WindowContext& w) {
            w.container().overrideInstance<MediaPicker>(mediaPickerProvider, picker);
        };
        const QString folder = rig.home.dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 3; ++i) {
            const QString path = folder + QStringLiteral("/%1.png").arg(i);
            QVERIFY(writeFile(path, 1000 + i));
            picker.pictures.append(picked(path, MediaKind::image));
        }
        QVERIFY(rig.openWithBob(width));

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
        rig.windowSetup = [&](WindowContext& w) {
            w.container().overrideInstance<MediaPicker>(mediaPickerProvider, picker);
        };
        const QString folder = rig.home.dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(folder));
        const QString longOne = folder + QStringLiteral("/long.webm");
        const QString okOne = folder + QStringLiteral("/ok.webm");
        QVERIFY(writeTestVideo(longOne, 61));
        QVERIFY(writeTestVideo(okOne, 60));
        QVERIFY(rig.openWithBob(500));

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
    // Hold-to-talk from a test tone: the overlay shows the levels (the
    // phone's veil and bubble, or the desktop card), and a release back in
    // the bottom band sends an m4a with its length rounded up; the bar stays
    // in voice mode.
    void holdToTalkSendsAVoiceMessage_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone-500") << false << 500;
        QTest::newRow("desktop-1200") << true << 1200;
    }
    void holdToTalkSendsAVoiceMessage()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        InputRig rig;
        rig.desktop = desktop;
        rig.useTestMicrophone();
        QVERIFY(rig.openWithBob(width));

        QVERIFY(rig.pressToTalk());
        QVERIFY(rig.shown(desktop ? QStringLiteral("voiceRecordCard")
                                  : QStringLiteral("voiceRecordPhone")));
        QVERIFY(!rig.shown(desktop ? QStringLiteral("voiceRecordPhone")
                                   : QStringLiteral("voiceRecordCard")));
        rig.saveShot(QStringLiteral("chat-voice-overlay-") + QTest::currentDataTag());
        // Up into the cancel zone and back down to the button.
        rig.pointerTo(QPoint(10, 10));
        QVERIFY(rig.runUntil([&] { return rig.voice()->zone() == VoiceRecordZone::Cancel; }));
        rig.saveShot(QStringLiteral("chat-voice-cancel-") + QTest::currentDataTag());
        rig.pointerTo(rig.holdAt);
        QVERIFY(rig.runUntil([&] { return rig.voice()->zone() == VoiceRecordZone::Send; }));
        const int mark = int(rig.server.requests().size());
        rig.releaseAfter(2500, rig.holdAt);
        QVERIFY(rig.runUntil(
            [&] { return !rig.requestsSince(mark, FakeSendState::uploadPath).isEmpty(); }));
        const RecordedRequest upload = rig.requestsSince(mark, FakeSendState::uploadPath).first();
        const MultipartPart* file = upload.part(u"file");
        QVERIFY(file);
        QVERIFY(file->fileName && file->fileName->endsWith(QStringLiteral(".m4a")));
        QVERIFY(file->bytes.size() > 0);
        const QJsonObject message = QJsonDocument::fromJson(upload.part(u"message")->bytes).object();
        QCOMPARE(message.value(u"type").toString(), QStringLiteral("voice"));
        QVERIFY2(QJsonDocument(message).toJson(QJsonDocument::Compact).contains("\"duration\":3"),
                 QJsonDocument(message).toJson(QJsonDocument::Compact).constData());
        QVERIFY(!rig.voice()->overlayShown());
        QVERIFY(rig.input()->voiceMode());
    }

    // The transcribe zone: the fake speech server's text goes into the
    // field; its failure is a toast; without a token nothing is sent to it.
    // The token never reaches a log line.
    void transcription_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("asked");
        const QString token = QStringLiteral("stt-token-0123456789");
        const QByteArray answer = R"({"text":" lunch at noon "})";
        const QString failed = QStringLiteral("Could not convert to text");
        QTest::newRow("answered") << token << 200 << answer << "lunch at noon" << QString() << 1;
        QTest::newRow("server-error") << token << 500 << answer << "" << failed << 1;
        QTest::newRow("not-json") << token << 200 << QByteArray("lunch at noon") << "" << failed << 1;
        QTest::newRow("no-text") << token << 200 << QByteArray(R"({"result":"x"})") << "" << failed << 1;
        QTest::newRow("no-token") << QString() << 200 << answer << "" << failed << 0;
        // Status 0: the server holds its answer until the client gives up.
        QTest::newRow("timed-out") << token << 0 << answer << "" << failed << 1;
    }
    void transcription()
    {
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        QFETCH(QString, toast);
        QFETCH(int, asked);
        LogCapture log;
        InputRig rig;
        rig.useTestMicrophone();
        rig.useSpeechServer(token);
        rig.server.setReply(QStringLiteral("/v1/stt"),
                            status == 0
                                ? FakeReply::raw(200, body, "application/json").heldUntilReleased()
                                : FakeReply::raw(status, body, "application/json"));
        QVERIFY(rig.openWithBob(500));
        const int mark = int(rig.server.requests().size());

        QVERIFY(rig.pressToTalk());
        const QPoint transcribe(rig.window()->width() - 20, 20);
        rig.pointerTo(transcribe);
        QVERIFY(rig.runUntil([&] { return rig.voice()->zone() == VoiceRecordZone::Transcribe; }));
        rig.saveShot(QStringLiteral("chat-voice-transcribe-500"));
        rig.releaseAfter(1500, transcribe);
        if (status == 0) {
            QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
            QVERIFY(rig.voice()->transcribing());
            rig.harness.scheduler().advance(30'000);
        }
        QVERIFY(rig.runUntil([&] { return !rig.voice()->overlayShown(); }));
        const bool ended = rig.runUntil(
            [&] { return toast.isEmpty() ? rig.fieldText() == field : !rig.toasts.isEmpty(); });
        QVERIFY2(ended, qPrintable(log.lines().filter(QStringLiteral("[")).join(u'\n')));
        QCOMPARE(rig.fieldText(), field);
        QCOMPARE(rig.toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
        QCOMPARE(int(rig.requestsSince(mark, QStringLiteral("/v1/stt")).size()), asked);
        QVERIFY(!rig.input()->voiceMode());
        QVERIFY(rig.requestsSince(mark, FakeSendState::sendPath).isEmpty());
        if (!token.isEmpty())
            QVERIFY(log.linesContaining(token).isEmpty());
    }

    // The emoji panel opens on the first category; a tapped emoji goes to
    // the caret and to the recent list (25 taps keep 24, a re-tap moves it
    // to the front, a refused insert still counts); the sticker tab shows
    // the manage tile and the stickers, and a sticker goes out at once.
    void emojiAndStickerPanel_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone-500") << false << 500;
        QTest::newRow("desktop-1200") << true << 1200;
    }
    void emojiAndStickerPanel()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        InputRig rig;
        rig.desktop = desktop;
        FakeProfileState profile(rig.server, rig.session);
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(0xFF, 0xB3, 0x00));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        rig.server.setReply(QStringLiteral("/files/sun.png"),
                            FakeReply::raw(200, png, QByteArrayLiteral("image/png")));
        QVERIFY(rig.openWithBob(width));
        // The list is asked for when the sticker tab first shows.
        profile.addSticker(rig.ann, rig.server.url(QStringLiteral("/files/sun.png")).toString(),
                           QStringLiteral("sun"));

        tap(rig.shown(QStringLiteral("chatEmojiButton")));
        QQuickItem* panel = nullptr;
        QVERIFY(rig.runUntil([&] { return (panel = rig.shown(QStringLiteral("emojiPanel"))); }));
        auto* emoji = qobject_cast<EmojiPanelModel*>(panel->property("model").value<QObject*>());
        QVERIFY(emoji);
        QCOMPARE(emoji->tab(), 0);
        QQuickItem* grid = findItem(panel, QStringLiteral("emojiGrid"));
        QVERIFY(rig.runUntil([&] { return grid->property("count").toInt() == 66; }));
        rig.saveShot(QStringLiteral("chat-emoji-panel-") + QTest::currentDataTag());

        // The first cell by hand, 24 more through the panel.
        const QStringList common = emoji->cells();
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        QVERIFY(first);
        tap(first);
        QVERIFY(rig.runUntil([&] { return rig.fieldText() == common.first(); }));
        for (int i = 1; i <= 24; ++i)
            emoji->chooseEmoji(common.at(i));
        RecentEmojiNotifier& recent = rig.main->container().read(recentEmojiProvider);
        QVERIFY(rig.runUntil([&] { return recent.items().size() == 24; }));
        QCOMPARE(recent.items().first(), common.at(24));
        QVERIFY(!recent.items().contains(common.first()));
        emoji->chooseEmoji(common.at(5));
        QVERIFY(rig.runUntil([&] { return recent.items().first() == common.at(5); }));
        QCOMPARE(recent.items().size(), 24);
        // No room left in the field: not inserted, still recent.
        rig.field()->setProperty("text", QString(299, u'x'));
        emoji->chooseEmoji(common.at(40));
        QCOMPARE(rig.fieldText().size(), 299);
        QVERIFY(rig.runUntil([&] { return recent.items().first() == common.at(40); }));
        tap(rig.shown(QStringLiteral("emojiTab_-1")));
        QVERIFY(rig.runUntil([&] { return grid->property("count").toInt() == 24; }));
        QCOMPARE(emoji->cells().first(), common.at(40));

        tap(rig.shown(QStringLiteral("emojiTab_-2")));
        QVERIFY(rig.runUntil([&] {
            return emoji->stickerState() == EmojiPanelModel::Loaded && emoji->stickers().size() == 1;
        }));
        QQuickItem* tile = nullptr;
        QVERIFY(rig.runUntil([&] {
            tile = rig.shown(QStringLiteral("stickerTile"));
            QQuickItem* picture = tile ? findItem(tile, QStringLiteral("stickerPicture")) : nullptr;
            return picture && picture->isVisible();
        }));
        rig.saveShot(QStringLiteral("chat-sticker-panel-") + QTest::currentDataTag());
        const int mark = int(rig.server.requests().size());
        tap(tile);
        const std::optional<QJsonObject> post = rig.sentAfter(mark);
        QVERIFY(post);
        QCOMPARE(post->value(u"type").toString(), QStringLiteral("emoji"));
        tap(rig.shown(QStringLiteral("stickerManage")));
        QVERIFY(rig.runUntil([&] { return rig.router().currentPath() == u"/message/emoji"; }));
    }

    // The member picker from the mention button: the all-members row only
    // where another member leads the group; a keyword hides it; the choice
    // comes back as mentions, and the next opening starts with it checked.
    void memberPicker_data()
    {
        QTest::addColumn<bool>("bobOwns");
        QTest::newRow("ann-owns") << false;
        QTest::newRow("bob-owns") << true;
    }
    void memberPicker()
    {
        QFETCH(bool, bobOwns);
        InputRig rig;
        rig.desktop = true;
        FakeGroupState groups(rig.server, rig.session, rig.chat, rig.harness.clock());
        const QString group = rig.chat.addGroup(QStringLiteral("Team"), bobOwns ? rig.bob : rig.ann,
                                                {rig.ann, rig.bob, rig.carol});
        QVERIFY(rig.open(group, 1200));

        tap(rig.shown(QStringLiteral("chatMentionButton")));
        QQuickItem* sheet = nullptr;
        QVERIFY(rig.runUntil([&] { return (sheet = rig.shown(QStringLiteral("memberPicker"))); }));
        QQuickItem* bobRow = nullptr;
        QVERIFY(rig.runUntil(
            [&] { return (bobRow = rig.shown(QStringLiteral("memberPickerRow_") + rig.bob)); }));
        QCOMPARE(rig.shown(QStringLiteral("memberPickerRow_0")) != nullptr, bobOwns);
        QVERIFY(!rig.shown(QStringLiteral("memberPickerRow_") + rig.ann));
        tap(bobRow);
        if (bobOwns)
            tap(rig.shown(QStringLiteral("memberPickerRow_0")));
        QVERIFY(rig.runUntil([&] {
            return findItem(sheet, QStringLiteral("memberPickerCount"))
                       ->property("text").toString().contains(bobOwns ? u'2' : u'1');
        }));
        rig.saveShot(QStringLiteral("chat-member-picker-") + QTest::currentDataTag());
        tap(findItem(sheet, QStringLiteral("pickerComplete")));
        const QString expected = bobOwns ? QStringLiteral("@Bob @Everyone ") : QStringLiteral("@Bob ");
        QVERIFY(rig.runUntil([&] { return rig.fieldText() == expected; }));

        // Opened again: Bob is checked at once; a keyword hides all-members.
        tap(rig.shown(QStringLiteral("chatMentionButton")));
        QVERIFY(rig.runUntil([&] {
            sheet = rig.shown(QStringLiteral("memberPicker"));
            return sheet && rig.shown(QStringLiteral("memberPickerRow_") + rig.bob);
        }));
        QQuickItem* mark = findItem(rig.shown(QStringLiteral("memberPickerRow_") + rig.bob),
                                    QStringLiteral("pickerMark"));
        QCOMPARE(mark->property("color").value<QColor>(), QColor(0x03, 0x89, 0xFB));
        QQuickItem* search = findItem(sheet, QStringLiteral("pickerSearch"));
        search->forceActiveFocus();
        for (const char c : {'c', 'a', 'r'})
            QTest::keyClick(rig.window(), c);
        QVERIFY(rig.runUntil([&] { return !rig.shown(QStringLiteral("memberPickerRow_") + rig.bob); }));
        QVERIFY(!rig.shown(QStringLiteral("memberPickerRow_0")));
        QVERIFY(rig.shown(QStringLiteral("memberPickerRow_") + rig.carol));
        tap(findItem(sheet, QStringLiteral("pickerCancel")));
        QVERIFY(rig.runUntil([&] { return !rig.shown(QStringLiteral("memberPicker")); }));
        QCOMPARE(rig.fieldText(), expected);

        const int at = int(rig.server.requests().size());
        rig.key(Qt::Key_Return);
        const std::optional<QJsonObject> post = rig.sentAfter(at);
        QVERIFY(post);
        QCOMPARE(atOf(*post), bobOwns ? (QStringList{rig.bob, QStringLiteral("0")})
                                      : QStringList{rig.bob});
    }

    // The member list's reply breaks off without an answer: the spinner
    // gives way to the failure text, and opening the picker again asks the
    // server again and lists the members.
    void memberPickerAfterAReplyThatBrokeOff()
    {
        InputRig rig;
        rig.desktop = true;
        FakeGroupState groups(rig.server, rig.session, rig.chat, rig.harness.clock());
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.bob, {rig.ann, rig.bob, rig.carol});
        QVERIFY(rig.open(group, 1200));
        const QString path = QStringLiteral("/enterprise/group/groupUserList");
        rig.server.holdNext(path);
        const int before = int(rig.server.requestsTo(path).size());

        QVERIFY(rig.shown(QStringLiteral("chatMentionButton")));
        tap(rig.shown(QStringLiteral("chatMentionButton")));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }, 20000));
        QVERIFY(rig.runUntil([&] { return rig.shown(QStringLiteral("memberPickerLoading")); }));
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.runUntil([&] { return rig.shown(QStringLiteral("memberPickerNoData")); }, 20000));
        QVERIFY(!rig.shown(QStringLiteral("memberPickerLoading")));
        rig.saveShot(QStringLiteral("chat-member-picker-broke-off"));
        tap(rig.shown(QStringLiteral("pickerCancel")));
        QVERIFY(rig.runUntil([&] { return !rig.shown(QStringLiteral("memberPicker")); }));

        tap(rig.shown(QStringLiteral("chatMentionButton")));
        QVERIFY(rig.runUntil(
            [&] { return rig.shown(QStringLiteral("memberPickerRow_") + rig.carol); }));
        QVERIFY(!rig.shown(QStringLiteral("memberPickerNoData")));
        QCOMPARE(rig.server.requestsTo(path).size(), before + 2);
    }

    // The contact card picker from the "more" panel: completing with nobody
    // chosen asks for one; an account matches the keyword; the second choice
    // replaces the first and goes out as a card.
    void contactCardPicker()
    {
        InputRig rig;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.addFriends(rig.ann, rig.carol));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.open(rig.bob, 500));

        rig.input()->chooseTile(QStringLiteral("contactCard"));
        QQuickItem* sheet = nullptr;
        QVERIFY(rig.runUntil([&] {
            return (sheet = rig.shown(QStringLiteral("contactCardPicker"))) &&
                   rig.shown(QStringLiteral("contactCardPickerRow_") + rig.carol);
        }));
        tap(findItem(sheet, QStringLiteral("pickerComplete")));
        QVERIFY(rig.runUntil([&] { return !rig.toasts.isEmpty(); }));
        QCOMPARE(rig.toasts.last(), QStringLiteral("Please choose a contact"));
        tap(rig.shown(QStringLiteral("contactCardPickerRow_") + rig.bob));
        tap(rig.shown(QStringLiteral("contactCardPickerRow_") + rig.carol));
        rig.saveShot(QStringLiteral("chat-contact-picker-500"));
        findItem(sheet, QStringLiteral("pickerSearch"))->forceActiveFocus();
        for (const char c : QByteArrayLiteral("carol"))
            QTest::keyClick(rig.window(), c);
        QVERIFY(rig.runUntil([&] { return !rig.shown(QStringLiteral("contactCardPickerRow_") + rig.bob); }));
        const int mark = int(rig.server.requests().size());
        tap(findItem(sheet, QStringLiteral("pickerComplete")));
        const std::optional<QJsonObject> post = rig.sentAfter(mark);
        QVERIFY(post);
        QCOMPARE(post->value(u"type").toString(), QStringLiteral("contact"));
        QVERIFY(QJsonDocument(*post).toJson().contains(rig.carol.toUtf8()));
    }
};

QTEST_MAIN(TstChatInputPage)
#include "tst_chat_input_page.moc"
