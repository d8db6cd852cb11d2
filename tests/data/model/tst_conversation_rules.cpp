#include "core/i18n/app_i18n.h"
#include "data/model/model_json.h"
#include "data/model/conversation_rules.h"

#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace tessaro;

namespace {

// Marks every translated text, so a key that was not translated shows.
QString marking(const QString& key, const TranslateParams&)
{
    return u'<' + key + u'>';
}
const Translate mark = marking;

constexpr qint64 maxCount = std::numeric_limits<qint64>::max();

// "id:lastSendTime" or "id:lastSendTime:top" (pinned).
QList<Conversation> listOf(const QStringList& entries)
{
    QList<Conversation> list;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u':');
        Conversation c;
        c.id = parts.at(0);
        c.lastSendTime = parts.at(1).toLongLong();
        c.isTop = parts.size() > 2 && parts.at(2) == u"top" ? 1 : 0;
        list.append(c);
    }
    return list;
}

QStringList idsOf(const QList<Conversation>& list)
{
    QStringList ids;
    for (const Conversation& c : list)
        ids.append(c.id);
    return ids;
}

Conversation counted(const QString& id, qint64 unread, qint64 at, qint64 notice,
                     const QString& lastContent, const QString& lastType = QStringLiteral("text"))
{
    Conversation c;
    c.id = id;
    c.unread = unread;
    c.isAt = at;
    c.isNotice = notice;
    c.lastContent = lastContent;
    c.lastType = lastType;
    return c;
}

// Every field as compact JSON, so a failure names the field that differs.
QByteArray shown(const Conversation& c)
{
    const QJsonObject fields{
        {"id", c.id},
        {"displayName", c.displayName},
        {"avatar", c.avatar},
        {"lastContent", c.lastContent},
        {"lastSendTime", QString::number(c.lastSendTime)},
        {"lastType", c.lastType},
        {"isGroup", c.isGroup},
        {"unread", QString::number(c.unread)},
        {"isAt", QString::number(c.isAt)},
        {"isTop", c.isTop},
        {"isNotice", c.isNotice},
        {"role", c.role},
        {"depId", c.depId},
        {"isOnline", c.isOnline},
        {"draft", c.draft},
        {"extra", c.extra},
    };
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

Message incoming(const QString& from, const QStringList& atUsers = {})
{
    Message m;
    m.conversationId = QStringLiteral("group-7");
    m.fromUserId = from;
    m.fromUserName = QStringLiteral("Bob");
    m.fromUserAvatar = QStringLiteral("bob.png");
    m.type = QStringLiteral("image");
    m.content = QStringLiteral("https://cdn.example/p.png");
    m.sendTime = 1'700'000'000'123;
    m.atUsers = atUsers;
    m.isGroup = 1;
    return m;
}

Conversation storedGroup()
{
    Conversation c;
    c.id = QStringLiteral("group-7");
    c.displayName = QStringLiteral("Team");
    c.avatar = QStringLiteral("team.png");
    c.lastContent = QStringLiteral("old");
    c.lastSendTime = 1'600'000'000'000;
    c.lastType = QStringLiteral("text");
    c.isGroup = 1;
    c.unread = 4;
    c.isAt = 1;
    c.isTop = 1;
    c.isNotice = 0;
    c.role = 2;
    c.depId = 12;
    c.isOnline = 1;
    c.draft = QStringLiteral("typing…");
    c.extra = mapFromJsonText(QStringLiteral(R"({"setting":{"nospeak":1},"notice":"Be kind"})"));
    return c;
}

} // namespace

class TestConversationRules : public QObject {
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QStringList>("topFirst");

        QTest::newRow("empty") << QStringList() << QStringList() << QStringList();
        QTest::newRow("newest first") << QStringList{"a:100", "b:300", "c:200"}
                                      << QStringList{"b", "c", "a"} << QStringList{"b", "c", "a"};
        QTest::newRow("equal times keep input order")
            << QStringList{"a:500", "b:500", "c:900", "d:500"} << QStringList{"c", "a", "b", "d"}
            << QStringList{"c", "a", "b", "d"};
        QTest::newRow("unknown times after known ones, whatever the pin")
            << QStringList{"a:0:top", "b:100", "c:-5", "d:200", "e:0"}
            << QStringList{"d", "b", "a", "c", "e"} << QStringList{"a", "d", "b", "c", "e"};
        QTest::newRow("pinned lifted in list order")
            << QStringList{"a:100", "b:300:top", "c:400", "d:200:top"}
            << QStringList{"c", "b", "d", "a"} << QStringList{"b", "d", "c", "a"};
        QTest::newRow("pinned with and without a time")
            << QStringList{"a:0:top", "b:50:top", "c:70"} << QStringList{"c", "b", "a"}
            << QStringList{"b", "a", "c"};
        QTest::newRow("range ends")
            << QStringList{"a:-9223372036854775808", "b:1", "c:9223372036854775807"}
            << QStringList{"c", "b", "a"} << QStringList{"c", "b", "a"};
    }

    void order()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, sorted);
        QFETCH(QStringList, topFirst);
        const QList<Conversation> list = listOf(input);
        QCOMPARE(idsOf(ConversationRules::sorted(list)), sorted);
        QCOMPARE(idsOf(ConversationRules::topFirst(list)), topFirst);
        QCOMPARE(idsOf(list), idsOf(listOf(input)));
    }

    // Only a pin of exactly 1 lifts a conversation.
    void onlyPinOneLifts()
    {
        QList<Conversation> list = listOf({"a:100", "b:200"});
        list[0].isTop = 2;
        QCOMPARE(idsOf(ConversationRules::topFirst(list)), (QStringList{"b", "a"}));
    }

    void totals_data()
    {
        QTest::addColumn<QList<Conversation>>("conversations");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("none") << QList<Conversation>() << qint64(0) << qint64(0) << QStringList();
        QTest::newRow("muted with unread and mentions")
            << QList<Conversation>{counted("m", 5, 2, 0, "hi")} << qint64(0) << qint64(2)
            << QStringList();
        QTest::newRow("cleared preview still listed")
            << QList<Conversation>{counted("c", 3, 0, 1, "")} << qint64(0) << qint64(0)
            << QStringList{"c"};
        // Their preview is their kind ("[News]"), with or without a text.
        QTest::newRow("cards and pictures without a text count")
            << QList<Conversation>{counted("n", 7, 0, 1, "", "news"),
                                   counted("p", 2, 0, 1, "", "image"),
                                   counted("t", 4, 0, 1, "", "text"),
                                   counted("k", 1, 0, 1, "", "contact")}
            << qint64(9) << qint64(0) << QStringList{"n", "p", "t", "k"};
        QTest::newRow("mention on a cleared preview")
            << QList<Conversation>{counted("d", 0, 1, 1, "")} << qint64(0) << qint64(1)
            << QStringList{"d"};
        QTest::newRow("mixed, ids in input order")
            << QList<Conversation>{counted("z", 2, 0, 1, "x"), counted("m", 7, 1, 0, "y"),
                                   counted("q", 0, 0, 1, "w"), counted("a", 1, 3, 1, "v")}
            << qint64(3) << qint64(4) << QStringList{"z", "a"};
        QTest::newRow("only notice 1 alerts") << QList<Conversation>{counted("f", 4, 0, 2, "x")}
                                              << qint64(0) << qint64(0) << QStringList();
        QTest::newRow("negative mention count ignored")
            << QList<Conversation>{counted("e", 0, -1, 1, "x")} << qint64(0) << qint64(0)
            << QStringList();
        QTest::newRow("huge counts stay at the top of the range")
            << QList<Conversation>{counted("a", maxCount, maxCount, 1, "x"),
                                   counted("b", 5, 5, 1, "y")}
            << maxCount << maxCount << QStringList{"a", "b"};
    }

    void totals()
    {
        QFETCH(QList<Conversation>, conversations);
        QFETCH(qint64, unread);
        QFETCH(qint64, at);
        QFETCH(QStringList, ids);
        const Totals t = ConversationRules::totals(conversations);
        QCOMPARE(t.unread, unread);
        QCOMPARE(t.at, at);
        QCOMPARE(t.ids, ids);
    }

    void displayNameOf_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("isGroup");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("title");

        QTest::newRow("system despite a name") << "system" << qint64(0) << "Server notices"
                                               << "<user.systemNotice>";
        QTest::newRow("system account kind") << "admin-7" << qint64(2) << "Admin"
                                             << "<user.systemNotice>";
        QTest::newRow("favourites") << "-1" << qint64(0) << "Saved"
                                    << "<user.myFavorites>";
        QTest::newRow("named friend") << "u1" << qint64(0) << "Ann"
                                      << "Ann";
        QTest::newRow("named group") << "group-1" << qint64(1) << "Team"
                                     << "Team";
        QTest::newRow("no name gives the id") << "u2" << qint64(0) << ""
                                              << "u2";
        QTest::newRow("nothing at all") << "" << qint64(0) << ""
                                        << "";
    }

    void displayNameOf()
    {
        QFETCH(QString, id);
        QFETCH(qint64, isGroup);
        QFETCH(QString, displayName);
        QFETCH(QString, title);
        Conversation c;
        c.id = id;
        c.isGroup = isGroup;
        c.displayName = displayName;
        QCOMPARE(ConversationRules::displayNameOf(c, mark), title);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("type");
        // -1 absent, 0 voice, 1 video.
        QTest::addColumn<int>("callVideo");
        QTest::addColumn<QString>("preview");

        const QList<std::pair<const char*, const char*>> kinds = {
            {"image", "common.image"},         {"emoji", "common.diyEmoji"},
            {"voice", "common.voice"},         {"video", "common.video"},
            {"file", "common.file"},           {"location", "common.location"},
            {"contact", "common.idcard"},      {"melodeck", "common.music"},
            {"news", "common.news"},           {"text", "common.nonsupportMsg"},
            {"event", "common.nonsupportMsg"}, {"money", "common.nonsupportMsg"},
            {"diy", "common.nonsupportMsg"},   {"sticker-pack", "common.nonsupportMsg"},
            {"", "common.nonsupportMsg"},      {"IMAGE", "common.nonsupportMsg"},
        };
        for (const auto& [type, key] : kinds)
            QTest::addRow("%s", *type ? type : "empty type")
                << type << -1
                << QStringLiteral("[<") + QString::fromLatin1(key) + QStringLiteral(">]");
        QTest::newRow("call without flag") << "webrtc" << -1 << "[<common.webrtc>]";
        QTest::newRow("video call") << "webrtc" << 1 << "[<common.videoCalling>]";
        QTest::newRow("voice call") << "webrtc" << 0 << "[<common.voiceCalling>]";
        QTest::newRow("flag ignored for other kinds") << "video" << 0 << "[<common.video>]";
    }

    void preview()
    {
        QFETCH(QString, type);
        QFETCH(int, callVideo);
        QFETCH(QString, preview);
        const std::optional<bool> flag =
            callVideo < 0 ? std::nullopt : std::optional<bool>(callVideo == 1);
        QCOMPARE(ConversationRules::preview(mark, type, flag), preview);
    }

    void previewOf_data()
    {
        QTest::addColumn<QString>("lastType");
        QTest::addColumn<QString>("lastContent");
        QTest::addColumn<QString>("preview");

        QTest::newRow("text as stored") << "text"
                                        << "hello [!1f600]"
                                        << "hello [!1f600]";
        QTest::newRow("event as stored") << "event"
                                         << "Ann joined"
                                         << "Ann joined";
        QTest::newRow("location as stored") << "location"
                                            << "Central Park"
                                            << "Central Park";
        QTest::newRow("contact as stored") << "contact"
                                           << "[Card] Ann"
                                           << "[Card] Ann";
        QTest::newRow("text kept to one safe line") << "text"
                                                    << "a\nb\u202Ec\u001B [!1f600]\n"
                                                    << "a bc [!1f600]";
        QTest::newRow("empty text") << "text"
                                    << ""
                                    << "";
        QTest::newRow("music label") << "melodeck"
                                     << "song-9"
                                     << "[<common.music>]";
        QTest::newRow("call label without flag") << "webrtc"
                                                 << "Call 01:02"
                                                 << "[<common.webrtc>]";
        QTest::newRow("picture label") << "image"
                                       << "https://cdn.example/p.png"
                                       << "[<common.image>]";
        QTest::newRow("unknown kind") << "money"
                                      << "100"
                                      << "[<common.nonsupportMsg>]";
    }

    void previewOf()
    {
        QFETCH(QString, lastType);
        QFETCH(QString, lastContent);
        QFETCH(QString, preview);
        Conversation c;
        c.lastType = lastType;
        c.lastContent = lastContent;
        c.draft = QStringLiteral("a draft is the tile's business");
        QCOMPARE(ConversationRules::previewOf(c, mark), preview);
    }

    // The keys are in the shipped tables: with the English table the labels
    // read as words, not as keys.
    void englishLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("callVideo");
        QTest::addColumn<QString>("preview");

        QTest::newRow("image") << "image" << -1 << "[Image]";
        QTest::newRow("emoji") << "emoji" << -1 << "[Sticker]";
        QTest::newRow("voice") << "voice" << -1 << "[Voice message]";
        QTest::newRow("video") << "video" << -1 << "[Video]";
        QTest::newRow("file") << "file" << -1 << "[File]";
        QTest::newRow("location") << "location" << -1 << "[Location]";
        QTest::newRow("contact") << "contact" << -1 << "[Contact card]";
        QTest::newRow("melodeck") << "melodeck" << -1 << "[Music]";
        QTest::newRow("news") << "news" << -1 << "[News]";
        QTest::newRow("call") << "webrtc" << -1 << "[Call]";
        QTest::newRow("video call") << "webrtc" << 1 << "[Video call]";
        QTest::newRow("voice call") << "webrtc" << 0 << "[Voice call]";
        QTest::newRow("other") << "money" << -1 << "[Unsupported message]";
    }

    void englishLabels()
    {
        QFETCH(QString, type);
        QFETCH(int, callVideo);
        QFETCH(QString, preview);
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        const std::optional<bool> flag =
            callVideo < 0 ? std::nullopt : std::optional<bool>(callVideo == 1);
        QCOMPARE(ConversationRules::preview(i18n.translator(), type, flag), preview);

        Conversation system;
        system.id = QStringLiteral("system");
        QCOMPARE(ConversationRules::displayNameOf(system, i18n.translator()),
                 QStringLiteral("System notices"));
        Conversation favourites;
        favourites.id = QStringLiteral("-1");
        QCOMPARE(ConversationRules::displayNameOf(favourites, i18n.translator()),
                 QStringLiteral("My favorites"));
    }

    void applyIncoming_data()
    {
        QTest::addColumn<std::optional<Conversation>>("stored");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<Conversation>("expected");

        {
            Conversation fresh;
            fresh.id = QStringLiteral("group-7");
            fresh.displayName = QStringLiteral("Bob");
            fresh.avatar = QStringLiteral("bob.png");
            fresh.isGroup = 1;
            fresh.lastContent = QStringLiteral("https://cdn.example/p.png");
            fresh.lastSendTime = 1'700'000'000'123;
            fresh.lastType = QStringLiteral("image");
            fresh.unread = 1;
            QTest::newRow("first message starts a conversation")
                << std::optional<Conversation>() << incoming("u2") << "u1" << fresh;

            Conversation mentioned = fresh;
            mentioned.isAt = 1;
            QTest::newRow("first message mentions the user")
                << std::optional<Conversation>() << incoming("u2", {"u1"}) << "u1" << mentioned;

            Conversation own = fresh;
            own.unread = 0;
            QTest::newRow("first message is the user's own (another device)")
                << std::optional<Conversation>() << incoming("u1") << "u1" << own;
        }
        {
            Conversation after = storedGroup();
            after.lastContent = QStringLiteral("https://cdn.example/p.png");
            after.lastSendTime = 1'700'000'000'123;
            after.lastType = QStringLiteral("image");
            after.unread = 5;
            QTest::newRow("stored keeps pin, mute, role, draft, extra")
                << std::optional<Conversation>(storedGroup()) << incoming("u2") << "u1" << after;

            Conversation mentioned = after;
            mentioned.isAt = 2;
            QTest::newRow("mentioned twice counts once")
                << std::optional<Conversation>(storedGroup()) << incoming("u2", {"u1", "u1"})
                << "u1" << mentioned;
            QTest::newRow("mention of someone else") << std::optional<Conversation>(storedGroup())
                                                     << incoming("u2", {"u3"}) << "u1" << after;

            Conversation own = after;
            own.unread = 4;
            QTest::newRow("own message leaves unread")
                << std::optional<Conversation>(storedGroup()) << incoming("u1") << "u1" << own;
        }
        {
            // Ids arrive as numbers or texts; the message reader makes them
            // texts, so they compare with the signed-in user's id.
            const Message numeric = Message::fromServerJson(
                QJsonDocument::fromJson(
                    R"({"type":"text","content":"hi","sendTime":1700000000,)"
                    R"("fromUser":{"id":42,"displayName":"Num"},"at":[7,"8"],"is_group":"1"})")
                    .object(),
                QStringLiteral("group-9"));
            Conversation fresh;
            fresh.id = QStringLiteral("group-9");
            fresh.displayName = QStringLiteral("Num");
            fresh.isGroup = 1;
            fresh.lastContent = QStringLiteral("hi");
            fresh.lastSendTime = 1'700'000'000'000;
            fresh.unread = 1;
            fresh.isAt = 1;
            QTest::newRow("numeric ids")
                << std::optional<Conversation>() << numeric << "7" << fresh;

            Conversation own = fresh;
            own.unread = 0;
            own.isAt = 0;
            QTest::newRow("numeric sender id is the user")
                << std::optional<Conversation>() << numeric << "42" << own;
        }
        {
            Message unknownTime = incoming("u2");
            unknownTime.sendTime = 0;
            unknownTime.type = QStringLiteral("text");
            unknownTime.content = QString();
            Conversation after = storedGroup();
            after.lastContent = QString();
            after.lastSendTime = 0;
            after.lastType = QStringLiteral("text");
            after.unread = 5;
            QTest::newRow("send time 0 and empty content copied as they are")
                << std::optional<Conversation>(storedGroup()) << unknownTime << "u1" << after;
        }
        {
            Conversation full = storedGroup();
            full.unread = maxCount;
            full.isAt = maxCount;
            Conversation after = full;
            after.lastContent = QStringLiteral("https://cdn.example/p.png");
            after.lastSendTime = 1'700'000'000'123;
            after.lastType = QStringLiteral("image");
            QTest::newRow("counts at the top of the range stay")
                << std::optional<Conversation>(full) << incoming("u2", {"u1"}) << "u1" << after;
        }
    }

    void applyIncoming()
    {
        QFETCH(std::optional<Conversation>, stored);
        QFETCH(Message, message);
        QFETCH(QString, userId);
        QFETCH(Conversation, expected);
        const ConversationApplyResult result =
            ConversationRules::applyIncoming(stored, message, userId);
        QCOMPARE(shown(result.conversation), shown(expected));
        QCOMPARE(result.conversation, expected);
    }
};

QTEST_GUILESS_MAIN(TestConversationRules)
#include "tst_conversation_rules.moc"
