/*
 * Runs the group joining calls against a GroupRig, which supplies the server, the session and the
 * local stores. Each test first logs somebody in through startAs(), then awaits a coroutine of the
 * rig and compares three sides: the request bodies that reached the server, the rows stored
 * locally and the toasts shown. The scan tests go through askAboutScan(), which classifies a text
 * before it may ask the server about it. The rig is rebuilt for each test and data row, so replies
 * and memberships set in one do not reach the next.
 */
#include "domain/group/scan_target.h"
#include "group_rig.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeReply;
using tessaro::test::GroupRig;

namespace {

const QString kGroupInfo = QStringLiteral("/enterprise/group/groupInfo");
const QString kJoin = QStringLiteral("/enterprise/group/joinGroup");

// What the scan page does with a scanned text: only the server's own codes
// are verified; links and text are not the server's business.
QCoro::Task<std::optional<ScanVerdict>> askAboutScan(GroupRig& rig, QString scanned)
{
    const ScanTarget target = parseScanTarget(rig.h.client->apiBase(), scanned);
    // This return comes before anything is awaited, so a text of another kind ends in nullopt
    // without a request; refusedCodesMakeNoRequest() relies on that.
    if (!std::holds_alternative<ScanInternalTarget>(target))
        co_return std::nullopt;
    co_return co_await verifyScanTarget(*rig.scan, std::get<ScanInternalTarget>(target));
}

} // namespace

class TestGroupJoin : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupRig> rig_;

    // Hands the result back instead of checking it, because a failing QVERIFY returns just from
    // the function it stands in. Callers wrap the call in QVERIFY, so a failed start ends the test
    // itself before rig_ is used.
    [[nodiscard]] bool startAs(const QString& who)
    {
        rig_ = std::make_unique<GroupRig>();
        return rig_->start(who);
    }

private slots:
    // QTest calls this after each test function and each data row, also when a check failed and
    // returned early.
    void cleanup() { rig_.reset(); }

    void readsJoinInformationFromTheServer()
    {
        QVERIFY(startAs(QStringLiteral("dave")));
        const GroupJoinInfo info = awaitTask(rig_->admin->joinInfo(rig_->trio));
        QCOMPARE(info.id, rig_->trio);
        QCOMPARE(info.name, QStringLiteral("Trio"));
        QCOMPARE(info.memberCount, qint64(3));
        QVERIFY(!info.joined);
        QVERIFY(info.inviteOpen);
        const QList<QJsonObject> asked{QJsonObject{{"group_id", rig_->trio}}};
        // Comparing the whole list also fails on a repeated request, not just on a wrong body.
        QCOMPARE(rig_->h.bodiesTo(kGroupInfo), asked);
    }

    // The requested id fills in for a reply that names none.
    void fillsAMissingId_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("expected");

        // The numeric 42 has to come out as the text "42", and the requested "group-77" must not
        // replace it.
        QTest::addRow("group_id 42, no id")
            << QJsonObject{{"group_id", 42}} << QStringLiteral("42");
        QTest::addRow("id null, group_id text")
            << QJsonObject{{"id", QJsonValue::Null}, {"group_id", "group-8"}}
            << QStringLiteral("group-8");
        QTest::addRow("neither") << QJsonObject{{"name", "x"}} << QStringLiteral("group-77");
        // An empty id differs from a null one: null moves on to group_id, while "" leads to the
        // requested "group-77" and not to "5".
        QTest::addRow("empty id") << QJsonObject{{"id", ""}, {"group_id", 5}}
                                  << QStringLiteral("group-77");
    }

    void fillsAMissingId()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, expected);

        QVERIFY(startAs(QStringLiteral("dave")));
        rig_->h.server.setReply(kGroupInfo, FakeReply::ok(reply));
        QCOMPARE(awaitTask(rig_->admin->joinInfo(QStringLiteral("group-77"))).id, expected);
    }

    // Only the page that already shows a scanned code's information refreshes
    // it quietly.
    void failureNoticeFollowsNotify_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QStringList>("toasts");

        QTest::addRow("notify") << true << QStringList{QStringLiteral("Group not found")};
        QTest::addRow("quiet") << false << QStringList{};
    }

    void failureNoticeFollowsNotify()
    {
        QFETCH(bool, notify);
        QFETCH(QStringList, toasts);

        QVERIFY(startAs(QStringLiteral("dave")));
        // The exception reaches the caller in both rows; notify decides just whether a toast comes
        // with it.
        QVERIFY_THROWS_EXCEPTION(BusinessException, awaitTask(rig_->admin->joinInfo(
                                                        QStringLiteral("group-404"), notify)));
        QCOMPARE(rig_->h.deliveredToasts(), toasts);
    }

    // Joining registers the group locally as a group (the page's map has no
    // "is_group") and binds it; a refusal stores and binds nothing.
    void joinRegistersTheGroup_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("inviteOpen");
        QTest::addColumn<bool>("joined");

        QTest::addRow("joins") << QStringLiteral("dave") << true << true;
        QTest::addRow("inviting closed") << QStringLiteral("dave") << false << false;
        // Inviting is open here, so the refusal stems from carol's membership alone.
        QTest::addRow("already a member") << QStringLiteral("carol") << true << false;
    }

    void joinRegistersTheGroup()
    {
        QFETCH(QString, who);
        QFETCH(bool, inviteOpen);
        QFETCH(bool, joined);

        QVERIFY(startAs(who));
        rig_->groups->setInviteOpen(rig_->trio, inviteOpen);
        // The member list holds user ids, so the id is taken from the session rather than from the
        // name in who.
        const QString me = rig_->h.session.state().user->id;
        const QJsonObject page{{"id", rig_->trio}, {"displayName", "Trio"}, {"avatar", ""}};
        try {
            awaitTask(rig_->admin->join(rig_->trio, page, rig_->alice));
            // Reached when join() returned normally, so a row that expects a refusal fails here
            // instead of passing unnoticed.
            QVERIFY(joined);
        } catch (const BusinessException& e) {
            QVERIFY2(!joined, qPrintable(e.message()));
        }
        // The request is expected in the refused rows too: the decision is the server's, and
        // join() does not hold the call back for a closed or already joined group.
        const QList<QJsonObject> sent{
            QJsonObject{{"group_id", rig_->trio}, {"inviteUid", rig_->alice}}};
        QCOMPARE(rig_->h.bodiesTo(kJoin), sent);
        // carol's join is refused, yet she stays the member she was, so the expected value is true
        // for her although joined is false.
        QCOMPARE(rig_->chats->group(rig_->trio)->members.contains(me), joined || who == u"carol");

        const auto contact = rig_->storedContact(rig_->trio);
        const auto conversation = rig_->storedConversation(rig_->trio);
        QCOMPARE(contact.has_value(), joined);
        QCOMPARE(conversation.has_value(), joined);
        QCOMPARE(rig_->bound, joined ? QStringList{rig_->trio} : QStringList{});
        // The optionals may be dereferenced here, since the comparisons above have returned
        // already if either was missing. The name arrives as "displayName" in the page's map and
        // is stored as "display_name".
        if (joined) {
            QCOMPARE(contact->value("is_group").toInteger(), qint64(1));
            QCOMPARE(contact->value("display_name").toString(), QStringLiteral("Trio"));
            QCOMPARE(conversation->isGroup, qint64(1));
        }
    }

    // A scanned group code: classified, verified on the server, and joined
    // with the information the verdict carried.
    void joinsThroughAScannedCode()
    {
        QVERIFY(startAs(QStringLiteral("dave")));
        const QString path = rig_->groups->addJoinCode(rig_->trio, rig_->bob);
        const std::optional<ScanVerdict> asked =
            awaitTask(askAboutScan(*rig_, rig_->h.client->apiBase() + path));
        // Has to come before the dereference below; an empty result would mean the text was not
        // classified as the server's own.
        QVERIFY(asked);
        const ScanVerdict& verdict = *asked;
        QCOMPARE(verdict.action, QStringLiteral("groupInfo"));
        QCOMPARE(verdict.id, rig_->trio);
        QVERIFY(verdict.group);
        // The inviter is the member the code was made for, and join() below passes that id on.
        QCOMPARE(verdict.group->inviteUid, rig_->bob);
        QVERIFY(!verdict.group->joined);

        const GroupJoinInfo& info = *verdict.group;
        awaitTask(rig_->admin->join(
            info.id,
            QJsonObject{{"id", info.id}, {"displayName", info.name}, {"avatar", info.avatar}},
            info.inviteUid));
        QVERIFY(rig_->chats->group(rig_->trio)->members.contains(rig_->dave));
        QCOMPARE(rig_->bound, QStringList{rig_->trio});
    }

    // Texts that merely look like the server's codes never reach the server
    // (the request would carry the session's headers).
    void refusedCodesMakeNoRequest_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("upperCaseScheme");

        // Each text is put together as prefix + base + suffix. All contain the base, but it is
        // followed by a second slash, preceded by other text, left without a path, or changed in
        // case.
        QTest::addRow("a double slash after the base")
            << QStringLiteral("//evil.example/enterprise/scan/x") << QString() << false;
        QTest::addRow("the base not at the start")
            << QStringLiteral("/enterprise/scan/x") << QStringLiteral("https://evil.example/?to=")
            << false;
        QTest::addRow("text equal to the base") << QString() << QString() << false;
        QTest::addRow("an upper-case scheme")
            << QStringLiteral("/enterprise/scan/x") << QString() << true;
    }

    void refusedCodesMakeNoRequest()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, prefix);
        QFETCH(bool, upperCaseScheme);

        QVERIFY(startAs(QStringLiteral("dave")));
        const QString base = rig_->h.client->apiBase();
        QString scanned = prefix + base + suffix;
        // Overwrites the first four characters, which works because this row has no prefix and the
        // base starts with "http".
        if (upperCaseScheme)
            scanned.replace(0, 4, QStringLiteral("HTTP"));
        // Drops what was recorded while the rig started, so the count of 0 below covers the scan
        // alone.
        rig_->h.server.clearRecords();

        QCOMPARE(awaitTask(askAboutScan(*rig_, scanned)), std::optional<ScanVerdict>());
        QCOMPARE(rig_->h.server.requests().size(), 0);
        // Still a link the user may open in a browser, as scanned.
        const ScanTarget target = parseScanTarget(base, scanned);
        // std::get throws on another alternative, so the kind is checked first. The text must come
        // back unchanged, including the upper-case scheme.
        QVERIFY(std::holds_alternative<ScanUrlTarget>(target));
        QCOMPARE(std::get<ScanUrlTarget>(target).text, scanned);
    }
};

QTEST_GUILESS_MAIN(TestGroupJoin)
#include "tst_group_join.moc"
