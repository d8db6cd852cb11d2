/*
 * Drives ApiClient against a fake HTTP server and checks what calls return, which notices the
 * window's bus gets, what the server received and what is logged. A test builds a Harness, sets
 * the server's replies or makes it refuse, then wraps a call with outcomeOf in a Call probe and
 * waits for it. outcomeOf turns a value or an exception into an Outcome, so results are compared
 * as text. Retry delays and time-outs pass only when a test advances the fake scheduler, while the
 * sockets need the real event loop. Notices are posted, so deliveredNotices must flush them before
 * they are read.
 */
#include "core/config/app_config.h"
#include "core/i18n/locale_controller.h"
#include "core/net/api_client.h"
#include "core/store/session_store.h"
#include "core/store/state_error.h"
#include "core/ui/notice_bus.h"
#include "core/util/json_value.h"
#include "core/util/owner_guard.h"
#include "fake_messaging_server.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"
#include "test_certificate.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QTest>
#include <memory>
#include <vector>

using namespace tessaro;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::RecordedRequest;
using tessaro::test::TaskProbe;
using tessaro::test::TestCertificate;

// Replies are used as a data column, so QTest must be able to hold them in a QVariant.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

// This is the part of the retry line after the path, so it serves both to search the log for any
// path and to build one exact line. It spells out the 600 ms of ApiClient::retryDelayMs and has to
// change with it.
const QString kRetryLine = QStringLiteral(" 连接失败，600ms 后重试（第 1 次）");

// Flattens a notice to one text so that a whole sequence can be compared as a QStringList. A toast
// gives "toast:" and its message; a relogin also shows its session generation after a bar, such as
// "relogin:text|3".
QString describe(const AppNotice& notice)
{
    if (const auto* toast = std::get_if<ToastNotice>(&notice))
        return QStringLiteral("toast:") + toast->message;
    // std::get throws when the notice is neither kind, so a new kind of notice makes the test fail
    // here instead of passing unseen.
    const auto& relogin = std::get<ReloginNotice>(notice);
    return QStringLiteral("relogin:%1|%2").arg(relogin.message).arg(relogin.sessionGeneration);
}

// QJsonObject keeps its keys sorted, so the compact text is the same whatever order a test or a
// reply lists them in. A plain value goes through asText, so the number 12 becomes "12" without
// quotes.
QString compact(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return asText(value);
}

// How a call ended: its value as compact JSON text, or a copy of its failure.
struct Outcome {
    // An outcome ends with one of the three members filled: value on success, failure for an
    // ApiException, otherError for another standard exception.
    QString value;
    // Held by pointer so that the concrete exception kind survives and the Outcome itself can
    // still be copied.
    std::shared_ptr<ApiException> failure;
    QString otherError;

    // The text is also empty when otherError is set, so an empty failureText alone does not prove
    // success; tests check the value or otherError as well.
    [[nodiscard]] QString failureText() const { return failure ? failure->toString() : QString(); }
};

// The task is taken by value and so moves into this coroutine's frame. It stays alive until the
// call ends, even when the caller passed a temporary.
template <typename T> QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task)
{
    Outcome outcome;
    try {
        // A void task has no value to keep, so "done" marks that it ran to its end; an Outcome
        // whose value is empty would look like one that never finished.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value = QStringLiteral("done");
        } else {
            const T value = co_await std::move(task);
            // The branches are chosen at compile time, because each assignment compiles for some
            // result types only. Lists and pages are first rebuilt as JSON arrays, so that one
            // text comparison covers number, order and content of the rows.
            if constexpr (std::is_same_v<T, QJsonObject>)
                outcome.value = compact(value);
            else if constexpr (std::is_same_v<T, QJsonArray>)
                outcome.value = compact(value);
            else if constexpr (std::is_same_v<T, QList<QJsonObject>>) {
                QJsonArray list;
                for (const auto& item : value)
                    list.append(item);
                outcome.value = compact(list);
            } else if constexpr (std::is_same_v<T, ApiPage>) {
                QJsonArray rows;
                for (const auto& row : value.rows)
                    rows.append(row);
                // A page becomes one object, for example {"count":7,"rows":[{"a":1}]}, so that a
                // wrong count and a wrong row list show up in the same comparison.
                outcome.value = compact(QJsonObject{{"count", value.count}, {"rows", rows}});
            } else if constexpr (std::is_same_v<T, ApiResponse>)
                outcome.value = value.toString();
            else
                outcome.value = value;
        }
    } catch (const ApiException& e) {
        // The exception object ends with this handler, and copying it as an ApiException would cut
        // off its derived part. The clone keeps the kind, the message and the session generation
        // for later checks.
        outcome.failure = std::shared_ptr<ApiException>(e.clone());
    } catch (const std::exception& e) {
        // Failures outside the ApiException family land here, such as a file that cannot be read
        // or a client destroyed during the call.
        outcome.otherError = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

using Call = TaskProbe<Outcome>;

// One window's client over a preference store and a fake scheduler, talking
// to a fake messaging server, with every notice of the window's bus recorded.
class Harness {
public:
    // The order of the members matters: store is opened from prefs, and session refers to store.
    // Members are destroyed in reverse, so api goes before the bus, session, store and scheduler
    // it was given.
    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> store = prefs.openWindow();
    SessionStore session{*store};
    NoticeBus bus;
    QStringList notices;
    FakeMessagingServer server;
    std::unique_ptr<ApiClient> api;

    Harness()
    {
        // The listener writes into this object, so a Harness must stay where it was built.
        bus.listen(nullptr, [this](const AppNotice& notice) { notices.append(describe(notice)); });
    }

    // api is null until this has succeeded, so a test calls it first. A test that needs TLS starts
    // the server itself and then calls makeClient.
    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        makeClient();
        return true;
    }

    // The server must already be listening, because the client's configuration is made from the
    // server's origin at this moment.
    void makeClient()
    {
        api = std::make_unique<ApiClient>(AppConfig::resolve(server.origin().toUtf8()), *store,
                                          session, bus, prefs.scheduler);
    }

    // Delivers the notices posted so far and returns all received.
    QStringList deliveredNotices()
    {
        // Runs just the calls queued for the bus, without turning the event loop, so no network
        // event can slip in between. The list is not cleared: a second call returns the earlier
        // notices again with the new ones after them.
        QCoreApplication::sendPostedEvents(&bus, QEvent::MetaCall);
        return notices;
    }

    // Starts a write without waiting for it; std::nullopt stands for a key without a value. The
    // probe is kept until the harness goes, so the task is not dropped halfway.
    void storeString(const QString& key, const std::optional<QString>& value)
    {
        writes.push_back(std::make_unique<TaskProbe<>>(store->setString(key, value)));
    }

    [[nodiscard]] FakeScheduler& scheduler() { return prefs.scheduler; }

private:
    std::vector<std::unique_ptr<TaskProbe<>>> writes;
};

// The three ways to make the same request: send gives the whole envelope and posts no notice, the
// other two give the data and differ in the notify option.
enum class Variant { send, silent, notifying };

// Each variant sends the same small body to the same path, so differences in the outcome come from
// the way of calling alone.
QCoro::Task<Outcome> callVariant(ApiClient& api, Variant variant, const QString& path)
{
    switch (variant) {
    case Variant::send:
        return outcomeOf(api.send(path, QJsonObject{{"k", 1}}));
    case Variant::silent:
        return outcomeOf(api.postMap(path, QJsonObject{{"k", 1}}, {.notify = false}));
    // Leaves the switch for the return below, which passes no options and so relies on notices
    // being on by default. It also gives the function a return on each path.
    case Variant::notifying:
        break;
    }
    return outcomeOf(api.postMap(path, QJsonObject{{"k", 1}}));
}

// The 300 characters of padding make the body long enough to be broken off part of the way
// through. The status is set on a finished success envelope, so a 502 made here still has a
// readable body.
FakeReply padded(int status = 200)
{
    FakeReply reply = FakeReply::ok(QJsonObject{{"pad", QString(300, u'x')}});
    reply.status = status;
    return reply;
}

// One certificate per test run: making it starts a process.
const std::optional<TestCertificate>& testCertificate(QString* why)
{
    // generate writes its error text into this variable, so it has to exist before the certificate
    // is made. Both are static: later calls get the same certificate and the same text, and the
    // returned reference stays valid to the end of the run.
    static QString error;
    static const std::optional<TestCertificate> made = TestCertificate::generate(&error);
    *why = error;
    return made;
}

} // namespace

// Tests build their own stores, bus and server, so no sign-in, stored key or recorded request
// passes from one to the next. The certificate is the one thing kept for the whole run.
class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void needsAnInitialisedCredentialStore()
    {
        // Two credential stores share a backend, but only the first is opened. The session is
        // built on the opened one, so the StateError can be blamed on the store handed to the
        // client.
        PreferenceFixture prefs;
        auto ready = prefs.openWindow();
        SessionStore session(*ready);
        NoticeBus bus;
        CredentialStore notOpened(prefs.backend());
        try {
            // The check sits in the constructor, so the mistake shows when the client is made and
            // not at its first request.
            ApiClient api(AppConfig::build(), notOpened, session, bus, prefs.scheduler);
            QFAIL("a client over an uninitialised store was created");
        } catch (const StateError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("CredentialStore 尚未初始化：请在 main() 中先 await "
                                    "CredentialStore.init()"));
        }
    }

    // Every reply the server can give, through the three ways of calling:
    // send (never notifies), a call with notices off, and one with notices on.
    void repliesMapToResultsAndNotices_data()
    {
        // The failure column holds the exception's text form and the notice column only the kind
        // of notice. The test builds the full notice text from the failure, so message and notice
        // cannot drift apart.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure"); // text form; "" = success
        QTest::addColumn<QString>("notice");  // "toast", "relogin" or ""
        // Requests per call; 0 = Qt itself may resend (the connection died before a head).
        QTest::addColumn<int>("requests");

        const QJsonObject data{{"id", 5}};
        QTest::newRow("success") << FakeReply::ok(data) << QString() << QString() << 1;
        // The code is read leniently: the text "0" and the double 0.0 both count as success, like
        // the integer 0.
        QTest::newRow("code as text")
            << FakeReply::envelope(QStringLiteral("0"), {}, data) << QString() << QString() << 1;
        QTest::newRow("code as a float")
            << FakeReply::envelope(0.0, {}, data) << QString() << QString() << 1;
        // A 404 does not decide the outcome by itself; the envelope does, so code 0 in a 404 still
        // gives the data.
        QTest::newRow("404 with a success envelope is read like 200")
            << FakeReply::envelope(0, {}, data, 0, 404) << QString() << QString() << 1;
        // Read as text: blanks that JSON itself does not allow are trimmed, and
        // a byte that is not UTF-8 becomes a replacement character.
        QTest::newRow("envelope between vertical tabs and form feeds")
            << FakeReply::raw(200, "\v\f {\"code\":0,\"data\":{\"id\":5}}\n\f", "application/json")
            << QString() << QString() << 1;
        QTest::newRow("a byte that is not UTF-8 in the message")
            << FakeReply::raw(200, "{\"code\":0,\"msg\":\"ok\xff\",\"data\":{\"id\":5}}",
                              "application/json")
            << QString() << QString() << 1;

        // When no envelope with a code can be read, the code becomes -999 and the message is built
        // from it. An empty body, an HTML page, a bare array and cut-off JSON all end this way.
        QTest::newRow("empty body")
            << FakeReply::empty() << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
            << QStringLiteral("toast") << 1;
        QTest::newRow("HTML page")
            << FakeReply::raw(200, "<html><body>maintenance</body></html>", "text/html")
            << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
            << QStringLiteral("toast") << 1;
        QTest::newRow("array instead of an envelope")
            << FakeReply::json(QJsonArray{QJsonObject{{"code", 0}}})
            << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
            << QStringLiteral("toast") << 1;
        QTest::newRow("broken JSON") << FakeReply::raw(200, "{\"code\":0,", "application/json")
                                     << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
                                     << QStringLiteral("toast") << 1;
        // An unreadable code also gives -999, but the envelope is still an object, so its own
        // message is kept in place of the default one.
        QTest::newRow("code as a word keeps the server's msg")
            << FakeReply::envelope(QStringLiteral("fail"), QStringLiteral("系统维护中"))
            << QStringLiteral("BusinessException(-999, 系统维护中)") << QStringLiteral("toast")
            << 1;
        // A flag is not a number here: true must not be taken for code 1.
        QTest::newRow("code as a flag")
            << FakeReply::envelope(true)
            << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
            << QStringLiteral("toast") << 1;
        // Code -1 means that the session has ended, so it asks for a relogin instead of showing a
        // toast. Without a message from the server a default one is used.
        QTest::newRow("-1 without msg")
            << FakeReply::envelope(-1)
            << QStringLiteral("SessionExpiredException(登录状态已失效，请重新登录)")
            << QStringLiteral("relogin") << 1;
        QTest::newRow("-1 as text with the server's msg")
            << FakeReply::envelope(QStringLiteral("-1"), QStringLiteral("账号已在别处登录"))
            << QStringLiteral("SessionExpiredException(账号已在别处登录)")
            << QStringLiteral("relogin") << 1;
        QTest::newRow("403 with msg")
            << FakeReply::envelope(403, QStringLiteral("没有权限"))
            << QStringLiteral("BusinessException(403, 没有权限)") << QStringLiteral("toast") << 1;
        // The fraction is dropped before the default message is built, so both the code and the
        // text say 403.
        QTest::newRow("403.7 as a float")
            << FakeReply::envelope(403.7)
            << QStringLiteral("BusinessException(403, 请求失败（403）)") << QStringLiteral("toast")
            << 1;
        QTest::newRow("404 with an envelope")
            << FakeReply::envelope(404, QStringLiteral("not found"), QJsonValue::Null, 0, 404)
            << QStringLiteral("BusinessException(404, not found)") << QStringLiteral("toast") << 1;
        QTest::newRow("404 with HTML")
            << FakeReply::raw(404, "<h1>Not Found</h1>", "text/html")
            << QStringLiteral("BusinessException(-999, 请求失败（-999）)")
            << QStringLiteral("toast") << 1;

        // For a 401 the status wins over the body: even an envelope with code 0 counts as signed
        // out.
        const QString unauthorized =
            QStringLiteral("UnauthorizedException(登录状态已过期，请重新登录)");
        QTest::newRow("401 with a success envelope")
            << FakeReply::envelope(0, {}, data, 0, 401) << unauthorized << QStringLiteral("relogin")
            << 1;
        QTest::newRow("401 with HTML") << FakeReply::raw(401, "<h1>401</h1>", "text/html")
                                       << unauthorized << QStringLiteral("relogin") << 1;
        const QString server = QStringLiteral("ServerException(服务器繁忙，请稍后再试)");
        QTest::newRow("502 with HTML") << FakeReply::raw(502, "<h1>Bad Gateway</h1>", "text/html")
                                       << server << QStringLiteral("toast") << 1;
        // A 5xx is also settled by its status, so the success envelope inside is ignored.
        QTest::newRow("500 with a success envelope")
            << FakeReply::envelope(0, {}, data, 0, 500) << server << QStringLiteral("toast") << 1;
        // Beyond the statuses that are read, the status still says "server trouble".
        QTest::newRow("status 600")
            << FakeReply::raw(600, "odd") << server << QStringLiteral("toast") << 1;
        // A status of 0 is neither one whose body is read nor one that means server trouble, so
        // the failure names the status itself.
        QTest::newRow("no status (000)")
            << FakeReply::verbatim("HTTP/1.1 000 None\r\nContent-Length: 2\r\n\r\n{}")
            << QStringLiteral("UnknownApiException(请求失败（HTTP 0）)") << QStringLiteral("toast")
            << 1;

        const QString unknown = QStringLiteral("UnknownApiException(请求失败，请稍后再试)");
        // The head said 200 but the body never arrived whole, so there is no envelope to judge and
        // the call ends as an unknown failure.
        QTest::newRow("reset in the middle of the body")
            << padded().resetAfter() << unknown << QStringLiteral("toast") << 1;
        // A whole envelope, but short of the length the head announced: the
        // connection broke off, however it ended and whatever the network
        // layer makes of it.
        QTest::newRow("body shorter than its Content-Length, then closed")
            << FakeReply::verbatim("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 200\r\n\r\n{\"code\":0,\"data\":{\"id\":5}}")
            << unknown << QStringLiteral("toast") << 1;
        QTest::newRow("reset right after the head") << padded().resetAfter(padded().head().size())
                                                    << unknown << QStringLiteral("toast") << 1;
        // The status came with the head before the reset, and 502 is enough to call it server
        // trouble; the lost body changes nothing.
        QTest::newRow("reset in the body of a 502")
            << padded(502).resetAfter() << server << QStringLiteral("toast") << 1;
        QTest::newRow("no status line at all")
            << FakeReply::verbatim("garbage\r\n\r\n") << unknown << QStringLiteral("toast") << 0;
        QTest::newRow("closed before any answer")
            << FakeReply::closeAtOnce() << unknown << QStringLiteral("toast") << 0;
    }
    void repliesMapToResultsAndNotices()
    {
        // The reply is tried with three ways of calling, which must agree on the outcome and
        // differ only in the notice.
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        QFETCH(int, requests);

        Harness h;
        QVERIFY(h.start());
        // The sign-in comes before the first call, because a failure must carry the generation its
        // request started under.
        h.session.applyLogin(UserInfo::fromJson({{"user_id", 7}}), QStringLiteral("tok"));
        const quint64 generation = h.session.generation();
        h.server.setReply(QStringLiteral("/t"), reply);

        // The order matters: notices add up over the loop, so the notifying call goes last and the
        // list then holds its notice alone.
        for (const Variant variant : {Variant::send, Variant::silent, Variant::notifying}) {
            Call call(callVariant(*h.api, variant, QStringLiteral("/t")));
            QTRY_VERIFY(call.done());
            QVERIFY2(call.succeeded(), "the call itself must not throw past outcomeOf");
            const Outcome& outcome = call.value();
            QCOMPARE(outcome.otherError, QString());
            QCOMPARE(outcome.failureText(), failure);
            // On success send returns the whole envelope while the other two unwrap its data, so
            // they are compared with different texts.
            if (outcome.failure)
                QCOMPARE(outcome.failure->sessionGeneration(), std::optional(generation));
            else if (variant == Variant::send)
                QVERIFY(outcome.value.startsWith(u"ApiResponse(code: 0"));
            else
                QCOMPARE(outcome.value, QStringLiteral("{\"id\":5}"));

            // Exactly one notice, and only from the call that notifies.
            const QStringList expected =
                notice.isEmpty() || variant != Variant::notifying
                    ? QStringList()
                    : QStringList{notice == u"relogin"
                                      ? QStringLiteral("relogin:%1|%2")
                                            .arg(outcome.failure->message())
                                            .arg(generation)
                                      : QStringLiteral("toast:") + outcome.failure->message()};
            QCOMPARE(h.deliveredNotices(), expected);
        }

        // With one request per call the three variants make 3 in all. A higher number would mean
        // that a reply which did arrive was wrongly tried again.
        if (requests > 0)
            QCOMPARE(h.server.requests().size(), 3 * requests);
        // The server saw no other path, so a call brings no side request with it.
        QCOMPARE(h.server.requestsTo(QStringLiteral("/t")).size(), h.server.requests().size());
        for (const auto& seen : h.server.requests()) {
            QCOMPARE(seen.method, QByteArrayLiteral("POST"));
            QCOMPARE(seen.jsonObject(), (QJsonObject{{"k", 1}}));
        }
    }

    void payloadsAreShapedPerCall_data()
    {
        // The operation text picks the client method, and the expected text is the compact form
        // that outcomeOf gives for that method's result.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<QString>("expected");

        const QJsonObject a{{"a", 1}};
        QTest::newRow("map") << "postMap" << QJsonValue(a) << QJsonValue(0)
                             << QStringLiteral("{\"a\":1}");
        // A text as data is parsed when a map is wanted, blanks around it included. If it holds
        // something other than an object, as "[1]" does, the result is an empty map and not a
        // failure.
        QTest::newRow("map from a JSON text")
            << "postMap" << QJsonValue(QStringLiteral(" {\"a\":1} ")) << QJsonValue(0)
            << QStringLiteral("{\"a\":1}");
        QTest::newRow("map from a list text") << "postMap" << QJsonValue(QStringLiteral("[1]"))
                                              << QJsonValue(0) << QStringLiteral("{}");
        QTest::newRow("map from a list")
            << "postMap" << QJsonValue(QJsonArray{a}) << QJsonValue(0) << QStringLiteral("{}");
        QTest::newRow("map from null")
            << "postMap" << QJsonValue() << QJsonValue(0) << QStringLiteral("{}");
        // Data of the wrong kind gives an empty list, so the caller gets no error for it.
        QTest::newRow("list from an object")
            << "postList" << QJsonValue(a) << QJsonValue(0) << QStringLiteral("[]");
        QTest::newRow("list as it is") << "postList" << QJsonValue(QJsonArray{1, "x", a})
                                       << QJsonValue(0) << QStringLiteral("[1,\"x\",{\"a\":1}]");
        // Of six entries the two objects remain, in their order; the number, the text, the null
        // and the inner array are dropped.
        QTest::newRow("list of maps drops the rest")
            << "postListMaps"
            << QJsonValue(QJsonArray{1, a, "x", QJsonObject{{"b", 2}}, QJsonValue(), QJsonArray{}})
            << QJsonValue(0) << QStringLiteral("[{\"a\":1},{\"b\":2}]");
        QTest::newRow("list of maps from a map")
            << "postListMaps" << QJsonValue(a) << QJsonValue(0) << QStringLiteral("[]");
        QTest::newRow("page with count as text and no data")
            << "postPage" << QJsonValue() << QJsonValue(QStringLiteral("7"))
            << QStringLiteral("{\"count\":7,\"rows\":[]}");
        // The count is cut from 7.9 to 7, and the entry 2 is dropped from the rows because it is
        // not an object. The count is therefore the server's figure and need not match the number
        // of rows.
        QTest::newRow("page with count as a float")
            << "postPage" << QJsonValue(QJsonArray{a, 2}) << QJsonValue(7.9)
            << QStringLiteral("{\"count\":7,\"rows\":[{\"a\":1}]}");
        // A count that cannot be read becomes 0, but the rows are kept.
        QTest::newRow("page with an unusable count")
            << "postPage" << QJsonValue(QJsonArray{a}) << QJsonValue(QStringLiteral("many"))
            << QStringLiteral("{\"count\":0,\"rows\":[{\"a\":1}]}");
        QTest::newRow("page whose data is an object")
            << "postPage" << QJsonValue(a) << QJsonValue(3)
            << QStringLiteral("{\"count\":3,\"rows\":[]}");
        QTest::newRow("parser over data")
            << "post" << QJsonValue(12) << QJsonValue(0) << QStringLiteral("12");
        QTest::newRow("void ignores data")
            << "postVoid" << QJsonValue(a) << QJsonValue(0) << QStringLiteral("done");
        QTest::newRow("upload gives a map")
            << "upload" << QJsonValue(a) << QJsonValue(0) << QStringLiteral("{\"a\":1}");
        // Unlike postMap, upload does not parse a text as JSON, so the same content gives an empty
        // map here.
        QTest::newRow("upload ignores a JSON text")
            << "upload" << QJsonValue(QStringLiteral("{\"a\":1}")) << QJsonValue(0)
            << QStringLiteral("{}");
    }
    void payloadsAreShapedPerCall()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonValue, data);
        QFETCH(QJsonValue, count);
        QFETCH(QString, expected);

        Harness h;
        QVERIFY(h.start());
        // upload takes no path from its caller, so the reply has to be registered under the
        // client's own upload path.
        const QString path =
            operation == u"upload" ? ApiClient::uploadFilePath() : QStringLiteral("/p");
        h.server.setReply(path, FakeReply::ok(data, count));
        ApiClient& api = *h.api;
        const QJsonObject body{{"page", 1}};

        // The probe is made in one of several branches and must outlive them, so it is held by
        // pointer.
        std::unique_ptr<Call> call;
        if (operation == u"postMap")
            call = std::make_unique<Call>(outcomeOf(api.postMap(path, body)));
        else if (operation == u"postList")
            call = std::make_unique<Call>(outcomeOf(api.postList(path, body)));
        else if (operation == u"postListMaps")
            call = std::make_unique<Call>(outcomeOf(api.postListMaps(path, body)));
        else if (operation == u"postPage")
            call = std::make_unique<Call>(outcomeOf(api.postPage(path, body)));
        else if (operation == u"postVoid")
            call = std::make_unique<Call>(outcomeOf(api.postVoid(path, body)));
        else if (operation == u"post")
            call = std::make_unique<Call>(outcomeOf(
                api.post(path, body, true, [](const QJsonValue& value) { return asText(value); })));
        else
            call = std::make_unique<Call>(
                outcomeOf(api.upload(MultipartForm().addField(QStringLiteral("f"), "v"))));
        // An odd payload is still a success: there must be no failure, one request and no notice,
        // and only the shape of the value tells the rows apart.
        QTRY_VERIFY(call->done());
        QCOMPARE(call->value().failureText(), QString());
        QCOMPARE(call->value().value, expected);
        QCOMPARE(h.server.requestsTo(path).size(), 1);
        // An upload sends a multipart form, so there is no JSON body to compare for it.
        if (operation != u"upload")
            QCOMPARE(h.server.requests().first().jsonObject(), body);
        QVERIFY(h.deliveredNotices().isEmpty());
    }

    void aCallWithoutBodySendsNone()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/n"), FakeReply::ok());
        Call call(outcomeOf(h.api->postVoid(QStringLiteral("/n"))));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().value, QStringLiteral("done"));
        // Without a body argument the request body is empty, not "{}" or "null", yet the JSON
        // content type is still sent.
        QCOMPARE(h.server.requests().first().body, QByteArray());
        QCOMPARE(h.server.requests().first().header("Content-Type"),
                 QByteArrayLiteral("application/json"));
    }

    void headersFollowTheStoreAtRequestTime()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/h"), FakeReply::ok());
        // The fallback language depends on the machine running the test, so the expected value is
        // worked out here rather than written down.
        const QByteArray systemLanguage =
            LocaleController::systemLocaleCode(&LocaleController::systemPreferredLocales).toUtf8();

        struct Step {
            const char* name;
            // std::nullopt means that the key has no value and QString() that an empty text is
            // stored; neither may lead to a header.
            std::optional<QString> token, clientId, cid, language;
            // Expected values; empty = the header is absent.
            QByteArray authorization, clientIdHeader, cidHeader, acceptLanguage;
        };
        const std::vector<Step> steps = {
            {"signed in", QStringLiteral("tok-1"), QStringLiteral("c-1"), std::nullopt,
             QStringLiteral("ja"), "tok-1", "c-1", "", "ja"},
            {"new token and cid, language back to the system", QStringLiteral("Bearer-less tok-2"),
             QStringLiteral("c-1"), QStringLiteral("cid-9"), std::nullopt, "Bearer-less tok-2",
             "c-1", "cid-9", systemLanguage},
            {"empty values are not sent", QString(), QString(), QString(), QStringLiteral("de"), "",
             "", "", "de"},
            {"signed out", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("zh-Hant"), "",
             "", "", "zh-Hant"},
        };
        for (const Step& step : steps) {
            // The writes are started and not waited for, and the request follows at once. It must
            // already use the new values, so headers cannot be fixed when the client is made.
            h.storeString(QStringLiteral("authToken"), step.token);
            h.storeString(QStringLiteral("client_id"), step.clientId);
            h.storeString(QStringLiteral("cid"), step.cid);
            h.storeString(QStringLiteral("language"), step.language);
            // Clearing the records makes first() below the request of this step and not that of an
            // earlier one.
            h.server.clearRecords();
            Call call(outcomeOf(h.api->postVoid(QStringLiteral("/h"), QJsonObject{})));
            QTRY_VERIFY(call.done());
            QVERIFY2(call.value().failureText().isEmpty(), step.name);

            const RecordedRequest& seen = h.server.requests().first();
            // Counts the copies as well, because a lookup by name would not reveal a header sent
            // twice. It returns a text instead of using QCOMPARE, which would leave only the
            // lambda; an empty text means all is well, otherwise it names the step and the header.
            const auto expectHeader = [&seen, &step](const char* name, const QByteArray& value) {
                int copies = 0;
                for (const auto& header : seen.headers)
                    if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                        ++copies;
                if (copies != (value.isEmpty() ? 0 : 1))
                    return QStringLiteral("%1: %2 copies of %3")
                        .arg(step.name)
                        .arg(copies)
                        .arg(name);
                if (seen.header(name) != value)
                    return QStringLiteral("%1: %2 is %3")
                        .arg(step.name, name, QString::fromUtf8(seen.header(name)));
                return QString();
            };
            QCOMPARE(expectHeader("Authorization", step.authorization), QString());
            QCOMPARE(expectHeader("clientId", step.clientIdHeader), QString());
            QCOMPARE(expectHeader("cid", step.cidHeader), QString());
            QCOMPARE(expectHeader("accept-language", step.acceptLanguage), QString());
            QCOMPARE(expectHeader("Content-Type", "application/json"), QString());
        }

        // The header list itself, in its order.
        h.storeString(QStringLiteral("authToken"), QStringLiteral("t"));
        h.storeString(QStringLiteral("client_id"), QStringLiteral("c"));
        h.storeString(QStringLiteral("cid"), QStringLiteral("d"));
        h.storeString(QStringLiteral("language"), QStringLiteral("fr"));
        // Fresh values are stored first, so the list can be compared exactly: names, values and
        // order, with no extra entry.
        const HeaderList expected = {{"Content-Type", "application/json"},
                                     {"Authorization", "t"},
                                     {"clientId", "c"},
                                     {"cid", "d"},
                                     {"accept-language", "fr"}};
        QCOMPARE(h.api->buildHeaders(), expected);
    }

    void pathsStayOnTheServer_data()
    {
        QTest::addColumn<QString>("path"); // "{origin}" stands for the server's origin
        QTest::addColumn<QString>(
            "recorded"); // path and query as the server saw them; "" = refused

        // A relative path gets the slash it lacks, so both spellings of a path reach the same
        // place.
        QTest::newRow("leading slash added") << "common/pub/getSystemInfo"
                                             << "/common/pub/getSystemInfo";
        QTest::newRow("path as it is") << "/enterprise/im/getContacts"
                                       << "/enterprise/im/getContacts";
        QTest::newRow("query kept") << "/a/b?x=1"
                                    << "/a/b?x=1";
        QTest::newRow("an at sign is part of the path") << "/@evil.example/x"
                                                        << "/@evil.example/x";
        // The slash has to be added before the path is joined to the origin. Joined directly, the
        // origin's host would turn into the user-info part of the URL, and the text after the at
        // sign would be the host.
        QTest::newRow("an at sign without slash") << "@evil.example/x"
                                                  << "/@evil.example/x";
        QTest::newRow("absolute https") << "https://evil.example/x"
                                        << "";
        QTest::newRow("absolute http") << "http://evil.example/x"
                                       << "";
        QTest::newRow("absolute, upper case") << "HTTPS://evil.example/x"
                                              << "";
        // The form is what is refused, not the target: an absolute URL is turned down even when it
        // points at the configured server.
        QTest::newRow("absolute on the server itself") << "{origin}/t"
                                                       << "";
        // Two leading slashes start a host name in a URL, so such a path is refused although it
        // begins with a slash like a valid one.
        QTest::newRow("scheme-relative") << "//evil.example/x"
                                         << "";
        QTest::newRow("scheme-relative to the server's host") << "//127.0.0.1/t"
                                                              << "";
        QTest::newRow("other scheme") << "javascript:alert(1)"
                                      << "";
        QTest::newRow("user info") << "ftp://user@evil.example/"
                                   << "";
    }
    void pathsStayOnTheServer()
    {
        QFETCH(QString, path);
        QFETCH(QString, recorded);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setDefaultReply(FakeReply::ok());
        h.storeString(QStringLiteral("authToken"), QStringLiteral("tok"));
        // The server's port is known only once it runs, so the placeholder is filled in here and
        // not in the table.
        path.replace(QStringLiteral("{origin}"), h.server.origin());

        Call call(outcomeOf(h.api->postVoid(path, QJsonObject{{"realToken", "r"}})));
        QTRY_VERIFY(call.done());
        if (recorded.isEmpty()) {
            // A refusal looks to the caller like any unknown failure, toast included. The reason
            // appears only in the log, on a single line.
            QCOMPARE(call.value().failureText(),
                     QStringLiteral("UnknownApiException(请求失败，请稍后再试)"));
            QCOMPARE(h.deliveredNotices(),
                     QStringList{QStringLiteral("toast:请求失败，请稍后再试")});
            QVERIFY(h.server.requests().isEmpty());
            QCOMPARE(log.linesContaining(QStringLiteral("拒绝请求")).size(), 1);
        } else {
            QCOMPARE(call.value().value, QStringLiteral("done"));
            QCOMPARE(h.server.requests().size(), 1);
            const RecordedRequest& seen = h.server.requests().first();
            // The server records path and query apart; they are joined again so that a lost or
            // encoded question mark would show.
            QString full = seen.path;
            if (!seen.query.isEmpty())
                full += u'?' + seen.query.toString();
            QCOMPARE(full, recorded);
            // The stored token goes with the request, which is why the target has to be settled
            // before anything is sent.
            QCOMPARE(seen.header("Authorization"), QByteArrayLiteral("tok"));
        }
    }

    void redirectsAreReadAsEnvelopesAndNeverFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // "{origin}" stands for the server's origin
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");

        // The redirect itself carries a complete success envelope, so a client that reads the body
        // and leaves the Location header alone succeeds with {"a":1}.
        const QByteArray ok =
            QJsonDocument(QJsonObject{{"code", 0}, {"data", QJsonObject{{"a", 1}}}})
                .toJson(QJsonDocument::Compact);
        QTest::newRow("302 to another path") << 302 << "{origin}/elsewhere" << ok << QString();
        QTest::newRow("301 to another origin")
            << 301 << "https://evil.example/x" << ok << QString();
        QTest::newRow("307 keeps the method") << 307 << "/elsewhere" << ok << QString();
        QTest::newRow("308 relative") << 308 << "elsewhere" << ok << QString();
        // The status is treated like any other whose body is read: an HTML page is not an
        // envelope, so the code is -999 as for a 200.
        QTest::newRow("302 with an HTML page")
            << 302 << "/elsewhere" << QByteArray("<a href=/elsewhere>moved</a>")
            << QStringLiteral("BusinessException(-999, 请求失败（-999）)");
    }
    void redirectsAreReadAsEnvelopesAndNeverFollowed()
    {
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);

        Harness h;
        QVERIFY(h.start());
        h.storeString(QStringLiteral("authToken"), QStringLiteral("tok"));
        location.replace(QStringLiteral("{origin}"), h.server.origin());
        FakeReply moved = FakeReply::raw(status, body, "application/json");
        moved.headers.append(qMakePair(QByteArrayLiteral("Location"), location.toUtf8()));
        h.server.setReply(QStringLiteral("/r"), moved);
        // The target would answer with success too, so following the redirect could not hide
        // behind a failure: the value would differ and a second request would be recorded.
        h.server.setReply(QStringLiteral("/elsewhere"), FakeReply::ok(QStringLiteral("followed")));

        Call call(outcomeOf(h.api->postMap(QStringLiteral("/r"), QJsonObject{})));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().failureText(), failure);
        if (failure.isEmpty())
            QCOMPARE(call.value().value, QStringLiteral("{\"a\":1}"));
        // Exactly one request was made, so the token was not sent on to a second address either.
        QCOMPARE(h.server.requests().size(), 1);
        QVERIFY(h.server.requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    }

    // A refused connection is tried once more, 600 ms later on the scheduler.
    void aRefusedConnectionIsRetriedOnce_data()
    {
        QTest::addColumn<int>("second"); // 0 still refused, 1 answered, 2 held until a time-out
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("requests");

        // A refusing server records nothing, so two refused tries count as 0 requests.
        QTest::newRow("refused twice")
            << 0 << QStringLiteral("NetworkUnavailableException(当前网络不可用，请检查网络设置)")
            << 0;
        QTest::newRow("answered on the second try") << 1 << QString() << 1;
        // The two failures are handled differently: a refused connection earns a second try, but a
        // time-out ends the call even when it hits that second try.
        QTest::newRow("second try times out and is not retried")
            << 2 << QStringLiteral("NetworkUnavailableException(请求超时，请检查网络后重试)") << 1;
    }
    void aRefusedConnectionIsRetriedOnce()
    {
        QFETCH(int, second);
        QFETCH(QString, failure);
        QFETCH(int, requests);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        // A held reply is received but not answered, which lets the time-out run on a connection
        // that works.
        FakeReply answer = FakeReply::ok(QJsonObject{{"ok", true}});
        if (second == 2)
            answer = answer.heldUntilReleased();
        h.server.setReply(QStringLiteral("/common/Pub/bindUid"), answer);
        QVERIFY(h.server.setRefusing(true));

        // No body: nothing to upload, so no progress moves the second try's
        // time-out, and its due time tells when the try started.
        Call call(outcomeOf(h.api->postMap(QStringLiteral("common/Pub/bindUid"))));
        const QString retryLine = QStringLiteral("[网络] POST /common/Pub/bindUid") + kRetryLine;
        // The line shows that the first try has failed and the delay has begun. Advancing the
        // scheduler before that would not count towards the delay.
        QTRY_COMPARE(log.linesContaining(kRetryLine), QStringList{retryLine});
        QVERIFY(!call.done());

        // In the first case the server keeps refusing, so the second try meets the same error.
        if (second != 0)
            QVERIFY(h.server.setRefusing(false));
        // At 599 ms the call must still be waiting; the next millisecond makes it 600 and starts
        // the second try.
        h.scheduler().advance(ApiClient::retryDelayMs - 1);
        QVERIFY(!call.done());
        h.scheduler().advance(1);
        if (second == 2) {
            // The request has to reach the server in real time before the scheduler moves on, or
            // the time-out could fall before the try was under way.
            QVERIFY(h.server.waitForRequests(1));
            // The second try started exactly 600 ms after the first failed: its
            // time-out falls 10 s after that, not earlier.
            h.scheduler().advance(ApiClient::defaultTimeoutMs - 1);
            // One millisecond before the limit the call is still open, which shows that the second
            // try has its full time and does not share it with the first.
            QVERIFY(!call.done());
            h.scheduler().advance(1);
        }
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().failureText(), failure);
        QCOMPARE(h.server.requests().size(), requests);
        // The count stays at 1 after the second failure, so no third try was planned.
        QCOMPARE(log.linesContaining(kRetryLine).size(), 1);
        const QStringList notices = h.deliveredNotices();
        QCOMPARE(notices.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QCOMPARE(notices.first(), QStringLiteral("toast:") + call.value().failure->message());
    }

    // The session ends while a request waits for its second try: it never
    // goes out (with no token, or the next user's), and ends with the
    // session-expired outcome of its own session, which was already shown.
    void aRequestOfAnEndedSessionNeverGoesOut_data()
    {
        QTest::addColumn<bool>("anotherSignIn");
        QTest::newRow("a relogin cleared the session") << false;
        QTest::newRow("another user signed in") << true;
    }
    void aRequestOfAnEndedSessionNeverGoesOut()
    {
        QFETCH(bool, anotherSignIn);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.session.applyLogin(UserInfo::fromJson({{"user_id", 7}}), QStringLiteral("tok-old"));
        // Taken before the session changes, since both the failure and the notice must name this
        // generation and not the later one.
        const quint64 before = h.session.generation();
        // What this server answers a request without a valid token.
        h.server.setReply(QStringLiteral("/late"),
                          FakeReply::envelope(403, QStringLiteral("请先登录")));
        QVERIFY(h.server.setRefusing(true));

        Call call(outcomeOf(h.api->postVoid(QStringLiteral("/late"))));
        // Waits until the request is in its delay, so the session ends between the two tries and
        // not before the first.
        QTRY_COMPARE(log.linesContaining(kRetryLine).size(), 1);
        if (anotherSignIn)
            h.session.applyLogin(UserInfo::fromJson({{"user_id", 8}}), QStringLiteral("tok-new"));
        else
            h.session.clearSession();
        // The server accepts connections again before the delay ends. It would answer 403, which
        // gives a BusinessException, so the expected failure and the 0 requests show that the
        // client held the request back.
        QVERIFY(h.server.setRefusing(false));
        h.scheduler().advance(ApiClient::retryDelayMs);
        QTRY_VERIFY(call.done());

        QVERIFY(call.value().failure);
        QCOMPARE(call.value().failure->kindName(), QStringLiteral("SessionExpiredException"));
        QCOMPARE(call.value().failure->sessionGeneration(), std::optional(before));
        QCOMPARE(h.server.requests().size(), 0);
        // The notice carries the old generation, so whoever handles it can see that it does not
        // concern the session that is current now.
        QCOMPARE(h.deliveredNotices(),
                 QStringList{QStringLiteral("relogin:%1|%2")
                                 .arg(SessionExpiredException::defaultMessage())
                                 .arg(before)});
        QCOMPARE(log.linesContaining(QStringLiteral("[网络] POST /late 所属会话已结束，未发出"))
                     .size(),
                 1);
    }

    void aTimeOutIsNotRetried_data()
    {
        QTest::addColumn<qint64>("timeoutMs"); // 0 = the default
        QTest::newRow("default 10 s") << qint64(0);
        QTest::newRow("a longer time-out of one call") << qint64(30'000);
        QTest::newRow("a shorter time-out of one call") << qint64(4'000);
    }
    void aTimeOutIsNotRetried()
    {
        QFETCH(qint64, timeoutMs);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/slow"), FakeReply::ok().heldUntilReleased());
        // std::nullopt leaves the choice to the client, so the first row also checks the default
        // and not just a value passed in.
        const std::optional<qint64> given =
            timeoutMs > 0 ? std::optional<qint64>(timeoutMs) : std::nullopt;
        Call call(outcomeOf(
            h.api->postVoid(QStringLiteral("/slow"), QJsonObject{}, {.timeoutMs = given})));
        // The request must have arrived before the scheduler moves, so that the time-out falls
        // while the answer is awaited.
        QVERIFY(h.server.waitForRequests(1));

        // The limit is tested from both sides: with 4,000 ms the call is open at 3,999 and over at
        // 4,000. The longer row also shows that the default does not cut in at 10 s.
        const qint64 limit = given.value_or(ApiClient::defaultTimeoutMs);
        h.scheduler().advance(limit - 1);
        QVERIFY(!call.done());
        h.scheduler().advance(1);
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().failureText(),
                 QStringLiteral("NetworkUnavailableException(请求超时，请检查网络后重试)"));
        QCOMPARE(h.deliveredNotices(),
                 QStringList{QStringLiteral("toast:请求超时，请检查网络后重试")});

        // Nothing is tried again, however long we wait.
        h.scheduler().advance(60'000);
        // The late answer arrives after the call has ended. It must change nothing, and the minute
        // just passed is far longer than the retry delay, so a second try would have shown by now.
        h.server.releaseHeld();
        QCoreApplication::processEvents();
        QCOMPARE(h.server.requests().size(), 1);
        QVERIFY(log.linesContaining(kRetryLine).isEmpty());
    }

    // A reply body past the cap is cut off as it arrives (whether its length
    // is announced or it never ends): one line, the call fails as a cancelled
    // request, and the next call goes through.
    void anOverlongReplyIsCutOff_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // In this row the head already gives a length above the cap; in the next one only the
        // bytes that arrive can show it.
        QTest::newRow("200 MiB announced") << FakeReply::endless(200LL * 1024 * 1024);
        QTest::newRow("never ends") << FakeReply::endless();
    }
    void anOverlongReplyIsCutOff()
    {
        // The fake body has to run well past the cap. With a shorter one the reply could end by
        // itself, and the test would say nothing about cutting it off.
        static_assert(FakeReply::endlessBodyBytes > 2 * ApiClient::maxReplyBytes);
        QFETCH(FakeReply, reply);
        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/huge"), reply);
        h.server.setReply(QStringLiteral("/next"), FakeReply::ok(QJsonObject{{"n", 1}}));

        Call call(outcomeOf(h.api->postMap(QStringLiteral("/huge"), QJsonObject{})));
        // The bytes travel over real sockets and not on the fake scheduler, so this wait gets more
        // than the usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 20'000);
        QCOMPARE(call.value().failureText(),
                 QStringLiteral("UnknownApiException(请求失败，请稍后再试)"));
        QCOMPARE(log.linesContaining(QStringLiteral("的回复超过")),
                 QStringList{QStringLiteral("[网络] POST /huge 的回复超过 %1 字节，已中止")
                                 .arg(ApiClient::maxReplyBytes)});
        // Cutting off a reply is not a refused connection, so the request is not sent a second
        // time.
        QCOMPARE(h.server.requests().size(), 1);

        // The same client is used again, so a reply that was cut off must not block or spoil the
        // request after it.
        Call next(outcomeOf(h.api->postMap(QStringLiteral("/next"), QJsonObject{})));
        QTRY_VERIFY_WITH_TIMEOUT(next.done(), 20'000);
        QCOMPARE(next.value().value, QStringLiteral(R"({"n":1})"));
    }

    void reloginCarriesTheGenerationTheRequestStartedUnder_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("HTTP 401") << FakeReply::raw(401, "")
                                  << QStringLiteral("登录状态已过期，请重新登录");
        QTest::newRow("code -1") << FakeReply::envelope(-1, QStringLiteral("已在别处登录"))
                                 << QStringLiteral("已在别处登录");
    }
    void reloginCarriesTheGenerationTheRequestStartedUnder()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);

        Harness h;
        QVERIFY(h.start());
        h.session.applyLogin(UserInfo::fromJson({{"user_id", 7}}), QStringLiteral("tok-old"));
        const quint64 before = h.session.generation();
        // The answer is held, which leaves room to change the session while the request is on its
        // way.
        h.server.setReply(QStringLiteral("/late"), reply.heldUntilReleased());

        Call notifying(outcomeOf(h.api->postVoid(QStringLiteral("/late"))));
        // send posts no notice, so its failure can be reported by hand further down.
        Call silent(outcomeOf(h.api->send(QStringLiteral("/late"))));
        // Both requests must be out before the sign-in; one that started later would carry the new
        // generation.
        QVERIFY(h.server.waitForRequests(2));
        // A new sign-in while both requests are out.
        h.session.applyLogin(UserInfo::fromJson({{"user_id", 8}}), QStringLiteral("tok-new"));
        QVERIFY(h.session.generation() > before);
        QCOMPARE(h.server.releaseHeld(), 2);
        QTRY_VERIFY(notifying.done() && silent.done());

        // The expected text names the old generation although a newer one is current, so a late
        // answer cannot be taken for the end of the new session.
        const QString stale = QStringLiteral("relogin:%1|%2").arg(message).arg(before);
        QCOMPARE(h.deliveredNotices(), QStringList{stale});
        QCOMPARE(notifying.value().failure->sessionGeneration(), std::optional(before));

        // A caller that reports the failure of send later keeps its generation ...
        h.api->notifyError(*silent.value().failure);
        // ... and a failure no request raised takes the current one.
        h.api->notifyError(UnauthorizedException());
        h.api->notifyError(BusinessException(9, QStringLiteral("不行")));
        // The stale text stands twice: once from the notifying call and once from the failure of
        // send, reported by hand. The third entry shows the current generation because its
        // exception never belonged to a request, and a toast carries none.
        QCOMPARE(
            h.deliveredNotices(),
            (QStringList{
                stale, stale,
                QStringLiteral("relogin:登录状态已过期，请重新登录|%1").arg(h.session.generation()),
                QStringLiteral("toast:不行")}));
    }

    void uploadsSendTheFormWithProgress()
    {
        Harness h;
        QVERIFY(h.start());
        h.storeString(QStringLiteral("authToken"), QStringLiteral("tok"));
        h.server.setReply(ApiClient::uploadFilePath(),
                          FakeReply::ok(QJsonObject{{"msg_id", "m-1"}}));

        QTemporaryFile onDisk;
        QVERIFY(onDisk.open());
        // The file ends in a line break and two dashes, which look like the start of a part
        // boundary, so the parts must be split by the real boundary alone. The length is given as
        // 7 bytes.
        const QByteArray diskBytes = QByteArray(200'000, 'v') + QByteArray("\r\n--end", 7);
        QVERIFY(onDisk.write(diskBytes) == diskBytes.size());
        onDisk.flush();
        // The length of 10 is needed because the data ends in zero bytes, and a plain C string
        // would stop at the first of them.
        QByteArray memoryBytes("\x89PNG\r\n\x1a\n\0\0", 10);

        const QString message = QStringLiteral("{\"type\":\"image\",\"content\":\"图\"}");
        MultipartForm form;
        // One part of each kind goes into the form: a text field, bytes from memory and a file on
        // disk. The server must receive them in this order.
        form.addField(QStringLiteral("message"), message)
            .addBytes(QStringLiteral("file"), QStringLiteral("照片 \"1\".png"), memoryBytes,
                      "image/png")
            .addFile(QStringLiteral("video"), QStringLiteral("v.mp4"), onDisk.fileName(),
                     "video/mp4");
        // Declared before the call, because the callback writes into this list and the probe is
        // destroyed first.
        QList<QPair<qint64, qint64>> progress;
        Call call(outcomeOf(h.api->upload(form, [&progress](qint64 sent, qint64 total) {
            progress.append({sent, total});
        })));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().value, QStringLiteral("{\"msg_id\":\"m-1\"}"));

        const RecordedRequest& seen = h.server.requests().first();
        // The boundary differs from one form to the next, so only the text in front of it is
        // compared. It must also replace the JSON content type that other calls send.
        QVERIFY(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(seen.header("Authorization"), QByteArrayLiteral("tok"));
        QCOMPARE(seen.parts.size(), 3);
        QCOMPARE(seen.parts.at(0).name, QStringLiteral("message"));
        QCOMPARE(seen.parts.at(0).bytes, message.toUtf8());
        // A text field must have no file name at all, since a part with one, even an empty one, is
        // a file.
        QVERIFY(!seen.parts.at(0).fileName.has_value());
        QCOMPARE(seen.parts.at(1).name, QStringLiteral("file"));
        // A double quote would end the file name inside the part's header, so it is sent as %22;
        // the Chinese characters go as they are.
        QCOMPARE(seen.parts.at(1).fileName, std::optional(QStringLiteral("照片 %221%22.png")));
        QCOMPARE(seen.parts.at(1).contentType, QByteArrayLiteral("image/png"));
        QCOMPARE(seen.parts.at(1).bytes, memoryBytes);
        QCOMPARE(seen.parts.at(2).fileName, std::optional(QStringLiteral("v.mp4")));
        QCOMPARE(seen.parts.at(2).bytes, diskBytes);

        QVERIFY(!progress.isEmpty());
        // Qt's closing report of "0 of 0" is not passed on: a progress bar
        // would fall back to nothing at the end.
        QVERIFY(progress.last().second > diskBytes.size());
        // The last report says that everything was sent. Its total is larger than the file alone,
        // because it covers the other parts and the headers between them.
        QCOMPARE(progress.last().first, progress.last().second);
        // A progress bar needs two things: the sent count never falls, and the total stays the
        // same from the first report to the last.
        for (qsizetype i = 1; i < progress.size(); ++i) {
            QVERIFY(progress.at(i).first >= progress.at(i - 1).first);
            QCOMPARE(progress.at(i).second, progress.first().second);
        }
    }

    // The rows cover a business refusal, server trouble, a broken connection and a lost session,
    // so each kind of failure is seen to reach the user.
    void uploadsAlwaysNotify_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refusal") << FakeReply::envelope(413, QStringLiteral("文件过大"))
                                 << QStringLiteral("toast:文件过大");
        QTest::newRow("server down")
            << FakeReply::raw(503, "") << QStringLiteral("toast:服务器繁忙，请稍后再试");
        QTest::newRow("reset") << padded().resetAfter()
                               << QStringLiteral("toast:请求失败，请稍后再试");
        // No one signs in here, so the session is still at generation 0, and the notice says so.
        QTest::newRow("signed out")
            << FakeReply::raw(401, "") << QStringLiteral("relogin:登录状态已过期，请重新登录|0");
    }
    void uploadsAlwaysNotify()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, notice);

        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/common/upload/uploadEmoji"), reply);
        // The call is given no notify option, yet a notice must follow; another path than that of
        // upload is used, with the whole envelope as the result.
        Call call(outcomeOf(h.api->uploadEnvelope(
            QStringLiteral("/common/upload/uploadEmoji"),
            MultipartForm().addBytes(QStringLiteral("file"), QStringLiteral("e.gif"), "GIF89a"))));
        QTRY_VERIFY(call.done());
        QVERIFY(call.value().failure);
        QCOMPARE(h.deliveredNotices(), QStringList{notice});
    }

    void anUploadRetrySendsTheWholeFormAgain()
    {
        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/common/upload/uploadAvatar"), FakeReply::ok("u.png"));
        QVERIFY(h.server.setRefusing(true));
        // The size makes sure that a body sent only in part, or from where the first try stopped,
        // cannot pass the comparison below.
        const QByteArray image(50'000, 'p');
        Call call(outcomeOf(h.api->uploadEnvelope(
            QStringLiteral("/common/upload/uploadAvatar"),
            MultipartForm()
                .addField(QStringLiteral("ext"), QStringLiteral("png"))
                .addBytes(QStringLiteral("file"), QStringLiteral("a.png"), image, "image/png"))));
        // The first try has been refused by now, and the line must name the upload path, so it is
        // this request that waits.
        QTRY_COMPARE(log.linesContaining(kRetryLine).size(), 1);
        QVERIFY(log.linesContaining(kRetryLine).first().contains(u"/common/upload/uploadAvatar"));
        QVERIFY(h.server.setRefusing(false));
        h.scheduler().advance(ApiClient::retryDelayMs);
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().failureText(), QString());
        // The refused try never reached the server, so the one recorded request is the second, and
        // it must hold both parts in full.
        QCOMPARE(h.server.requests().size(), 1);
        const RecordedRequest& seen = h.server.requests().first();
        QCOMPARE(seen.parts.size(), 2);
        QCOMPARE(seen.parts.at(0).bytes, QByteArrayLiteral("png"));
        QCOMPARE(seen.parts.at(1).bytes, image);
    }

    void anUnreadableFileFailsBeforeAnyRequest()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setDefaultReply(FakeReply::ok());
        // Adding the file to the form does not fail; the error comes when the upload reads it.
        Call call(outcomeOf(h.api->upload(
            MultipartForm().addFile(QStringLiteral("file"), QStringLiteral("gone.jpg"),
                                    QStringLiteral("/nonexistent/folder/gone.jpg")))));
        QTRY_VERIFY(call.done());
        // This is a local error and not an answer of the network, so it is no ApiException and
        // posts no notice. Its text names the file, and the caller has to handle it.
        QVERIFY(!call.value().failure);
        QVERIFY(call.value().otherError.contains(u"gone.jpg"));
        QVERIFY(h.server.requests().isEmpty());
        QVERIFY(h.deliveredNotices().isEmpty());
    }

    void anUntrustedCertificateFailsBeforeAnyRequest()
    {
        QString why;
        const auto& certificate = testCertificate(&why);
        // A missing certificate is a failure and not a skip, so a machine without the tool cannot
        // pass this test unnoticed.
        if (!certificate)
            QFAIL(qPrintable("no test certificate (scripts/setup installs openssl): " + why));

        LogCapture log;
        Harness h;
        // TLS needs its own start, so Harness::start is not used and the client is made by hand
        // once the origin is known.
        QVERIFY(h.server.startTls(certificate->certificate, certificate->key));
        h.makeClient();
        h.storeString(QStringLiteral("authToken"), QStringLiteral("tok"));
        h.server.setDefaultReply(FakeReply::ok());

        Call call(outcomeOf(h.api->postMap(QStringLiteral("/common/pub/getSystemInfo"))));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.value().failureText(),
                 QStringLiteral("UnknownApiException(请求失败，请稍后再试)"));
        QCOMPARE(h.deliveredNotices(), QStringList{QStringLiteral("toast:请求失败，请稍后再试")});
        // The connection ends in the handshake, before a request or its token is sent. It is not
        // treated as a refused connection, so no second try follows.
        QVERIFY(h.server.requests().isEmpty());
        QVERIFY(log.linesContaining(kRetryLine).isEmpty());
    }

    void signInLeavesNoSecretInTheLog_data()
    {
        QTest::addColumn<bool>("protocolLog");
        QTest::newRow("protocol log off") << false;
        QTest::newRow("protocol log on") << true;
    }
    void signInLeavesNoSecretInTheLog()
    {
        QFETCH(bool, protocolLog);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        // Run with the protocol log on and off, since ordinary log lines must keep the values out
        // as well.
        h.api->protocolLog().setEnabled(protocolLog);
        // The values that must stay out of the log share one marker word, so a single search finds
        // a leak from the store, a body, a form, a reply or a query.
        h.storeString(QStringLiteral("authToken"), QStringLiteral("tok-SECRET-stored"));
        h.server.setReply(
            QStringLiteral("/common/Pub/login"),
            FakeReply::ok(QJsonObject{
                {"authToken", "tok-SECRET-reply"},
                {"userInfo", QJsonObject{{"user_id", 7}, {"realname", QStringLiteral("小明")}}}}));
        // The replies are a success, a business failure and a 401, because each takes another way
        // through the client and may log something different.
        h.server.setReply(QStringLiteral("/enterprise/im/editPassword"),
                          FakeReply::envelope(5, QStringLiteral("原密码错误")));
        h.server.setReply(QStringLiteral("/common/upload/uploadAvatar"), FakeReply::raw(401, ""));

        const QJsonObject signIn{{"account", "13800000000"},
                                 {"password", "pw-SECRET-1"},
                                 {"code", "SECRET-sms"},
                                 {"client_id", "c-1"},
                                 {"rememberMe", true}};
        Call login(outcomeOf(h.api->postMap(QStringLiteral("/common/Pub/login"), signIn)));
        QTRY_VERIFY(login.done());
        QCOMPARE(login.value().failureText(), QString());
        // The caller still gets the real token: hiding it concerns the log and must not touch the
        // value.
        QVERIFY(login.value().value.contains(u"tok-SECRET-reply"));

        Call edit(outcomeOf(h.api->postVoid(
            QStringLiteral("/enterprise/im/editPassword"),
            QJsonObject{{"password", "pw-SECRET-2"}, {"originalPassword", "pw-SECRET-3"}})));
        Call avatar(outcomeOf(h.api->uploadEnvelope(
            QStringLiteral("/common/upload/uploadAvatar"),
            MultipartForm()
                .addField(QStringLiteral("token"), QStringLiteral("tok-SECRET-form"))
                .addBytes(QStringLiteral("file"), QStringLiteral("a.png"), "png"))));
        // This path is refused, and a refusal is logged, so its query must be left out of that
        // line too.
        Call refused(
            outcomeOf(h.api->postVoid(QStringLiteral("https://evil.example/x?token=SECRET-q"))));
        QTRY_VERIFY(edit.done() && avatar.done() && refused.done());

        // These lines must be there when the protocol log is on. Without this check an empty log
        // would pass the search below and prove nothing.
        if (protocolLog) {
            QCOMPARE(log.linesContaining(QStringLiteral("POST /common/Pub/login")).size(), 1);
            QCOMPARE(log.linesContaining(QStringLiteral("200 /common/Pub/login")).size(), 1);
            QCOMPARE(log.linesContaining(QStringLiteral("POST(form) /common/upload/uploadAvatar"))
                         .size(),
                     1);
        } else {
            QVERIFY(log.linesContaining(QStringLiteral("/common/Pub/login")).isEmpty());
        }
        // The search covers the captured lines of all four calls, so it has to come after they
        // have ended.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(u"SECRET"), qPrintable(line));
    }

    void aClientDestroyedMidRequestEndsItsCallsQuietly()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(QStringLiteral("/held"), FakeReply::ok().heldUntilReleased());
        Call call(outcomeOf(h.api->postVoid(QStringLiteral("/held"))));
        // The request is out and unanswered, so the client is destroyed with a call still waiting
        // on it.
        QVERIFY(h.server.waitForRequests(1));

        // The waiting call must end by itself. Its error is OwnerGone and not an ApiException, so
        // it can be told apart from a network failure.
        h.api.reset();
        QTRY_VERIFY(call.done());
        QVERIFY(!call.value().failure);
        QCOMPARE(call.value().otherError, QString::fromUtf8(OwnerGone().what()));
        // Twice the time-out passes after the client is gone, so a timer it had left behind would
        // fire here; no notice may come of it.
        h.scheduler().advance(ApiClient::defaultTimeoutMs * 2);
        QVERIFY(h.deliveredNotices().isEmpty());
    }
};

// A QCoreApplication is enough: its event loop drives the sockets, and no window system is needed.
// The moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
