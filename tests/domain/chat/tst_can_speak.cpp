/*
 * Checks the rule that decides from a conversation's isGroup, role and nospeak setting whether its
 * user may speak. One table sets these values directly on a Conversation, with extra read by
 * mapFromJsonText; the other starts from a server reply and goes through
 * Conversation::fromServerJson, so the parsing is tested together with the rule. Both end in
 * canSpeak, whose answer must equal the allowed column. Rows share no state, as each builds its
 * own Conversation.
 */
#include "data/model/model_json.h"
#include "domain/chat/can_speak.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

class TestCanSpeak : public QObject {
    Q_OBJECT

private slots:
    // extra is given as the stored JSON text, so damaged texts take part too.
    void stored_data()
    {
        // The values streamed into a row must match these columns in order and type, hence the
        // qint64 around whole numbers: a plain int would stop the test.
        QTest::addColumn<qint64>("isGroup");
        QTest::addColumn<qint64>("role");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("one-to-one ignores a setting")
            << qint64(0) << qint64(3) << R"({"setting":{"nospeak":3}})" << true;
        // nospeak 3 refuses even role 1 when isGroup is 1, so this row shows that the setting does
        // not count for every nonzero isGroup.
        QTest::newRow("system account ignores a setting")
            << qint64(2) << qint64(0) << R"({"setting":{"nospeak":3}})" << true;
        QTest::newRow("group without setting") << qint64(1) << qint64(3) << "{}" << true;
        QTest::newRow("setting without nospeak")
            << qint64(1) << qint64(3) << R"({"setting":{"invite":1}})" << true;
        QTest::newRow("setting is a list")
            << qint64(1) << qint64(3) << R"({"setting":[3]})" << true;
        // The inner JSON is a string and is not parsed a second time; otherwise its nospeak of 3
        // would refuse this member.
        QTest::newRow("setting is a text")
            << qint64(1) << qint64(3) << "{\"setting\":\"{\\\"nospeak\\\":3}\"}" << true;
        QTest::newRow("extra not JSON") << qint64(1) << qint64(3) << "{\"setting\":{" << true;
        QTest::newRow("extra is a list") << qint64(1) << qint64(3) << "[{\"setting\":3}]" << true;

        QTest::newRow("nobody muted")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":0}})" << true;
        QTest::newRow("negative means nobody muted")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":-1}})" << true;
        QTest::newRow("null means nobody muted")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":null}})" << true;

        QTest::newRow("muted group, member")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":1}})" << false;
        QTest::newRow("muted group, manager")
            << qint64(1) << qint64(2) << R"({"setting":{"nospeak":1}})" << true;
        QTest::newRow("muted group, owner")
            << qint64(1) << qint64(1) << R"({"setting":{"nospeak":1}})" << true;
        QTest::newRow("muted group, role unknown (created here)")
            << qint64(1) << qint64(0) << R"({"setting":{"nospeak":1}})" << true;
        QTest::newRow("muted group, role beyond member")
            << qint64(1) << qint64(4) << R"({"setting":{"nospeak":1}})" << false;
        QTest::newRow("muted group, nospeak as text with blanks")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":" 1 "}})" << false;

        // At nospeak 2 only role 1 passes. Role 0, let through at nospeak 1, is refused here, so
        // one shared test such as role <= 3 - nospeak would be wrong.
        QTest::newRow("owner only, owner")
            << qint64(1) << qint64(1) << R"({"setting":{"nospeak":"2"}})" << true;
        QTest::newRow("owner only, manager")
            << qint64(1) << qint64(2) << R"({"setting":{"nospeak":"2"}})" << false;
        QTest::newRow("owner only, role unknown")
            << qint64(1) << qint64(0) << R"({"setting":{"nospeak":2}})" << false;
        QTest::newRow("owner only, member")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":2}})" << false;

        QTest::newRow("beyond 2, owner")
            << qint64(1) << qint64(1) << R"({"setting":{"nospeak":3}})" << false;
        // Role 1 is refused at 3, so a number clamped to the largest integer would give false
        // here.
        QTest::newRow("beyond the integer range reads as 0")
            << qint64(1) << qint64(1) << R"({"setting":{"nospeak":"99999999999999999999"}})"
            << true;

        // Only a value written as a whole number counts.
        QTest::newRow("true is not a number")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":true}})" << true;
        // Truncating or rounding 1.5 would give 1 or 2, and both refuse role 3.
        QTest::newRow("fraction is not a whole number")
            << qint64(1) << qint64(3) << R"({"setting":{"nospeak":1.5}})" << true;
        QTest::newRow("word") << qint64(1) << qint64(3) << R"({"setting":{"nospeak":"all"}})"
                              << true;
        QTest::newRow("list") << qint64(1) << qint64(3) << R"({"setting":{"nospeak":[1]}})" << true;
    }

    void stored()
    {
        QFETCH(qint64, isGroup);
        QFETCH(qint64, role);
        QFETCH(QString, extra);
        QFETCH(bool, allowed);
        Conversation c;
        c.id = QStringLiteral("group-1");
        c.isGroup = isGroup;
        c.role = role;
        c.extra = mapFromJsonText(extra);
        QCOMPARE(canSpeak(c), allowed);
    }

    // A group as the server lists it: flags, role and setting in any form.
    void fromServer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("member of a muted group")
            << QByteArray(R"({"id":"group-1","is_group":"1","role":"3","setting":{"nospeak":"1"}})")
            << false;
        QTest::newRow("manager of a muted group")
            << QByteArray(R"({"id":"group-1","is_group":1,"role":2,"setting":{"nospeak":1}})")
            << true;
        // The role is text here. Left at 0 for that reason, it would be refused at nospeak 2, so
        // the row proves that the text is read as 1.
        QTest::newRow("owner of an owner-only group")
            << QByteArray(R"({"id":"group-1","is_group":1,"role":"1","setting":{"nospeak":2}})")
            << true;
        QTest::newRow("setting sent as a list")
            << QByteArray(R"({"id":"group-1","is_group":1,"role":3,"setting":[]})") << true;
    }

    void fromServer()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, allowed);
        // A typo in a row's JSON is not reported as such: object() is then empty, and canSpeak
        // judges a conversation without the row's values.
        QCOMPARE(canSpeak(Conversation::fromServerJson(QJsonDocument::fromJson(json).object())),
                 allowed);
    }
};

QTEST_GUILESS_MAIN(TestCanSpeak)
#include "tst_can_speak.moc"
