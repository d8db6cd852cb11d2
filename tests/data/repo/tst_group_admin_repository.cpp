/*
 * Tests the group operations of the admin object that GroupRig provides, together with the member
 * lists. The rig combines fake server state, a local store and a logged-in user, so each operation
 * can be checked on both sides: what the server now holds and what the store holds. The store is
 * reduced to a short list of texts by snapshot, which most checks compare. Tests build the rig
 * themselves because the acting user differs between them, and cleanup discards it. Canned replies
 * replace the fake server's own answers where a malformed or odd reply is needed.
 */
#include "data/repo/group_member_repository.h"
#include "data/repo/group_members.h"
#include "domain/group/group_permissions.h"
#include "group_rig.h"
#include "log_capture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeReply;
using tessaro::test::GroupRig;
using tessaro::test::LogCapture;

namespace {

// Canned replies and request checks use these paths; the other operations are checked through the
// state of the fakes.
const QString kAdd = QStringLiteral("/enterprise/group/add");
const QString kUserList = QStringLiteral("/enterprise/group/groupUserList");

using Operation = std::function<QCoro::Task<>(GroupRig&)>;
// What must hold after the operation, given the local store before it.
using Check = std::function<bool(GroupRig&, const QStringList& before)>;

// The local store of the group in one list: its contact row, its
// conversation row and its message count.
QStringList snapshot(GroupRig& rig, const QString& id)
{
    // The contact and conversation lines appear only when the row exists, while the message line
    // is always there. A stored group with two messages gives three entries; one that is gone
    // gives "messages 0" alone.
    QStringList out;
    if (const auto contact = rig.storedContact(id))
        out.append(QStringLiteral("contact ") + contact->value("display_name").toString() +
                   QStringLiteral(" kind ") +
                   QString::number(contact->value("is_group").toInteger()));
    if (const auto conversation = rig.storedConversation(id))
        out.append(
            QStringLiteral("conversation ") + conversation->displayName + u' ' +
            QString::fromUtf8(QJsonDocument(conversation->extra).toJson(QJsonDocument::Compact)));
    out.append(QStringLiteral("messages ") + QString::number(rig.storedMessages(id)));
    return out;
}

// Looks at the rig's prepared group only.
bool unchanged(GroupRig& rig, const QStringList& before)
{
    return snapshot(rig, rig.trio) == before;
}

// True when the contact, the conversation and the messages are all gone. Clearing the history is
// not enough, since it keeps the first two.
bool forgotten(GroupRig& rig, const QStringList&)
{
    return snapshot(rig, rig.trio) == QStringList{QStringLiteral("messages 0")};
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Check)

class TestGroupAdminRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupRig> rig_;

    // Returns false instead of using QVERIFY, which would only leave this helper and not the test.
    // The callers must wrap it in QVERIFY.
    [[nodiscard]] bool startAs(const QString& who)
    {
        rig_ = std::make_unique<GroupRig>();
        if (!rig_->start(who))
            return false;
        // Puts the group into the local store. Tests that call start directly skip this and begin
        // with no stored rows for the group.
        rig_->storeGroup(rig_->trio, QStringLiteral("Trio"));
        return true;
    }

private slots:
    // There is no init: each test creates its own rig, and the reset here makes sure none is
    // carried over to the next data row.
    void cleanup() { rig_.reset(); }

    // Each operation asks the server first. The server's refusal reaches the
    // caller and leaves the local store as it was; its success is mirrored
    // locally where the store holds something of it.
    void serverGoesFirst_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("allowed");
        // Asks whether the change is present on the server. The same check serves both rows of an
        // operation: it must hold when allowed and must not hold when refused.
        QTest::addColumn<Check>("onServer");
        QTest::addColumn<Check>("locally");

        // Adds two data rows per operation, one for an actor who may do it and one who may not,
        // for example "quit by carol" and "quit by alice, refused". The refused row always expects
        // the local store unchanged.
        const auto row = [](const char* name, const char* allowedActor, const char* refusedActor,
                            const Operation& op, const Check& onServer, const Check& locally) {
            QTest::addRow("%s by %s", name, allowedActor)
                << QString::fromLatin1(allowedActor) << op << true << onServer << locally;
            QTest::addRow("%s by %s, refused", name, refusedActor)
                << QString::fromLatin1(refusedActor) << op << false << onServer << Check(unchanged);
        };

        // Carol, an ordinary member, may add people; dave is outside the group and may not.
        row(
            "add members", "carol", "dave",
            [](GroupRig& r) { return r.admin->addMembers(r.trio, {r.dave}); },
            [](GroupRig& r, auto&) { return r.chats->group(r.trio)->members.contains(r.dave); },
            unchanged);
        // Both effects are needed: bob is out of the member list and also on the block list.
        // Removing him without the block would fail the check.
        row(
            "remove and block a manager", "alice", "carol",
            [](GroupRig& r) { return r.admin->removeMember(r.trio, true, r.bob); },
            [](GroupRig& r, auto&) {
                return !r.chats->group(r.trio)->members.contains(r.bob) &&
                       r.groups->isBlocked(r.trio, r.bob);
            },
            unchanged);
        // The user id comes from the session, so the operation removes whoever is logged in. Alice
        // owns the group and is refused; she can disband it instead.
        row(
            "quit", "carol", "alice",
            [](GroupRig& r) { return r.admin->quit(r.trio, r.h.session.state().user->id); },
            [](GroupRig& r, auto&) {
                // Reads the group without testing the optional, which holds here because the group
                // still exists after a member leaves.
                return !r.chats->group(r.trio)->members.contains(r.h.session.state().user->id);
            },
            forgotten);
        // Bob is a manager, and that is not enough to disband. Here the optional itself is the
        // check: the group no longer exists.
        row(
            "disband", "alice", "bob", [](GroupRig& r) { return r.admin->disband(r.trio); },
            [](GroupRig& r, auto&) { return !r.chats->group(r.trio).has_value(); }, forgotten);
        row(
            "rename", "bob", "carol",
            [](GroupRig& r) { return r.admin->rename(r.trio, QStringLiteral("Quartet")); },
            [](GroupRig& r, auto&) { return r.chats->group(r.trio)->name == u"Quartet"; },
            [](GroupRig& r, auto&) {
                // The new name has to reach both the contact and the conversation row; the two
                // messages stay.
                return snapshot(r, r.trio) == QStringList{"contact Quartet kind 1",
                                                          "conversation Quartet {}", "messages 2"};
            });
        row(
            "set the notice", "alice", "carol",
            [](GroupRig& r) { return r.admin->setNotice(r.trio, QStringLiteral("Sunday 9:00")); },
            [](GroupRig& r, auto&) { return r.groups->notice(r.trio) == u"Sunday 9:00"; },
            [](GroupRig& r, auto&) {
                // The notice is kept in the extra data of the conversation, which was an empty
                // object before.
                return snapshot(r, r.trio) ==
                       QStringList{"contact Trio kind 1",
                                   R"(conversation Trio {"notice":"Sunday 9:00"})", "messages 2"};
            });
        row(
            "save settings", "bob", "carol",
            [](GroupRig& r) {
                // The settings are held on the server only, so the local store is expected to stay
                // as it was.
                return r.admin->saveSettings(r.trio, QJsonObject{{"invite", 0}});
            },
            [](GroupRig& r, auto&) {
                return r.groups->setting(r.trio) == QJsonObject{{"invite", 0}};
            },
            unchanged);
        row(
            "mute 400 days", "alice", "bob",
            [](GroupRig& r) {
                // 400 days are asked for and 365 are stored, so a custom length is capped at one
                // year. The preset is 0 because the length was given in days.
                return r.admin->muteMember(NoSpeakChoice::custom(400), r.trio, r.carol);
            },
            [](GroupRig& r, auto&) {
                const auto mute = r.groups->mute(r.trio, r.carol);
                return mute && mute->days == 365 && mute->preset == 0;
            },
            unchanged);
        // Roles are numbers: 1 is the owner, 2 a manager, 3 an ordinary member. Carol goes from 3
        // to 2 here.
        row(
            "make a manager", "alice", "bob",
            [](GroupRig& r) { return r.admin->setManager(r.trio, 2, r.carol); },
            [](GroupRig& r, auto&) { return r.groups->roleOf(r.trio, r.carol) == 2; }, unchanged);
        // The target ends with role 1. Bob as a manager cannot give away ownership that is not
        // his.
        row(
            "hand over ownership", "alice", "bob",
            [](GroupRig& r) { return r.admin->changeOwner(r.trio, r.carol); },
            [](GroupRig& r, auto&) { return r.groups->roleOf(r.trio, r.carol) == 1; }, unchanged);
        // The contact and the conversation remain and only the message count drops from 2 to 0.
        row(
            "clear the history", "bob", "carol",
            [](GroupRig& r) { return r.admin->clearMessages(r.trio); },
            [](GroupRig& r, auto&) { return r.groups->clearCount(r.trio) == 1; },
            [](GroupRig& r, auto&) {
                return snapshot(r, r.trio) ==
                       QStringList{"contact Trio kind 1", "conversation Trio {}", "messages 0"};
            });
    }

    void serverGoesFirst()
    {
        QFETCH(QString, actor);
        QFETCH(Operation, operation);
        QFETCH(bool, allowed);
        QFETCH(Check, onServer);
        QFETCH(Check, locally);

        QVERIFY(startAs(actor));
        const QStringList before = snapshot(*rig_, rig_->trio);
        // Every row starts from the same stored state; without this check an "unchanged" result
        // could hide a store that was empty from the beginning.
        QCOMPARE(before,
                 (QStringList{"contact Trio kind 1", "conversation Trio {}", "messages 2"}));

        if (allowed) {
            awaitTask(operation(*rig_));
        } else {
            try {
                awaitTask(operation(*rig_));
                // Reached only if nothing was thrown. QFAIL returns from the test, so the checks
                // below do not run on a wrong outcome.
                QFAIL("the server's refusal did not reach the caller");
            } catch (const BusinessException& e) {
                QCOMPARE(e.code(), qint64(test::FakeSessionState::refusedCode));
            }
        }
        // Compared with allowed rather than verified: the refused rows require the change to be
        // absent on the server.
        QCOMPARE(onServer(*rig_, before), allowed);
        // On failure the message prints the store as it is now, since the check itself only
        // answers yes or no.
        QVERIFY2(locally(*rig_, before),
                 qPrintable(snapshot(*rig_, rig_->trio).join(QStringLiteral(" | "))));
    }

    // The lifted mute reaches the server as 0 and 0.
    void liftsAMute()
    {
        QVERIFY(startAs(QStringLiteral("alice")));
        // Sets a mute first, so that lifting it has something to remove.
        awaitTask(rig_->admin->muteMember(NoSpeakChoice::preset(2), rig_->trio, rig_->carol));
        QVERIFY(rig_->groups->mute(rig_->trio, rig_->carol));
        // An empty optional is the request to lift the mute.
        awaitTask(rig_->admin->muteMember(std::nullopt, rig_->trio, rig_->carol));
        QVERIFY(!rig_->groups->mute(rig_->trio, rig_->carol));
        // Two requests went to this path; the last one belongs to the lifting.
        const QJsonObject last =
            rig_->h.bodiesTo(QStringLiteral("/enterprise/group/setNoSpeak")).last();
        QCOMPARE(last.value("noSpeakDay").toInteger(), qint64(0));
        QCOMPARE(last.value("noSpeakTimer").toInteger(), qint64(0));
    }

    void noticeWithoutAStoredConversationWritesNothing()
    {
        rig_ = std::make_unique<GroupRig>();
        // No storeGroup here, so the group exists on the server but not in the local store.
        QVERIFY(rig_->start());
        awaitTask(rig_->admin->setNotice(rig_->trio, QStringLiteral("hello")));
        QCOMPARE(rig_->groups->notice(rig_->trio), QStringLiteral("hello"));
        // The notice reached the server, yet no conversation row was created just to hold it.
        QCOMPARE(snapshot(*rig_, rig_->trio), QStringList{"messages 0"});
    }

    // A created group is stored as a group contact and conversation even
    // though the reply has no "is_group", and bound; a failing bind is only
    // logged.
    void createsAndRegistersAGroup_data()
    {
        QTest::addColumn<bool>("bindFails");
        QTest::addColumn<QStringList>("lines");

        QTest::addRow("bound") << false << QStringList{};
        QTest::addRow("bind fails")
            << true << QStringList{QStringLiteral("[群] bindGroup 失败：client_id 已失效")};
    }

    void createsAndRegistersAGroup()
    {
        QFETCH(bool, bindFails);
        QFETCH(QStringList, lines);

        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start());
        // Has to be set before the group is created, because binding is part of that call.
        rig_->bindFails = bindFails;
        LogCapture logs;
        const QString id = awaitTask(rig_->admin->createGroup({rig_->bob, rig_->dave}));

        const auto created = rig_->chats->group(id);
        QVERIFY(created);
        // The creator is added although only bob and dave were picked, and stands first.
        QCOMPARE(created->members, (QStringList{rig_->alice, rig_->bob, rig_->dave}));
        QVERIFY(!rig_->h.bodiesTo(kAdd).first().contains(QStringLiteral("is_group")));
        const QString name = created->name;
        // The id of the owner appears without quotes, so it is stored in the extra data as a
        // number. A new group starts with no messages.
        const QStringList stored{QStringLiteral("contact ") + name + QStringLiteral(" kind 1"),
                                 QStringLiteral("conversation ") + name +
                                     QStringLiteral(" {\"owner_id\":") + rig_->alice + u'}',
                                 QStringLiteral("messages 0")};
        QCOMPARE(snapshot(*rig_, id), stored);
        QCOMPARE(rig_->storedConversation(id)->isGroup, qint64(1));
        // Holds in both data rows: with a failing bind the attempt is still recorded, and the
        // group is stored and its id returned all the same.
        QCOMPARE(rig_->bound, QStringList{id});
        QCOMPARE(logs.linesContaining(QStringLiteral("bindGroup")), lines);
    }

    void createWithoutUsersSendsNothing()
    {
        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start());
        // The empty selection is rejected with code 400 on the client, as the request count of 0
        // at the end shows.
        try {
            awaitTask(rig_->admin->createGroup({}));
            QFAIL("an empty selection was accepted");
        } catch (const BusinessException& e) {
            QCOMPARE(e.code(), qint64(400));
            QCOMPARE(e.message(), QStringLiteral("请选择人员"));
        }
        QCOMPARE(rig_->h.server.requestsTo(kAdd).size(), 0);
    }

    // The server made the group but named no id: the client cannot store it.
    void createReplyWithoutIdStoresNothing()
    {
        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start());
        // Replaces the fake server's normal answer with one whose id is empty; the name alone must
        // not be enough to store a group.
        rig_->h.server.setReply(kAdd, FakeReply::ok(QJsonObject{{"name", "Lost"}, {"id", ""}}));
        try {
            awaitTask(rig_->admin->createGroup({rig_->bob}));
            QFAIL("a reply without id was accepted");
        } catch (const UnknownApiException& e) {
            QCOMPARE(e.message(), QStringLiteral("创建群聊失败：服务端没有返回群 id"));
        }
        // The request did go out once, unlike with an empty selection. The failure comes from
        // reading the reply, and it has to come before the first write and before the bind.
        QCOMPARE(rig_->h.server.requestsTo(kAdd).size(), 1);
        QCOMPARE(test::storedRows(rig_->h.db, AppDatabase::dbContacts().name()).size(), 0);
        QCOMPARE(test::storedRows(rig_->h.db, AppDatabase::dbConversations().name()).size(), 0);
        QCOMPARE(rig_->bound, QStringList{});
    }

    void listsMembers()
    {
        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start(QStringLiteral("bob")));
        const GroupMemberList list = awaitTask(rig_->admin->members(rig_->trio));
        QCOMPARE(list.total, qint64(3));
        QStringList roles;
        for (const GroupMember& m : list.members)
            roles.append(m.displayName + u':' + QString::number(m.role));
        QCOMPARE(roles, (QStringList{"Alice:1", "Bob:2", "Carol:3"}));
        // Permissions are derived from the list and a user id. Bob has role 2, which sets the
        // second flag and not the first.
        QCOMPARE(groupPermissionsOf(list.members, rig_->bob), (GroupPermissions{false, true}));

        GroupMemberRepository others(*rig_->api);
        // The second argument is the id to leave out. Three members minus bob leave two, with the
        // owner still first.
        const QList<GroupMember> withoutMe = awaitTask(others.members(rig_->trio, rig_->bob));
        QCOMPARE(withoutMe.size(), 2);
        QCOMPARE(withoutMe.first().id, rig_->alice);
    }

    void membersTotalFallsBackToTheRowCount()
    {
        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start());
        // The server reports a total of 0 although it sends two rows, and the second row has no
        // userInfo.
        rig_->h.server.setReply(
            kUserList,
            FakeReply::ok(QJsonArray{QJsonObject{{"role", 1}, {"userInfo", QJsonObject{{"id", 1}}}},
                                     QJsonObject{{"role", 3}}},
                          0));
        const GroupMemberList list = awaitTask(rig_->admin->members(rig_->trio));
        // The fallback counts the rows as received, so the total is 2 while the list holds 1: the
        // row without a user is dropped from the members but still counted.
        QCOMPARE(list.total, qint64(2));
        QCOMPARE(list.members.size(), 1);
    }

    void anOutsiderCannotListMembers()
    {
        rig_ = std::make_unique<GroupRig>();
        // Dave is not in the group, and the refusal must arrive as an exception rather than as an
        // empty list.
        QVERIFY(rig_->start(QStringLiteral("dave")));
        QVERIFY_THROWS_EXCEPTION(BusinessException, awaitTask(rig_->admin->members(rig_->trio)));
    }

    // The members a window holds for a group leave the user out and follow
    // a refresh.
    void groupMembersFollowRefresh()
    {
        rig_ = std::make_unique<GroupRig>();
        QVERIFY(rig_->start());
        GroupMemberRepository repository(*rig_->api);
        // The user to leave out is supplied by a function instead of a fixed id. The repository is
        // declared first and therefore outlives the object that is given it.
        GroupMembers members(repository, rig_->trio, [this] { return rig_->alice; });
        // Connected before the refresh, so that the signal cannot be missed.
        QSignalSpy changed(&members, &GroupMembers::changed);
        members.refresh();
        QVERIFY(changed.wait());
        QVERIFY(members.loaded());
        // Three members without alice, the logged-in user.
        QCOMPARE(members.members().size(), 2);

        // Adding goes through the admin object, not through the list held here; the refresh that
        // follows is what brings dave in.
        awaitTask(rig_->admin->addMembers(rig_->trio, {rig_->dave}));
        members.refresh();
        // Waits for a further signal, so the size below is read after the second answer and not
        // from the first one.
        QVERIFY(changed.wait());
        QCOMPARE(members.members().size(), 3);
        QCOMPARE(members.members().last().id, rig_->dave);
    }
};

// The tests need an event loop for tasks and signals but no GUI.
QTEST_GUILESS_MAIN(TestGroupAdminRepository)
#include "tst_group_admin_repository.moc"
