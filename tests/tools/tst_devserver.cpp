#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <limits>
#include <memory>

namespace {

// The dev server as a user starts it, on a free port, with its own assets folder.
class DevServer {
public:
    explicit DevServer(const QString& assets)
    {
        process_.setProgram(QStringLiteral(TESSARO_DEVSERVER_PATH));
        process_.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--assets"), assets});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
    }
    ~DevServer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Reads its output until it names its origin; empty when it never does.
    QString waitForOrigin()
    {
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        const bool found = QTest::qWaitFor(
            [&] {
                output_ += QString::fromUtf8(process_.readAll());
                return listening.match(output_).hasMatch() ||
                       process_.state() == QProcess::NotRunning;
            },
            20'000);
        return found ? listening.match(output_).captured(1) : QString();
    }

    QString output()
    {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }

private:
    QProcess process_;
    QString output_;
};

struct Fetched {
    int status = 0;
    QByteArray body;
};

Fetched fetch(QNetworkAccessManager& nam, const QUrl& url, const QJsonObject* post = nullptr,
              const QString& token = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(
        post ? nam.post(request, QJsonDocument(*post).toJson(QJsonDocument::Compact))
             : nam.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !done.wait(10'000))
        qWarning("reply did not finish");
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

class TestDevServer : public QObject {
    Q_OBJECT

private slots:
    void demoUsersSignInAndSoundsAreServedWhenPresent();
    void demoUsersHaveChatsAndContacts();
    void theMusicServiceHasAPlayableCatalogue();
    void demoSignsInByQrThroughTheConfirmPage();
};

// The client's music pages run on this: every address the catalogue names is
// on the server's own port and answers.
void TestDevServer::theMusicServiceHasAPlayableCatalogue()
{
    QTemporaryDir assets;
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const auto data = [&](const QString& path) {
        const QJsonObject envelope =
            QJsonDocument::fromJson(fetch(nam, QUrl(origin + path)).body).object();
        if (!envelope.value(u"success").toBool())
            qWarning("no success for %s", qPrintable(path));
        return envelope.value(u"data");
    };
    const QJsonArray daily = data(QStringLiteral("/v1/homepage/daily/songs")).toArray();
    QVERIFY(daily.size() >= 3);
    const QJsonObject song = daily.first().toObject();
    const QString audio = song.value(u"audioLink").toString();
    QVERIFY2(audio.startsWith(origin + u'/'), qPrintable(audio));
    QNetworkRequest ranged{QUrl(audio)};
    ranged.setRawHeader("Range", "bytes=100-");
    std::unique_ptr<QNetworkReply> part(nam.get(ranged));
    QSignalSpy done(part.get(), &QNetworkReply::finished);
    QVERIFY(part->isFinished() || done.wait(10'000));
    QCOMPARE(part->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    const Fetched cover = fetch(nam, QUrl(song.value(u"songCoverImage").toString()));
    QCOMPARE(cover.status, 200);
    QVERIFY(cover.body.startsWith("\x89PNG"));
    QVERIFY(!data(QStringLiteral("/v1/music/banner")).toArray().isEmpty());
    QVERIFY(!data(QStringLiteral("/v1/homepage/recommend/songSheet")).toArray().isEmpty());
    QVERIFY(!data(QStringLiteral("/v1/homepage/recommend/singer")).toArray().isEmpty());
    const QString lyric =
        data(QStringLiteral("/v1/music/lyric?songId=") + song.value(u"songId").toVariant().toString())
            .toString();
    QVERIFY(fetch(nam, QUrl(lyric)).body.contains("[00:01"));
    // Nothing is written into the client's settings unless asked.
    QVERIFY(!server.output().contains(QStringLiteral("written to")));
}

void TestDevServer::demoUsersSignInAndSoundsAreServedWhenPresent()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("audio")));
    const QByteArray tone("ID3\x04\0\0fake tone", 16);
    QFile notify(assets.filePath(QStringLiteral("audio/notify.mp3")));
    QVERIFY(notify.open(QIODevice::WriteOnly));
    notify.write(tone);
    notify.close();

    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QVERIFY(origin.startsWith(u"http://127.0.0.1:"));
    QVERIFY(!origin.endsWith(u":0"));

    QNetworkAccessManager nam;
    const Fetched sound = fetch(nam, QUrl(origin + QStringLiteral("/static/voice/notify.mp3")));
    QCOMPARE(sound.status, 200);
    QCOMPARE(sound.body, tone);
    // Absent until generated, then served without a restart.
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/static/voice/guaduan.mp3"))).status, 404);
    QVERIFY(QFile::copy(notify.fileName(), assets.filePath(QStringLiteral("audio/guaduan.mp3"))));
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/static/voice/guaduan.mp3"))).status, 200);

    for (const char* account : {"demo", "alice", "bob"}) {
        const QJsonObject body{{"account", account}, {"password", "123456"}, {"code", ""}};
        const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &body);
        const QJsonObject envelope = QJsonDocument::fromJson(login.body).object();
        QCOMPARE(envelope.value(u"code").toInt(-999), 0);
        QVERIFY(!envelope.value(u"data").toObject().value(u"authToken").toString().isEmpty());
    }

    // The code that would go out by SMS shows on the console.
    const QJsonObject codeBody{{"account", "demo"}, {"type", 1}};
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/common/pub/sendCode")), &codeBody).status,
             200);
    static const QRegularExpression printed(QStringLiteral("code for demo \\(type 1\\): (\\d{6})"));
    QVERIFY(QTest::qWaitFor([&] { return printed.match(server.output()).hasMatch(); }));
    const QJsonObject byCode{{"account", "demo"},
                             {"password", ""},
                             {"code", printed.match(server.output()).captured(1)}};
    const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &byCode);
    QCOMPARE(QJsonDocument::fromJson(login.body).object().value(u"code").toInt(-999), 0);
}

void TestDevServer::demoUsersHaveChatsAndContacts()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));

    QNetworkAccessManager nam;
    const QJsonObject signIn{{"account", "demo"}, {"password", "123456"}, {"code", ""}};
    const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &signIn);
    const QString token = QJsonDocument::fromJson(login.body)
                              .object()
                              .value(u"data")
                              .toObject()
                              .value(u"authToken")
                              .toString();
    QVERIFY(!token.isEmpty());

    const auto rows = [&](const QString& path, const QJsonObject& body = {}) {
        const Fetched answer = fetch(nam, QUrl(origin + path), &body, token);
        return QJsonDocument::fromJson(answer.body).object().value(u"data").toArray();
    };
    // The chats with alice and bob, the demo group, the group of every
    // message kind and the ones around demo
    // (more friends, groups, a busy group, the book club), newest first,
    // pinned ones marked, with something unread and one chat past 99 unread.
    const QJsonArray conversations = rows(QStringLiteral("/enterprise/im/getContacts"));
    QCOMPARE(conversations.size(), 12);
    qint64 previous = std::numeric_limits<qint64>::max();
    qint64 unread = 0;
    qint64 mostUnread = 0;
    int pinned = 0;
    QString withAlice;
    for (const QJsonValue& value : conversations) {
        const QJsonObject row = value.toObject();
        const qint64 time = row.value(u"lastSendTime").toInteger();
        QVERIFY(time > 0 && time <= previous);
        previous = time;
        unread += row.value(u"unread").toInteger();
        mostUnread = std::max(mostUnread, row.value(u"unread").toInteger());
        pinned += row.value(u"is_top").toInt() == 1 ? 1 : 0;
        if (row.value(u"displayName").toString() == u"Alice")
            withAlice = row.value(u"id").toVariant().toString();
    }
    QVERIFY(unread > 0);
    QVERIFY(mostUnread > 99);
    QCOMPARE(pinned, 2);
    QVERIFY(!withAlice.isEmpty());
    QVERIFY(!rows(QStringLiteral("/enterprise/im/getMessageList"),
                  {{"toContactId", withAlice}, {"last_id", ""}, {"page", 1}, {"limit", 20}})
                 .isEmpty());
    QCOMPARE(rows(QStringLiteral("/enterprise/im/getFriendList")).size(), 18);
    QCOMPARE(rows(QStringLiteral("/enterprise/im/getGroupList")).size(), 6);
    // Applications waiting for demo, and the ones demo sent.
    QCOMPARE(rows(QStringLiteral("/enterprise/friend/index"), {{"page", 1}, {"limit", 10}, {"is_mine", 0}})
                 .size(),
             4);
    QCOMPARE(rows(QStringLiteral("/enterprise/friend/index"), {{"page", 1}, {"limit", 10}, {"is_mine", 1}})
                 .size(),
             2);
    // Strangers to find and add.
    const QJsonArray found = rows(QStringLiteral("/enterprise/im/searchUser"), {{"keywords", "ZO"}});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().toObject().value(u"realname").toString(), QStringLiteral("Zoe"));
    QCOMPARE(found.first().toObject().value(u"friend").toInt(), 0);

    // What the user sends is stored: it heads the history afterwards.
    const QJsonObject message{{"id", "0f0e0d0c-0000-4000-8000-000000000001"},
                              {"type", "text"},
                              {"content", "sent from the client"},
                              {"is_group", 0},
                              {"toContactId", withAlice}};
    const Fetched posted =
        fetch(nam, QUrl(origin + QStringLiteral("/enterprise/im/sendMessage")), &message, token);
    QCOMPARE(QJsonDocument::fromJson(posted.body).object().value(u"code").toInt(-1), 0);
    const QJsonArray history =
        rows(QStringLiteral("/enterprise/im/getMessageList"),
             {{"toContactId", withAlice}, {"last_id", ""}, {"page", 1}, {"limit", 20}});
    QVERIFY(!history.isEmpty());
    QCOMPARE(history.first().toObject().value(u"content").toString(),
             QStringLiteral("sent from the client"));
}

QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"

// Both ways in of the wide login on one machine: the country check answers
// "US", and the page "/qrlogin" confirms a waiting QR code as "demo".
void TestDevServer::demoSignsInByQrThroughTheConfirmPage()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const Fetched country = fetch(nam, QUrl(origin + QStringLiteral("/country")));
    QCOMPARE(QJsonDocument::fromJson(country.body).object().value(u"country").toString(),
             QStringLiteral("US"));

    QWebSocket socket;
    QStringList frames;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { frames.append(text); });
    socket.open(QUrl(QString(origin).replace(QStringLiteral("http://"), QStringLiteral("ws://")) + QStringLiteral("/wss")));
    QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 10'000));
    socket.sendTextMessage(QStringLiteral("{\"type\":\"pong\",\"isQrLogin\":true}"));
    const auto frameOf = [&](const QString& type) {
        for (const QString& frame : frames) {
            const QJsonObject object = QJsonDocument::fromJson(frame.toUtf8()).object();
            if (object.value(u"type").toString() == type)
                return object;
        }
        return QJsonObject();
    };
    QVERIFY(QTest::qWaitFor([&] { return !frameOf(QStringLiteral("codeLoginQr")).isEmpty(); }));
    const QString qrUrl = frameOf(QStringLiteral("codeLoginQr")).value(u"qrurl").toString();
    QVERIFY(qrUrl.startsWith(origin + QStringLiteral("/qrlogin/")));
    const QString code = qrUrl.section(u'/', -1);

    const Fetched page = fetch(nam, QUrl(origin + QStringLiteral("/qrlogin")));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(code.toUtf8()));
    const QJsonObject empty;
    const Fetched confirmed = fetch(
        nam, QUrl(origin + QStringLiteral("/qrlogin/confirm?code=%1&account=demo").arg(code)), &empty);
    QCOMPARE(confirmed.status, 200);
    QVERIFY(QTest::qWaitFor([&] { return !frameOf(QStringLiteral("tokenLogin")).isEmpty(); }));
    const QJsonObject data = frameOf(QStringLiteral("tokenLogin")).value(u"data").toObject();
    QVERIFY(!data.value(u"authToken").toString().isEmpty());
    QCOMPARE(data.value(u"userInfo").toObject().value(u"account").toString(), QStringLiteral("demo"));
    // Spent: a second press finds nothing waiting.
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/qrlogin/confirm?code=%1&account=demo").arg(code)),
                   &empty).status,
             404);
}
