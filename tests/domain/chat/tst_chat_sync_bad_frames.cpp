#include "data/model/conversation.h"
#include "data/model/message.h"
#include "log_capture.h"
#include "signed_in_chat_rig.h"

#include <QSet>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeChatState;
using tessaro::test::LogCapture;

namespace {

// Frames a server or a broken proxy may send that carry no message, each
// with the log line that tells it was dropped.
struct BadFrame {
    QString text;
    QString logged;
};

QList<BadFrame> badFrames()
{
    const QString unreadable = QStringLiteral("无法解析的报文：");
    const QString noData = QStringLiteral("事件没有 data 字段");
    const QString noConversation = QStringLiteral("消息没有归属会话");
    return {
        {QStringLiteral("not json at all"), unreadable},
        {QStringLiteral("{\"type\":\"simple\",\"data\":{\"content\":"), unreadable},
        {QStringLiteral("[1,2,3]"), unreadable},
        {QStringLiteral("{\"type\":\"simple\"}"), noData},
        {QStringLiteral("{\"type\":\"group\",\"data\":{}}"), noData},
        {QStringLiteral("{\"type\":\"simple\",\"data\":{\"id\":900001,\"msg_id\":\"stray\","
                        "\"content\":\"stray\"}}"),
         noConversation},
        {QStringLiteral("{\"type\":\"group\",\"data\":{\"id\":900002,\"toContactId\":\"\","
                        "\"content\":\"stray\"}}"),
         noConversation},
    };
}

} // namespace

class TestChatSyncBadFrames : public QObject {
    Q_OBJECT

private slots:
    // A burst of valid frames for two chats with every kind of bad frame
    // between them, all arriving back to back: each valid message is
    // stored, counted and announced exactly once and in order, each bad
    // frame is dropped with its log line, and nothing else changes.
    void validFramesArriveOnceAmongBadOnes()
    {
        tessaro::test::SignedInChatRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        const int connection = s.sessions->connectionsOf(s.alice).constLast();

        constexpr int perPeer = 30;
        FakeChatState::Post quiet;
        quiet.push = false;
        QStringList valid;
        QStringList expected;
        for (int i = 0; i < perPeer; ++i) {
            for (const QString& peer : {s.bob, s.carol}) {
                const QString text = QStringLiteral("burst %1").arg(valid.size());
                const auto m = s.chats->postMessage(peer, s.alice, text, quiet);
                QVERIFY(m);
                valid.append(s.chats->frameText(*m, s.alice));
                QVERIFY(!valid.constLast().isEmpty());
                expected.append(peer + QLatin1Char(':') + text);
            }
        }

        const QList<BadFrame> bad = badFrames();
        LogCapture log;
        QStringList burst;
        for (qsizetype i = 0; i < valid.size(); ++i) {
            burst.append(valid.at(i));
            burst.append(bad.at(i % bad.size()).text);
            // A copy of a frame already sent, as a server retrying would.
            if (i % 10 == 9)
                burst.append(valid.at(i - 5));
        }
        for (const QString& frame : std::as_const(burst))
            QVERIFY(s.rig.hub().push(connection, frame));

        QVERIFY(s.announcedCount(int(expected.size())));
        // Frames are applied in arrival order: once a later marker is
        // announced, everything of the burst has been handled.
        QVERIFY(s.chats->postMessage(s.carol, s.alice, QStringLiteral("marker")));
        QVERIFY(s.announcedCount(int(expected.size()) + 1));
        expected.append(s.carol + QStringLiteral(":marker"));
        QCOMPARE(s.announced, expected);

        for (const QString& peer : {s.bob, s.carol}) {
            const QList<Message> stored = s.stored(peer);
            QCOMPARE(stored.size(), peer == s.carol ? perPeer + 1 : perPeer);
            QSet<qint64> ids;
            for (const Message& m : stored)
                ids.insert(m.serverId.value_or(0));
            QCOMPARE(ids.size(), stored.size());
            const std::optional<Conversation> row = s.conversation(peer);
            QVERIFY(row);
            QCOMPARE(row->unread, qint64(stored.size()));
        }
        // One line per bad frame, of the kind that says why it was dropped.
        for (const QString& kind : {QStringLiteral("无法解析的报文："), QStringLiteral("事件没有 data 字段"),
                                    QStringLiteral("消息没有归属会话")}) {
            int sent = 0;
            for (const QString& frame : std::as_const(burst)) {
                for (const BadFrame& b : bad)
                    sent += frame == b.text && b.logged == kind ? 1 : 0;
            }
            QCOMPARE(int(log.linesContaining(kind).size()), sent);
        }
        QCOMPARE(int(log.linesContaining(QStringLiteral("重复推送")).size()), int(valid.size() / 10));
    }
};

QTEST_MAIN(TestChatSyncBadFrames)
#include "tst_chat_sync_bad_frames.moc"
