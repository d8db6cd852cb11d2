/*
 * Checks the music client from the bottom up: the reply parser alone, the client and API over a
 * local connection, then the repository's login and retry. A networked case builds a rig, scripts
 * the fake's replies, starts a task inside a TaskProbe and turns the event loop until it is done.
 * It then compares the task's outcome and what the fake server recorded. Replies are scripted
 * first because the tasks begin running as soon as they are made. Waits on repository calls also
 * pump the preference store, since a login writes its session there; direct API calls are waited
 * on without that.
 */
#include "core/net/api_exception.h"
#include "core/store/state_error.h"
#include "log_capture.h"
#include "melodeck_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

// Lets a FakeReply travel in a QVariant, which is how addColumn and QFETCH carry it from a data
// row to its test. The macro has to stand outside any namespace and before the type's first use as
// a column.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

// The expected texts are Chinese, so the literal's bytes are decoded as UTF-8; a Latin-1
// conversion would turn each character into several wrong ones.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The kind and message of what a task threw, "ok" when it did not.
template <typename T> QString outcome(const TaskProbe<T>& probe)
{
    // The error text has the form Kind(message), so one string comparison checks the exception's
    // type and its wording together.
    return probe.succeeded() ? s("ok") : probe.errorText();
}

// Flattens the three ways a reply can be read into one comparable string: "data [...]" for a
// value, "Business code message" for a business error and "Kind message" for the other API errors.
// The space form differs from the Kind(message) form that a probe reports.
QString kindOf(int status, const QByteArray& body)
{
    try {
        const QJsonValue data = MelodeckClient::parseReply(status, body);
        // QJsonDocument takes only an object or an array at the top, so the value is wrapped in an
        // array first. That is why a plain 5 is expected as "data [5]" and a missing value as
        // "data [null]".
        return s("data ") + QString::fromUtf8(QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact));
    } catch (const BusinessException& e) {
        // The code is printed as well, because rows check how a textual or unusable errorCode is
        // converted.
        return QStringLiteral("Business %1 ").arg(e.code()) + e.message();
    } catch (const ApiException& e) {
        return e.kindName() + u' ' + e.message();
    }
}

} // namespace

// Qt Test runs each private slot as a test, and runs the slot of the same name ending in _data
// first to fill its rows. A failing QVERIFY or QCOMPARE returns from the function it stands in, so
// later lines may rely on the earlier checks.
class TestMelodeckClient : public QObject {
    Q_OBJECT

private slots:
    // The rows pin the order of decisions: first the statuses that settle the matter alone, then
    // whether the body is a non-empty object, then the success flag, then signs of a lost session,
    // and last the general business error.
    void parseOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        const QString unreadable = s("UnknownApiException 曲匣返回了无法解析的内容");
        // The body would parse as a success, so only a status check made before reading it can
        // give this result. The 503 row works the same way.
        QTest::newRow("401 before the body") << 401 << QByteArray(R"({"success":true,"data":1})")
                                             << s("UnauthorizedException 曲匣登录状态已失效");
        QTest::newRow("503 body unread") << 503 << QByteArray(R"({"success":true,"data":1})")
                                         << s("ServerException 服务器繁忙，请稍后再试");
        QTest::newRow("empty body") << 200 << QByteArray() << unreadable;
        QTest::newRow("empty object") << 200 << QByteArray("{}") << unreadable;
        QTest::newRow("array") << 200 << QByteArray("[1]") << unreadable;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << unreadable;
        // The flag is read loosely: the text "1" counts as true here, and the number 0 counts as
        // false in the last row.
        QTest::newRow("success as text 1") << 200 << QByteArray(R"({"success":"1","data":5})")
                                           << s("data [5]");
        QTest::newRow("success without data") << 200 << QByteArray(R"({"success":true})")
                                              << s("data [null]");
        // Unlike 401 and 503, a 404 does not decide the outcome; a readable envelope still yields
        // its data.
        QTest::newRow("404 with an envelope") << 404 << QByteArray(R"({"success":true,"data":"x"})")
                                              << s("data [\"x\"]");
        // A numeric 401 inside the envelope means a lost session even under HTTP 200, and the
        // missing message is replaced by the general one.
        QTest::newRow("code 401 as number, no message")
            << 200 << QByteArray(R"({"success":false,"errorCode":401})")
            << s("UnauthorizedException 曲匣请求失败");
        // The code "E1" says nothing about the session, so the wording of the message alone makes
        // this an unauthorized error. The next row does the same with another word and no code at
        // all.
        QTest::newRow("message about sign-in")
            << 200 << QByteArray(R"({"success":false,"errorCode":"E1","errorMessage":"请先登录"})")
            << s("UnauthorizedException 请先登录");
        QTest::newRow("message about auth")
            << 200 << QByteArray(R"({"success":false,"errorMessage":"认证过期"})")
            << s("UnauthorizedException 认证过期");
        // A code that is not a number becomes -1, while the service's message is kept.
        QTest::newRow("business, code not numeric")
            << 200 << QByteArray(R"({"success":false,"errorCode":"E1","errorMessage":"boom"})")
            << s("Business -1 boom");
        // The text "7" is converted to the number 7, and an empty message gets the same
        // replacement as a missing one.
        QTest::newRow("business numeric code, empty message")
            << 200 << QByteArray(R"({"success":0,"errorCode":"7","errorMessage":""})")
            << s("Business 7 曲匣请求失败");
    }
    void parseOrder()
    {
        // QFETCH looks columns up by variable name and type, so these three must match the names
        // and types given to addColumn.
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        QCOMPARE(kindOf(status, body), result);
    }

    // The backend is open but the store's init() is never run, and that alone must make the
    // client's constructor throw. A client can therefore not exist over a store whose session has
    // not been loaded.
    void theClientNeedsAnOpenStore()
    {
        PreferenceFixture prefs;
        prefs.openBackend();
        MelodeckStore store(prefs.backend(), prefs.clock);
        // Caught by hand because the message is checked too: it tells the developer which call is
        // missing at start-up.
        try {
            MelodeckClient client(store, prefs.scheduler, s("http://127.0.0.1:1"));
            QFAIL("made a client over a closed store");
        } catch (const StateError& e) {
            QCOMPARE(e.message(),
                     s("MelodeckStore 尚未初始化：请在 main() 中先 await MelodeckStore.init()"));
        }
    }

    // Repeats some of the parser's verdicts over a real connection and adds the one it cannot see,
    // a connection closed without a reply. Expected texts use the Kind(message) form.
    void transportFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("503") << FakeReply::raw(503, "busy")
                             << s("ServerException(服务器繁忙，请稍后再试)");
        QTest::newRow("401 status") << FakeReply::raw(401, "no")
                                    << s("UnauthorizedException(曲匣登录状态已失效)");
        QTest::newRow("closed at once") << FakeReply::closeAtOnce()
                                        << s("NetworkUnavailableException(当前网络不可用，请检查网络设置)");
        QTest::newRow("garbage") << FakeMelodeckService::garbage()
                                 << s("UnknownApiException(曲匣返回了无法解析的内容)");
        QTest::newRow("a list where the envelope belongs")
            << FakeReply::json(QJsonArray{1, 2}) << s("UnknownApiException(曲匣返回了无法解析的内容)");
    }
    void transportFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        MelodeckRig rig;
        // The network stack resends a request whose connection closed before
        // any answer, so the fault stands for the next few requests.
        rig.service.script(s("/v1/music/detail"), {reply, reply, reply, reply});
        // songDetail passes errors on to its caller, whereas searchSongs turns the same closed
        // connection into an empty result, so the client's own exception can be read here.
        TaskProbe<MelodeckSong> probe(rig.api->songDetail(1));
        QTRY_VERIFY(probe.done());
        QCOMPARE(outcome(probe), error);
    }

    // The limit is 12,000 ms of the client's fake time: at 11,999 the call must still be open, and
    // one more millisecond ends it.
    void aSilentServiceTimesOutOnTheClientsClock()
    {
        MelodeckRig rig;
        // The reply is prepared but never released, so the request arrives and then nothing more
        // happens on the connection.
        rig.service.script(s("/v1/music/detail"), {FakeMelodeckService::success(1).heldUntilReleased()});
        TaskProbe<MelodeckSong> probe(rig.api->songDetail(1));
        // Fake time may move only once the request has arrived; otherwise the advance could pass
        // before the wait being measured has begun.
        QVERIFY(rig.server.waitForRequests(1));
        rig.netScheduler.advance(11'999);
        // Gives a time-out that fired too early the chance to reach the probe. Without this turn
        // of the event loop the next check could pass although the call had already been given up.
        QCoreApplication::processEvents();
        QVERIFY(!probe.done());
        rig.netScheduler.advance(1);
        QTRY_VERIFY(probe.done());
        QCOMPARE(outcome(probe), s("NetworkUnavailableException(请求超时，请检查网络后重试)"));
    }

    // Every operation's method, path, query and body; nothing else is sent.
    void endpoints()
    {
        MelodeckRig rig;
        MelodeckApi& api = *rig.api;
        MelodeckSong song;
        // Apart from the id the song keeps its defaults, so the play reports show which of its
        // fields are sent.
        song.id = 9;
        // One API call and the request it must cause. An empty body here is itself an expectation:
        // the request must then carry no body.
        struct Case {
            std::function<QCoro::Task<>()> run;
            QByteArray method;
            QString path;
            QString query;
            QJsonObject body;
        };
        // The API calls return tasks of different result types; this wraps them into one type so
        // that they fit in a single list. The result is dropped, but an exception still comes out
        // of the wrapper. The inner lambda is a coroutine that reads its capture from the closure
        // object, so that object must outlive the running task; the list of cases keeps it alive
        // through the loop.
        const auto q = [](auto task) {
            return [task]() -> QCoro::Task<> { co_await task(); };
        };
        // Calls that take an anonymous id appear twice, because an empty id must leave the field
        // out instead of sending it blank. Queries are compared as text, so the order of their
        // parameters counts too, as do the default page number and sizes.
        const QList<Case> cases{
            {q([&] { return api.anonymousLogin(s("anon"), s("dev")); }), "POST",
             s("/v1/account/anonymous/login"), QString(),
             QJsonObject{{s("anonymousId"), s("anon")}, {s("deviceId"), s("dev")},
                         {s("deviceType"), s("android")}, {s("appVersion"), s("1.0.0")},
                         {s("loginType"), 0}, {s("loginStatus"), 1}}},
            {q([&] { return api.lyricUrl(5); }), "GET", s("/v1/music/lyric"), s("songId=5"), {}},
            {q([&] { return api.reportPlay(song, s("anon")); }), "POST", s("/v1/music/play"),
             s("songId=9&anonymousId=anon"), {}},
            {q([&] { return api.reportPlay(song, QString()); }), "POST", s("/v1/music/play"),
             s("songId=9"), {}},
            {q([&] { return api.reportPlayTime(s("anon"), 31, song); }), "POST",
             s("/v1/music/play_time"), QString(),
             QJsonObject{{s("songId"), 9}, {s("time"), 31}, {s("anonymousId"), s("anon")}}},
            {q([&] { return api.reportPlayTime(QString(), 31, song); }), "POST",
             s("/v1/music/play_time"), QString(), QJsonObject{{s("songId"), 9}, {s("time"), 31}}},
            {q([&] { return api.homeBanners(); }), "GET", s("/v1/music/banner"), QString(), {}},
            {q([&] { return api.homeHot(); }), "GET", s("/v1/homepage/hot/songs"), QString(), {}},
            {q([&] { return api.homeSheets(); }), "GET", s("/v1/homepage/recommend/songSheet"),
             QString(), {}},
            {q([&] { return api.homeSingers(); }), "GET", s("/v1/homepage/recommend/singer"),
             QString(), {}},
            {q([&] { return api.sheetSongs(3); }), "GET", s("/v1/song-sheet/songList"),
             s("songSheetId=3&pageNum=1&pageSize=50"), {}},
            {q([&] { return api.sheetDetail(3); }), "GET", s("/v1/song-sheet/detail"),
             s("songSheetId=3"), {}},
            {q([&] { return api.singerAlbums(4); }), "GET", s("/v1/singer/album/list"),
             s("singerId=4"), {}},
            {q([&] { return api.singerSongs(4); }), "GET", s("/v1/singer/song/list"),
             s("singerId=4&pageNum=1&pageSize=30"), {}},
            {q([&] { return api.singerDetail(4); }), "GET", s("/v1/singer/detail"), s("singerId=4"), {}},
            {q([&] { return api.albumDetail(6); }), "GET", s("/v1/Album/detail"), s("albumId=6"), {}},
            {q([&] { return api.songDetail(7); }), "GET", s("/v1/music/detail"), s("songId=7"), {}},
            {q([&] { return api.searchSongs(s("k")); }), "GET", s("/v1/search/music"),
             s("keyword=k&pageNum=1&pageSize=30"), {}},
            {q([&] { return api.searchSingers(s("k")); }), "GET", s("/v1/search/singer"),
             s("keyword=k&pageNum=1&pageSize=30"), {}},
            {q([&] { return api.searchSheets(s("k")); }), "GET", s("/v1/search/song-sheet"),
             s("keyword=k&pageNum=1&pageSize=30"), {}},
            {q([&] { return api.suggest(s("k")); }), "GET", s("/v1/search/associate"),
             s("keyword=k"), {}},
        };
        for (const Case& c : cases) {
            // The records are emptied for each case, so the count below belongs to this call
            // alone.
            rig.server.clearRecords();
            TaskProbe<> probe(c.run());
            QTRY_VERIFY(probe.done());
            QVERIFY2(probe.succeeded(), qPrintable(c.path + u' ' + probe.errorText()));
            // Exactly one request means that a direct API call neither logs in beforehand nor
            // tries again.
            QCOMPARE(rig.server.requests().size(), 1);
            const RecordedRequest& r = rig.server.requests().first();
            QCOMPARE(r.method, c.method);
            QCOMPARE(r.path, c.path);
            QCOMPARE(r.query.toString(), c.query);
            // jsonObject() is compared only when a body is expected; for the rest the raw bytes
            // must be empty, which an empty JSON object would not be.
            if (c.body.isEmpty())
                QVERIFY2(r.body.isEmpty(), qPrintable(c.path));
            else
                QCOMPARE(r.jsonObject(), c.body);
            // The login is the first case in the list, yet the requests after it must also lack
            // these headers: calling the API's login directly does not start a session.
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(!r.hasHeader("token"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
    }

    // Here daily and absolute say whether those lists hold a song, and newFails makes the list
    // between them answer 500. A firstSong of 0 stands for an empty result, and paths is the exact
    // sequence of requests.
    void homeDailyFallsBackToTheTopLists_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::addColumn<bool>("newFails");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("fromTop");
        QTest::addColumn<qint64>("firstSong");
        QTest::addColumn<QStringList>("paths");
        const QString d = s("/v1/homepage/daily/songs");
        const QString n = s("/v1/homepage/top/new/song");
        const QString a = s("/v1/homepage/top/absolute/song");
        // The new list holds a song in this row too, but it must not be asked once the daily list
        // has answered with one.
        QTest::newRow("daily") << true << false << true << false << 1LL << QStringList{d};
        QTest::newRow("new") << false << false << true << true << 2LL << QStringList{d, n};
        QTest::newRow("new fails, absolute")
            << false << true << true << true << 3LL << QStringList{d, n, a};
        // Even with nothing found the call succeeds, and fromTop stays true because the top lists
        // were the last resort.
        QTest::newRow("nothing anywhere")
            << false << true << false << true << 0LL << QStringList{d, n, a};
    }
    void homeDailyFallsBackToTheTopLists()
    {
        QFETCH(bool, daily);
        QFETCH(bool, newFails);
        QFETCH(bool, absolute);
        QFETCH(bool, fromTop);
        QFETCH(qint64, firstSong);
        QFETCH(QStringList, paths);
        MelodeckRig rig;
        // Each source gets its own song: 1 in the daily list, 2 in the new one, 3 in the absolute
        // one. The id of the first song therefore tells which list was used.
        for (qint64 id : {1, 2, 3})
            rig.service.addSong(QJsonObject{{s("songId"), id}});
        if (daily)
            rig.service.setDaily({1});
        // Filled in every row, so in the failing rows it is the scripted 500, not an empty list,
        // that sends the call onward.
        rig.service.setTop(s("new"), {2});
        if (newFails)
            rig.service.script(s("/v1/homepage/top/new/song"), {FakeReply::raw(500, "")});
        if (absolute)
            rig.service.setTop(s("absolute"), {3});
        TaskProbe<MelodeckDaily> probe(rig.api->homeDaily());
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value().fromTop, fromTop);
        // first() must not be called on an empty list, so emptiness is mapped to 0, an id none of
        // the songs has.
        QCOMPARE(probe.value().songs.isEmpty() ? 0 : probe.value().songs.first().id, firstSong);
        QStringList asked;
        for (const auto& r : rig.server.requests())
            asked.append(r.path);
        QCOMPARE(asked, paths);
        // The daily row never reaches this list, so its query can be checked only in the others.
        const auto top = rig.server.requestsTo(s("/v1/homepage/top/new/song"));
        if (!top.isEmpty())
            QCOMPARE(top.first().query.toString(), s("pageNum=1&pageSize=30&userId=0"));
    }

    // Search and suggestions are extras on a page: a failure or an unexpected shape becomes an
    // empty answer instead of an exception.
    void softOperationsAnswerEmptyOnFailure()
    {
        MelodeckRig rig;
        // Four closed connections outlast the resends of the network stack, so that no later
        // attempt meets a working service.
        rig.service.script(s("/v1/search/music"), QList<FakeReply>(4, FakeReply::closeAtOnce()));
        TaskProbe<MelodeckSearchResult> search(rig.api->searchSongs(s("k")));
        QTRY_VERIFY(search.done());
        QVERIFY(search.succeeded());
        QCOMPARE(search.value(), MelodeckSearchResult{});
        // The entries are a number and a text; the number is turned into "1" and not dropped.
        rig.service.script(s("/v1/search/associate"), {FakeMelodeckService::success(QJsonArray{1, s("b")})});
        TaskProbe<QStringList> suggest(rig.api->suggest(s("k")));
        QTRY_VERIFY(suggest.done());
        QCOMPARE(suggest.value(), (QStringList{s("1"), s("b")}));
        // An object where a list belongs gives no suggestions at all; its keys and values are not
        // used.
        rig.service.script(s("/v1/search/associate"), {FakeMelodeckService::success(QJsonObject{{s("a"), 1}})});
        TaskProbe<QStringList> objectSuggest(rig.api->suggest(s("k")));
        QTRY_VERIFY(objectSuggest.done());
        QVERIFY(objectSuggest.value().isEmpty());
        // No such song was added to the fake, and the call answers with a default song, so callers
        // recognise an unknown one by its empty fields.
        TaskProbe<MelodeckSong> unknown(rig.api->songDetail(404));
        QTRY_VERIFY(unknown.done());
        QCOMPARE(unknown.value(), MelodeckSong{});
    }

    // The id comes from the token's second part, and 0 means that none could be read. logLines
    // separates a part that cannot be decoded or parsed, which is logged once, from one that is
    // merely without an id, which is not.
    void memberIdOfToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("logLines");
        QTest::newRow("jwt") << FakeMelodeckService::tokenFor(77) << 77LL << 0;
        // Builds a token part as a JWT carries it: URL-safe base64 without the trailing equals
        // signs.
        const auto part = [](const char* json) {
            return QString::fromLatin1(QByteArray(json).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::newRow("id as text") << s("h.") + part(R"({"id":"12"})") << 12LL << 0;
        // The JSON is 8 bytes long, which makes 11 base64 characters; one equals sign must be
        // added to reach the 12 that a strict decoder expects.
        QTest::newRow("padding restored") << s("h.") + part(R"({"id":1})") + s(".x") << 1LL << 0;
        // Without a dot there is no second part to decode, so this counts as a token without an id
        // and not as an error.
        QTest::newRow("no dot") << s("opaque") << 0LL << 0;
        QTest::newRow("not base64") << s("h.@@@.s") << 0LL << 1;
        QTest::newRow("not json") << s("h.") + part("hello") << 0LL << 1;
        QTest::newRow("a list") << s("h.") + part("[1]") << 0LL << 0;
        QTest::newRow("no id") << s("h.") + part(R"({"sub":"x"})") << 0LL << 0;
    }
    void memberIdOfToken()
    {
        QFETCH(QString, token);
        QFETCH(qint64, id);
        QFETCH(int, logLines);
        // Must exist before the call, since it can hold only the lines written during its
        // lifetime.
        LogCapture log;
        QCOMPARE(MelodeckRepository::memberIdOfToken(token), id);
        QCOMPARE(log.linesContaining(s("[曲匣] token 解析失败：")).size(), logLines);
        // The line about the failure may name the reason but must not quote the token itself.
        for (const QString& line : log.lines())
            QVERIFY(!line.contains(token));
    }

    // A refused session logs in again once and retries once.
    void anInvalidatedSessionIsRenewedOnce()
    {
        MelodeckRig rig;
        rig.service.addSong(QJsonObject{{s("songId"), 5}, {s("songName"), s("five")}});
        LogCapture log;
        TaskProbe<MelodeckSong> first(rig.repository->songDetail(5));
        // QTRY_VERIFY evaluates its expression again on each poll, so the comma pumps the store's
        // writes every time before the probe is asked. The extra parentheses keep the macro from
        // taking the comma as an argument separator.
        QTRY_VERIFY((rig.pump(), first.done()));
        QVERIFY2(first.succeeded(), qPrintable(first.errorText()));
        QCOMPARE(rig.service.loginCount(), 1);
        // Kept because the renewal replaces it, and both tokens are looked for in the log at the
        // end.
        const QString firstToken = rig.service.lastToken();
        QCOMPARE(rig.store->token(), std::optional<QString>(firstToken));

        rig.service.invalidateSession();
        TaskProbe<MelodeckSong> second(rig.repository->songDetail(5));
        QTRY_VERIFY((rig.pump(), second.done()));
        QVERIFY2(second.succeeded(), qPrintable(second.errorText()));
        QCOMPARE(second.value().name, s("five"));
        QCOMPARE(rig.service.loginCount(), 2);
        // One request from the first call, then the refused one and its repetition from the
        // second: 1 + 2 = 3.
        QCOMPARE(rig.server.requestsTo(s("/v1/music/detail")).size(), 3);
        QCOMPARE(rig.store->token(), std::optional<QString>(rig.service.lastToken()));
        QCOMPARE(log.linesContaining(s("[曲匣] 会话失效，重新匿名登录后重试")).size(), 1);
        const auto login = rig.server.requestsTo(FakeMelodeckService::loginPath()).last();
        // The renewal sends the stored anonymous id under both names, so the service sees the same
        // visitor as before.
        QCOMPARE(login.jsonObject().value(s("anonymousId")).toString(), rig.store->anonymousId());
        QCOMPARE(login.jsonObject().value(s("deviceId")).toString(), rig.store->anonymousId());
        // The tokens are secrets: never in a log line.
        for (const QString& line : log.lines()) {
            QVERIFY(!line.contains(firstToken));
            QVERIFY(!line.contains(rig.service.lastToken()));
        }
    }

    // With true the fake refuses the renewed session as well. The sequence is login, refusal,
    // login, refusal, and then the service's own error goes to the caller; a further round would
    // loop for as long as the service refuses.
    void aSessionRefusedAgainReachesTheCaller()
    {
        MelodeckRig rig;
        rig.service.invalidateSession(true);
        TaskProbe<MelodeckSong> probe(rig.repository->songDetail(5));
        QTRY_VERIFY((rig.pump(), probe.done()));
        QCOMPARE(outcome(probe), s("UnauthorizedException(token invalid)"));
        QCOMPARE(rig.service.loginCount(), 2);
        QCOMPARE(rig.server.requestsTo(s("/v1/music/detail")).size(), 2);
    }

    // A success envelope with an empty token counts as a failed login, while a business error from
    // the login keeps its own code and message.
    void aFailedLoginFailsTheRequestAndStoresNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty token") << FakeMelodeckService::success(QString())
                                     << s("UnknownApiException(曲匣登录失败)");
        QTest::newRow("business") << FakeMelodeckService::failure(9, s("no"))
                                  << s("BusinessException(9, no)");
    }
    void aFailedLoginFailsTheRequestAndStoresNothing()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        MelodeckRig rig;
        rig.service.scriptLogin({reply});
        TaskProbe<MelodeckSong> probe(rig.repository->songDetail(5));
        QTRY_VERIFY((rig.pump(), probe.done()));
        QCOMPARE(outcome(probe), error);
        // Nothing may be left behind that a later call could take for a session, and the song
        // itself must not have been requested without one.
        QVERIFY(!rig.store->hasSession());
        QVERIFY(rig.server.requestsTo(s("/v1/music/detail")).isEmpty());
    }

    // Two guarded calls on a fresh install share one login and both succeed.
    void concurrentCallsLogInOnce()
    {
        MelodeckRig rig;
        rig.service.addSong(QJsonObject{{s("songId"), 1}});
        rig.service.addSong(QJsonObject{{s("songId"), 2}});
        TaskProbe<MelodeckSong> a(rig.repository->songDetail(1));
        // Started before the event loop turns, so the first call's login is still unanswered; the
        // second has to wait for that login instead of sending its own.
        TaskProbe<MelodeckSong> b(rig.repository->songDetail(2));
        QTRY_VERIFY((rig.pump(), a.done() && b.done()));
        QVERIFY(a.succeeded() && b.succeeded());
        QCOMPARE(a.value().id, 1);
        QCOMPARE(b.value().id, 2);
        QCOMPARE(rig.service.loginCount(), 1);
        QCOMPARE(rig.store->token(), std::optional<QString>(rig.service.lastToken()));
        // The member id belonging to the new token is kept beside it, as text and not as a number.
        QCOMPARE(rig.prefs.fileObject().value(s("melodeck.memberId")).toString(), s("1001"));
    }
};

// A QCoreApplication is enough for the event loop and the network, so no display is needed. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMelodeckClient)
#include "tst_melodeck_client.moc"
