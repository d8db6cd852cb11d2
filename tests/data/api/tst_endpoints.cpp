/*
 * Runs the endpoint classes against a fake messaging server and checks the requests they send,
 * what they make of the replies, the notices failures raise, upload progress, where scanned
 * addresses lead and what reaches the log. The calls return different types, so call() wraps each
 * one and outcomeOf() turns its value or exception into text; data rows can then hold any endpoint
 * and the test bodies compare strings. A Harness provides the client with its store, session and
 * notice bus. Its start() must succeed before run(), and a reply must be set before the call that
 * should receive it.
 */
#include "core/config/app_config.h"
#include "core/net/api_client.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/json_value.h"
#include "data/api/auth_api.h"
#include "data/api/chat_api.h"
#include "data/api/emoji_api.h"
#include "data/api/friend_api.h"
#include "data/api/group_api.h"
#include "data/api/scan_api.h"
#include "data/api/upload_api.h"
#include "fake_messaging_server.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::RecordedRequest;
using tessaro::test::TaskProbe;

namespace {

// QJsonDocument takes an array or an object at its top level, so other values are turned into text
// here: null and undefined become "null", and a string comes out without quotes.
QString compact(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return asText(value);
}

// How a call ended: its value as compact text, or its failure's text form.
struct Outcome {
    // Empty text can be a proper result, for instance when a reply has no msg. An empty failure is
    // therefore the sign of success, and the tests check it before the value.
    QString value;
    QString failure;
};

// The task is taken by value, so it lives in this coroutine's frame until it has finished.
// Exceptions derived from std::exception end up in the outcome instead of passing to the awaiting
// side.
template <typename T> QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task)
{
    Outcome outcome;
    try {
        // A void task leaves no value to convert, so the fixed word "done" shows that it came to
        // its end.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value = QStringLiteral("done");
        } else {
            const T value = co_await std::move(task);
            // A list of objects does not convert to a QJsonValue by itself, so it is copied into
            // an array first. Types without a branch of their own must be accepted by compact().
            if constexpr (std::is_same_v<T, QList<QJsonObject>>) {
                QJsonArray list;
                for (const auto& item : value)
                    list.append(item);
                outcome.value = compact(list);
            } else if constexpr (std::is_same_v<T, ApiPage>) {
                // Both parts of a page go into one object, so a wrong count shows up just as a
                // wrong row does: {"count":12,"rows":[...]}.
                QJsonArray rows;
                for (const auto& row : value.rows)
                    rows.append(row);
                outcome.value = compact(QJsonObject{{"count", value.count}, {"rows", rows}});
            } else if constexpr (std::is_same_v<T, QString>) {
                outcome.value = value;
            } else {
                outcome.value = compact(value);
            }
        }
    } catch (const ApiException& e) {
        // API failures are handled first to keep their kind and details, as in
        // "BusinessException(500, 不允许)". Other exceptions are reduced to their what() text.
        outcome.failure = e.toString();
    } catch (const std::exception& e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

// Every endpoint class over one client.
struct Apis {
    explicit Apis(ApiClient& client)
        : auth(client), chat(client), friends(client), groups(client), emoji(client), scan(client),
          upload(client)
    {}
    AuthApi auth;
    ChatApi chat;
    FriendApi friends;
    GroupApi groups;
    EmojiApi emoji;
    ScanApi scan;
    UploadApi upload;
};

// One call of one endpoint, as a table cell.
struct EndpointCall {
    // Taking Apis as an argument lets a row be built before any harness exists. The struct stays
    // default-constructible and copyable, which a test data column requires.
    std::function<QCoro::Task<Outcome>(Apis&)> run;
};

template <typename F> EndpointCall call(F f)
{
    // The closure owns a copy of f and can be run repeatedly; endpointsKeepTheWireContract() runs
    // the same row three times with different replies.
    return {[f](Apis& apis) { return outcomeOf(f(apis)); }};
}

// The result shapes, each with a reply that tells them apart.
enum class Shape { map, list, page, none, message, value };

// The replies hold more than the wanted result, so an endpoint that reads the wrong field or skips
// a conversion gives a text other than the one in expectedFor().
FakeReply successFor(Shape shape)
{
    const QJsonObject row{{"id", 1}};
    switch (shape) {
    case Shape::map:
    case Shape::none:
        // A call without a result gets the same data as a map call, which shows that it ends
        // normally although there is data to ignore.
        return FakeReply::ok(QJsonObject{{"id", "r-1"}, {"n", 2}});
    case Shape::list:
    case Shape::page:
        // The "x" between the maps must be skipped, and the count is sent as text. A list call
        // ignores the count, while a page call has to turn it into the number 12.
        return FakeReply::ok(QJsonArray{row, QStringLiteral("x"), QJsonObject{{"id", 2}}},
                             QStringLiteral("12"));
    case Shape::message:
        // The data row is there to be ignored: the result must be the text of msg.
        return FakeReply::envelope(0, QStringLiteral("操作成功"), row);
    case Shape::value:
        return FakeReply::ok(QStringLiteral("https://cdn.example/a.png"));
    }
    // There is no default case, so a compiler that checks enum switches can point out a Shape
    // added without a reply.
    return {};
}

// Has to be kept in step with successFor(): each text is what the reply for the same shape should
// become, with "x" gone from the rows and the text "12" read as 12.
QString expectedFor(Shape shape)
{
    switch (shape) {
    case Shape::map:
        return QStringLiteral(R"({"id":"r-1","n":2})");
    case Shape::none:
        return QStringLiteral("done");
    case Shape::list:
        return QStringLiteral(R"([{"id":1},{"id":2}])");
    case Shape::page:
        return QStringLiteral(R"({"count":12,"rows":[{"id":1},{"id":2}]})");
    case Shape::message:
        return QStringLiteral("操作成功");
    case Shape::value:
        return QStringLiteral("https://cdn.example/a.png");
    }
    return {};
}

// What the server received: the parts of a form ("name(file name)=bytes"),
// the JSON body in compact form, or "(none)" for an empty body.
QString requestText(const RecordedRequest& request)
{
    // Parts are looked at first because a multipart body is not JSON. Their order is kept, so an
    // avatar upload reads "ext=png | file(头像.png)=png-bytes".
    if (!request.parts.isEmpty()) {
        QStringList parts;
        for (const auto& part : request.parts) {
            QString text = part.name;
            // A plain form field has no file name and gets no brackets, which tells a text field
            // from a file part.
            if (part.fileName)
                text += u'(' + *part.fileName + u')';
            parts.append(text + u'=' + QString::fromUtf8(part.bytes));
        }
        return parts.join(QStringLiteral(" | "));
    }
    // Kept apart from "{}" on purpose: getSystemInfo() sends no body at all, while getContacts()
    // sends an empty object.
    if (request.body.isEmpty())
        return QStringLiteral("(none)");
    // The mark and the raw body make a wrongly encoded request readable in the failed comparison.
    if (request.json.isUndefined())
        return QStringLiteral("(not JSON) ") + QString::fromUtf8(request.body);
    return compact(request.json);
}

// Expected bodies take the same route as received ones in requestText(). With sorted keys and no
// spaces, a row may list its fields in any order and still match.
QString json(const QJsonObject& object)
{
    return compact(object);
}

// One window's client over a preference store and a fake scheduler, talking to
// a fake messaging server, with every notice of the window's bus recorded.
class Harness {
public:
    // The order of the members matters: the store is opened from prefs and the session is built on
    // the store while the harness is constructed. The client and the endpoints are declared last
    // and so destroyed first.
    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> store = prefs.openWindow();
    SessionStore session{*store};
    NoticeBus bus;
    QStringList notices;
    FakeMessagingServer server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Apis> apis;

    Harness()
    {
        // The prefix records the kind of notice, so a toast can't pass for a request to sign in
        // again. Whatever is not a toast is read as a ReloginNotice, and std::get would throw for
        // another kind.
        bus.listen(nullptr, [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                notices.append(QStringLiteral("toast:") + toast->message);
            else
                notices.append(QStringLiteral("relogin:") +
                               std::get<ReloginNotice>(notice).message);
        });
    }

    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        // Built here and not in the constructor because the configuration is derived from the
        // origin of the running server. Until then client and apis are null, and run() would
        // dereference a null pointer.
        client = std::make_unique<ApiClient>(AppConfig::resolve(server.origin().toUtf8()), *store,
                                             session, bus, prefs.scheduler);
        apis = std::make_unique<Apis>(*client);
        return true;
    }

    // Runs the call to its end.
    Outcome run(const EndpointCall& endpoint)
    {
        TaskProbe<Outcome> probe(endpoint.run(*apis));
        // A call that hangs is reported as a failure text after 5 seconds, so the comparison in
        // the test fails with a readable reason instead of blocking the run.
        if (!QTest::qWaitFor([&probe] { return probe.done(); }, 5000))
            return {QString(), QStringLiteral("(still running)")};
        return probe.value();
    }

    QStringList deliveredNotices()
    {
        // Notices are delivered through queued calls on the bus. Flushing those first means that
        // an empty list shows none was posted, not that one is still waiting.
        QCoreApplication::sendPostedEvents(&bus, QEvent::MetaCall);
        return notices;
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, which can't equal the upload of a file that has
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt needs these types registered before addColumn() and QFETCH can use them. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(EndpointCall)
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

class TestEndpoints : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // The paths are set in initTestCase(), which Qt Test runs before the data functions, so the
    // rows there can capture copies of them.
    QString photo_;
    QString face_;
    QString sticker_;
    QString large_;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files_.filePath(name);
        QFile file(path);
        // A short write counts as a failure too. The file is closed when the function returns, so
        // its content is complete before an upload reads it.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(files_.isValid());
        photo_ = writeFile(QStringLiteral("IMG_0001.jpg"), "jpeg-bytes");
        // A name outside ASCII shows that the file name survives the trip through the form's
        // headers.
        face_ = writeFile(QStringLiteral("头像.png"), "png-bytes");
        sticker_ = writeFile(QStringLiteral("wave.gif"), "gif-bytes");
        // The 300 000 bytes are for uploadsReportProgress(), which expects a reported total above
        // the file's own size.
        large_ = writeFile(QStringLiteral("clip.mp4"), QByteArray(300'000, 'v'));
    }

    // Every endpoint against the server: the path, the request exactly as the
    // caller built it, the shape of the result, and whether a refusal by the
    // server raises a notice before it is thrown.
    void endpointsKeepTheWireContract_data()
    {
        // The request column holds the form that requestText() gives. notify says whether the
        // refusal and the lost session, tested after the success, should each post a notice.
        QTest::addColumn<EndpointCall>("endpoint");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("request");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<bool>("notify");

        // Adds a row whose call passes `body` on as it is.
        const auto row = [](const char* name, auto method, const QString& path,
                            const QJsonObject& body, Shape shape, bool notify) {
            // Method and body are captured by value because the call runs long after this function
            // has returned. The expected request is the body itself, so an endpoint that adds,
            // drops or renames a field fails its row.
            QTest::newRow(name) << call([method, body](Apis& apis) { return method(apis, body); })
                                << path << json(body) << shape << notify;
        };
        using B = QJsonObject;
        using A = QJsonArray;
        const Shape map = Shape::map, list = Shape::list, page = Shape::page, none = Shape::none,
                    message = Shape::message;

        // Sign-in and the public paths: the capital "P" is part of the interface.
        row(
            "login", [](Apis& a, B b) { return a.auth.login(b); }, "/common/Pub/login",
            B{{"account", "13800000000"},
              {"password", "pw"},
              {"code", ""},
              {"client_id", "c-1"},
              {"rememberMe", true}},
            map, true);
        row(
            "logout", [](Apis& a, B b) { return a.auth.logout(b); }, "/common/Pub/logout",
            B{{"client_id", "c-1"}}, map, false);
        row(
            "bindUid", [](Apis& a, B b) { return a.auth.bindUid(b); }, "/common/Pub/bindUid",
            B{{"client_id", "c-1"}, {"user_id", "7"}, {"cid", ""}}, none, false);
        // From here on the sign-in paths have a small "p". Paths are compared exactly, so the two
        // spellings are not interchangeable.
        row(
            "register", [](Apis& a, B b) { return a.auth.registerAccount(b); },
            "/common/pub/register",
            B{{"account", "a@x.example"},
              {"realname", "张三"},
              {"password", "pw"},
              {"repass", "pw"},
              {"code", "123456"}},
            map, true);
        row(
            "sendCode", [](Apis& a, B b) { return a.auth.sendCode(b); }, "/common/pub/sendCode",
            B{{"account", "13800000000"}, {"type", 1}}, map, true);
        // Shares its path with sendCode but gives back the text of msg instead of the data, and
        // leaves it to the caller to show a refusal.
        row(
            "sendCodeMessage", [](Apis& a, B b) { return a.auth.sendCodeMessage(b); },
            "/common/pub/sendCode", B{{"account", "13800000000"}, {"type", 3}}, message, false);
        // Calls without a body argument can't use the row helper, so their columns are written
        // out; "(none)" means that the request body is empty.
        QTest::newRow("getSystemInfo")
            << call([](Apis& a) { return a.auth.getSystemInfo(); }) << "/common/pub/getSystemInfo"
            << "(none)" << map << false;
        row(
            "bindGroup", [](Apis& a, B b) { return a.auth.bindGroup(b); }, "/common/pub/bindGroup",
            B{{"client_id", "c-1"}, {"group_id", "group-3"}}, none, false);

        // Chat.
        const B payload{{"id", "5f0c-uuid"},  {"type", "text"}, {"content", "你好"},
                        {"toContactId", "9"}, {"is_group", 0},  {"extends", QJsonValue()}};
        // The payload holds an explicit null in extends. It has to arrive as "extends":null, so
        // leaving the key out would fail the row.
        row(
            "sendMessage", [](Apis& a, B b) { return a.chat.sendMessage(b); },
            "/enterprise/im/sendMessage", payload, map, true);
        // The payload travels as JSON text in the message field, next to the file. The name given
        // by the caller is the one to be sent: the file on disk is called IMG_0001.jpg, yet the
        // form must say "假期 1.jpg".
        QTest::newRow("uploadFile") << call([payload, photo = photo_](Apis& a) {
            return a.chat.uploadFile(payload, photo, QStringLiteral("假期 1.jpg"));
        }) << "/common/upload/uploadFile"
                                    << QStringLiteral("message=") + json(payload) +
                                           QStringLiteral(" | file(假期 1.jpg)=jpeg-bytes")
                                    << map << true;
        row(
            "sendToMsg", [](Apis& a, B b) { return a.chat.sendToMsg(b); },
            "/enterprise/im/sendToMsg", B{{"toContactId", "9"}, {"event", "calling"}}, map, false);
        QTest::newRow("turnCredentials") << call([](Apis& a) { return a.chat.turnCredentials(); })
                                         << "/enterprise/im/turnCredentials"
                                         << "(none)" << map << false;
        row(
            "tokenLoginMessage", [](Apis& a, B b) { return a.chat.tokenLoginMessage(b); },
            "/enterprise/im/tokenLogin", B{{"token", "qr-1"}}, message, false);
        row(
            "setChatTop", [](Apis& a, B b) { return a.chat.setChatTop(b); },
            "/enterprise/im/setChatTop", B{{"id", "9"}, {"is_top", 1}, {"is_group", 0}}, none,
            true);
        row(
            "isNotice", [](Apis& a, B b) { return a.chat.isNotice(b); }, "/enterprise/im/isNotice",
            B{{"id", "group-3"}, {"is_notice", 0}, {"is_group", 1}}, none, true);
        row(
            "readAtMsg", [](Apis& a, B b) { return a.chat.readAtMsg(b); },
            "/enterprise/im/readAtMsg", B{{"toContactId", "group-3"}}, none, false);
        row(
            "delMessage", [](Apis& a, B b) { return a.chat.delMessage(b); },
            "/enterprise/im/delMessage", B{{"id", 41}, {"msg_id", "m-41"}}, none, true);
        // The body has no id, and none may be filled in on the way.
        row(
            "undoMessage with only a msg_id", [](Apis& a, B b) { return a.chat.undoMessage(b); },
            "/enterprise/im/undoMessage", B{{"msg_id", "m-41"}}, none, true);
        row(
            "forwardMessage", [](Apis& a, B b) { return a.chat.forwardMessage(b); },
            "/enterprise/im/forwardMessage", B{{"user_ids", A{"9", "group-3"}}, {"msg_id", "m-41"}},
            none, true);
        // The nested messages array must arrive unchanged, not just the top level of the body.
        row(
            "setMsgIsRead", [](Apis& a, B b) { return a.chat.setMsgIsRead(b); },
            "/enterprise/im/setMsgIsRead",
            B{{"toContactId", "9"},
              {"is_group", 0},
              {"fromUser", "9"},
              {"messages", A{B{{"fromUser", "9"}}}}},
            none, false);
        row(
            "getMessageList", [](Apis& a, B b) { return a.chat.getMessageList(b); },
            "/enterprise/im/getMessageList",
            B{{"is_group", 0}, {"toContactId", "9"}, {"last_id", ""}, {"page", 1}, {"limit", 20}},
            list, true);
        // Same path as getMessageList; the difference lies in the result, where the count of the
        // reply is kept beside the rows instead of being ignored.
        row(
            "getMessageListPage", [](Apis& a, B b) { return a.chat.getMessageListPage(b); },
            "/enterprise/im/getMessageList",
            B{{"toContactId", "9"},
              {"is_group", 0},
              {"type", "image"},
              {"keywords", "猫"},
              {"page", 2},
              {"limit", 10}},
            page, true);
        row(
            "getMessageContextList", [](Apis& a, B b) { return a.chat.getMessageContextList(b); },
            "/enterprise/im/getMessageContext",
            B{{"msg_id", "m-41"}, {"is_group", 1}, {"direction", 2}}, list, true);
        // The empty bodies go as an empty object, not as no body.
        QTest::newRow("getContacts")
            << call([](Apis& a) { return a.chat.getContacts(); }) << "/enterprise/im/getContacts"
            << "{}" << list << true;
        QTest::newRow("getFriendList") << call([](Apis& a) { return a.chat.getFriendList(); })
                                       << "/enterprise/im/getFriendList"
                                       << "{}" << list << true;
        QTest::newRow("getGroupList")
            << call([](Apis& a) { return a.chat.getGroupList(); }) << "/enterprise/im/getGroupList"
            << "{}" << list << true;
        row(
            "getUserInfo", [](Apis& a, B b) { return a.chat.getUserInfo(b); },
            "/enterprise/im/getUserInfo", B{{"user_id", "9"}, {"group_id", "group-3"}}, map, true);
        row(
            "searchUser", [](Apis& a, B b) { return a.chat.searchUser(b); },
            "/enterprise/im/searchUser", B{{"keywords", "li"}}, list, true);
        row(
            "delChat", [](Apis& a, B b) { return a.chat.delChat(b); }, "/enterprise/im/delChat",
            B{{"id", "9"}, {"is_group", 0}}, none, true);
        row(
            "updateUserInfo", [](Apis& a, B b) { return a.chat.updateUserInfo(b); },
            "/enterprise/im/updateUserInfo",
            B{{"realname", "李四"}, {"email", "l@x.example"}, {"sex", 1}, {"motto", "hi"}}, none,
            true);
        // The calls named with "Message" return the server's msg and post no notice, so the caller
        // gets the text either way: as the result on success, inside the exception on refusal.
        row(
            "editPasswordMessage", [](Apis& a, B b) { return a.chat.editPasswordMessage(b); },
            "/enterprise/im/editPassword",
            B{{"password", "new"}, {"code", "1234"}, {"originalPassword", "old"}}, message, false);
        row(
            "editAccountMessage", [](Apis& a, B b) { return a.chat.editAccountMessage(b); },
            "/enterprise/im/editAccount",
            B{{"account", "13900000000"}, {"code", "1234"}, {"newCode", "5678"}}, message, false);
        row(
            "deleteAccountMessage", [](Apis& a, B b) { return a.chat.deleteAccountMessage(b); },
            "/enterprise/im/deleteAccount", B{{"password", "pw"}}, message, false);

        // Friends: only the list of applications raises notices.
        row(
            "applyPage", [](Apis& a, B b) { return a.friends.applyPage(b); },
            "/enterprise/friend/index", B{{"page", 1}, {"limit", 10}, {"is_mine", 0}}, page, true);
        row(
            "friend add", [](Apis& a, B b) { return a.friends.add(b); }, "/enterprise/friend/add",
            B{{"user_id", "9"}, {"remark", "我是张三"}}, message, false);
        row(
            "acceptApply", [](Apis& a, B b) { return a.friends.acceptApply(b); },
            "/enterprise/friend/update", B{{"friend_id", 15}, {"status", 0}}, message, false);
        row(
            "friend del", [](Apis& a, B b) { return a.friends.del(b); }, "/enterprise/friend/del",
            B{{"id", 15}, {"is_black", 1}}, message, false);
        row(
            "setNickname", [](Apis& a, B b) { return a.friends.setNickname(b); },
            "/enterprise/friend/setNickname", B{{"friend_id", "15"}, {"nickname", "老王"}}, message,
            false);

        // Groups.
        row(
            "group add", [](Apis& a, B b) { return a.groups.add(b); }, "/enterprise/group/add",
            B{{"user_ids", A{"9", "10"}}}, map, false);
        // Method and path names need not match: addUser goes to addGroupUser, and further down
        // editName goes to editGroupName.
        row(
            "addUser", [](Apis& a, B b) { return a.groups.addUser(b); },
            "/enterprise/group/addGroupUser", B{{"id", "group-3"}, {"user_ids", A{"11"}}}, none,
            true);
        row(
            "removeUser", [](Apis& a, B b) { return a.groups.removeUser(b); },
            "/enterprise/group/removeUser",
            B{{"id", "group-3"}, {"user_id", "11"}, {"is_black", 1}}, none, true);
        row(
            "removeGroup", [](Apis& a, B b) { return a.groups.removeGroup(b); },
            "/enterprise/group/removeGroup", B{{"id", "group-3"}}, none, true);
        row(
            "editName", [](Apis& a, B b) { return a.groups.editName(b); },
            "/enterprise/group/editGroupName", B{{"id", "group-3"}, {"displayName", "周末"}}, none,
            true);
        row(
            "setNotice", [](Apis& a, B b) { return a.groups.setNotice(b); },
            "/enterprise/group/setNotice", B{{"id", "group-3"}, {"notice", "明天见"}}, none, true);
        row(
            "groupSetting", [](Apis& a, B b) { return a.groups.groupSetting(b); },
            "/enterprise/group/groupSetting",
            B{{"id", "group-3"}, {"setting", B{{"nospeak", 1}, {"invite", 0}}}}, map, true);
        // The zeros are values like others and must be sent, not left out as if they were unset.
        row(
            "setNoSpeak", [](Apis& a, B b) { return a.groups.setNoSpeak(b); },
            "/enterprise/group/setNoSpeak",
            B{{"id", "group-3"}, {"user_id", "11"}, {"noSpeakDay", 0}, {"noSpeakTimer", 0}}, none,
            true);
        row(
            "setManager", [](Apis& a, B b) { return a.groups.setManager(b); },
            "/enterprise/group/setManager", B{{"id", "group-3"}, {"user_id", "11"}, {"role", 2}},
            none, true);
        row(
            "changeOwner", [](Apis& a, B b) { return a.groups.changeOwner(b); },
            "/enterprise/group/changeOwner", B{{"id", "group-3"}, {"user_id", "11"}}, none, true);
        row(
            "clearMessage", [](Apis& a, B b) { return a.groups.clearMessage(b); },
            "/enterprise/group/clearMessage", B{{"id", "group-3"}}, none, true);
        // The second argument decides about notices alone. Path, body and result are the same in
        // the row below, which passes false.
        row(
            "groupInfo with notices", [](Apis& a, B b) { return a.groups.groupInfo(b, true); },
            "/enterprise/group/groupInfo", B{{"group_id", "group-3"}}, map, true);
        row(
            "groupInfo without notices", [](Apis& a, B b) { return a.groups.groupInfo(b, false); },
            "/enterprise/group/groupInfo", B{{"group_id", "group-3"}}, map, false);
        row(
            "joinGroup", [](Apis& a, B b) { return a.groups.joinGroup(b); },
            "/enterprise/group/joinGroup", B{{"group_id", "group-3"}, {"inviteUid", "7"}}, map,
            true);
        row(
            "userListMaps", [](Apis& a, B b) { return a.groups.userListMaps(b); },
            "/enterprise/group/groupUserList", B{{"group_id", "group-3"}}, list, true);
        row(
            "userListPage", [](Apis& a, B b) { return a.groups.userListPage(b); },
            "/enterprise/group/groupUserList", B{{"group_id", "group-3"}}, page, true);

        // Stickers.
        QTest::newRow("emoji list")
            << call([](Apis& a) { return a.emoji.list(); }) << "/enterprise/emoji/index"
            << "{}" << list << true;
        row(
            "emoji add", [](Apis& a, B b) { return a.emoji.add(b); }, "/enterprise/emoji/add",
            B{{"file_id", 88}}, none, true);
        row(
            "emoji del", [](Apis& a, B b) { return a.emoji.del(b); }, "/enterprise/emoji/del",
            B{{"ids", A{1, 2}}}, none, true);
        row(
            "emoji move", [](Apis& a, B b) { return a.emoji.move(b); }, "/enterprise/emoji/move",
            B{{"ids", A{2}}}, none, true);

        // A scanned code and the uploads.
        QTest::newRow("scan verify") << call([](Apis& a) {
            // The address comes without its leading slash and is completed to "/api/qr/check". The
            // second argument goes into the body as realToken.
            return a.scan.verify(QStringLiteral("api/qr/check"), QStringLiteral("rt-1"));
        }) << "/api/qr/check"
                                     << R"({"realToken":"rt-1"})" << map << false;
        // The extension is sent as a field of its own ahead of the file: "png" for 头像.png. The
        // result is the data as it came, here a plain string.
        QTest::newRow("uploadAvatar")
            << call([face = face_](Apis& a) { return a.upload.uploadAvatar(face); })
            << "/common/upload/uploadAvatar"
            << "ext=png | file(头像.png)=png-bytes" << Shape::value << true;
        // Unlike the avatar, a sticker is sent without an ext field, and its result is a map.
        QTest::newRow("uploadEmoji")
            << call([sticker = sticker_](Apis& a) { return a.upload.uploadEmoji(sticker); })
            << "/common/upload/uploadEmoji"
            << "file(wave.gif)=gif-bytes" << map << true;
    }
    void endpointsKeepTheWireContract()
    {
        QFETCH(EndpointCall, endpoint);
        QFETCH(QString, path);
        QFETCH(QString, request);
        QFETCH(Shape, shape);
        QFETCH(bool, notify);

        // Each row gets a harness of its own, so the request count starts at zero and no notice is
        // left over from another row.
        Harness h;
        QVERIFY(h.start());

        h.server.setReply(path, successFor(shape));
        const Outcome done = h.run(endpoint);
        QCOMPARE(done.failure, QString());
        QCOMPARE(done.value, expectedFor(shape));
        // A request to a path without a set reply would be listed here, so an endpoint that also
        // calls somewhere else is noticed.
        QCOMPARE(h.server.unscriptedPaths(), QStringList());
        // One request for one call: nothing is repeated and nothing is sent ahead of it.
        QCOMPARE(h.server.requests().size(), 1);
        const RecordedRequest& seen = h.server.requests().first();
        QCOMPARE(seen.method, QByteArrayLiteral("POST"));
        QCOMPARE(seen.path, path);
        QCOMPARE(requestText(seen), request);
        // Success stays silent for the notifying calls as well; notify matters for the failures
        // below.
        QCOMPARE(h.deliveredNotices(), QStringList());

        // A refusal is thrown either way; only the notifying calls post it.
        h.server.setReply(path, FakeReply::envelope(500, QStringLiteral("不允许")));
        // The same endpoint runs again with the new reply. Code 500 is part of the envelope, and
        // both the code and the server's msg must be found in the exception.
        const Outcome refused = h.run(endpoint);
        QCOMPARE(refused.failure, QStringLiteral("BusinessException(500, 不允许)"));
        QCOMPARE(h.deliveredNotices(),
                 notify ? QStringList{QStringLiteral("toast:不允许")} : QStringList());

        // So is a lost session, which asks for a new sign-in.
        h.notices.clear();
        // The 401 has an empty body, so the expected text can't come from the server. The list was
        // cleared before this because it still holds the toast of the refusal.
        h.server.setReply(path, FakeReply::raw(401, ""));
        const Outcome expired = h.run(endpoint);
        QCOMPARE(expired.failure,
                 QStringLiteral("UnauthorizedException(登录状态已过期，请重新登录)"));
        QCOMPARE(h.deliveredNotices(),
                 notify ? QStringList{QStringLiteral("relogin:登录状态已过期，请重新登录")}
                        : QStringList());
    }

    // What each endpoint makes of replies that are not what it expects.
    void repliesAreReadLeniently_data()
    {
        QTest::addColumn<EndpointCall>("endpoint");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("expected");

        const QJsonObject row{{"id", 1}};
        // An empty request body for all rows that need one, since this table is about replies.
        const QJsonObject none;
        const auto history = call([none](Apis& a) { return a.chat.getMessageList(none); });
        const auto search = call([none](Apis& a) { return a.chat.getMessageListPage(none); });
        const QString list = QStringLiteral("/enterprise/im/getMessageList");

        // Of the five elements just the top-level map stays. The map inside the nested array is
        // not lifted out.
        QTest::newRow("a list keeps only its maps")
            << history << list
            << FakeReply::ok(QJsonArray{1, row, QJsonValue(), QJsonArray{row}, "t"})
            << R"([{"id":1}])";
        // Data of the wrong kind gives an empty list and no failure; a single map is not wrapped
        // into a list of one.
        QTest::newRow("a list from a map is empty")
            << history << list << FakeReply::ok(row) << "[]";
        QTest::newRow("a list from missing data is empty")
            << history << list << FakeReply::ok() << "[]";
        QTest::newRow("a page with its count as text")
            << search << list << FakeReply::ok(QJsonArray{row}, QStringLiteral("31"))
            << R"({"count":31,"rows":[{"id":1}]})";
        // Null in both places reads as no rows and a count of 0.
        QTest::newRow("a page without data or count")
            << search << list << FakeReply::envelope(0, {}, QJsonValue::Null, QJsonValue::Null)
            << R"({"count":0,"rows":[]})";
        QTest::newRow("friend applications with the count as text")
            << call([none](Apis& a) { return a.friends.applyPage(none); })
            << "/enterprise/friend/index"
            << FakeReply::ok(QJsonArray{row, "x"}, QStringLiteral("2"))
            << R"({"count":2,"rows":[{"id":1}]})";
        // Count and rows are read independently: a map in place of the array leaves no rows, but
        // the count of 4 stays.
        QTest::newRow("members as a page")
            << call([none](Apis& a) { return a.groups.userListPage(none); })
            << "/enterprise/group/groupUserList" << FakeReply::ok(row, 4)
            << R"({"count":4,"rows":[]})";

        // Data that is a string holding a JSON object is parsed, so the caller still gets a map.
        QTest::newRow("a map from a JSON text")
            << call([none](Apis& a) { return a.chat.getUserInfo(none); })
            << "/enterprise/im/getUserInfo" << FakeReply::ok(QStringLiteral(R"({"user_id":9})"))
            << R"({"user_id":9})";
        QTest::newRow("an empty configuration stays empty")
            << call([](Apis& a) { return a.auth.getSystemInfo(); }) << "/common/pub/getSystemInfo"
            << FakeReply::ok(QJsonObject()) << "{}";
        // The data here is the text "done", which is not JSON, and so the result is an empty map
        // instead of a failure.
        QTest::newRow("a sign-in without data")
            << call([none](Apis& a) { return a.auth.login(none); }) << "/common/Pub/login"
            << FakeReply::ok(QStringLiteral("done")) << "{}";

        // A missing msg becomes empty text, so the caller needs no separate case for it.
        QTest::newRow("no msg reads as empty text")
            << call([none](Apis& a) { return a.auth.sendCodeMessage(none); })
            << "/common/pub/sendCode" << FakeReply::json(QJsonObject{{"code", 0}}) << "";
        QTest::newRow("a friend call without msg")
            << call([none](Apis& a) { return a.friends.add(none); }) << "/enterprise/friend/add"
            << FakeReply::json(QJsonObject{{"code", 0}, {"data", row}}) << "";
        // Two leniencies in one reply: the code "0" as text still counts as success, and the
        // number 42 is read as the text "42".
        QTest::newRow("a msg that is a number")
            << call([none](Apis& a) { return a.chat.deleteAccountMessage(none); })
            << "/enterprise/im/deleteAccount"
            << FakeReply::json(QJsonObject{{"code", "0"}, {"msg", 42}}) << "42";

        // The avatar's data comes as the server sends it; a sticker's only as a map.
        const auto avatar = call([face = face_](Apis& a) { return a.upload.uploadAvatar(face); });
        const QString avatarPath = QStringLiteral("/common/upload/uploadAvatar");
        QTest::newRow("avatar as a map")
            << avatar << avatarPath << FakeReply::ok(QJsonObject{{"url", "/a.png"}})
            << R"({"url":"/a.png"})";
        // "null" is how compact() writes a missing value, not a string sent by the server.
        QTest::newRow("avatar without data") << avatar << avatarPath << FakeReply::ok() << "null";
        const auto sticker =
            call([sticker = sticker_](Apis& a) { return a.upload.uploadEmoji(sticker); });
        // In contrast to getUserInfo above, a string holding JSON is not parsed for a sticker; it
        // counts as no map.
        QTest::newRow("sticker from a JSON text is empty")
            << sticker << "/common/upload/uploadEmoji"
            << FakeReply::ok(QStringLiteral(R"({"id":3})")) << "{}";
        // An array where the stored message should be gives an empty map, even though the array
        // contains one.
        QTest::newRow("stored message of a file upload from a list")
            << call([photo = photo_](Apis& a) {
                   return a.chat.uploadFile({}, photo, QStringLiteral("p.jpg"));
               })
            << "/common/upload/uploadFile" << FakeReply::ok(QJsonArray{row}) << "{}";
    }
    void repliesAreReadLeniently()
    {
        QFETCH(EndpointCall, endpoint);
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(QString, expected);

        Harness h;
        QVERIFY(h.start());
        h.server.setReply(path, reply);
        const Outcome outcome = h.run(endpoint);
        // Checked before the value because some rows expect empty text, which is also the value of
        // a failed call.
        QCOMPARE(outcome.failure, QString());
        QCOMPARE(outcome.value, expected);
        QCOMPARE(h.server.requestsTo(path).size(), 1);
    }

    // Progress of every multipart upload reaches the caller, rising to the
    // whole form.
    void uploadsReportProgress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");

        // For the chat file the name is passed in by the caller, so it can differ from the file on
        // disk. The other two uploads take it from the path, hence "clip.mp4".
        QTest::newRow("chat file") << "/common/upload/uploadFile"
                                   << "clip 2.mp4";
        QTest::newRow("avatar") << "/common/upload/uploadAvatar"
                                << "clip.mp4";
        QTest::newRow("sticker") << "/common/upload/uploadEmoji"
                                 << "clip.mp4";
    }
    void uploadsReportProgress()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);

        Harness h;
        QVERIFY(h.start());
        h.server.setReply(path, FakeReply::ok(QJsonObject{{"id", 1}}));
        QList<QPair<qint64, qint64>> progress;
        // Writes to the local list through a reference, which holds because run() returns before
        // the list goes out of scope.
        const ApiClient::Progress onProgress = [&progress](qint64 sent, qint64 total) {
            progress.append({sent, total});
        };
        const QString file = large_;
        EndpointCall endpoint;
        // The path column also selects the endpoint. The closures capture by reference, which
        // works here since the call is run within this same function.
        if (path == ApiClient::uploadFilePath())
            endpoint.run = [&](Apis& a) {
                return outcomeOf(
                    a.chat.uploadFile(QJsonObject{{"type", "video"}}, file, fileName, onProgress));
            };
        else if (path.endsWith(u"uploadAvatar"))
            endpoint.run = [&](Apis& a) {
                return outcomeOf(a.upload.uploadAvatar(file, onProgress));
            };
        else
            endpoint.run = [&](Apis& a) {
                return outcomeOf(a.upload.uploadEmoji(file, onProgress));
            };

        const Outcome outcome = h.run(endpoint);
        QCOMPARE(outcome.failure, QString());
        const RecordedRequest& seen = h.server.requests().first();
        const auto* filePart = seen.part(u"file");
        QVERIFY(filePart);
        QCOMPARE(filePart->fileName, std::optional(fileName));
        // The content is compared as well, so progress can't look right while the upload is cut
        // short.
        QCOMPARE(filePart->bytes, fileBytes(file));

        QVERIFY(!progress.isEmpty());
        const qint64 total = progress.first().second;
        // The total covers the whole form. Boundaries, part headers and fields come on top of the
        // 300 000 bytes of the file.
        QVERIFY(total > filePart->bytes.size());
        // The last report must have both numbers at the total, so a caller can rely on reaching
        // 100 percent.
        QCOMPARE(progress.last(), qMakePair(total, total));
        for (qsizetype i = 1; i < progress.size(); ++i) {
            // Two equal reports in a row are allowed, a falling one is not, and the total must
            // stay what the first report said.
            QVERIFY(progress.at(i).first >= progress.at(i - 1).first);
            QCOMPARE(progress.at(i).second, total);
        }
    }

    // A scanned code decides where the verification goes, and the request
    // carries the session's token: it goes to the configured server or
    // nowhere. {base} is that server, {other} another one that must hear
    // nothing.
    void scannedCodesStayOnTheServer_data()
    {
        // The placeholders are replaced in the test itself, because the ports are known only once
        // the servers run.
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("expected"); // path and query; "" = refused

        QTest::newRow("a path") << "/api/scan/u-9"
                                << "/api/scan/u-9";
        QTest::newRow("a path without its slash") << "api/scan/u-9"
                                                  << "/api/scan/u-9";
        QTest::newRow("the server's own address") << "{base}/api/scan/u-9?from=qr"
                                                  << "/api/scan/u-9?from=qr";
        // Scheme and host ignore case in a URL, so this is the same server. The path keeps its own
        // spelling.
        QTest::newRow("the server's address in capitals") << "{BASE}/api/scan/g-3"
                                                          << "/api/scan/g-3";

        QTest::newRow("another origin") << "{other}/api/scan/u-9"
                                        << "";
        QTest::newRow("a scheme-relative address") << "//{otherHost}/api/scan/u-9"
                                                   << "";
        // Cutting the base off the front would leave "//host/...", which read as an address of its
        // own names another host.
        QTest::newRow("a scheme-relative address after the base")
            << "{base}//{otherHost}/api/scan/u-9"
            << "";
        // The C++ escape stands for one backslash. Some URL parsers treat it like a slash, which
        // would turn this into "//host".
        QTest::newRow("a backslash address") << "/\\{otherHost}/api/scan/u-9"
                                             << "";
        // As plain text this begins with the base, so comparing prefixes is not enough; the host
        // has to be compared as a whole.
        QTest::newRow("the base as a prefix of another host") << "{base}.evil.example/scan"
                                                              << "";
        // What stands before the "@" is user information, so the host of this address is the other
        // server.
        QTest::newRow("the base as user information") << "{base}@{otherHost}/api/scan"
                                                      << "";
        // A digit added to the port makes another port: 4321 would become 43210, although the text
        // still begins with the base.
        QTest::newRow("the base as a prefix of another port") << "{base}0/api/scan"
                                                              << "";
        // Even the right server is refused when no path follows, since there is nothing to call.
        QTest::newRow("the base alone") << "{base}"
                                        << "";
        // localhost may lead to the same machine, but the comparison is by the configured name,
        // not by where it resolves to.
        QTest::newRow("the same server by another name") << "{byName}/api/scan/u-9"
                                                         << "";
        // Host and port are the same and just the scheme differs, which is enough to make it
        // another origin.
        QTest::newRow("the same server over TLS") << "{tls}/api/scan/u-9"
                                                  << "";
        QTest::newRow("another scheme") << "javascript:alert(1)"
                                        << "";
    }
    void scannedCodesStayOnTheServer()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, expected);

        Harness h;
        QVERIFY(h.start());
        FakeMessagingServer other;
        QVERIFY(other.start());
        const QString base = h.server.origin();
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(h.server.port());
        // QString::replace() respects case by default, so the first step leaves {BASE} for the
        // second. The upper-case form changes the scheme, as the rest is digits and punctuation.
        scanned.replace(QStringLiteral("{base}"), base)
            .replace(QStringLiteral("{BASE}"), base.toUpper())
            .replace(QStringLiteral("{other}"), other.origin())
            .replace(QStringLiteral("{otherHost}"),
                     QStringLiteral("127.0.0.1:%1").arg(other.port()))
            .replace(QStringLiteral("{byName}"),
                     QStringLiteral("http://localhost:%1").arg(h.server.port()))
            .replace(QStringLiteral("{tls}"), QStringLiteral("https://") + hostPort);
        // Parsed to separate path and query, since the reply is set for the path alone. For a
        // refused row this is the bare base and is not used.
        const QUrl expectedUrl(base + expected);
        if (!expected.isEmpty())
            h.server.setReply(expectedUrl.path(),
                              FakeReply::ok(QJsonObject{{"action", "userInfo"}, {"id", "9"}}));
        // Also what a refused code would reach if it slipped through.
        other.setDefaultReply(FakeReply::ok(QJsonObject{{"action", "leaked"}}));
        // The reply set for the expected path goes before this default, so an accepted code gives
        // userInfo, while a request to a wrong path would show up as leaked.
        h.server.setDefaultReply(FakeReply::ok(QJsonObject{{"action", "leaked"}}));

        LogCapture log;
        const Outcome outcome = h.run(call(
            [scanned](Apis& a) { return a.scan.verify(scanned, QStringLiteral("rt-secret")); }));
        // Holds for accepted and refused codes alike, and so stands before the two cases part.
        QCOMPARE(other.requests().size(), 0);
        QCOMPARE(h.deliveredNotices(), QStringList());
        if (expected.isEmpty()) {
            // The caller gets the general failure text; the reason is in one log line, and no
            // request may have been made, not even to the right server.
            QCOMPARE(outcome.failure, QStringLiteral("UnknownApiException(请求失败，请稍后再试)"));
            QCOMPARE(h.server.requests().size(), 0);
            QCOMPARE(log.linesContaining(QStringLiteral("扫码地址不在服务器上")).size(), 1);
            for (const QString& line : log.lines())
                QVERIFY2(!line.contains(u"rt-secret"), qPrintable(line));
            return;
        }
        QCOMPARE(outcome.failure, QString());
        QCOMPARE(outcome.value, QStringLiteral(R"({"action":"userInfo","id":"9"})"));
        QCOMPARE(h.server.requests().size(), 1);
        const RecordedRequest& seen = h.server.requests().first();
        QCOMPARE(seen.path, expectedUrl.path());
        // The query must be just what was scanned: the token belongs in the body and may not be
        // added to the address.
        QCOMPARE(seen.query.toString(), expectedUrl.query());
        QCOMPARE(seen.jsonObject(), (QJsonObject{{"realToken", "rt-secret"}}));
    }

    // The verification codes and passwords of the sign-in and account bodies
    // never reach the log, even with the protocol log on.
    void signInSecretsStayOutOfTheLog_data()
    {
        // Each value that has to stay hidden contains "SECRET", so one search per line covers
        // passwords, codes and the token in the reply. A new secret field needs the same mark to
        // be checked.
        QTest::addColumn<EndpointCall>("endpoint");
        QTest::addColumn<QString>("path");

        using B = QJsonObject;
        QTest::newRow("login") << call([](Apis& a) {
            return a.auth.login(B{{"account", "13800000000"},
                                  {"password", "SECRET-pw"},
                                  {"code", "SECRET-1"},
                                  {"client_id", "c-1"}});
        }) << "/common/Pub/login";
        QTest::newRow("register") << call([](Apis& a) {
            return a.auth.registerAccount(B{{"account", "13800000000"},
                                            {"password", "SECRET-pw"},
                                            {"repass", "SECRET-pw"},
                                            {"code", "SECRET-2"}});
        }) << "/common/pub/register";
        QTest::newRow("password change") << call([](Apis& a) {
            return a.chat.editPasswordMessage(B{{"password", "SECRET-new"},
                                                {"code", "SECRET-3"},
                                                {"originalPassword", "SECRET-old"}});
        }) << "/enterprise/im/editPassword";
        QTest::newRow("account change") << call([](Apis& a) {
            return a.chat.editAccountMessage(
                B{{"account", "13900000000"}, {"code", "SECRET-4"}, {"newCode", "SECRET-5"}});
        }) << "/enterprise/im/editAccount";
        QTest::newRow("account deletion") << call([](Apis& a) {
            return a.chat.deleteAccountMessage(B{{"password", "SECRET-pw"}});
        }) << "/enterprise/im/deleteAccount";
    }
    void signInSecretsStayOutOfTheLog()
    {
        QFETCH(EndpointCall, endpoint);
        QFETCH(QString, path);

        Harness h;
        QVERIFY(h.start());
        // Switched on because requests and replies are what this log is about; with it off the
        // check would say little.
        h.client->protocolLog().setEnabled(true);
        // The reply brings a token for each endpoint in the table, so the answers are checked
        // along with the requests.
        h.server.setReply(path, FakeReply::ok(QJsonObject{{"authToken", "SECRET-token"}}));
        LogCapture log;
        const Outcome outcome = h.run(endpoint);
        QCOMPARE(outcome.failure, QString());
        // Proves that the call was logged at all. Without this an empty log would satisfy the loop
        // below.
        QVERIFY(!log.linesContaining(path).isEmpty());
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(u"SECRET"), qPrintable(line));
    }
};

// The harness waits with an event loop but needs no GUI, so the main without one is enough. The
// moc include has to follow because the test class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
