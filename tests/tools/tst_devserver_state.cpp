/*
 * Checks that a chat server stopped and started again over its SQLite state file answers as though
 * it had never stopped. The first two tests use KeptRun, which holds the fake states in this
 * process: a test plays Steps over HTTP or changes the states directly, ends the run and lets a
 * second one read the same file. The later tests start DevServer on a temporary cache folder and
 * look at it through signed-in users and its output. Wherever a server is started again on the
 * same port, the one before must be gone first. firstDifference compares two views laid out as
 * user, then part, then value.
 */
#include "devserver_process.h"
#include "fake_call_state.h"
#include "fake_chat_state.h"
#include "fake_conversation_settings.h"
#include "fake_friend_state.h"
#include "fake_group_state.h"
#include "fake_messaging_server.h"
#include "fake_profile_state.h"
#include "fake_scheduler.h"
#include "fake_search_state.h"
#include "fake_send_state.h"
#include "fake_session_state.h"
#include "kept_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using tessaro::test::DevServer;
using tessaro::test::eventually;
using tessaro::test::FakeCallState;
using tessaro::test::FakeChatState;
using tessaro::test::FakeClock;
using tessaro::test::FakeConversationSettings;
using tessaro::test::FakeFriendState;
using tessaro::test::FakeGroupState;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeProfileState;
using tessaro::test::FakeSearchState;
using tessaro::test::FakeSendState;
using tessaro::test::FakeSessionState;
using tessaro::test::fetch;
using tessaro::test::SignedIn;

namespace {

// One request of a user; "$name" values stand for the ids of the world
// below ("$olga", "$group", "$hi": alice's first message, "$apply":
// carol's application). An upload (a file or an avatar) is a multipart post
// of a small file, the body going as its message part.
struct Step {
    // A bare name such as "olga", without the "$". When it is empty the request goes out without
    // an Authorization header, as signing in and registering need.
    QString actor;
    // Besides naming the route, this picks the format: the two upload paths make run() send a
    // multipart post instead of JSON.
    QString path;
    // Placeholders stay in here until the step is sent, so the test table can be built before any
    // run exists and the same step can be played on several runs.
    QJsonObject body;
    // The envelope's code it must get.
    int code = 0;
};
using Steps = QList<Step>;

// The fake states the local server keeps, over one server: one run of it.
// Every run makes the same small world first, as the local server makes its
// demo at every start.
struct KeptRun {
    // Given port 0, a caller reads the port taken from server.port() and passes it to the next
    // run. Runs to be compared need the same port, because file addresses in their rows begin with
    // the server's origin. The clock is held by reference and must outlive the run.
    explicit KeptRun(const FakeClock& clock, quint16 port = 0)
        : session(server), chat(server, session, clock), settings(server, session, chat),
          send(server, session, chat), friends(server, session, chat), profile(server, session),
          groups(server, session, chat, clock), search(server, session, chat),
          calls(server, session, chat, clock), clock_(clock)
    {
        // A constructor returns nothing, so the outcome is left in a field for the test to check.
        listening = server.start(port);
        // "olga" is entered as "$olga", with the display name "OLGA" that the mention step writes
        // in its text. The password "pw" is the one seen() signs in with.
        for (const QString& name : {u"olga"_s, u"alice"_s, u"bob"_s, u"carol"_s})
            ids.insert(u"$"_s + name, session.addUser(name, u"pw"_s, name.toUpper()));
        // olga is the friend of both alice and bob, while carol only has an application waiting,
        // which a step can then accept.
        chat.addFriends(id(u"olga"), id(u"alice"));
        chat.addFriends(id(u"olga"), id(u"bob"));
        // This is the world's only group, and the steps count on that: the next one created is
        // addressed as "group-2".
        ids.insert(u"$group"_s,
                   chat.addGroup(u"Lunch club"_s, id(u"olga"), {id(u"alice"), id(u"bob")}));
        // Numeric ids are stored as text, because the map holds strings and the steps send them as
        // strings.
        ids.insert(u"$hi"_s,
                   QString::number(chat.postMessage(id(u"alice"), id(u"olga"), u"Hi"_s)->id));
        // With alice's "Hi" this makes two messages in the world, a number the burst test adds to
        // its own.
        chat.postMessage(id(u"bob"), id(u"$group"), u"Hello all"_s);
        ids.insert(u"$apply"_s, QString::number(friends.apply(id(u"carol"), id(u"olga"))));
    }

    // The local server's file keeping over these states.
    KeptState& keep(const QString& file)
    {
        // Nothing is read or written until the caller uses start() on the result. The search state
        // is not among the layers, although seen() asks for its pages too.
        kept = std::make_unique<KeptState>(
            file,
            QList<KeptState::Layer>{{u"session"_s, &session},
                                    {u"chat"_s, &chat},
                                    {u"conversationSettings"_s, &settings},
                                    {u"send"_s, &send},
                                    {u"friends"_s, &friends},
                                    {u"groups"_s, &groups},
                                    {u"profile"_s, &profile},
                                    {u"calls"_s, &calls}},
            clock_, [this](const QString& line) { log.append(line); });
        // The run owns the object, so the reference is good only as long as the run, or until
        // keep() is called again.
        return *kept;
    }

    // Takes a name with or without the "$": "olga" and "$olga" both look up "$olga". An unknown
    // name gives an empty string.
    [[nodiscard]] QString id(QStringView name) const
    {
        return ids.value(name.startsWith(u'$') ? name.toString() : u"$"_s + name.toString());
    }

    // Walks arrays and objects to any depth, so {"user_ids": ["$alice"]} gets alice's id inside
    // the array. Object keys are left alone.
    QJsonValue substituted(const QJsonValue& value) const
    {
        // Only a string that is a placeholder as a whole is replaced; "group-2", "@OLGA" or a
        // "$alice" inside a longer text goes through as it stands.
        if (value.isString() && ids.contains(value.toString()))
            return ids.value(value.toString());
        if (value.isArray()) {
            QJsonArray out;
            for (const QJsonValue& item : value.toArray())
                out.append(substituted(item));
            return out;
        }
        if (value.isObject()) {
            // The change is made on a copy, so the step keeps its placeholders for the next run
            // that plays it.
            QJsonObject out = value.toObject();
            for (auto it = out.begin(); it != out.end(); ++it)
                it.value() = substituted(it.value());
            return out;
        }
        return value;
    }

    // The envelope the step got.
    QJsonObject run(QNetworkAccessManager& nam, const Step& step)
    {
        // Issuing a token here spares the tests a sign-in step before a user's first request.
        const QString token = step.actor.isEmpty() ? QString() : session.issueToken(id(step.actor));
        // Resolved against this run's own ids, at the last moment before sending.
        const QJsonObject body = substituted(step.body).toObject();
        QNetworkRequest request(server.url(step.path));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", token.toUtf8());
        std::unique_ptr<QNetworkReply> reply;
        if (step.path == FakeSendState::uploadPath ||
            step.path == FakeProfileState::avatarUploadPath) {
            // On the heap because the parts have to live until the upload is over, which is after
            // post() returns.
            auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            const auto add = [&](const QByteArray& disposition, const QByteArray& bytes) {
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
                part.setBody(bytes);
                parts->append(part);
            };
            // Both uploads carry the same few bytes. They need not be an image, since seen() only
            // loads them back and compares them.
            add("form-data; name=\"file\"; filename=\"face.png\"", "not really a picture");
            // A chat file takes the step's body as its message part. An avatar sends just its
            // extension, so the body of an avatar step is ignored.
            if (step.path == FakeSendState::uploadPath)
                add("form-data; name=\"message\"", QJsonDocument(body).toJson());
            else
                add("form-data; name=\"ext\"", "png");
            reply.reset(nam.post(request, parts));
            // From here the reply owns the parts, and both are freed together when this function
            // ends.
            parts->setParent(reply.get());
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/json"));
            reply.reset(nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        }
        eventually([&] { return reply->isFinished(); });
        // An answer that is not a JSON object comes back as an empty one. Its missing code is then
        // read as -99 by the test, which matches no step.
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The envelope's code is not looked at here, so a refusal does not stop seen(); it shows up as
    // whatever the envelope has under "data".
    QJsonValue data(QNetworkAccessManager& nam, const QString& actor, QStringView path,
                    const QJsonObject& body = {})
    {
        return run(nam, {actor, path.toString(), body}).value(u"data");
    }

    // What each user's client sees of the server through its lists and
    // pages, the bytes of files it would load included.
    QJsonObject seen(QNetworkAccessManager& nam)
    {
        // Laid out as user, then part, then value, the shape firstDifference walks.
        QJsonObject all;
        // Addresses outside this server are not fetched and give an empty string. The bytes are
        // turned into base64 because a JSON string cannot hold raw bytes.
        const auto bytesAt = [&](const QString& address) {
            if (!address.startsWith(server.origin()))
                return QString();
            return QString::fromLatin1(fetch(nam, QUrl(address)).body.toBase64());
        };
        // dave and erin exist only in the row that registers them. They are asked for in the other
        // rows as well, so a user who exists in one run and not in the other shows as a
        // difference.
        for (const QString& name :
             {u"olga"_s, u"alice"_s, u"bob"_s, u"carol"_s, u"dave"_s, u"erin"_s}) {
            QJsonObject mine;
            // Signs in with the password instead of an issued token, so the accounts and passwords
            // a run holds are put to the test too.
            const QJsonObject signIn = run(nam, {{},
                                                 FakeSessionState::loginPath.toString(),
                                                 {{"account", name}, {"password", "pw"}}});
            const QJsonObject info = signIn.value(u"data").toObject().value(u"userInfo").toObject();
            // Only userInfo is compared, not the rest of what the sign-in returned.
            mine.insert(u"signIn"_s, info);
            mine.insert(u"avatar"_s, bytesAt(info.value(u"avatar").toString()));
            // Users registered by a step have no entry in ids, so no token can be issued for them
            // here and their view ends with the sign-in.
            if (!ids.contains(u"$"_s + name)) {
                all.insert(name, mine);
                continue;
            }
            const QJsonArray chats = data(nam, name, FakeChatState::contactsPath).toArray();
            mine.insert(u"chats"_s, chats);
            for (const QJsonValue& chat : chats) {
                // Going through QVariant reads an id that is a number as well as one that is a
                // string; toString() on a numeric JSON value would give an empty string.
                const QString chatId = chat.toObject().value(u"id").toVariant().toString();
                // One page of 100 is enough for a whole history, since a row of the table adds
                // only a few messages to the world's two.
                const QJsonArray rows =
                    data(nam, name, FakeChatState::messageListPath,
                         {{"toContactId", chatId}, {"last_id", ""}, {"page", 1}, {"limit", 100}})
                        .toArray();
                mine.insert(u"history "_s + chatId, rows);
                // A content that begins with the origin is the address of an uploaded file. Its
                // bytes are loaded as well, so a row that was kept while its file was lost is
                // noticed.
                for (const QJsonValue& row : rows) {
                    const QString content = row.toObject().value(u"content").toString();
                    if (content.startsWith(server.origin()))
                        mine.insert(u"file "_s + content, bytesAt(content));
                }
            }
            const QJsonArray groupRows = data(nam, name, FakeChatState::groupListPath).toArray();
            mine.insert(u"groups"_s, groupRows);
            for (const QJsonValue& row : groupRows) {
                const QString groupId = row.toObject().value(u"id").toString();
                // The route goes into the key, so a group's members and its settings page are
                // reported as separate parts.
                for (const QString& route : {u"groupUserList"_s, u"groupInfo"_s})
                    mine.insert(route + u' ' + groupId,
                                data(nam, name, FakeGroupState::groupPath.toString() + route,
                                     {{"group_id", groupId}}));
            }
            const QJsonArray friendRows = data(nam, name, FakeChatState::friendListPath).toArray();
            mine.insert(u"friends"_s, friendRows);
            for (const QJsonValue& row : friendRows) {
                const QString friendId = row.toObject().value(u"id").toVariant().toString();
                mine.insert(u"details "_s + friendId, data(nam, name, FakeSearchState::userInfoPath,
                                                           {{"user_id", friendId}}));
            }
            // Asks for both values of is_mine, so a change in either list of applications is
            // caught.
            for (const int own : {0, 1})
                mine.insert(u"applications "_s + QString::number(own),
                            data(nam, name, FakeFriendState::indexPath,
                                 {{"is_mine", own}, {"limit", 100}}));
            mine.insert(u"stickers"_s, data(nam, name, FakeProfileState::emojiListPath));
            all.insert(name, mine);
        }
        return all;
    }

    // The order of these members matters. The states are built from the ones above them, starting
    // with the server, and C++ destroys them in reverse, so a state goes before those it was built
    // on.
    FakeMessagingServer server;
    FakeSessionState session;
    FakeChatState chat;
    FakeConversationSettings settings;
    FakeSendState send;
    FakeFriendState friends;
    FakeProfileState profile;
    FakeGroupState groups;
    FakeSearchState search;
    FakeCallState calls;
    bool listening = false;
    // Keyed with the "$", for example "$group". The constructor fills it and steps add nothing, so
    // what a step creates has to be addressed by its literal id.
    QHash<QString, QString> ids;
    // Lines the file keeping reports; the restart test expects none from a file that reads well.
    QStringList log;
    // Null until keep() is called. It points to the states and writes to the log, so it stands
    // below them and is destroyed before them.
    std::unique_ptr<KeptState> kept;

private:
    // Not owned. The runs of one test share a clock, so the times in their rows come from the same
    // source and can be compared.
    const FakeClock& clock_;
};

// The client id is built from the text: "later" is sent as "client-later". Messages within one row
// of the table therefore need different texts to get different ids.
Step sent(const QString& from, const QString& to, const QString& text, bool group = false)
{
    return {from,
            FakeSendState::sendPath.toString(),
            {{"id", u"client-"_s + text},
             {"type", "text"},
             {"content", text},
             {"is_group", group ? 1 : 0},
             {"toContactId", to}}};
}

// Acts on the world's group unless the body names another id, as the step for "group-2" does. The
// body is taken by value because it is completed here.
Step groupStep(const QString& actor, const QString& route, QJsonObject body, int code = 0)
{
    body.insert(u"id"_s, body.value(u"id").isUndefined() ? u"$group"_s : body.value(u"id"));
    return {actor, FakeGroupState::groupPath.toString() + route, body, code};
}

// The state file of the server on that port, in the cache folder it was given.
QString stateFileIn(const QTemporaryDir& cache, quint16 port)
{
    // Must follow the server's own naming: for port 8080 this gives
    // tessaro-devserver/state-8080.sqlite below the cache folder.
    return cache.filePath(u"tessaro-devserver/state-%1.sqlite"_s.arg(port));
}

// Runs SQL over a state file as another program would.
bool alterFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // The SQL runs only if the file opened, and either failure gives false.
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed in both cases, because SQLite usually hands out a handle even when opening fails, and
    // closing a null one does nothing.
    sqlite3_close(db);
    return done;
}

} // namespace

// Lets the test table carry lists of steps in its columns. It has to stand outside any namespace
// and before the first use of Steps in a column.
Q_DECLARE_METATYPE(Step)

// The local server keeps its whole state in a file per port, so a restart
// changes nothing a client sees.
class TestDevServerState : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row it adds.
    void eachChangeLooksTheSameAfterARestart_data();
    void eachChangeLooksTheSameAfterARestart();
    void aBurstIsWrittenInOneTransaction();
    void aRestartedServerShowsWhatItHeld();
    void aFileItCannotReadIsSetAside_data();
    void aFileItCannotReadIsSetAside();
    void freshStartsFromTheDemo();
};

namespace {

// Where two runs' views differ first; empty when they are the same.
QString firstDifference(const QJsonObject& a, const QJsonObject& b)
{
    // Keys of both sides are joined, so a user or a part that only one run has counts as a
    // difference instead of being passed over.
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const QString& user : std::as_const(keys)) {
        const QJsonObject x = a.value(user).toObject();
        const QJsonObject y = b.value(user).toObject();
        QStringList parts = x.keys() + y.keys();
        parts.removeDuplicates();
        for (const QString& part : std::as_const(parts)) {
            if (x.value(part) == y.value(part))
                continue;
            // A JSON document can only be an array or an object at its top, so the value is
            // wrapped: the text Al prints as ["Al"], and a missing part as [null].
            const auto text = [](const QJsonValue& value) {
                return QString::fromUtf8(
                    QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
            };
            // Passing the four texts in one arg() call keeps a "%1" inside a message from being
            // taken for a placeholder. Stopping at the first difference keeps the report short.
            return u"%1 / %2:\n  %3\n  %4"_s.arg(user, part, text(x.value(part)),
                                                 text(y.value(part)));
        }
    }
    return {};
}

} // namespace

// Each change a client makes, then what comes after it: a server that was
// stopped in between and started again over its file answers every list
// and page as one that ran on (ids and numbers it hands out included).
// Each change is written by the turn that made it, not by the stop.
void TestDevServerState::eachChangeLooksTheSameAfterARestart_data()
{
    // "steps" are played before the stop and "then" after it; the uninterrupted run plays both in
    // a row.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Steps>("then");
    // A plain message is enough as a follow-up for many rows: it gets a new id and moves the chat
    // lists, so both have to go on from where they were.
    const Steps later{sent(u"bob"_s, u"$olga"_s, u"later"_s)};
    // Expects a refusal, so this step fails the test if the mute is forgotten and the message is
    // accepted.
    Step mutedSend = sent(u"bob"_s, u"$group"_s, u"let me speak"_s, true);
    mutedSend.code = FakeSessionState::refusedCode;
    // The text names olga as people see her, while "at" carries her id, which is filled in when
    // the step is sent.
    Step mention = sent(u"bob"_s, u"$group"_s, u"@OLGA"_s, true);
    mention.body.insert(u"at"_s, QJsonArray{u"$olga"_s});
    const QString friendPath = u"/enterprise/friend/"_s;

    QTest::newRow("a message") << Steps{sent(u"alice"_s, u"$olga"_s, u"Lunch?"_s)} << later;
    // The mention comes first so that olga has something unread in the group before she marks it
    // read.
    QTest::newRow("read marks")
        << Steps{mention,
                 {u"olga"_s, FakeChatState::readPath.toString(), {{"toContactId", "$alice"}}},
                 {u"olga"_s, FakeChatState::readAtPath.toString(), {{"toContactId", "$group"}}}}
        << later;
    QTest::newRow("a recall")
        << Steps{{u"alice"_s, FakeChatState::undoPath.toString(), {{"id", "$hi"}}}} << later;
    // The follow-up writes to the pinned chat and to the group whose chat bob deleted, so the
    // lists must also agree on what a new message does to them.
    QTest::newRow("a pin, a mute and a deleted chat")
        << Steps{{u"olga"_s,
                  FakeConversationSettings::setChatTopPath.toString(),
                  {{"id", "$alice"}, {"is_top", 1}}},
                 {u"olga"_s,
                  FakeConversationSettings::isNoticePath.toString(),
                  {{"id", "$group"}, {"is_notice", 0}}},
                 {u"bob"_s, FakeConversationSettings::delChatPath.toString(), {{"id", "$group"}}}}
        << Steps{sent(u"alice"_s, u"$olga"_s, u"later"_s),
                 sent(u"olga"_s, u"$group"_s, u"back again"_s, true)};
    QTest::newRow("a rename") << Steps{groupStep(u"olga"_s, u"editGroupName"_s,
                                                 {{"displayName", "Lunch crew"}})}
                              << later;
    // alice's attempt to join again must be refused after the restart, which holds only if the
    // block was kept along with the removal.
    QTest::newRow("a member removed and blocked")
        << Steps{groupStep(u"olga"_s, u"removeUser"_s, {{"user_id", "$alice"}, {"is_black", 1}})}
        << Steps{{u"alice"_s,
                  FakeGroupState::groupPath.toString() + u"joinGroup"_s,
                  {{"group_id", "$group"}},
                  FakeSessionState::refusedCode}};
    QTest::newRow("a member muted")
        << Steps{groupStep(u"olga"_s, u"setNoSpeak"_s,
                           {{"user_id", "$bob"}, {"noSpeakDay", 1}, {"noSpeakTimer", 1}})}
        << Steps{mutedSend};
    QTest::newRow("a manager, a notice and a setting")
        << Steps{groupStep(u"olga"_s, u"setManager"_s, {{"user_id", "$alice"}, {"role", 2}}),
                 groupStep(u"olga"_s, u"setNotice"_s, {{"notice", "Fridays at noon"}}),
                 groupStep(u"olga"_s, u"groupSetting"_s, {{"setting", QJsonObject{{"invite", 0}}}})}
        << later;
    QTest::newRow("a new owner") << Steps{groupStep(u"olga"_s, u"changeOwner"_s,
                                                    {{"user_id", "$alice"}})}
                                 << later;
    // Used twice: as a change before the stop in one row, and as the follow-up to a disbanded
    // group in another.
    const Step created{u"olga"_s,
                       FakeGroupState::groupPath.toString() + u"add"_s,
                       {{"user_ids", QJsonArray{u"$alice"_s}}}};
    // The new group's id is written out because placeholders cover only the world's own. carol
    // then writes to it after the restart, so both the group and her place in it must have been
    // kept.
    QTest::newRow("a new group and a member added")
        << Steps{created, groupStep(u"olga"_s, u"addGroupUser"_s,
                                    {{"id", "group-2"}, {"user_ids", QJsonArray{u"$carol"_s}}})}
        << Steps{sent(u"carol"_s, u"group-2"_s, u"hi all"_s, true)};
    // A group created afterwards must get the same id in both runs, so the numbering has to
    // outlive the group that was removed.
    QTest::newRow("a group disbanded")
        << Steps{groupStep(u"olga"_s, u"removeGroup"_s, {})} << Steps{created};
    // One application is made and another accepted before the stop; the one carol makes afterwards
    // must be numbered as if there had been no stop.
    QTest::newRow("friend applications")
        << Steps{{u"bob"_s, friendPath + u"add"_s, {{"user_id", "$carol"}, {"remark", "lunch?"}}},
                 {u"olga"_s, friendPath + u"update"_s, {{"friend_id", "$apply"}, {"status", 1}}}}
        << Steps{{u"carol"_s, friendPath + u"add"_s, {{"user_id", "$alice"}}}};
    QTest::newRow("a friend deleted and blocked")
        << Steps{{u"olga"_s, friendPath + u"del"_s, {{"id", "$alice"}, {"is_black", 1}}}} << later;
    QTest::newRow("a remark") << Steps{{u"olga"_s,
                                        friendPath + u"setNickname"_s,
                                        {{"friend_id", "$alice"}, {"nickname", "Al"}}}}
                              << later;
    // Has no actor, since nobody is signed in yet. The password matches the one seen() uses, and
    // the real name is in capitals like those of the world's users.
    const auto registered = [](const QString& account) {
        return Step{{},
                    FakeSessionState::registerPath.toString(),
                    {{"account", account},
                     {"password", "pw"},
                     {"repass", "pw"},
                     {"realname", account.toUpper()}}};
    };
    // dave is registered before the stop and erin after it, so erin's id shows whether the count
    // of users went on.
    QTest::newRow("a new user") << Steps{registered(u"dave"_s)} << Steps{registered(u"erin"_s)};
    // The second avatar belongs to another user, so olga's must still load after the restart while
    // alice's gets the address it would have had without one.
    QTest::newRow("a sticker and an avatar")
        << Steps{{u"olga"_s, FakeProfileState::emojiAddPath.toString(), {{"file_id", 77}}},
                 {u"olga"_s, FakeProfileState::avatarUploadPath.toString(), {}}}
        << Steps{{u"olga"_s, FakeProfileState::emojiAddPath.toString(), {{"file_id", 78}}},
                 {u"alice"_s, FakeProfileState::avatarUploadPath.toString(), {}}};
    // The client id differs between the two uploads, so they are separate messages.
    const auto uploaded = [](const QString& clientId) {
        return Step{
            u"alice"_s,
            FakeSendState::uploadPath.toString(),
            {{"id", clientId}, {"type", "image"}, {"is_group", 0}, {"toContactId", "$olga"}}};
    };
    QTest::newRow("an uploaded file")
        << Steps{uploaded(u"file-1"_s)} << Steps{uploaded(u"file-2"_s)};
    const auto signal = [](const QString& callId, const QString& event) {
        return Step{u"alice"_s,
                    FakeCallState::signalPath.toString(),
                    {{"id", callId},
                     {"toContactId", "$olga"},
                     {"event", event},
                     {"type", 0},
                     {"code", 902}}};
    };
    // call-a starts before the stop and is hung up after it, so the second run has to know of a
    // call still open. call-b then checks that a new one can follow.
    QTest::newRow("a call record")
        << Steps{signal(u"call-a"_s, u"calling"_s)}
        << Steps{signal(u"call-a"_s, u"hangup"_s), signal(u"call-b"_s, u"calling"_s)};
}

void TestDevServerState::eachChangeLooksTheSameAfterARestart()
{
    QFETCH(Steps, steps);
    QFETCH(Steps, then);
    // One clock for all three runs, declared first so that it outlives them.
    const FakeClock clock;
    QTemporaryDir folder;
    const QString file = folder.filePath(u"state.sqlite"_s);
    QNetworkAccessManager nam;
    const auto perform = [&](KeptRun& run, const Steps& each) {
        for (const Step& step : each) {
            const QJsonObject answer = run.run(nam, step);
            // QVERIFY2 returns only from this lambda, so callers have to look at
            // currentTestFailed() before they go on. The default of -99 keeps an envelope without
            // a code from passing as 0.
            QVERIFY2(
                answer.value(u"code").toInt(-99) == step.code,
                qPrintable(step.path + u' ' + QString::fromUtf8(QJsonDocument(answer).toJson())));
        }
    };

    quint16 port = 0;
    {
        // The braces end this run, and free its port, before the next one needs it.
        KeptRun first(clock);
        QVERIFY(first.listening);
        port = first.server.port();
        // No file exists yet, so the start has to report a fresh one.
        QCOMPARE(first.keep(file).start(false), KeptState::Start::fresh);
        // Counted after start(), so that only what the steps cause is measured below.
        const int written = first.kept->transactions();
        perform(first, steps);
        if (QTest::currentTestFailed())
            return;
        // Writing is put off to the end of the turn by a posted event; delivering it now makes the
        // count below definite.
        QCoreApplication::sendPostedEvents();
        QVERIFY(first.kept->transactions() > written);
        // Nothing was left for the stop to write.
        const int byTurns = first.kept->transactions();
        first.kept->close();
        QCOMPARE(first.kept->transactions(), byTurns);
    }
    // The next server uses the same port, so without this the manager could pick up a kept-alive
    // connection to the one that is gone.
    nam.clearConnectionCache();
    QJsonObject restarted;
    {
        KeptRun second(clock, port);
        QVERIFY(second.listening);
        // The constructor has already made the small world again; reading the file puts the kept
        // state in its place.
        QCOMPARE(second.keep(file).start(false), KeptState::Start::kept);
        // The placeholders are resolved with this run's own ids. They fit the kept rows because
        // both runs made the same world in the same order.
        perform(second, then);
        if (QTest::currentTestFailed())
            return;
        // Collected while this server still runs; the result is plain JSON and outlives it.
        restarted = second.seen(nam);
        QCOMPARE(second.log, QStringList());
    }
    nam.clearConnectionCache();
    // keep() is not called here, so this run works in memory alone and serves as the measure for
    // the restarted one.
    KeptRun uninterrupted(clock, port);
    QVERIFY(uninterrupted.listening);
    perform(uninterrupted, steps);
    perform(uninterrupted, then);
    const QString difference = firstDifference(restarted, uninterrupted.seen(nam));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A burst of a thousand messages made in one turn is written at the end of
// that turn in one transaction, the next turn's change in one of its own;
// a change after the keeping ended writes nothing. The next start holds
// the burst.
void TestDevServerState::aBurstIsWrittenInOneTransaction()
{
    const FakeClock clock;
    QTemporaryDir folder;
    const QString file = folder.filePath(u"state.sqlite"_s);
    quint16 port = 0;
    // Ends up as the id of the last message of the burst, to be looked for after the restart.
    qint64 newest = 0;
    {
        KeptRun run(clock);
        QVERIFY(run.listening);
        port = run.server.port();
        QCOMPARE(run.keep(file).start(false), KeptState::Start::fresh);
        const int before = run.kept->transactions();
        // Posted straight into the chat state and not over HTTP, so no event is handled in between
        // and the whole loop is one turn.
        for (int i = 0; i < 1000; ++i)
            newest =
                run.chat.postMessage(run.id(u"alice"), run.id(u"olga"), u"burst %1"_s.arg(i))->id;
        // Still inside the turn, so nothing may have been written yet.
        QCOMPARE(run.kept->transactions(), before);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(run.kept->transactions(), before + 1);
        // A different kind of change for the second turn; its effect is checked at the end through
        // the unread count.
        run.chat.markRead(run.id(u"olga"), run.id(u"alice"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(run.kept->transactions(), before + 2);
        run.kept->close();
        // The state itself still takes this message; only the file must not.
        run.chat.postMessage(run.id(u"bob"), run.id(u"olga"), u"after the end"_s);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(run.kept->transactions(), before + 2);
    }
    KeptRun next(clock, port);
    QCOMPARE(next.keep(file).start(false), KeptState::Start::kept);
    // The world's two messages and the burst, nothing after the end.
    QCOMPARE(next.chat.messages().size(), 1002);
    // The last message is the end of the burst, not the one bob posted after close().
    QCOMPARE(next.chat.messages().constLast().id, newest);
    // alice sent olga 1001 messages, "Hi" included, so a count of zero shows that the read mark's
    // own transaction was kept.
    QCOMPARE(next.chat.unread(next.id(u"olga"), next.id(u"alice")), 0);
}

namespace {

// What a client of the user reads at its catch-up and on its lists.
QJsonObject listsOf(const SignedIn& user)
{
    // Read first because the histories below are asked for by the ids in these rows.
    const QJsonArray chats = user.data(u"/enterprise/im/getContacts"_s).toArray();
    // One flat object per user, with the parts firstDifference compares by name.
    QJsonObject seen{{"chats", chats},
                     {"groups", user.data(u"/enterprise/im/getGroupList"_s)},
                     {"friends", user.data(u"/enterprise/im/getFriendList"_s)},
                     {"applications", user.data(u"/enterprise/friend/index"_s, {{"limit", 100}})}};
    for (const QJsonValue& chat : chats) {
        const QString id = chat.toObject().value(u"id").toVariant().toString();
        seen.insert(u"history "_s + id, user.history(id));
    }
    return seen;
}

// Goes through QVariant so that the id can be a number or a string.
QString userIdOf(const SignedIn& user)
{
    return user.userInfo.value(u"user_id").toVariant().toString();
}

// Gives an empty object when no row has the id, which callers use to tell that somebody is not on
// a list.
QJsonObject rowOf(const QJsonArray& rows, const QString& id)
{
    for (const QJsonValue& row : rows)
        if (row.toObject().value(u"id").toVariant().toString() == id)
            return row.toObject();
    return {};
}

// The envelope's code of the user's post.
int codeOf(QNetworkAccessManager& nam, const SignedIn& user, const QString& path,
           const QJsonObject& body)
{
    // Sent with the user's own token to the origin it signed in at. An answer without a code gives
    // -99, which cannot be taken for success.
    return QJsonDocument::fromJson(fetch(nam, QUrl(user.origin + path), &body, user.token).body)
        .object()
        .value(u"code")
        .toInt(-99);
}

int fileVersionOf(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    int version = -1;
    // Opened read-only, so looking at the version neither creates a missing file nor changes an
    // existing one. If any of the three calls fails, the result stays -1.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    // The statement has to go before the connection, since SQLite refuses to close one that still
    // has statements. Both calls accept null.
    sqlite3_finalize(read);
    sqlite3_close(db);
    return version;
}

} // namespace

// The local server as a user met it: alice writes to demo, demo reads it,
// renames "Lunch club", removes alice from it, mutes grace there for ten
// minutes and takes quinn as a friend; the server is stopped as scripts/run
// stops it and started again. The clients, still signed in, read the same
// lists and pages (nothing new, no unread), the chat's last message and
// time are the newest, alice stays out, grace stays muted.
void TestDevServerState::aRestartedServerShowsWhatItHeld()
{
    // Both folders outlive the first server and are handed to the second, which finds the state
    // file in the cache folder.
    QTemporaryDir assets;
    QTemporaryDir cache;
    QNetworkAccessManager nam;
    // Held by pointer so that it can be stopped and destroyed halfway through the test, before the
    // second server takes its port.
    auto server = std::make_unique<DevServer>(assets.path(), cache.path());
    const QString origin = server->waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server->output()));
    const quint16 port = server->port();
    // These sign-ins are made once and used on both sides of the restart, so the lists read later
    // also show that the old tokens still work.
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    const SignedIn alice = SignedIn::as(nam, origin, "alice");
    const SignedIn grace = SignedIn::as(nam, origin, "grace");
    const QString lunch = demo.groupNamed(u"Lunch club"_s);
    QVERIFY(!lunch.isEmpty() && !grace.token.isEmpty());
    const auto post = [&](const SignedIn& user, const QString& path, const QJsonObject& body) {
        return codeOf(nam, user, path, body);
    };
    QCOMPARE(post(alice, u"/enterprise/im/sendMessage"_s,
                  {{"id", "0f0e0d0c-0000-4000-8000-0000000000a1"},
                   {"type", "text"},
                   {"content", "Running late"},
                   {"is_group", 0},
                   {"toContactId", userIdOf(demo)}}),
             0);
    QCOMPARE(post(demo, u"/enterprise/im/setMsgIsRead"_s, {{"toContactId", userIdOf(alice)}}), 0);
    QCOMPARE(post(demo, u"/enterprise/group/editGroupName"_s,
                  {{"id", lunch}, {"displayName", "Lunch crew"}}),
             0);
    QCOMPARE(post(demo, u"/enterprise/group/removeUser"_s,
                  {{"id", lunch}, {"user_id", userIdOf(alice)}}),
             0);
    QCOMPARE(
        post(demo, u"/enterprise/group/setNoSpeak"_s,
             {{"id", lunch}, {"user_id", userIdOf(grace)}, {"noSpeakDay", 1}, {"noSpeakTimer", 1}}),
        0);
    // The application is found by its remark, because its id is not known beforehand. It stays 0
    // when there is none, and the check below stops the test.
    qint64 quinnApplication = 0;
    for (const QJsonValue& row :
         demo.data(u"/enterprise/friend/index"_s, {{"limit", 100}}).toArray())
        if (row.toObject().value(u"remark").toString() == u"We met at the conference")
            quinnApplication = row.toObject().value(u"id").toInteger();
    QVERIFY(quinnApplication > 0);
    QCOMPARE(post(demo, u"/enterprise/friend/update"_s,
                  {{"friend_id", quinnApplication}, {"status", 1}}),
             0);
    // Taken after the last change, so the lists on both sides of the restart should be equal.
    const QJsonObject before{
        {"demo", listsOf(demo)}, {"alice", listsOf(alice)}, {"grace", listsOf(grace)}};

    server->stop();
    server.reset();
    nam.clearConnectionCache();
    // The port is given because the state file is named after it and the clients go on using the
    // old origin. Another port would mean another file.
    DevServer again(assets.path(), cache.path(), {}, port);
    QCOMPARE(again.waitForOrigin(), origin);
    // Equal lists alone would not tell where they came from; this line in the output says that the
    // file was read.
    QVERIFY2(again.output().contains(u"state kept from the last run"_s),
             qPrintable(again.output()));
    const QJsonObject after{
        {"demo", listsOf(demo)}, {"alice", listsOf(alice)}, {"grace", listsOf(grace)}};
    const QString difference = firstDifference(before, after);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    const QJsonObject aliceRow =
        rowOf(demo.data(u"/enterprise/im/getContacts"_s).toArray(), userIdOf(alice));
    // A history comes newest first, so its first row is the message the chat's own row must quote.
    const QJsonObject newest = demo.history(userIdOf(alice)).first().toObject();
    QCOMPARE(aliceRow.value(u"unread").toInt(-1), 0);
    QCOMPARE(aliceRow.value(u"lastContent").toString(), u"Running late"_s);
    QCOMPARE(newest.value(u"content").toString(), u"Running late"_s);
    QCOMPARE(aliceRow.value(u"lastSendTime").toInteger(), newest.value(u"sendTime").toInteger());
    // The new name leads to the id noted before the rename, so it is the same group and not a
    // second one.
    QCOMPARE(demo.groupNamed(u"Lunch crew"_s), lunch);
    QVERIFY(alice.groupNamed(u"Lunch crew"_s).isEmpty());
    QCOMPARE(post(grace, u"/enterprise/im/sendMessage"_s,
                  {{"id", "0f0e0d0c-0000-4000-8000-0000000000a2"},
                   {"type", "text"},
                   {"content", "Can I speak?"},
                   {"is_group", 1},
                   {"toContactId", lunch}}),
             FakeSessionState::refusedCode);
    // quinn signs in only here, to learn the id to look for among demo's friends.
    QVERIFY(
        !rowOf(demo.data(u"/enterprise/im/getFriendList"_s).toArray(),
               SignedIn::as(nam, origin, "quinn").userInfo.value(u"user_id").toVariant().toString())
             .isEmpty());
    // Readable and writable by its owner alone. Qt reports the User flags beside the Owner ones
    // when the current user owns the file, so both pairs are expected.
    QCOMPARE(QFileInfo(stateFileIn(cache, port)).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
}

// A state file the server cannot read, whole, is set aside under another
// name with a line in the log, and the server starts afresh from the demo
// (quinn's application, answered before, waits again): never half of it,
// although the layers read before the bad one read well. The new file is
// of the server's version.
void TestDevServerState::aFileItCannotReadIsSetAside_data()
{
    // A row with SQL has it run over the file; the row without any has the whole file overwritten.
    QTest::addColumn<QByteArray>("sql");
    QTest::newRow("damaged") << QByteArray();
    // The 2 must differ from KeptState::fileVersion, or this file would count as one the server
    // can read.
    QTest::newRow("of another version") << QByteArray("PRAGMA user_version = 2");
    // Spoils the rows of one layer only and leaves the file a proper database, so the fault comes
    // to light only while the rows are read.
    QTest::newRow("with a row that does not read")
        << QByteArray("UPDATE kept_rows SET value = x'7b' WHERE layer = 'profile'");
}

void TestDevServerState::aFileItCannotReadIsSetAside()
{
    QFETCH(QByteArray, sql);
    QTemporaryDir assets;
    QTemporaryDir cache;
    QNetworkAccessManager nam;
    // False both when the application was answered and when it is not there at all.
    const auto quinnWaits = [&](const SignedIn& demo) {
        for (const QJsonValue& row :
             demo.data(u"/enterprise/friend/index"_s, {{"limit", 100}}).toArray())
            if (row.toObject().value(u"remark").toString() == u"We met at the conference")
                return row.toObject().value(u"status").toInt() == FakeFriendState::pendingStatus;
        return false;
    };
    quint16 port = 0;
    {
        DevServer server(assets.path(), cache.path());
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        port = server.port();
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        QVERIFY(quinnWaits(demo));
        // All of demo's applications are accepted, quinn's among them. That leaves a mark by which
        // a state read from the file can be told from a new demo.
        for (const QJsonValue& row :
             demo.data(u"/enterprise/friend/index"_s, {{"limit", 100}}).toArray())
            codeOf(nam, demo, u"/enterprise/friend/update"_s,
                   {{"friend_id", row.toObject().value(u"id")}, {"status", 1}});
        QVERIFY(!quinnWaits(demo));
        // Stopped before the file is touched, so that the server does not write to it again
        // afterwards.
        server.stop();
    }
    const QString file = stateFileIn(cache, port);
    if (sql.isEmpty()) {
        // Replaces the content with 400 times 23 bytes, 9200 in all, of plain text. The file
        // object closes at the end of this block, so the bytes are on disk before they are read
        // below.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray("not a database at all. ").repeated(400));
    } else {
        QVERIFY(alterFile(file, sql.constData()));
    }
    QFile bad(file);
    QVERIFY(bad.open(QIODevice::ReadOnly));
    // Read after the damage was done, to be compared with the file that is set aside.
    const QByteArray badBytes = bad.readAll();
    bad.close();

    nam.clearConnectionCache();
    DevServer again(assets.path(), cache.path(), {}, port);
    const QString origin = again.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(again.output()));
    QVERIFY2(again.output().contains(u"cannot be read"_s) &&
                 again.output().contains(u"set aside as"_s) &&
                 again.output().contains(u"starting afresh"_s),
             qPrintable(again.output()));
    // The ending after "unreadable-" is not fixed, so it is matched with a wildcard; exactly one
    // such file may be there.
    const QStringList aside =
        QDir(QFileInfo(file).absolutePath())
            .entryList({QFileInfo(file).fileName() + u".unreadable-*"_s}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(file).absolutePath() + u'/' + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the file was moved aside and not rewritten.
    QCOMPARE(kept.readAll(), badBytes);
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    QVERIFY(quinnWaits(demo));
    QVERIFY(!demo.groupNamed(u"Lunch club"_s).isEmpty());
    // Stopped first, so that the version is read from a file no server is working on.
    again.stop();
    QCOMPARE(fileVersionOf(file), KeptState::fileVersion);
}

// --fresh starts from the demo (and says so) and keeps that from then on: a
// rename made before is gone, and stays gone at the next start without the
// flag.
void TestDevServerState::freshStartsFromTheDemo()
{
    QTemporaryDir assets;
    QTemporaryDir cache;
    QNetworkAccessManager nam;
    quint16 port = 0;
    // Takes the port by reference: 0 for the first start, then the port that one got, so the later
    // starts find the same state file.
    const auto startOn = [&](const QStringList& arguments) {
        return std::make_unique<DevServer>(assets.path(), cache.path(), QProcessEnvironment(), port,
                                           arguments);
    };
    {
        auto server = startOn({});
        const QString origin = server->waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server->output()));
        port = server->port();
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        QCOMPARE(codeOf(nam, demo, u"/enterprise/group/editGroupName"_s,
                        {{"id", demo.groupNamed(u"Lunch club"_s)}, {"displayName", "Lunch crew"}}),
                 0);
        server->stop();
    }
    // The order matters: the start without the flag has to read what the start with --fresh left
    // behind.
    for (const QStringList& arguments : {QStringList{u"--fresh"_s}, QStringList{}}) {
        nam.clearConnectionCache();
        auto server = startOn(arguments);
        const QString origin = server->waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server->output()));
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        QVERIFY2(!demo.groupNamed(u"Lunch club"_s).isEmpty(), qPrintable(server->output()));
        QVERIFY(demo.groupNamed(u"Lunch crew"_s).isEmpty());
        // A start asked to be fresh must not look like one that found its file unreadable.
        QVERIFY(!server->output().contains(u"cannot be read"_s));
        // Expected exactly when the flag was given: true in the first round, false in the second.
        QCOMPARE(server->output().contains(u"state starts afresh"_s), !arguments.isEmpty());
        server->stop();
    }
}

// Supplies main() with an application object, which the network access and the posted events here
// need. The moc output is included below because the class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(TestDevServerState)
#include "tst_devserver_state.moc"
