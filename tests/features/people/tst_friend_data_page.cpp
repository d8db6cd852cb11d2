/*
 * Drives the friend page's model without a view, against the rig's fake server and local store. A
 * test sets up users and friendships, opens the model through open(), runs its tasks to their end
 * and reads back its texts, the request bodies, the stored rows and the recorded toasts. The rig
 * is built anew before a test and dropped after it. The page's result travels apart from the
 * model's own state: it arrives as a signal of the rig's FriendDataResults and is collected in
 * delivered_.
 */
#include "features/people/friend_data_page_model.h"
#include "people_rig.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {
const QString kUserInfo = QStringLiteral("/enterprise/im/getUserInfo");
const QString kNickname = QStringLiteral("/enterprise/friend/setNickname");
} // namespace

class TestFriendDataPage : public QObject {
    Q_OBJECT

    std::unique_ptr<PeopleRig> rig_;
    QList<QPair<QString, bool>> delivered_;

    // The load has ended when this returns. A load that fails as a task only warns, so the test's
    // own checks decide.
    std::unique_ptr<FriendDataPageModel> open(const QString& userId)
    {
        auto model = std::make_unique<FriendDataPageModel>();
        model->setServices(rig_->services());
        model->setUserId(userId);
        if (!finish(model->load()))
            qWarning("the load did not finish");
        return model;
    }

private slots:
    void init()
    {
        rig_ = std::make_unique<PeopleRig>();
        QVERIFY(rig_->start());
        // The list belongs to the test object, which lives through all test functions, so it is
        // emptied here. The connection ends with the rig's results object.
        delivered_.clear();
        connect(&rig_->results, &FriendDataResults::finished, this,
                [this](const QString& id, bool changed) { delivered_.append({id, changed}); });
    }
    void cleanup() { rig_.reset(); }

    void gender_data()
    {
        QTest::addColumn<QJsonValue>("sex");
        QTest::addColumn<QString>("key");
        QTest::newRow("0") << QJsonValue(0) << "common.women";
        QTest::newRow("1") << QJsonValue(1) << "common.man";
        QTest::newRow("2") << QJsonValue(2) << "common.unknown";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "common.unknown";
        QTest::newRow("text") << QJsonValue(QStringLiteral("x")) << "common.unknown";
    }
    void gender()
    {
        QFETCH(QJsonValue, sex);
        PeopleRig& r = *rig_;
        FakeUser eve;
        eve.account = QStringLiteral("eve");
        eve.password = QStringLiteral("pw");
        eve.realname = QStringLiteral("Eve");
        // For the "absent" row the field is left out, so the model meets a missing key and not a
        // null.
        if (!sex.isUndefined())
            eve.userInfo.insert(QStringLiteral("sex"), sex);
        const QString id = r.g.sessions->addUser(eve);
        const auto model = open(id);
        QVERIFY(model->shown());
        QTEST(model->gender(), "key");
        QCOMPARE(model->motto(), QStringLiteral("common.notSet"));
    }

    // An empty remark clears it: the local rows take the server's name
    // again. A saved remark is the page's result, however it is left.
    void remark_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("changed");
        QTest::newRow("cancelled") << std::optional<QString>() << QString() << "Bobby" << false;
        QTest::newRow("a new remark") << std::optional<QString>(QStringLiteral("Robert")) << "Robert"
                                      << "Robert" << true;
        // An empty string is an answer, unlike the empty optional of a cancelled prompt: it is
        // sent as "" and the stored name goes from Bobby back to Bob.
        QTest::newRow("cleared") << std::optional<QString>(QString()) << "" << "Bob" << true;
    }
    void remark()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, changed);
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        r.g.chats->setNickname(r.g.alice, r.g.bob, QStringLiteral("Bobby"));
        // The later check reads this stored row, so it must exist before the page opens.
        finish(r.g.contacts->upsertFromServer(
            QJsonObject{{"id", r.g.bob}, {"displayName", "Bobby"}, {"is_group", 0}}));
        {
            // The inner block ends the model's life before the result is checked: nothing is
            // delivered while the page is open, even after a saved remark.
            const auto model = open(r.g.bob);
            QCOMPARE(model->remark(), QStringLiteral("Bobby"));
            r.text = text;
            QVERIFY(finish(model->runSetNickname()));
            QCOMPARE(r.asked, QStringList{"text:friend.inputRemark"});
            QCOMPARE(model->savedChange(), changed);
            QCOMPARE(r.bodiesTo(kNickname).size(), changed ? 1 : 0);
            if (changed) {
                QTEST(r.bodiesTo(kNickname).constFirst().value(u"nickname").toString(), "sent");
                QTEST(r.g.storedContact(r.g.bob)->value(u"display_name").toString(), "storedName");
                QCOMPARE(model->remark(), text->isEmpty() ? QStringLiteral("common.notSet") : *text);
            }
            QVERIFY(delivered_.isEmpty());
        }
        // A cancelled prompt is reported too, with false.
        QCOMPARE(delivered_, (QList<QPair<QString, bool>>{{r.g.bob, changed}}));
    }

    // Someone who is no friend has no remark to set: no prompt, no request.
    void aStrangerHasNoRemark()
    {
        PeopleRig& r = *rig_;
        const auto model = open(r.g.dave);
        QCOMPARE(model->remark(), QStringLiteral("common.notSet"));
        QVERIFY(finish(model->runSetNickname()));
        QCOMPARE(r.toasts, QStringList{"friend.dontSet"});
        QVERIFY(r.asked.isEmpty());
        QVERIFY(r.bodiesTo(kNickname).isEmpty());
    }

    // A refused remark keeps the page and the result; one toast.
    void aRefusedRemarkKeepsTheResult()
    {
        PeopleRig& r = *rig_;
        QVERIFY(r.g.chats->addFriends(r.g.alice, r.g.bob));
        const auto model = open(r.g.bob);
        // The friendship ends after the load, so the model still prompts and sends, and the server
        // refuses. Ended before the load, the case would be the stranger's and stop at
        // friend.dontSet.
        r.g.chats->removeFriends(r.g.alice, r.g.bob);
        r.text = QStringLiteral("Robert");
        QVERIFY(finish(model->runSetNickname()));
        QCOMPARE(r.toasts, QStringList{"This user is not your friend"});
        QVERIFY(!model->savedChange());
        QVERIFY(model->shown());
    }

    void noIdLoadsNothing()
    {
        PeopleRig& r = *rig_;
        const auto model = open(QString());
        QVERIFY(model->failed());
        // open() has already loaded once; a repeated load must send nothing either.
        QVERIFY(finish(model->load()));
        QVERIFY(r.bodiesTo(kUserInfo).isEmpty());
    }
};

QTEST_MAIN(TestFriendDataPage)
#include "tst_friend_data_page.moc"
