/*
 * Checks that redactSecrets masks credentials in JSON objects, variant maps, header lists and free
 * text, and leaves the rest readable. The inputs carry secrets from one shared list, and leaks()
 * searches the output for them. A clean search alone would also pass for empty output, so the
 * tests pair it with a check that something known is still there. The free text cases are tables,
 * with one run per row.
 */
#include "core/util/redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

namespace {
// The values leaks() looks for. A secret planted in a new test must contain one of these,
// otherwise its survival goes unnoticed.
const QStringList kSecrets = {"S3cr3t-token", "p@ssw0rd!", "Bearer-abc", "turnUser1", "turnPass1",
                              "k3y0fspeech", "654321"};

// Matches whole secrets and is case sensitive: a secret that was cut short or changed in case does
// not count as a leak here.
bool leaks(const QString& text)
{
    for (const auto& s : kSecrets)
        if (text.contains(s))
            return true;
    return false;
}
} // namespace

class TestRedact : public QObject {
    Q_OBJECT
private slots:
    void mapsMaskEveryListedKey()
    {
        // Puts secrets at the top level, in a nested object and in objects inside an array, so
        // masking has to recurse through both kinds of container. In iceServers the username of
        // the first entry is a secret because a credential stands next to it.
        const QJsonObject body{
            {"authToken", "S3cr3t-token"},
            {"token", "S3cr3t-token"},
            {"realToken", "S3cr3t-token"},
            {"loginToken", "S3cr3t-token"},
            {"password", "p@ssw0rd!"},
            {"originalPassword", "p@ssw0rd!"},
            {"repass", "p@ssw0rd!"},
            {"Authorization", "Bearer-abc"},
            {"credential", "turnPass1"},
            {"speechToTextToken", "k3y0fspeech"},
            {"x-api-key", "k3y0fspeech"},
            {"nickname", "Alice"},
            {"nested", QJsonObject{{"token", "S3cr3t-token"}, {"keep", 1}}},
            {"iceServers", QJsonArray{QJsonObject{{"urls", QJsonArray{"turn:turn.example:3478"}},
                                                  {"username", "turnUser1"},
                                                  {"credential", "turnPass1"}},
                                      QJsonObject{{"urls", "stun:stun.example"}, {"username", "visible"}}}},
        };
        const QJsonObject out = redactSecrets(body);
        // Searching the serialised document covers every depth with one check, whatever key a
        // value sits under.
        QVERIFY(!leaks(QString::fromUtf8(QJsonDocument(out).toJson())));
        QCOMPARE(out.value("nickname").toString(), QStringLiteral("Alice"));
        // Neighbours of a masked key keep their value and type: 1 is still a number, not text.
        QCOMPARE(out.value("nested").toObject().value("keep").toInt(), 1);
        QCOMPARE(out.value("token").toString(), QStringLiteral("***"));
        // A STUN entry has no secret: its username stays.
        QCOMPARE(out.value("iceServers").toArray().at(1).toObject().value("username").toString(),
                 QStringLiteral("visible"));
    }

    void envelopeCodeStaysSignInCodeGoes()
    {
        // The same key "code" has two meanings: the status number of a reply, which logs need, and
        // a one-time sign-in code, which is secret.
        const QJsonObject envelope{{"code", 0}, {"msg", "ok"}, {"data", QJsonObject{{"token", "S3cr3t-token"}}}};
        const QJsonObject out = redactSecrets(envelope);
        QCOMPARE(out.value("code").toInt(), 0);
        QVERIFY(!leaks(QString::fromUtf8(QJsonDocument(out).toJson())));

        const QJsonObject signIn{{"mobile", "13800000000"}, {"code", "654321"}};
        // Key and value alone do not settle it, so the default keeps the code. The caller has to
        // ask for masking with maskCode, and that option leaves the other fields alone.
        QCOMPARE(redactSecrets(signIn).value("code").toString(), QStringLiteral("654321"));
        QCOMPARE(redactSecrets(signIn, {.maskCode = true}).value("code").toString(), QStringLiteral("***"));
        QCOMPARE(redactSecrets(signIn, {.maskCode = true}).value("mobile").toString(),
                 QStringLiteral("13800000000"));
    }

    void variantMaps()
    {
        const QVariantMap map{{"password", "p@ssw0rd!"}, {"name", "bob"}};
        const QVariantMap out = redactSecrets(map);
        QCOMPARE(out.value("password").toString(), QStringLiteral("***"));
        QCOMPARE(out.value("name").toString(), QStringLiteral("bob"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        // A piece of the text that must survive; without it, a function that blanks out everything
        // would pass.
        QTest::addColumn<QString>("mustKeep");
        QTest::addColumn<bool>("maskCode");
        QTest::newRow("json text") << R"({"code":0,"data":{"authToken":"S3cr3t-token","uid":7}})"
                                   << R"("code":0)" << false;
        QTest::newRow("json text, sign-in code")
            << R"({"mobile":"138","code":"654321","password":"p@ssw0rd!"})" << "138" << true;
        // The prefix keeps the line from parsing as JSON, so the secret has to be found in the
        // text itself.
        QTest::newRow("json inside a log line")
            << R"([WS] 未连接，丢弃发送：{"type":"bindUid","data":{"token":"S3cr3t-token"}})"
            << "bindUid" << false;
        // The raw string holds real backslashes: JSON that was escaped once more, where \" and not
        // " delimits keys and values.
        QTest::newRow("escaped json in a string")
            << R"(payload={\"token\":\"S3cr3t-token\",\"a\":1})" << "payload" << false;
        // The value has no quotes, so masking must end at the comma and leave "x":1 in place.
        QTest::newRow("number value") << R"({"password":654321,"x":1})" << R"("x":1)" << false;
        // The password contains @ and !, so neither may end the value; only the & does.
        QTest::newRow("query") << "https://h.example/login?user=bob&password=p@ssw0rd!&token=S3cr3t-token"
                               << "user=bob" << false;
        QTest::newRow("form body") << "mobile=138&code=654321&next=1" << "next=1" << true;
        QTest::newRow("header line") << "Content-Type: application/json\nAuthorization: Bearer Bearer-abc"
                                     << "Content-Type: application/json" << false;
        QTest::newRow("api key header") << "x-api-key: k3y0fspeech" << "x-api-key" << false;
        // No key announces the token, only the word Bearer. Masking covers the one word after it
        // and leaves "to server".
        QTest::newRow("bearer in prose") << "sent Bearer S3cr3t-token to server" << "to server" << false;
        // The username comes before the credential that makes it a secret, so the entry has to be
        // looked at as a whole.
        QTest::newRow("turn entry text")
            << R"(ice=[{"urls":["turn:t.example"],"username":"turnUser1","credential":"turnPass1"}] more)"
            << "turn:t.example" << false;
        QTest::newRow("envelope code in text stays") << "code=401 msg=denied" << "code=401" << false;
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, mustKeep);
        QFETCH(bool, maskCode);
        const QString out = redactSecrets(text, {.maskCode = maskCode});
        QVERIFY2(!leaks(out), qPrintable(out));
        QVERIFY2(out.contains(mustKeep), qPrintable(out));
    }

    // Shapes that a pattern over whole values gives up on or misreads; a listed
    // secret planted after each one must still be masked, and so must the
    // secret inside the shape itself. (Texts written with ' for ".)
    void hostileShapesStillMask_data()
    {
        QTest::addColumn<QString>("text");
        const QString longValue(60000, u'a');
        // Turns each ' into " so that the rows need fewer escapes. It runs before arg() fills in
        // %1.
        const auto q = [](const char* text) { return QString::fromUtf8(text).replace(u'\'', u'"'); };
        QTest::newRow("long value before")
            << q("[HTTP] {'note':'%1','token':'S3cr3t-token'}").arg(longValue);
        // The known secret sits behind 60000 other characters, so masking only the start of a long
        // value would leave it in the output.
        QTest::newRow("long secret value")
            << q("[HTTP] {'password':'%1p@ssw0rd!','token':'S3cr3t-token'}").arg(longValue);
        QTest::newRow("long escaped value")
            << q("body=\\'note\\':\\'%1\\',\\'authToken\\':\\'S3cr3t-token\\'").arg(longValue);
        QTest::newRow("long query value")
            << q("?q=%1&password=p@ssw0rd!&token=S3cr3t-token").arg(longValue);
        QTest::newRow("escaped quote inside a secret")
            << q("[HTTP] {'password':'ab\\'p@ssw0rd!','token':'S3cr3t-token'}");
        // In the text, plain delimiters are \" and the quote inside the value is \\\". Counting
        // the backslashes is the only way to tell them apart.
        QTest::newRow("escaped quote inside an escaped secret")
            << q("x=\\'password\\':\\'ab\\\\\\'p@ssw0rd!\\',\\'token\\':\\'S3cr3t-token\\'");
        QTest::newRow("escaped quote before")
            << q("[HTTP] {'note':'say \\'hi\\'','token':'S3cr3t-token'}");
        QTest::newRow("unclosed quote earlier")
            << q("msg 'unclosed {'token':'S3cr3t-token'} then password=p@ssw0rd!");
        // The password has no closing quote, so the quote that opens "token" closes it instead.
        // The key is then left without an opening quote, and its value must be masked all the
        // same.
        QTest::newRow("unclosed secret value eats the next key")
            << q("[HTTP] {'password':'abc, 'token':'S3cr3t-token'}");
        QTest::newRow("unclosed secret value to the end of the line")
            << q("[HTTP] {'password':'p@ssw0rd! and more}");
        QTest::newRow("header lines after a long line")
            << longValue + q("\nAuthorization: Bearer Bearer-abc\nx-api-key: k3y0fspeech");
        // 5000 listed keys whose values lack a closing quote. Work that rescans the rest of the
        // line for each of them would grow with the square of the length.
        QTest::newRow("many open values on one line")
            << q("'password':'x ").repeated(5000) + q("{'token':'S3cr3t-token'}");
        QTest::newRow("next line after an unclosed one")
            << q("{'password':'p@ss}\n{'token':'S3cr3t-token'}");
    }
    void hostileShapesStillMask()
    {
        QFETCH(QString, text);
        const QString out = redactSecrets(text);
        // Shows only the last 200 characters on failure, since some rows are tens of thousands of
        // characters long.
        QVERIFY2(!leaks(out), qPrintable(out.right(200)));
        // Proves that something was masked; output that merely lost its text would also be free of
        // leaks.
        QVERIFY(out.contains(redactedMark));
    }

    void plainTextUntouched()
    {
        // Has colons, slashes and brackets but no listed key, so it must come back identical.
        const QString line = QStringLiteral("[启动] https://im.example / wss://im.example/wss");
        QCOMPARE(redactSecrets(line), line);
    }

    void headers()
    {
        const HeaderList in{{"Content-Type", "application/json"},
                            {"Authorization", "Bearer-abc"},
                            {"clientId", "c-1"},
                            {"x-api-key", "k3y0fspeech"}};
        const HeaderList out = redactSecrets(in);
        // Masked headers stay in the list, in their order, with only the value replaced. The
        // checks by index below rely on that.
        QCOMPARE(out.size(), 4);
        QCOMPARE(out.at(0).second, QByteArray("application/json"));
        QCOMPARE(out.at(1).second, QByteArray("***"));
        QCOMPARE(out.at(2).second, QByteArray("c-1"));
        QCOMPARE(out.at(3).second, QByteArray("***"));
    }
};

QTEST_GUILESS_MAIN(TestRedact)
#include "tst_redact.moc"
