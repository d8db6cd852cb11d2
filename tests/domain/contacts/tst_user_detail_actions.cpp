/*
 * Checks which actions a user's page offers, given the user's relation to the viewer, the run mode
 * and the two switches for chat and calls, and which accounts count as mobile numbers. In the
 * matrix, each row names a relation, detailOf turns it into a user, and the five resulting flags
 * are compared as a whole, so an action too many fails just like one missing.
 */
#include "domain/contacts/user_detail_actions.h"

#include <QTest>

using namespace tessaro;

Q_DECLARE_METATYPE(tessaro::UserDetailActions)

namespace {

const QString kSelf = QStringLiteral("me");

enum class Who { self, stranger, friendOf };

// A stranger and a friend share the id "u2"; only a filled friendInfo tells them apart. The viewer
// is recognised by id alone.
UserDetail detailOf(Who who, const QString& account)
{
    UserDetail detail;
    detail.id = who == Who::self ? kSelf : QStringLiteral("u2");
    detail.account = account;
    if (who == Who::friendOf)
        detail.friendInfo = QJsonObject{{"nickname", "pal"}, {"friend_id", 9}};
    return detail;
}

// The five flags are filled by position, so their order must match the members of
// UserDetailActions; the compiler would not notice two of them swapped.
UserDetailActions actions(bool send, bool call, bool webrtc, bool add, bool del)
{
    return {send, call, webrtc, add, del};
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace, yet
// before the test class, whose table has a column of this type.
Q_DECLARE_METATYPE(Who)

class TestUserDetailActions : public QObject {
    Q_OBJECT

private slots:
    void actionMatrix_data()
    {
        QTest::addColumn<Who>("who");
        QTest::addColumn<QString>("account");
        // Qt Test checks the type of each value against its column at run time, so the rows write
        // qint64(1): a plain 1 is an int and would be refused.
        QTest::addColumn<qint64>("runMode");
        QTest::addColumn<bool>("chatAllowed");
        QTest::addColumn<bool>("callsAllowed");
        QTest::addColumn<UserDetailActions>("expected");

        const QString mobile = QStringLiteral("13912345678");
        const QString mail = QStringLiteral("pal@example.org");
        //                                                   send  call   webrtc add    del
        QTest::addRow("open mode, stranger with a mobile, both switches on")
            << Who::stranger << mobile << qint64(1) << true << true
            << actions(true, true, true, false, false);
        QTest::addRow("open mode, stranger, calls off")
            << Who::stranger << mail << qint64(1) << true << false
            << actions(true, false, false, false, false);
        // With one-to-one chat off only webrtc goes, even though calls are on; send and call stay
        // for a friend.
        QTest::addRow("open mode, friend, one-to-one chat off")
            << Who::friendOf << mobile << qint64(1) << false << true
            << actions(true, true, false, false, false);
        QTest::addRow("friends mode, stranger")
            << Who::stranger << mobile << qint64(2) << true << true
            << actions(false, false, false, true, false);
        // Among these rows, deleting is offered only to friends in mode 2, just as adding is
        // offered only for a stranger in that mode.
        QTest::addRow("friends mode, friend with a mobile")
            << Who::friendOf << mobile << qint64(2) << true << true
            << actions(true, true, true, false, true);
        QTest::addRow("friends mode, friend with a mail account, calls off")
            << Who::friendOf << mail << qint64(2) << true << false
            << actions(true, false, false, false, true);
        // Mode and switches are the same as in the friend row above, so being oneself is what
        // removes every action.
        QTest::addRow("friends mode, myself") << Who::self << mobile << qint64(2) << true << true
                                              << actions(false, false, false, false, false);
        QTest::addRow("open mode, myself") << Who::self << mobile << qint64(1) << true << true
                                           << actions(false, false, false, false, false);
        QTest::addRow("another mode, stranger")
            << Who::stranger << mobile << qint64(0) << true << true
            << actions(false, false, false, false, false);
        // In mode 0 a friend keeps send, call and webrtc but gets no delete, while the stranger
        // above gets nothing.
        QTest::addRow("another mode, friend") << Who::friendOf << mobile << qint64(0) << true
                                              << true << actions(true, true, true, false, false);
    }

    void actionMatrix()
    {
        QFETCH(Who, who);
        QFETCH(QString, account);
        QFETCH(qint64, runMode);
        QFETCH(bool, chatAllowed);
        QFETCH(bool, callsAllowed);
        QFETCH(UserDetailActions, expected);

        const UserDetailActions got =
            userDetailActionsOf(detailOf(who, account), kSelf, runMode, chatAllowed, callsAllowed);
        QVERIFY2(got == expected,
                 qPrintable(QStringLiteral("send %1 call %2 webrtc %3 add %4 del %5")
                                .arg(got.send)
                                .arg(got.call)
                                .arg(got.webrtc)
                                .arg(got.add)
                                .arg(got.del)));
    }

    // Without a signed-in id nobody is "self": a page of a user with an empty
    // id is not taken for one's own.
    void anEmptySelfIdIsNobody()
    {
        UserDetail detail = detailOf(Who::stranger, QString());
        // Both ids are now empty, and a bare comparison would find them equal and take send away,
        // as it is in the rows for oneself.
        detail.id.clear();
        QVERIFY(userDetailActionsOf(detail, QString(), 1, true, true).send);
    }

    void mobileAccounts_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("mobile");

        QTest::addRow("a mobile number") << "13912345678" << true;
        QTest::addRow("between blanks") << " 19912345678 " << true;
        QTest::addRow("second digit 2") << "12912345678" << false;
        QTest::addRow("second digit 0") << "10912345678" << false;
        QTest::addRow("ten digits") << "1391234567" << false;
        // The first eleven digits would pass on their own, so the whole account has to match, not
        // just its start.
        QTest::addRow("twelve digits") << "139123456789" << false;
        QTest::addRow("a letter inside") << "1391234567a" << false;
        // These are eleven characters that Unicode counts as digits, as in the next row, so
        // neither the length nor QChar::isDigit would refuse them; only 0 to 9 in ASCII may pass.
        QTest::addRow("fullwidth digits") << "１３９１２３４５６７８" << false;
        QTest::addRow("Arabic-Indic digits")
            << QStringLiteral("13\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669") << false;
        QTest::addRow("empty") << "" << false;
    }

    void mobileAccounts()
    {
        QFETCH(QString, account);
        QFETCH(bool, mobile);
        QCOMPARE(isMobileAccount(account), mobile);
    }
};

QTEST_GUILESS_MAIN(TestUserDetailActions)
#include "tst_user_detail_actions.moc"
