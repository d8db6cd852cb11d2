/*
 * Checks the model behind the user detail page by calling its methods directly and comparing what
 * it offers, asks and sends. PeopleRig plays the surroundings: a test first sets the answer a
 * sheet or dialog will give, then runs the action to its end with finish(), and reads the recorded
 * questions, toasts, navigation and request bodies. The fake server's friendships, roles and mutes
 * are compared as well, so a request must also have had its effect. open() is the usual way in,
 * and a new rig for each run keeps the records separate.
 */
#include "features/people/user_detail_page_model.h"
#include "people_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// These paths are the keys for bodiesTo(), which lets a test count and read one kind of request
// without minding the others.
const QString kUserInfo = QStringLiteral("/enterprise/im/getUserInfo");
const QString kSetManager = QStringLiteral("/enterprise/group/setManager");
const QString kNoSpeak = QStringLiteral("/enterprise/group/setNoSpeak");
const QString kRemoveUser = QStringLiteral("/enterprise/group/removeUser");
const QString kFriendAdd = QStringLiteral("/enterprise/friend/add");
const QString kFriendDel = QStringLiteral("/enterprise/friend/del");

// An id as the client sends it: a number when it is one.
QString idText(const QJsonValue& v)
{
    // A numeric id such as 42 becomes "42" and can be compared with the text ids of the fakes. A
    // missing value would read as "0".
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// The rows fill this by position, in the order of the fields, so moving a field would silently
// change the meaning of each row. For example, {false, false, false, true, false, false} allows
// adding alone, and Flags{} allows nothing.
struct Flags {
    bool send = false;
    bool webrtc = false;
    bool call = false;
    bool add = false;
    bool del = false;
    bool friendData = false;
};

} // namespace

// The macro specialises a template of Qt and has to stand at global scope, after the type and
// before the test tables that use it as a column.
Q_DECLARE_METATYPE(Flags)
Q_DECLARE_METATYPE(std::optional<tessaro::NoSpeakChoice>)

class TestUserDetailPage : public QObject {
    Q_OBJECT

    std::unique_ptr<PeopleRig> rig_;

    // A model showing the user, opened from the group when one is given.
    std::unique_ptr<UserDetailPageModel> open(const QString& userId, const QString& groupId = {},
                                              bool embedded = false)
    {
        // Services and both ids are in place before load(), which reads them. The embedded flag is
        // set as a property and later decides how the page closes.
        auto model = std::make_unique<UserDetailPageModel>();
        model->setServices(rig_->services());
        model->setUserId(userId);
        model->setGroupId(groupId);
        model->setProperty("embedded", embedded);
        // QVERIFY contains a plain return and cannot be used in a function with a result. An
        // unfinished load is therefore only logged, and the caller's own checks decide.
        if (!finish(model->load()))
            qWarning("the load did not finish");
        return model;
    }

private slots:
    // Qt Test calls this before each test and before each row of a table, so counts of requests,
    // toasts and pops start from a new rig.
    void init()
    {
        rig_ = std::make_unique<PeopleRig>();
        QVERIFY(rig_->start());
    }
    // Runs after the test function has returned. The models are local to that function and so are
    // gone before the rig whose services they use.
    void cleanup() { rig_.reset(); }

    // What the page offers by run mode, friendship, whose page it is, the
    // account and the two switches.
    void actions_data()
    {
        QTest::addColumn<qint64>("runMode");
        QTest::addColumn<bool>("friends");
        QTest::addColumn<bool>("self");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("simpleChat");
        QTest::addColumn<qint64>("webrtc");
        QTest::addColumn<Flags>("expected");
        const QString mobile = QStringLiteral("13912345678");
        // The first row is the full offer in mode 2. The rows after it change one input at a time,
        // so a failing row points at the rule that broke.
        QTest::newRow("friends only: a friend with a mobile number")
            << qint64(2) << true << false << mobile << qint64(1) << qint64(1)
            << Flags{true, true, true, false, true, true};
        QTest::newRow("friends only: a stranger may only be added")
            << qint64(2) << false << false << mobile << qint64(1) << qint64(1)
            << Flags{false, false, false, true, false, false};
        // 1391234567 is one digit short, and the next row's number has a 2 in second place. Both
        // lose only the phone call; the other actions do not depend on the account.
        QTest::newRow("ten digits are no mobile number")
            << qint64(2) << true << false << QStringLiteral("1391234567") << qint64(1) << qint64(1)
            << Flags{true, true, false, false, true, true};
        QTest::newRow("second digit 2 is no mobile number")
            << qint64(2) << true << false << QStringLiteral("12912345678") << qint64(1)
            << qint64(1) << Flags{true, true, false, false, true, true};
        // The in-app call needs both switches: 0 and 1 here, like 1 and 0 in the next row, take it
        // away while messages and the phone call stay.
        QTest::newRow("calls without one-to-one chat")
            << qint64(2) << true << false << mobile << qint64(0) << qint64(1)
            << Flags{true, false, true, false, true, true};
        QTest::newRow("one-to-one chat without calls")
            << qint64(2) << true << false << mobile << qint64(1) << qint64(0)
            << Flags{true, false, true, false, true, true};
        QTest::newRow("open mode: a stranger gets everything but add and delete")
            << qint64(1) << false << false << mobile << qint64(1) << qint64(1)
            << Flags{true, true, true, false, false, false};
        QTest::newRow("open mode: a friend has no friend data row")
            << qint64(1) << true << false << mobile << qint64(1) << qint64(1)
            << Flags{true, true, true, false, false, false};
        // Mode 3 differs from mode 2 in that a friend can be neither deleted nor given friend
        // data, and a stranger cannot even be added.
        QTest::newRow("other mode: a friend may be messaged")
            << qint64(3) << true << false << mobile << qint64(1) << qint64(1)
            << Flags{true, true, true, false, false, false};
        QTest::newRow("other mode: a stranger gets nothing")
            << qint64(3) << false << false << mobile << qint64(1) << qint64(1) << Flags{};
        // The mode is the open one, where another user would get three actions, so the empty
        // result comes from the page being one's own.
        QTest::newRow("one's own page offers nothing")
            << qint64(1) << false << true << mobile << qint64(1) << qint64(1) << Flags{};
    }
    // Creates the viewed user from the row's account, sets the configuration, opens the page and
    // compares the six answers one by one.
    void actions()
    {
        QFETCH(qint64, runMode);
        QFETCH(bool, friends);
        QFETCH(bool, self);
        QFETCH(QString, account);
        QFETCH(qint64, simpleChat);
        QFETCH(qint64, webrtc);
        QFETCH(Flags, expected);
        PeopleRig& r = *rig_;
        // Alice is the signed-in user, so leaving her id in place is the "self" case; no second
        // user is created then, and the friends column is ignored.
        QString viewed = r.g.alice;
        if (!self) {
            viewed = r.g.sessions->addUser(account, QStringLiteral("pw"), QStringLiteral("Eve"));
            if (friends)
                QVERIFY(r.g.chats->addFriends(r.g.alice, viewed));
        }
        r.setConfig(runMode, simpleChat, webrtc);
        const auto model = open(viewed);
        QVERIFY(model->shown());
        QCOMPARE(model->canSend(), expected.send);
        QCOMPARE(model->canWebrtc(), expected.webrtc);
        QCOMPARE(model->canCall(), expected.call);
        QCOMPARE(model->canAdd(), expected.add);
        QCOMPARE(model->canDelete(), expected.del);
        QCOMPARE(model->showFriendData(), expected.friendData);

        // The configuration is read afresh: the server switching to open
        // mode changes the offer while the page is open.
        if (!self && !friends && runMode == 2) {
            // Of all rows only the stranger in mode 2 gets here. The spy is created after the
            // load, so it counts only signals caused by the switch to mode 1, and it is read at
            // once, without waiting.
            QSignalSpy changed(model.get(), &UserDetailPageModel::changed);
            r.setConfig(1, simpleChat, webrtc);
            QVERIFY(!changed.isEmpty());
            QVERIFY(model->canSend());
            QVERIFY(!model->canAdd());
        }
    }

    // The group block: for the group's owner and managers only, never about
    // the owner, and only when the page was opened from the group.
    void groupBlock_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("viewed");
        QTest::addColumn<bool>("fromGroup");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        // In the trio Alice is the owner, Bob a manager and Carol a plain member, while Dave is
        // outside. The rows pair them as viewer and viewed.
        QTest::newRow("owner about a member") << "alice" << "carol" << true << true << "group.user"
                                              << true << false;
        QTest::newRow("owner about a manager") << "alice" << "bob" << true << true
                                               << "group.manage" << true << true;
        QTest::newRow("manager about a member") << "bob" << "carol" << true << true
                                                << "group.user" << false << false;
        QTest::newRow("manager about himself") << "bob" << "bob" << true << true << "group.manage"
                                               << false << true;
        QTest::newRow("manager about the owner") << "bob" << "alice" << true << false << "" << false
                                                 << false;
        QTest::newRow("member about a manager") << "carol" << "bob" << true << false << "" << false
                                                << false;
        // The same pair as in the first row, so the missing block can come only from the page not
        // having been opened from the group.
        QTest::newRow("not opened from the group") << "alice" << "carol" << false << false << ""
                                                   << false << false;
        QTest::newRow("someone outside the group") << "alice" << "dave" << true << false << ""
                                                   << false << false;
    }
    void groupBlock()
    {
        QFETCH(QString, viewer);
        QFETCH(QString, viewed);
        QFETCH(bool, fromGroup);
        PeopleRig& r = *rig_;
        // The viewer has to be signed in before the page opens, because the server works out the
        // group details for whoever asks.
        QVERIFY(r.g.signIn(*r.g.sessions->userByAccount(viewer)));
        const QString id = r.g.sessions->userByAccount(viewed)->id;
        const auto model = open(id, fromGroup ? r.g.trio : QString());
        QVERIFY(model->shown());
        // QTEST compares with the column of the given name in the current row, which is why these
        // four columns are not fetched above.
        QTEST(model->hasGroupBlock(), "visible");
        QTEST(model->roleLabel(), "role");
        QTEST(model->iOwnGroup(), "owner");
        QTEST(model->isManager(), "manager");
        if (model->hasGroupBlock())
            QCOMPARE(model->groupName(), QStringLiteral("Trio"));
        // The group is asked about only when the page came from it.
        const QJsonObject body = r.bodiesTo(kUserInfo).constLast();
        // Without a group the key is left out of the request altogether, not sent with an empty
        // value.
        QCOMPARE(body.contains(u"group_id"), fromGroup);
    }

    // Making a member manager sends role 2 and cancelling sends role 3; each
    // asks first, reloads after, and the server's roles follow.
    void managerToggle()
    {
        PeopleRig& r = *rig_;
        const auto model = open(r.g.carol, r.g.trio);
        // Alice owns the group, so the toggle is open to her. The rig agrees to the question here;
        // its answer is changed only for the last round.
        QVERIFY(finish(model->runToggleGroupManager()));
        QCOMPARE(r.asked.constLast(), QStringLiteral("confirm:group.setManageTips"));
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(r.bodiesTo(kSetManager).constLast(),
                 (QJsonObject{{"id", r.g.trio}, {"user_id", r.g.carol}, {"role", 2}}));
        QCOMPARE(r.g.groups->roleOf(r.g.trio, r.g.carol), 2);
        QVERIFY(model->isManager());

        QVERIFY(finish(model->runToggleGroupManager()));
        QCOMPARE(r.asked.constLast(), QStringLiteral("confirm:group.cancelManageTips"));
        QCOMPARE(r.bodiesTo(kSetManager).constLast().value(u"role").toInt(), 3);
        QCOMPARE(r.g.groups->roleOf(r.g.trio, r.g.carol), 3);
        QVERIFY(!model->isManager());

        // A refused question must send nothing, so the count stays at the two requests from the
        // rounds above.
        r.confirmAnswer = false;
        QVERIFY(finish(model->runToggleGroupManager()));
        QCOMPARE(r.bodiesTo(kSetManager).size(), 2);
    }

    // The mute sheet's choice as the server receives it; the row shows the
    // end of a running mute and nothing once it is lifted.
    void mute_data()
    {
        QTest::addColumn<std::optional<NoSpeakChoice>>("choice");
        QTest::addColumn<qint64>("day");
        QTest::addColumn<qint64>("timer");
        QTest::addColumn<bool>("muted");
        // A preset travels as day 1 with its number as the timer, custom days as the day count
        // with timer 0. Lifting sends 0 for both.
        QTest::newRow("a preset") << std::optional(NoSpeakChoice::preset(2)) << qint64(1)
                                  << qint64(2) << true;
        QTest::newRow("custom days") << std::optional(NoSpeakChoice::custom(7)) << qint64(7)
                                     << qint64(0) << true;
        // The model's side cuts the number before sending: 400 goes out as 365.
        QTest::newRow("custom days beyond a year") << std::optional(NoSpeakChoice::custom(400))
                                                   << qint64(365) << qint64(0) << true;
        QTest::newRow("lifting") << std::optional<NoSpeakChoice>() << qint64(0) << qint64(0)
                                 << false;
    }
    void mute()
    {
        QFETCH(std::optional<NoSpeakChoice>, choice);
        QFETCH(bool, muted);
        PeopleRig& r = *rig_;
        const auto model = open(r.g.carol, r.g.trio);
        QVERIFY(model->mutedLabel().isEmpty());
        // An empty choice stored here still counts as an answer, namely the one that lifts the
        // mute. Only the reset() further down stands for a cancelled sheet.
        r.noSpeak = choice;
        QVERIFY(finish(model->runMuteGroupMember()));
        // The two zeros are what the sheet was opened with: no days and no preset, as Carol has no
        // mute yet.
        QCOMPARE(r.asked.constLast(), QStringLiteral("noSpeak:0:0"));
        const QJsonObject body = r.bodiesTo(kNoSpeak).constLast();
        QCOMPARE(body.value(u"id").toString(), r.g.trio);
        QCOMPARE(body.value(u"user_id").toString(), r.g.carol);
        QTEST(qint64(body.value(u"noSpeakDay").toInteger()), "day");
        QTEST(qint64(body.value(u"noSpeakTimer").toInteger()), "timer");
        QCOMPARE(!model->mutedLabel().isEmpty(), muted);

        // A cancelled sheet sends nothing.
        r.noSpeak.reset();
        QVERIFY(finish(model->runMuteGroupMember()));
        // Still the one request from the first round, although the action has run twice.
        QCOMPARE(r.bodiesTo(kNoSpeak).size(), 1);
    }

    // The answer has three states: empty for a cancelled sheet, false for removing alone, true for
    // removing and blocking.
    void removeFromGroup_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("stillMember");
        QTest::newRow("cancelled") << std::optional<bool>() << 0 << true;
        QTest::newRow("removed") << std::optional<bool>(false) << 1 << false;
        QTest::newRow("removed and blocked") << std::optional<bool>(true) << 1 << false;
    }
    void removeFromGroup()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(int, requests);
        PeopleRig& r = *rig_;
        const auto model = open(r.g.carol, r.g.trio);
        r.removeAnswer = answer;
        QVERIFY(finish(model->runRemoveFromGroup()));
        QCOMPARE(r.bodiesTo(kRemoveUser).size(), requests);
        QTEST(r.g.groups->roleOf(r.g.trio, r.g.carol) != 0, "stillMember");
        // The page leaves its route exactly once when the removal was sent and not at all after a
        // cancel, so one column serves for both counts.
        QCOMPARE(r.pops, requests);
        // This asks whether there was an answer, not whether it was true: the row with false
        // enters too and must find is_black 0 and nobody blocked.
        if (answer) {
            QCOMPARE(r.bodiesTo(kRemoveUser).constLast().value(u"is_black").toInt(), *answer ? 1 : 0);
            QCOMPARE(r.g.groups->isBlocked(r.g.trio, r.g.carol), *answer);
        }
    }

    // The call sheet: a running group call refuses before the system is
    // asked anything; the call goes out with the server's name, not the
    // remark.
    void call_data()
    {
        QTest::addColumn<std::optional<bool>>("video");
        QTest::addColumn<bool>("groupBusy");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("permissionAsks");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<int>("started");
        // The rows follow the order of the checks. A dismissed sheet stops first, a running group
        // call stops with a toast and no permission question, and a refused permission stops after
        // one question with no toast. Only then does a call start.
        QTest::newRow("sheet dismissed") << std::optional<bool>() << false << true << 0
                                         << QStringList{} << 0;
        QTest::newRow("group call running") << std::optional<bool>(true) << true << true << 0
                                            << QStringList{"group.callBusy"} << 0;
        QTest::newRow("permission refused") << std::optional<bool>(true) << false << false << 1
                                            << QStringList{} << 0;
        QTest::newRow("video call") << std::optional<bool>(true) << false << true << 1
                                    << QStringList{} << 1;
        QTest::newRow("voice call") << std::optional<bool>(false) << false << true << 1
                                    << QStringList{} << 1;
    }
    void call()
    {
        QFETCH(std::optional<bool>, video);
        QFETCH(bool, groupBusy);
        QFETCH(bool, granted);
        PeopleRig& r = *rig_;
        // Friendship makes the call available, and the remark is set before the page opens so that
        // the shown name differs from the server's name. Without that difference the check of
        // peerName would prove nothing.
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        r.g.chats->setNickname(r.g.alice, r.g.bob, QStringLiteral("Bobby"));
        r.callType = video;
        r.calls.groupBusy = groupBusy;
        r.permissionGranted = granted;
        const auto model = open(r.g.bob);
        QCOMPARE(model->name(), QStringLiteral("Bobby"));
        QVERIFY(model->canWebrtc());
        QVERIFY(finish(model->runCall()));
        QTEST(int(r.permissionAsks.size()), "permissionAsks");
        QTEST(r.toasts, "toasts");
        QTEST(int(r.calls.started.size()), "started");
        if (!r.calls.started.isEmpty()) {
            const ChatCallRequest request = r.calls.started.constFirst();
            QCOMPARE(request.peerId, r.g.bob);
            QCOMPARE(request.peerName, QStringLiteral("Bob"));
            // Type 1 is a video call and 0 a voice call. The permission question carries the same
            // choice, so a voice call does not ask for video.
            QCOMPARE(request.type, *video ? 1 : 0);
            QCOMPARE(r.permissionAsks.constFirst(), *video);
        }
    }

    // The phone address is built from parts: an account cannot smuggle in
    // another scheme, a host or a query.
    void phoneAddress_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("address");
        QTest::newRow("a mobile number") << "13912345678" << "tel:13912345678";
        // The blanks are part of the stored account and must be gone from the address; inside a
        // URL they would turn into %20.
        QTest::newRow("blanks trimmed") << " 13912345678 " << "tel:13912345678";
    }
    void phoneAddress()
    {
        QFETCH(QString, account);
        PeopleRig& r = *rig_;
        // Mode 1 offers the phone call for a stranger too, so no friendship has to be set up.
        r.setConfig(1);
        const QString id = r.g.sessions->addUser(account, QStringLiteral("pw"), QStringLiteral("Eve"));
        const auto model = open(id);
        // No task is awaited here: the address is handed over before the call returns, and the rig
        // records it instead of opening it.
        model->callPhone();
        QCOMPARE(r.opened.size(), 1);
        QTEST(r.opened.constFirst().toString(), "address");
        QCOMPARE(r.opened.constFirst().scheme(), QStringLiteral("tel"));
        // In a tel address the number is the path. A host would mean that it had been put in after
        // two slashes, as with a web address.
        QVERIFY(r.opened.constFirst().host().isEmpty());
    }

    // No text at all means the prompt was cancelled and ends quietly. An empty text means it was
    // confirmed without a remark, which gives a toast but no request.
    void addFriend_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("cancelled") << std::optional<QString>() << 0 << QStringList{};
        QTest::newRow("empty") << std::optional<QString>(QString()) << 0
                               << QStringList{"friend.inputRemark"};
        QTest::newRow("with a remark") << std::optional<QString>(QStringLiteral("hi, it's Alice"))
                                       << 1 << QStringList{"Request sent"};
    }
    void addFriend()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(int, requests);
        PeopleRig& r = *rig_;
        const auto model = open(r.g.dave);
        QVERIFY(model->canAdd());
        r.text = text;
        QVERIFY(finish(model->runAddFriend()));
        // Exactly one question in each row: an empty remark does not open the prompt a second
        // time.
        QCOMPARE(r.asked, QStringList{"text:friend.inputVerify"});
        QCOMPARE(r.bodiesTo(kFriendAdd).size(), requests);
        // Checks the server's side of the same count: one application waits for Dave only if a
        // request was sent.
        QCOMPARE(r.friends->pendingCount(r.g.dave), requests);
        QTEST(r.toasts, "toasts");
        if (requests)
            QCOMPARE(r.bodiesTo(kFriendAdd).constLast().value(u"remark").toString(), *text);
    }

    // Deleting from a route leaves the page; in the pane it asks the pane to
    // close. The server's friendship ends, with the blacklist when asked.
    void deleteFriend_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("blacklist");
        QTest::newRow("route") << false << false;
        QTest::newRow("route, blacklisted") << false << true;
        QTest::newRow("pane") << true << false;
    }
    void deleteFriend()
    {
        QFETCH(bool, embedded);
        QFETCH(bool, blacklist);
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        const auto model = open(r.g.bob, {}, embedded);
        QVERIFY(model->canDelete());
        // The spy is set up before the action, as it records only signals emitted after its
        // creation.
        QSignalSpy close(model.get(), &UserDetailPageModel::closeRequested);
        // Either value is a confirmed deletion; true adds the blacklist. It must arrive as
        // is_black 1 and show in the list of users Alice has blocked.
        r.deleteAnswer = blacklist;
        QVERIFY(finish(model->runDeleteFriend()));
        QVERIFY(!r.g.chats->areFriends(r.g.alice, r.g.bob));
        const QJsonObject body = r.bodiesTo(kFriendDel).constLast();
        QCOMPARE(idText(body.value(u"id")), r.g.bob);
        QCOMPARE(body.value(u"is_black").toInt(), blacklist ? 1 : 0);
        QCOMPARE(r.friends->blockedBy(r.g.alice).contains(r.g.bob), blacklist);
        // The two ways out exclude each other: embedded gives one close signal and no pop, a route
        // gives one pop and no signal.
        QCOMPARE(close.size(), embedded ? 1 : 0);
        QCOMPARE(r.pops, embedded ? 0 : 1);
    }

    // A refused deletion keeps the page and toasts the server's message.
    void aRefusedDeletionKeepsThePage()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        const auto model = open(r.g.bob, {}, true);
        // The friendship ends on the server after the page has loaded, so the model still offers
        // the deletion and the server is the one to refuse it.
        r.g.chats->removeFriends(r.g.alice, r.g.bob);
        QSignalSpy close(model.get(), &UserDetailPageModel::closeRequested);
        r.deleteAnswer = false;
        QVERIFY(finish(model->runDeleteFriend()));
        QCOMPARE(close.size(), 0);
        QCOMPARE(r.toasts, QStringList{"This user is not your friend"});
        QVERIFY(model->shown());
    }

    // The pane switches from Bob to Carol while Bob's details are still on
    // their way: Carol stays shown when they arrive, and deleting deletes
    // Carol.
    void aStaleLoadIsDropped()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.carol));
        // Built by hand, because open() waits for the load to end and this first load has to stay
        // pending.
        auto model = std::make_unique<UserDetailPageModel>();
        model->setServices(r.services());
        model->setProperty("embedded", true);
        model->setUserId(r.g.bob);
        // The hold must be in place before the load begins, or the answer could get through at
        // once.
        r.search->holdUserInfo(r.g.bob);
        TaskProbe<> stale(model->load());
        // Wait until the server really holds Bob's request. Switching earlier could mean that it
        // was never sent, and there would be no late answer to drop.
        QVERIFY(QTest::qWaitFor([&] { return r.g.h.server.heldCount() == 1; }, 5000));

        model->setUserId(r.g.carol);
        // Setting another id empties the page at once, so Bob's details are not shown under
        // Carol's id while hers are loading.
        QVERIFY(!model->shown());
        QVERIFY(finish(model->load()));
        QCOMPARE(model->name(), QStringLiteral("Carol"));

        QCOMPARE(r.g.h.server.releaseHeld(), 1);
        // The old task has to end before the name is compared again, otherwise the check could run
        // before Bob's answer had been handled.
        QVERIFY(QTest::qWaitFor([&] { return stale.done(); }, 5000));
        QCOMPARE(model->name(), QStringLiteral("Carol"));
        QCOMPARE(model->detail()->id, r.g.carol);

        r.deleteAnswer = false;
        QVERIFY(finish(model->runDeleteFriend()));
        QCOMPARE(idText(r.bodiesTo(kFriendDel).constLast().value(u"id")), r.g.carol);
        // The friendship with Bob must survive: the deletion follows the current id and not the
        // one of the late answer.
        QVERIFY(r.g.chats->areFriends(r.g.alice, r.g.bob));
    }

    // No id: the empty state without a request, again on retry. A user who
    // vanished: the server's words in the empty state.
    void loadFailures_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        // Empty and blank ids count as no id, so they fail without a request and without an error
        // text.
        QTest::newRow("no id") << "" << 0 << "";
        QTest::newRow("blank id") << "  " << 0 << "";
        QTest::newRow("a user who vanished") << "99999" << 1 << "User not found";
        // The characters & / and blank would split or alter a badly built request. The id has to
        // reach the server whole, which the check of user_id below confirms.
        QTest::newRow("an id with separators") << "a&b/c d" << 1 << "User not found";
    }
    void loadFailures()
    {
        QFETCH(QString, userId);
        QFETCH(int, requests);
        PeopleRig& r = *rig_;
        const auto model = open(userId);
        QVERIFY(model->failed());
        QVERIFY(!model->shown());
        QTEST(model->errorText(), "error");
        QVERIFY(!model->canSend() && !model->canAdd() && !model->hasGroupBlock());
        QVERIFY(finish(model->load()));
        // One load comes from open() and one from the retry above, so a row with 1 expects two
        // requests and a row with 0 none.
        QCOMPARE(int(r.bodiesTo(kUserInfo).size()), 2 * requests);
        if (requests)
            QCOMPARE(r.bodiesTo(kUserInfo).constFirst().value(u"user_id").toString(), userId);
        // Nothing to act on: no action reaches the server.
        r.deleteAnswer = true;
        // The answer is set to a confirmed deletion, so a missing request cannot be put down to a
        // cancelled sheet.
        QVERIFY(finish(model->runDeleteFriend()));
        QVERIFY(r.bodiesTo(kFriendDel).isEmpty());
    }

    // The header's avatar opens alone on the image preview; a user without
    // one opens nothing.
    void previewAvatar_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::newRow("an avatar") << "https://cdn.example/a/erin.png";
        QTest::newRow("none") << "";
    }
    void previewAvatar()
    {
        QFETCH(QString, avatar);
        PeopleRig& r = *rig_;
        const QString erin = r.g.sessions->addUser(
            QStringLiteral("erin"), QStringLiteral("pw"), QStringLiteral("Erin"),
            avatar.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("avatar"), avatar}});
        const auto model = open(erin);
        QCOMPARE(model->avatar(), avatar);
        model->previewAvatar();
        // The list stays empty for the user without an avatar, so one comparison covers both rows:
        // no preview at all, or one with a single picture at index 0.
        QList<std::pair<QStringList, int>> expected;
        if (!avatar.isEmpty())
            expected.append({QStringList{avatar}, 0});
        QCOMPARE(r.previews, expected);
    }

    // Sending a message stores the conversation, then opens the chat with
    // the id encoded.
    void sendMessageOpensTheChat()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        const auto model = open(r.g.bob);
        QVERIFY(finish(model->runSendMessage()));
        QCOMPARE(r.pushed, QStringList{QStringLiteral("/message/chat?id=") + r.g.bob});
        // The stored conversation is looked up by Bob's id, the same one that went into the chat's
        // address.
        QVERIFY(r.g.storedConversation(r.g.bob).has_value());
    }

    // A remark saved on the friend-data page reloads the page of that user
    // only.
    void aSavedRemarkReloads()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        const auto model = open(r.g.bob);
        model->openFriendData();
        QCOMPARE(r.pushed, QStringList{QStringLiteral("/contacts/detail/friend?id=") + r.g.bob});
        // Taken after the first load, so that the reloads caused by the results below can be
        // counted by difference.
        const auto before = r.bodiesTo(kUserInfo).size();
        r.g.chats->setNickname(r.g.alice, r.g.bob, QStringLiteral("Bobby"));
        // Three results arrive: a remark saved for Carol, nothing saved for Bob, and one saved for
        // Bob. Only the last concerns this page and reports a change, so the count grows by
        // exactly 1.
        r.results.deliver(r.g.carol, true);
        r.results.deliver(r.g.bob, false);
        r.results.deliver(r.g.bob, true);
        // The new name alone would not do: waiting for loading to end as well means the count is
        // read after the reload has finished.
        QVERIFY(QTest::qWaitFor([&] { return model->name() == u"Bobby" && !model->loading(); }, 5000));
        QCOMPARE(r.bodiesTo(kUserInfo).size(), before + 1);
    }
};

QTEST_MAIN(TestUserDetailPage)
#include "tst_user_detail_page.moc"
