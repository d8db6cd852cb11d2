#include "features/chat_info/chat_info_offer.h"
#include "features/chat_info/chat_info_page_model.h"
#include "features/chat_info/chat_info_tiles_model.h"
#include "features/chat_info/group_settings_draft.h"
#include "gate.h"
#include "window_harness.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QList<GroupMember> membersNamed(const QString& prefix, int count, const QString& owner = {})
{
    QList<GroupMember> members;
    for (int i = 1; i <= count; ++i) {
        GroupMember m;
        m.id = prefix + QString::number(i);
        m.displayName = m.id.toUpper();
        m.role = m.id == owner ? 1 : 3;
        members.append(m);
    }
    return members;
}

QStringList kindsOf(const QList<ChatInfoTile>& tiles)
{
    QStringList kinds;
    for (const ChatInfoTile& t : tiles)
        kinds.append(t.kind == u"member" ? t.userId : t.kind);
    return kinds;
}

// A member list the test hands out when it opens the gate of that group.
struct HeldMembers {
    Gate gate;
    GroupMemberList list;
};

QCoro::Task<GroupMemberList> heldMembers(HeldMembers* held)
{
    co_await held->gate.wait();
    co_return held->list;
}

} // namespace

class TestChatInfoRules : public QObject {
    Q_OBJECT

private slots:
    // Who is offered what, for every role, with and without inviting open;
    // before the member list is known everyone counts as a member.
    void offerByRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("invite");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("dangerKey");
        QTest::addColumn<QString>("clearTip");

        const QString leave = QStringLiteral("group.exitGroup");
        const QString disband = QStringLiteral("group.delGroup");
        const QString local = QStringLiteral("chat.clearRecordTips");
        const QString everyone = QStringLiteral("group.clearMsgTips");
        QTest::newRow("owner, invite closed")
            << 1 << false << "ChatInfoOffer(tiles=18 add remove notice-edit manage server-clear disband)"
            << disband << everyone;
        QTest::newRow("owner, invite open")
            << 1 << true
            << "ChatInfoOffer(tiles=18 add remove qr notice-edit manage server-clear disband)"
            << disband << everyone;
        QTest::newRow("manager, invite closed")
            << 2 << false << "ChatInfoOffer(tiles=18 add remove notice-edit manage)" << leave << local;
        QTest::newRow("manager, invite open")
            << 2 << true << "ChatInfoOffer(tiles=18 add remove qr notice-edit manage)" << leave
            << local;
        QTest::newRow("member, invite closed")
            << 3 << false << "ChatInfoOffer(tiles=20)" << leave << local;
        QTest::newRow("member, invite open")
            << 3 << true << "ChatInfoOffer(tiles=19 add qr)" << leave << local;
        // 0: the list has not loaded (or failed): an owner leaves, never disbands.
        QTest::newRow("before members load, an owner leaves")
            << 0 << false << "ChatInfoOffer(tiles=20)" << leave << local;
    }
    void offerByRole()
    {
        QFETCH(int, role);
        QFETCH(bool, invite);
        QFETCH(QString, expected);
        QFETCH(QString, dangerKey);
        QFETCH(QString, clearTip);

        GroupPermissions permissions;
        if (role != 0) {
            QList<GroupMember> members = membersNamed(QStringLiteral("u"), 3);
            members[1].role = role;
            permissions = groupPermissionsOf(members, QStringLiteral("u2"));
        }
        const ChatInfoOffer offer = chatInfoOfferOf(permissions, invite);
        QCOMPARE(offer.toString(), expected);
        QCOMPARE(offer.dangerKey(), dangerKey);
        QCOMPARE(offer.clearTipKey(), clearTip);
    }

    // The grid of a group of 30: 18 + add + remove for the privileged, 19 +
    // add for a member while inviting is open, 20 otherwise; never over 20.
    void gridTiles_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("invite");
        QTest::addColumn<int>("memberTiles");
        QTest::addColumn<QStringList>("tail");

        QTest::newRow("owner of 30") << 30 << 1 << false << 18 << QStringList{"add", "remove"};
        QTest::newRow("manager of 30") << 30 << 2 << true << 18 << QStringList{"add", "remove"};
        QTest::newRow("member of 30, invite") << 30 << 3 << true << 19 << QStringList{"add"};
        QTest::newRow("member of 30") << 30 << 3 << false << 20 << QStringList{};
        QTest::newRow("owner of 3") << 3 << 1 << false << 3 << QStringList{"add", "remove"};
        QTest::newRow("member of 0, invite") << 0 << 3 << true << 0 << QStringList{"add"};
    }
    void gridTiles()
    {
        QFETCH(int, members);
        QFETCH(int, role);
        QFETCH(bool, invite);
        QFETCH(int, memberTiles);
        QFETCH(QStringList, tail);

        GroupPermissions permissions;
        permissions.owner = role == 1;
        permissions.manager = role == 2;
        const QList<GroupMember> list = membersNamed(QStringLiteral("m"), members);
        const QList<ChatInfoTile> tiles = groupGridTiles(list, chatInfoOfferOf(permissions, invite));
        QVERIFY(tiles.size() <= 20);
        QStringList expected;
        for (int i = 0; i < memberTiles; ++i)
            expected.append(list.at(i).id);
        QCOMPARE(kindsOf(tiles), expected + tail);
    }

    void peerTiles()
    {
        const QList<ChatInfoTile> named =
            peerGridTiles(QStringLiteral("u7"), QStringLiteral("Bob"), QStringLiteral("a.png"));
        QCOMPARE(named.at(0).name, QStringLiteral("Bob"));
        QCOMPARE(named.at(0).key(), QStringLiteral("chatInfo-peer"));
        QCOMPARE(named.at(1).key(), QStringLiteral("chatInfo-createGroup"));
        // Without a name the peer's id labels the tile.
        QCOMPARE(peerGridTiles(QStringLiteral("u7"), {}, {}).at(0).name, QStringLiteral("u7"));
    }

    // The stored settings as the page reads them: a flag only for the text
    // (or number) 1; the speaking mode 0 unless it reads as 0, 1 or 2.
    void settingReading_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("invite");
        QTest::addColumn<int>("noSpeak");

        QTest::newRow("texts") << R"({"setting":{"invite":"1","nospeak":"2"}})" << true << 2;
        QTest::newRow("numbers") << R"({"setting":{"invite":1,"nospeak":1}})" << true << 1;
        QTest::newRow("zero") << R"({"setting":{"invite":"0","nospeak":0}})" << false << 0;
        QTest::newRow("true is not 1") << R"({"setting":{"invite":"true"}})" << false << 0;
        QTest::newRow("1 with blanks") << R"({"setting":{"invite":" 1"}})" << false << 0;
        QTest::newRow("unreadable nospeak") << R"({"setting":{"nospeak":"loud"}})" << false << 0;
        QTest::newRow("nospeak out of range") << R"({"setting":{"nospeak":7}})" << false << 0;
        QTest::newRow("negative nospeak") << R"({"setting":{"nospeak":-1}})" << false << 0;
        QTest::newRow("setting not a map") << R"({"setting":"invite=1"})" << false << 0;
        QTest::newRow("setting a list") << R"({"setting":["1"]})" << false << 0;
        QTest::newRow("flag a map") << R"({"setting":{"invite":{"v":"1"}}})" << false << 0;
        QTest::newRow("no setting") << R"({})" << false << 0;
    }
    void settingReading()
    {
        QFETCH(QString, extra);
        QFETCH(bool, invite);
        QFETCH(int, noSpeak);
        const QJsonObject setting = groupSettingOf(objectOf(extra.toUtf8().constData()));
        QCOMPARE(groupSettingFlag(setting, QStringLiteral("invite")), invite);
        QCOMPARE(groupNoSpeakMode(setting), noSpeak);
        GroupSettingsDraft draft(setting);
        QCOMPARE(draft.flag(QStringLiteral("invite")), invite);
        QCOMPARE(draft.noSpeak(), noSpeak);
    }

    // The working copy keeps keys it does not know and writes what the user
    // changed as the server's texts; without stored settings it holds only
    // the changed keys.
    void draftWritesTexts()
    {
        GroupSettingsDraft kept(objectOf(R"({"invite":1,"color":"blue","nospeak":"1"})"));
        kept.setFlag(QStringLiteral("manage"), true);
        kept.setFlag(QStringLiteral("invite"), false);
        kept.setNoSpeak(2);
        kept.setNoSpeak(5);        // not a mode: nothing changes
        kept.setFlag(QStringLiteral("color"), true); // not a switch of the sheet
        QCOMPARE(kept.setting(),
                 objectOf(R"({"invite":"0","color":"blue","nospeak":"2","manage":"1"})"));

        GroupSettingsDraft fresh{QJsonObject{}};
        QVERIFY(!fresh.flag(QStringLiteral("manage")));
        QCOMPARE(fresh.noSpeak(), 0);
        fresh.setFlag(QStringLiteral("history"), true);
        QCOMPARE(fresh.setting(), objectOf(R"({"history":"1"})"));
        // Saving without a change posts the copy as it came.
        GroupSettingsDraft untouched(objectOf(R"({"profile":"0","x":[1]})"));
        QCOMPARE(untouched.setting(), objectOf(R"({"profile":"0","x":[1]})"));
    }

    // The page is switched from group A to group B while A's members are
    // still loading: whichever answer comes last, only B's members and B's
    // permissions show.
    void aStaleMemberAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("aAnswersLast");
        QTest::newRow("A answers last") << true;
        QTest::newRow("A answers first") << false;
    }
    void aStaleMemberAnswerIsDropped()
    {
        QFETCH(bool, aAnswersLast);

        HeldMembers a;
        a.list = {membersNamed(QStringLiteral("a"), 25, QStringLiteral("a1")), 25};
        HeldMembers b;
        b.list = {membersNamed(QStringLiteral("b"), 4, QStringLiteral("b2")), 4};
        QStringList asked;

        ChatInfoPageModel model;
        QAbstractItemModelTester tester(model.tiles());
        ChatInfoServices services;
        services.myUserId = [] { return QStringLiteral("a1"); };
        services.members = [&](QString groupId) {
            asked.append(groupId);
            return heldMembers(groupId == u"A" ? &a : &b);
        };
        model.setIsGroup(1);
        model.setConversationId(QStringLiteral("A"));
        model.setServices(services);
        QVERIFY(runEventsUntil([&] { return asked == QStringList{"A"}; }, 1000));
        QVERIFY(model.loading());

        model.setConversationId(QStringLiteral("B"));
        QCOMPARE(model.total(), 0);
        QVERIFY(model.tiles()->tiles().isEmpty());
        QVERIFY(runEventsUntil([&] { return asked == QStringList({"A", "B"}); }, 1000));

        if (aAnswersLast) {
            b.gate.release();
            a.gate.release();
        } else {
            a.gate.release();
            b.gate.release();
        }
        QVERIFY(runEventsUntil([&] { return !model.loading(); }, 1000));
        QCOMPARE(model.total(), 4);
        // "a1" is no member of B: an ordinary member, not A's owner.
        QCOMPARE(model.permissions(), GroupPermissions{});
        QCOMPARE(kindsOf(model.tiles()->tiles()), QStringList({"b1", "b2", "b3", "b4"}));
        QCOMPARE(model.dangerKey(), QStringLiteral("group.exitGroup"));
    }
};

QTEST_MAIN(TestChatInfoRules)
#include "tst_chat_info_rules.moc"
