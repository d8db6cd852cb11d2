/*
 * Checks the mapping between the in-memory Message and its table row, in both directions and
 * without opening a database. One fully filled message goes through messageToCompanion and is
 * compared column by column, and a hand-filled DbMessage goes through messageFromRow and is
 * compared with that same message. Further cases cover missing or empty ids, damaged JSON texts
 * and unknown statuses, and tie messageAsStored to what a write followed by a read would give. Qt
 * Test runs each test once per row of the _data slot sharing its name, so column names and change
 * keywords must match between the two.
 */
#include "data/db/message_rows.h"

#include <QJsonObject>
#include <QTest>

using namespace tessaro;

namespace {

// Shared fixture: its values are repeated as literals in everyColumnIsPresent and
// aRowReadsEveryColumn, so a change here has to be made there too. Callers get a fresh copy and
// may alter it freely.
Message fullMessage()
{
    Message m;
    m.localId = 7;
    // A double cannot hold this odd number and would round it to 9007199254740992, so a conversion
    // that passes through floating point or a JSON number fails the comparisons.
    m.serverId = 9'007'199'254'740'993; // above 2^53
    m.msgId = QStringLiteral("m-1");
    m.clientId = QStringLiteral("c-1");
    m.conversationId = QStringLiteral("group-3");
    m.fromUserId = QStringLiteral("u2");
    m.fromUserName = QStringLiteral("鲍勃");
    m.fromUserAvatar = QStringLiteral("https://img.example/b.png");
    m.toContactId = QStringLiteral("group-3");
    m.toUser = QStringLiteral("3");
    m.type = QStringLiteral("image");
    m.content = QStringLiteral("https://img.example/p.jpg");
    m.sendTime = 1'700'000'000'123;
    // The quote inside the second id makes the JSON text need escaping; joining the ids by hand
    // would give a text that does not parse back.
    m.atUsers = QStringList{QStringLiteral("u1"), QStringLiteral("a\"b")};
    m.ext = QJsonObject{{QStringLiteral("w"), 640}};
    m.isGroup = 1;
    m.isRead = 1;
    m.isUndo = 0;
    m.isMobile = 1;
    m.status = Message::statusGoing;
    m.extra = QJsonObject{{QStringLiteral("localPath"), QStringLiteral("/tmp/p.jpg")}};
    // These keys do not survive the trip through a row: messageFromRow leaves serverKeys unset,
    // which is why aRowReadsEveryColumn resets them in its expected message.
    m.serverKeys = ServerKeys(QJsonObject{{QStringLiteral("id"), 1}});
    return m;
}

} // namespace

class TestMessageRows : public QObject {
    Q_OBJECT

private slots:
    // Value equality covers both presence and content. The closing size check counts the
    // assignments against the table's columns, so a column added to the table but not to
    // messageToCompanion fails here even though no line names it.
    void everyColumnIsPresent()
    {
        const DbMessagesCompanion c = messageToCompanion(fullMessage());
        QCOMPARE(c.localId, Value<qint64>(7));
        QCOMPARE(c.serverId, Value<std::optional<qint64>>(9'007'199'254'740'993));
        QCOMPARE(c.msgId, Value<std::optional<QString>>(QStringLiteral("m-1")));
        QCOMPARE(c.clientId, Value<std::optional<QString>>(QStringLiteral("c-1")));
        QCOMPARE(c.status, Value<QString>(QStringLiteral("going")));
        QCOMPARE(c.conversationId, Value<QString>(QStringLiteral("group-3")));
        QCOMPARE(c.fromUserName, Value<QString>(QStringLiteral("鲍勃")));
        QCOMPARE(c.sendTime, Value<qint64>(1'700'000'000'123));
        // JSON columns are compared as exact text, so the compact form without spaces is part of
        // what is checked.
        QCOMPARE(c.atUsers, Value<QString>(QStringLiteral("[\"u1\",\"a\\\"b\"]")));
        QCOMPARE(c.ext, Value<QString>(QStringLiteral("{\"w\":640}")));
        QCOMPARE(c.extra, Value<QString>(QStringLiteral("{\"localPath\":\"/tmp/p.jpg\"}")));
        QCOMPARE(c.isMobile, Value<qint64>(1));
        QCOMPARE(c.isUndo, Value<qint64>(0));
        // Every column of the table is written.
        QCOMPARE(c.toAssignments().size(), DbMessagesCompanion::table().columns().size());
    }

    // Each keyword spoils one aspect of the full message; the checks then use the keyword to work
    // out which columns should differ, so a single body serves all eight rows.
    void absentValuesOfTheCompanion_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("no local id") << "localId";
        QTest::newRow("no server id") << "serverId";
        QTest::newRow("no msg id") << "msgId";
        QTest::newRow("empty msg id") << "emptyMsgId";
        QTest::newRow("no client id") << "clientId";
        QTest::newRow("empty client id") << "emptyClientId";
        QTest::newRow("empty lists and maps") << "empty";
        QTest::newRow("no conversation") << "conversation";
    }
    void absentValuesOfTheCompanion()
    {
        QFETCH(QString, change);
        Message m = fullMessage();
        if (change == u"localId")
            m.localId.reset();
        if (change == u"serverId")
            m.serverId.reset();
        if (change == u"msgId")
            m.msgId.reset();
        // Unlike reset(), this leaves the optional engaged with an empty string inside. The
        // companion has to treat both alike and write NULL.
        if (change == u"emptyMsgId")
            m.msgId = QString();
        if (change == u"clientId")
            m.clientId.reset();
        if (change == u"emptyClientId")
            m.clientId = QString();
        if (change == u"empty") {
            m.atUsers.clear();
            m.ext = {};
            m.extra = {};
        }
        if (change == u"conversation")
            m.conversationId.clear();
        const DbMessagesCompanion c = messageToCompanion(m);

        // A missing local id is absent (an insert takes a fresh one); missing
        // server-side ids are present as NULL, so an update clears them.
        QCOMPARE(c.localId.present(), change != u"localId");
        // Presence is checked before the get() calls below look at the inner optional: the outer
        // level says whether the column is written, the inner one whether it is NULL.
        QVERIFY(c.serverId.present() && c.msgId.present() && c.clientId.present());
        QCOMPARE(c.serverId.get().has_value(), change != u"serverId");
        // Two empty msg ids would clash in the unique index.
        QCOMPARE(c.msgId.get().has_value(), change != u"msgId" && change != u"emptyMsgId");
        QCOMPARE(c.clientId.get().has_value(), change != u"clientId" && change != u"emptyClientId");
        // An empty conversation id is left out of the write altogether, not written as empty text.
        QCOMPARE(c.conversationId.present(), change != u"conversation");
        // Empty collections are still written, as valid empty JSON, so an update can replace an
        // earlier list or map with nothing.
        if (change == u"empty") {
            QCOMPARE(c.atUsers.get(), QStringLiteral("[]"));
            QCOMPARE(c.ext.get(), QStringLiteral("{}"));
            QCOMPARE(c.extra.get(), QStringLiteral("{}"));
        }
    }

    // The row is filled by hand, not from a companion, so an error made the same way in both
    // directions cannot cancel itself out.
    void aRowReadsEveryColumn()
    {
        DbMessage row;
        row.localId = 7;
        row.serverId = 9'007'199'254'740'993;
        row.msgId = QStringLiteral("m-1");
        row.clientId = QStringLiteral("c-1");
        row.status = QStringLiteral("going");
        row.conversationId = QStringLiteral("group-3");
        row.fromUserId = QStringLiteral("u2");
        row.fromUserName = QStringLiteral("鲍勃");
        row.fromUserAvatar = QStringLiteral("https://img.example/b.png");
        row.toContactId = QStringLiteral("group-3");
        row.toUser = QStringLiteral("3");
        row.type = QStringLiteral("image");
        row.content = QStringLiteral("https://img.example/p.jpg");
        row.sendTime = 1'700'000'000'123;
        row.atUsers = QStringLiteral("[\"u1\",\"a\\\"b\"]");
        row.ext = QStringLiteral("{\"w\":640}");
        row.isGroup = 1;
        row.isRead = 1;
        row.isUndo = 0;
        row.isMobile = 1;
        row.extra = QStringLiteral("{\"localPath\":\"/tmp/p.jpg\"}");

        Message expected = fullMessage();
        expected.serverKeys.reset();
        QCOMPARE(messageFromRow(row), expected);
        // And back: the companion of what was read is the row again.
        const DbMessagesCompanion c = messageToCompanion(messageFromRow(row));
        // Text equality shows that reading and rewriting a row leaves its JSON columns unchanged,
        // including the escaped quote.
        QCOMPARE(c.atUsers.get(), row.atUsers);
        QCOMPARE(c.ext.get(), row.ext);
        QCOMPARE(c.extra.get(), row.extra);
    }

    void damagedColumnsReadAsDefaults_data()
    {
        QTest::addColumn<QString>("atUsers");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("expectedAtUsers");
        QTest::addColumn<QJsonObject>("expectedExt");
        QTest::addColumn<QJsonObject>("expectedExtra");

        const QJsonObject none;
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << "" << QStringList{} << none << none;
        // Cut-off or plain text that does not parse gives an empty value, and the rest of the
        // message is still built.
        QTest::newRow("not JSON") << "[\"u1\","
                                  << "{\"a\":"
                                  << "nonsense" << QStringList{} << none << none;
        // Valid JSON of the wrong shape, an object where a list belongs and arrays where maps
        // belong, counts as damaged too.
        QTest::newRow("the other kind") << "{\"u1\":1}"
                                        << "[1,2]"
                                        << "[]" << QStringList{} << none << none;
        QTest::newRow("scalars") << "\"u1\""
                                 << "12"
                                 << "null" << QStringList{} << none << none;
        // List entries that are not strings are kept as their text, not dropped: 12 becomes "12"
        // and true becomes "true".
        QTest::newRow("ids as numbers") << "[12,\"u3\",true]"
                                        << "{}"
                                        << "{}" << QStringList{"12", "u3", "true"} << none << none;
        // Guards against a reader that passes the other rows by returning empty maps every time.
        QTest::newRow("good maps") << "[]"
                                   << "{\"duration\":5}"
                                   << "{\"k\":\"v\"}" << QStringList{}
                                   << QJsonObject{{"duration", 5}} << QJsonObject{{"k", "v"}};
    }
    void damagedColumnsReadAsDefaults()
    {
        QFETCH(QString, atUsers);
        QFETCH(QString, ext);
        QFETCH(QString, extra);
        DbMessage row;
        row.conversationId = QStringLiteral("u1");
        row.atUsers = atUsers;
        row.ext = ext;
        row.extra = extra;
        const Message m = messageFromRow(row);
        QTEST(m.atUsers, "expectedAtUsers");
        QTEST(m.ext, "expectedExt");
        QTEST(m.extra, "expectedExtra");
    }

    void aWrittenMessageReadsBackAsStored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("as it is") << "";
        QTest::newRow("empty ids") << "emptyIds";
        QTest::newRow("unknown status") << "status";
        QTest::newRow("no server id") << "serverId";
    }
    // messageAsStored predicts the message a reader would get after an insert. The test builds
    // that row from the companion's values, reads it with messageFromRow and requires both results
    // to be equal.
    void aWrittenMessageReadsBackAsStored()
    {
        QFETCH(QString, change);
        Message m = fullMessage();
        if (change == u"emptyIds") {
            m.msgId = QString();
            m.clientId = QString();
        }
        // A status outside the known ones reads back as "sent", so messageAsStored has to make the
        // same replacement.
        if (change == u"status")
            m.status = QStringLiteral("delivered");
        if (change == u"serverId")
            m.serverId.reset();

        // The row an insert of the companion stores, read back.
        const DbMessagesCompanion c = messageToCompanion(m);
        DbMessage row;
        // Differs from the fixture's 7 on purpose: the result must carry the id passed to
        // messageAsStored, not the one the message came with.
        row.localId = 42;
        // Columns are copied one by one, so a new column needs a line here, or the row keeps its
        // default and the comparison no longer reflects the write.
        row.serverId = c.serverId.get();
        row.msgId = c.msgId.get();
        row.clientId = c.clientId.get();
        row.status = c.status.get();
        row.conversationId = c.conversationId.get();
        row.fromUserId = c.fromUserId.get();
        row.fromUserName = c.fromUserName.get();
        row.fromUserAvatar = c.fromUserAvatar.get();
        row.toContactId = c.toContactId.get();
        row.toUser = c.toUser.get();
        row.type = c.type.get();
        row.content = c.content.get();
        row.sendTime = c.sendTime.get();
        row.atUsers = c.atUsers.get();
        row.ext = c.ext.get();
        row.isGroup = c.isGroup.get();
        row.isRead = c.isRead.get();
        row.isUndo = c.isUndo.get();
        row.isMobile = c.isMobile.get();
        row.extra = c.extra.get();
        QCOMPARE(messageAsStored(m, 42), messageFromRow(row));
    }

    void idsAndStatusKeepTheModelsRules_data()
    {
        QTest::addColumn<QString>("msgId"); // "-" for NULL
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasMsgId");
        QTest::addColumn<bool>("hasClientId");
        QTest::addColumn<QString>("expectedStatus");
        QTest::newRow("NULL ids") << "-"
                                  << "-"
                                  << "sent" << false << false << "sent";
        QTest::newRow("empty ids") << ""
                                   << ""
                                   << "going" << false << false << "going";
        QTest::newRow("ids") << "m"
                             << "c"
                             << "failed" << true << true << "failed";
        // "sent", "going" and "failed" pass through unchanged; anything else, the empty text
        // included, falls back to "sent".
        QTest::newRow("unknown status") << "m"
                                        << "-"
                                        << "delivered" << true << false << "sent";
        QTest::newRow("empty status") << "-"
                                      << "c"
                                      << "" << false << true << "sent";
    }
    void idsAndStatusKeepTheModelsRules()
    {
        QFETCH(QString, msgId);
        QFETCH(QString, clientId);
        QFETCH(QString, status);
        // Only "-" becomes NULL. An empty text stays an engaged optional, so the row with empty
        // ids tests that messageFromRow itself turns them into missing ones.
        const auto optional = [](const QString& v) {
            return v == u"-" ? std::nullopt : std::optional<QString>(v);
        };
        DbMessage row;
        row.msgId = optional(msgId);
        row.clientId = optional(clientId);
        row.status = status;
        const Message m = messageFromRow(row);
        QTEST(m.msgId.has_value(), "hasMsgId");
        QTEST(m.clientId.has_value(), "hasClientId");
        QTEST(m.status, "expectedStatus");
        QVERIFY(!m.serverKeys.has_value());
    }
};

// The guiless main creates a QCoreApplication, which is enough because the mapping needs no
// display.
QTEST_GUILESS_MAIN(TestMessageRows)
#include "tst_message_rows.moc"
