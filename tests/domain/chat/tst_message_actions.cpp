#include "core/i18n/app_i18n.h"
#include "core/model/global_config.h"
#include "domain/chat/message_actions.h"

#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace tessaro;

namespace {

constexpr qint64 now = 1'700'000'000'000;
constexpr qint64 day = 86400;
const QString me = QStringLiteral("u1");

// The actions as words, in menu order.
QString shown(const QList<MessageAction>& actions)
{
    QStringList words;
    for (const MessageAction action : actions) {
        switch (action) {
        case MessageAction::Undo:
            words.append(QStringLiteral("undo"));
            break;
        case MessageAction::Copy:
            words.append(QStringLiteral("copy"));
            break;
        case MessageAction::SaveEmoji:
            words.append(QStringLiteral("saveEmoji"));
            break;
        case MessageAction::Forward:
            words.append(QStringLiteral("forward"));
            break;
        case MessageAction::Quote:
            words.append(QStringLiteral("quote"));
            break;
        case MessageAction::Delete:
            words.append(QStringLiteral("delete"));
            break;
        }
    }
    return words.join(u' ');
}

Message messageOf(const QString& type, bool mine, qint64 ageMs, qint64 isUndo = 0,
                  const QString& content = QStringLiteral("hello"))
{
    Message m;
    m.type = type;
    m.fromUserId = mine ? me : QStringLiteral("u2");
    m.content = content;
    m.sendTime = now - ageMs;
    m.isUndo = isUndo;
    return m;
}

void addActionColumns()
{
    QTest::addColumn<bool>("deleteAllowed");
    QTest::addColumn<bool>("group");
    QTest::addColumn<qint64>("role");
    QTest::addColumn<qint64>("window");
    QTest::addColumn<Message>("message");
    QTest::addColumn<QString>("actions");
}

} // namespace

class TestMessageActions : public QObject {
    Q_OBJECT

private slots:
    void availableActions_data()
    {
        addActionColumns();
        const qint64 fresh = 5'000;
        const qint64 old = 30 * day * 1000;

        // The recall window.
        QTest::newRow("own text a second before the window ends")
            << true << false << qint64(0) << day << messageOf("text", true, day * 1000 - 1000)
            << "undo copy forward quote delete";
        QTest::newRow("own text a millisecond before the window ends")
            << true << false << qint64(0) << day << messageOf("text", true, day * 1000 - 1)
            << "undo copy forward quote delete";
        QTest::newRow("own text exactly at the window's end")
            << true << false << qint64(0) << day << messageOf("text", true, day * 1000)
            << "copy forward quote delete";
        QTest::newRow("own text from a clock ahead of ours")
            << true << false << qint64(0) << day << messageOf("text", true, -5'000)
            << "undo copy forward quote delete";
        QTest::newRow("own text of unknown time")
            << true << false << qint64(0) << day << messageOf("text", true, now)
            << "copy forward quote delete";
        QTest::newRow("no recall window")
            << true << false << qint64(0) << qint64(0) << messageOf("text", true, 0)
            << "copy forward quote delete";
        QTest::newRow("short server window, inside")
            << true << false << qint64(0) << qint64(120) << messageOf("text", true, 119'000)
            << "undo copy forward quote delete";
        QTest::newRow("short server window, past it")
            << true << false << qint64(0) << qint64(120) << messageOf("text", true, 121'000)
            << "copy forward quote delete";
        QTest::newRow("window beyond the range")
            << true << false << qint64(0) << std::numeric_limits<qint64>::max()
            << messageOf("text", true, old) << "undo copy forward quote delete";

        // Roles: owners and managers recall anything in a group.
        QTest::newRow("other's text, one-to-one")
            << true << false << qint64(0) << day << messageOf("text", false, fresh)
            << "copy forward quote";
        QTest::newRow("other's old text, group owner")
            << true << true << qint64(1) << day << messageOf("text", false, old)
            << "undo copy forward quote";
        QTest::newRow("other's old text, group manager")
            << true << true << qint64(2) << day << messageOf("text", false, old)
            << "undo copy forward quote";
        QTest::newRow("other's fresh text, group member")
            << true << true << qint64(3) << day << messageOf("text", false, fresh)
            << "copy forward quote";
        QTest::newRow("other's text, role unknown")
            << true << true << qint64(0) << day << messageOf("text", false, fresh)
            << "copy forward quote";
        QTest::newRow("owner role outside a group counts for nothing")
            << true << false << qint64(1) << day << messageOf("text", false, fresh)
            << "copy forward quote";
        QTest::newRow("own old text, group owner")
            << true << true << qint64(1) << day << messageOf("text", true, old)
            << "undo copy forward quote delete";
        QTest::newRow("own old text, group member")
            << true << true << qint64(3) << day << messageOf("text", true, old)
            << "copy forward quote delete";
        QTest::newRow("call record, group owner")
            << true << true << qint64(1) << day << messageOf("webrtc", false, fresh) << "";
        QTest::newRow("own call record")
            << true << false << qint64(0) << day << messageOf("webrtc", true, fresh) << "delete";
        QTest::newRow("recalled, group owner")
            << true << true << qint64(1) << day << messageOf("text", false, fresh, 1)
            << "copy forward quote";
        QTest::newRow("own recalled")
            << true << false << qint64(0) << day << messageOf("text", true, fresh, 1)
            << "copy forward quote delete";

        // Deleting: the sender only, and only while the server allows it.
        QTest::newRow("delete switched off")
            << false << false << qint64(0) << day << messageOf("text", true, fresh)
            << "undo copy forward quote";
        QTest::newRow("other's message, group owner, delete on")
            << true << true << qint64(1) << day << messageOf("image", false, fresh)
            << "undo copy forward quote";

        // Kinds.
        const QList<std::pair<const char*, const char*>> kinds = {
            {"image", "copy forward quote"},
            {"video", "copy forward quote"},
            {"file", "copy forward quote"},
            {"emoji", "saveEmoji forward quote"},
            {"voice", "quote"},
            {"money", ""},
            {"location", "forward quote"},
            {"contact", "forward quote"},
            {"event", "forward quote"},
            {"melodeck", "forward quote"},
            {"news", "forward quote"},
            {"diy", "forward quote"},
            {"unknown", "forward quote"},
        };
        for (const auto& [type, actions] : kinds)
            QTest::addRow("other's %s", type)
                << true << false << qint64(0) << day << messageOf(type, false, fresh) << actions;
        QTest::newRow("own voice") << true << false << qint64(0) << day
                                   << messageOf("voice", true, fresh) << "undo quote delete";
        QTest::newRow("own money") << true << false << qint64(0) << day
                                   << messageOf("money", true, fresh) << "undo delete";
    }

    void availableActions()
    {
        QFETCH(bool, deleteAllowed);
        QFETCH(bool, group);
        QFETCH(qint64, role);
        QFETCH(qint64, window);
        QFETCH(Message, message);
        QFETCH(QString, actions);
        QCOMPARE(
            shown(tessaro::availableActions(deleteAllowed, group, message, me, now, window, role)),
            actions);
        QCOMPARE(canUndo(group, message, me, now, window, role),
                 actions.startsWith(QStringLiteral("undo")));
    }

    // The chat screen's inputs: the server's chat block and the conversation,
    // both read leniently.
    void fromConfiguration_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("conversation");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("actions");

        const QByteArray direct = R"({"id":"u2","is_group":0})";
        QTest::newRow("built-in configuration")
            << QByteArray("{}") << direct << messageOf("text", true, day * 1000 - 1000)
            << "undo copy forward quote delete";
        QTest::newRow("built-in window ends at a day")
            << QByteArray("{}") << direct << messageOf("text", true, day * 1000)
            << "copy forward quote delete";
        QTest::newRow("deleting off, as text")
            << QByteArray(R"({"chatInfo":{"dbDelMsg":"0"}})") << direct
            << messageOf("text", true, 1000) << "undo copy forward quote";
        QTest::newRow("deleting flag other than 1")
            << QByteArray(R"({"chatInfo":{"dbDelMsg":2}})") << direct
            << messageOf("text", true, 1000) << "undo copy forward quote";
        QTest::newRow("window as text, inside")
            << QByteArray(R"({"chatInfo":{"redoTime":"60"}})") << direct
            << messageOf("text", true, 59'999) << "undo copy forward quote delete";
        QTest::newRow("window as text, past it")
            << QByteArray(R"({"chatInfo":{"redoTime":"60"}})") << direct
            << messageOf("text", true, 60'000) << "copy forward quote delete";
        QTest::newRow("chat block is a list: built-in values")
            << QByteArray(R"({"chatInfo":[{"dbDelMsg":0}]})") << direct
            << messageOf("text", true, 1000) << "undo copy forward quote delete";
        QTest::newRow("window unreadable: built-in value")
            << QByteArray(R"({"chatInfo":{"redoTime":"soon"}})") << direct
            << messageOf("text", true, day * 1000 - 1000) << "undo copy forward quote delete";
        QTest::newRow("group owner, role as text")
            << QByteArray("{}") << QByteArray(R"({"id":"group-1","is_group":"1","role":"1"})")
            << messageOf("text", false, 30 * day * 1000) << "undo copy forward quote";
        QTest::newRow("group member")
            << QByteArray("{}") << QByteArray(R"({"id":"group-1","is_group":1,"role":3})")
            << messageOf("text", false, 1000) << "copy forward quote";
        QTest::newRow("owner role of a one-to-one conversation")
            << QByteArray("{}") << QByteArray(R"({"id":"u2","is_group":0,"role":1})")
            << messageOf("text", false, 1000) << "copy forward quote";
    }

    void fromConfiguration()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, conversation);
        QFETCH(Message, message);
        QFETCH(QString, actions);
        const GlobalConfig global =
            GlobalConfig::fromJson(QJsonDocument::fromJson(config).object());
        const Conversation c =
            Conversation::fromServerJson(QJsonDocument::fromJson(conversation).object());
        QCOMPARE(shown(tessaro::availableActions(global.chatInfo, c, message, me, now)), actions);
    }

    void canReedit_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<qint64>("window");
        QTest::addColumn<bool>("reedit");

        QTest::newRow("own recalled text") << messageOf("text", true, 1000, 1) << day << true;
        QTest::newRow("just inside the window")
            << messageOf("text", true, day * 1000 - 1, 1) << day << true;
        QTest::newRow("at the window's end")
            << messageOf("text", true, day * 1000, 1) << day << false;
        QTest::newRow("recalled empty text")
            << messageOf("text", true, 1000, 1, QString()) << day << false;
        QTest::newRow("not recalled") << messageOf("text", true, 1000, 0) << day << false;
        QTest::newRow("recall flag other than 1")
            << messageOf("text", true, 1000, 2) << day << false;
        QTest::newRow("someone else's") << messageOf("text", false, 1000, 1) << day << false;
        QTest::newRow("recalled picture") << messageOf("image", true, 1000, 1) << day << false;
        QTest::newRow("unknown send time") << messageOf("text", true, now, 1) << day << false;
    }

    void canReedit()
    {
        QFETCH(Message, message);
        QFETCH(qint64, window);
        QFETCH(bool, reedit);
        QCOMPARE(tessaro::canReedit(message, me, now, window), reedit);
    }

    void copyText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("copied");

        const QString face = QString::fromUcs4(U"\U0001F600");
        // What was typed, lines and blanks included, with its emoji.
        QTest::newRow("text as typed") << "text"
                                       << "  hi [!1f600]\nthere  "
                                       << "  hi " + face + "\nthere  ";
        QTest::newRow("typed markup stays text") << "text"
                                                 << "<p>a</p><p>b &amp; c</p> 1<2"
                                                 << "<p>a</p><p>b &amp; c</p> 1<2";
        QTest::newRow("empty text") << "text"
                                    << ""
                                    << "";
        QTest::newRow("picture address as stored") << "image"
                                                   << "https://cdn.example/a b.png?x=1"
                                                   << "https://cdn.example/a b.png?x=1";
        QTest::newRow("file address as stored") << "file"
                                                << " https://cdn.example/f.pdf "
                                                << " https://cdn.example/f.pdf ";
        QTest::newRow("other kinds keep their tokens") << "event"
                                                       << "[!1f600] joined"
                                                       << "[!1f600] joined";
    }

    void copyText()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, copied);
        QCOMPARE(tessaro::copyText(messageOf(type, true, 0, 0, content)), copied);
    }

    void unsupportedKeyOf_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");

        QTest::newRow("diy") << "diy"
                             << "common.diy"
                             << "Custom";
        QTest::newRow("money") << "money"
                               << "common.nonsupportMsg"
                               << "Unsupported message";
        QTest::newRow("upper case diy") << "DIY"
                                        << "common.nonsupportMsg"
                                        << "Unsupported message";
        QTest::newRow("empty") << ""
                               << "common.nonsupportMsg"
                               << "Unsupported message";
    }

    void unsupportedKeyOf()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QString, english);
        QCOMPARE(tessaro::unsupportedKeyOf(type), key);
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        QCOMPARE(i18n.t(key), english);
    }
};

QTEST_GUILESS_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
