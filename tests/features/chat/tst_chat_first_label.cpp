#include "main_window_rig.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/window_context.h"
#include "core/util/time_format.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "shown_items.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The shown bubble whose text is that.
QQuickItem* shownBubble(QQuickItem* root, const QString& text)
{
    for (QQuickItem* bubble : shownItems(root, u"messageBubble"_s)) {
        if (bubble->property("messageText").toString() == text)
            return bubble;
    }
    return nullptr;
}

// The chat's message rows, oldest first, by their words.
QStringList wordsOf(ChatViewModel& model)
{
    QStringList words;
    for (const ChatRow& row : model.items()->rows()) {
        if (!row.divider)
            words.prepend(row.message.content);
    }
    return words;
}

} // namespace

// The first message of a chat carries its time label once the chat holds
// it, whichever way its rows reached the page: all from the store, all from
// the server, or some from each.
class TestChatFirstLabel : public QObject {
    Q_OBJECT

private slots:
    void theFirstMessageHasItsTimeLabel_data()
    {
        // Of Bob's five messages on the server, the ones Ann's store holds
        // when the chat opens.
        QTest::addColumn<int>("storedFrom");
        QTest::addColumn<int>("storedTo");
        QTest::addColumn<int>("width");
        QTest::newRow("all from the store") << 0 << 5 << 500;
        QTest::newRow("all from the store, desktop") << 0 << 5 << 1200;
        QTest::newRow("all from the server") << 0 << 0 << 500;
        QTest::newRow("the older from the store, the newer from the server") << 0 << 3 << 500;
        QTest::newRow("the newer from the store, the older from the server") << 2 << 5 << 500;
    }
    void theFirstMessageHasItsTimeLabel()
    {
        QFETCH(int, storedFrom);
        QFETCH(int, storedTo);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.desktop = width >= 900;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound(width));
        const QList<FakeChatState::Message> posted = rig.postQuietly(rig.bob, rig.ann, 5);
        QCOMPARE(posted.size(), 5);
        QVERIFY(rig.store(posted.mid(storedFrom, storedTo - storedFrom), rig.bob));
        const QString label =
            hoursTimeFormat(posted.first().sendTime,
                            rig.main->container().read(appI18nProvider).translator(),
                            rig.harness.clock());
        QVERIFY(!label.isEmpty());

        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        const QStringList all{u"m1"_s, u"m2"_s, u"m3"_s, u"m4"_s, u"m5"_s};
        QVERIFY(rig.runUntil([&] { return wordsOf(*model) == all; }));
        // As soon as the chat holds its first message, and after everything
        // the opening started has run.
        for (int pass = 0; pass < 2; ++pass) {
            const QList<ChatRow>& rows = model->items()->rows();
            QVERIFY(rows.last().divider);
            QCOMPARE(rows.last().label, label);
            QCOMPARE(rows.at(rows.size() - 2).message.content, u"m1"_s);
            rig.settle();
        }
        QCOMPARE(wordsOf(*model), all);

        // On screen, the label stands right above the first message.
        rig.window()->grabWindow();
        QQuickItem* first = shownBubble(rig.chatList(), u"m1"_s);
        QVERIFY(first);
        QQuickItem* divider = nullptr;
        for (QQuickItem* shown : shownItems(rig.chatList(), u"chatTimeDivider"_s)) {
            if (shown->property("label").toString() == label)
                divider = shown;
        }
        QVERIFY(divider);
        const double labelBottom = divider->mapToScene(QPointF(0, divider->height())).y();
        const double bubbleTop = first->mapToScene(QPointF()).y();
        QVERIFY2(labelBottom <= bubbleTop + 0.5 && bubbleTop - labelBottom < 20,
                 qPrintable(u"label bottom %1, bubble top %2"_s.arg(labelBottom).arg(bubbleTop)));
        rig.saveShot(u"chat-first-label-"_s + QString::number(storedFrom) +
                     QString::number(storedTo) + u'-' + QString::number(width));
        rig.stop();
    }
};

QTEST_MAIN(TestChatFirstLabel)
#include "tst_chat_first_label.moc"
