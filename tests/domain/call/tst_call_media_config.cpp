#include "core/model/chat_info.h"
#include "domain/call/call_media_config.h"
#include "domain/call/turn_credential_service.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <coroutine>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tessaro::BuiltInStun;
using tessaro::CallMediaConfig;
using tessaro::ChatInfo;
using tessaro::TurnCredentialService;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

QJsonValue json(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A credentials request that the test answers or fails by hand.
class ManualFetch {
public:
    struct Call {
        bool done = false;
        QJsonValue reply;
        bool fail = false;
        std::coroutine_handle<> waiter;
    };

    TurnCredentialService::Fetch fetch()
    {
        return [this]() -> QCoro::Task<QJsonValue> {
            auto call = std::make_shared<Call>();
            calls_.append(call);
            co_await Awaiter{call};
            if (call->fail)
                throw std::runtime_error("connection refused");
            co_return call->reply;
        };
    }

    [[nodiscard]] int count() const { return int(calls_.size()); }

    void answer(const QJsonValue& reply) { finish(reply, false); }
    void fail() { finish({}, true); }

private:
    struct Awaiter {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->done; }
        void await_suspend(std::coroutine_handle<> h) { call->waiter = h; }
        void await_resume() const noexcept {}
    };

    void finish(const QJsonValue& reply, bool fail)
    {
        const auto call = calls_.last();
        call->reply = reply;
        call->fail = fail;
        call->done = true;
        if (auto h = std::exchange(call->waiter, nullptr))
            h.resume();
    }

    QList<std::shared_ptr<Call>> calls_;
};

void addWallClockSteps()
{
    QTest::addColumn<qint64>("wallSetByMs");
    QTest::newRow("wall clock left alone") << qint64(0);
    QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
    QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
}

const QString kTurnReply =
    uR"({"iceServers":[{"urls":["turn:relay.test:3478?transport=udp"],"username":"1700:u","credential":"s3cret/+="}],"expiresIn":600})"_s;

} // namespace

class TestCallMediaConfig : public QObject {
    Q_OBJECT

private slots:
    void normalizeIceUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::newRow("blank") << u"  "_s << QString();
        QTest::newRow("stun kept") << u" stun:a.test:3478 "_s << u"stun:a.test:3478"_s;
        QTest::newRow("capital scheme kept") << u"TURN:a.test"_s << u"TURN:a.test"_s;
        QTest::newRow("stuns kept") << u"stuns:a.test"_s << u"stuns:a.test"_s;
        QTest::newRow("turn@") << u"turn@a.test:3478"_s << u"turn:a.test:3478"_s;
        QTest::newRow("turns@ any case") << u"TURNS@a.test"_s << u"turns:a.test"_s;
        QTest::newRow("bare host") << u"a.test:3478"_s << u"stun:a.test:3478"_s;
        QTest::newRow("bare turn host") << u"turnhost.test"_s << u"stun:turnhost.test"_s;
    }

    void normalizeIceUrl()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QCOMPARE(CallMediaConfig::normalizeIceUrl(text), url);
    }

    void iceServers_data()
    {
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("servers");
        QTest::newRow("three site URLs")
            << u"a.test:3478, turn@b.test turns@c.test"_s << QString() << QString()
            << QStringList{u"stun:p.test"_s} << u"stun:f.test"_s
            << uR"([{"urls":["stun:p.test"]},{"urls":["stun:a.test:3478","turn:b.test","turns:c.test"]}])"_s;
        QTest::newRow("fallback with a password only")
            << u" , "_s << QString() << u"pw"_s << QStringList() << u"stun:f.test"_s
            << uR"([{"credential":"pw","urls":["stun:f.test"],"username":""}])"_s;
        QTest::newRow("nothing built in, nothing on the site")
            << QString() << u"u"_s << QString() << QStringList() << QString() << u"[]"_s;
    }

    void iceServers()
    {
        QFETCH(QString, stun);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QStringList, head);
        QFETCH(QString, fallback);
        QFETCH(QString, servers);
        ChatInfo info;
        info.stun = stun;
        info.stunUser = user;
        info.stunPass = pass;
        QCOMPARE(compact(CallMediaConfig::iceServers(info, BuiltInStun{head, fallback})), servers);
    }

    void constraints()
    {
        QCOMPARE(CallMediaConfig::sdpConstraints(true),
                 json(uR"({"mandatory":{"OfferToReceiveAudio":true,"OfferToReceiveVideo":true},"optional":[]})"_s)
                     .toObject());
        QCOMPARE(CallMediaConfig::publishSdpConstraints(),
                 json(uR"({"mandatory":{"OfferToReceiveAudio":false,"OfferToReceiveVideo":false},"optional":[]})"_s)
                     .toObject());
        QCOMPARE(CallMediaConfig::localMediaConstraints(false), json(uR"({"audio":true})"_s).toObject());
        QCOMPARE(CallMediaConfig::localMediaConstraints(true),
                 json(uR"({"audio":true,"video":{"facingMode":"user"}})"_s).toObject());
    }

    void parseTurnIceServers_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("servers");
        QTest::newRow("one URL as text, account kept")
            << uR"({"iceServers":[{"urls":"turn:r.test:3478","username":"u","credential":"c"}]})"_s
            << uR"([{"credential":"c","urls":["turn:r.test:3478"],"username":"u"}])"_s;
        QTest::newRow("a list reply")
            << uR"([{"urls":["turn:r.test"]}])"_s << uR"([{"urls":["turn:r.test"]}])"_s;
        QTest::newRow("port 53 with a query dropped, entry gone")
            << uR"({"iceServers":[{"urls":["turn:r.test:53?transport=udp"]}]})"_s << u"[]"_s;
        QTest::newRow("duplicates, non-text and empty URLs")
            << uR"({"iceServers":[{"urls":["turn:r.test","turn:r.test",3478,"",null],"username":""}]})"_s
            << uR"([{"urls":["turn:r.test","stun:3478"]}])"_s;
        QTest::newRow("iceServers not a list") << uR"({"iceServers":{"urls":"turn:r.test"}})"_s
                                               << u"[]"_s;
        QTest::newRow("entries that are not maps") << uR"({"iceServers":["turn:r.test",1]})"_s
                                                   << u"[]"_s;
    }

    void parseTurnIceServers()
    {
        QFETCH(QString, reply);
        QFETCH(QString, servers);
        QCOMPARE(compact(tessaro::parseTurnIceServers(json(reply))), servers);
    }

    void sdpDirectionsAndCandidateFields()
    {
        QCOMPARE(tessaro::describeSdpDirections(
                     u"v=0\r\na=sendonly\r\nm=audio 9 UDP\r\na=sendrecv\r\nm=video 9 UDP\r\na=mid:1\r\n"_s),
                 u"2 条：audio/sendrecv, video/?"_s);
        QCOMPARE(tessaro::describeSdpDirections(QString()), u"（空 SDP）"_s);
        QCOMPARE(tessaro::describeSdpDirections(u"v=0\na=recvonly"_s), u"认不出（没有 m= 行）"_s);
        QCOMPARE(tessaro::describeSdpDirections(u"m=\na=inactive"_s), u"1 条：/inactive"_s);

        const QJsonObject picked = tessaro::pickIceCandidateFields(
            {{u"sdpMid"_s, u"0"_s}, {u"candidate"_s, u"c"_s}, {u"other"_s, 1}});
        QCOMPARE(picked, (QJsonObject{{u"candidate"_s, u"c"_s}, {u"sdpMid"_s, u"0"_s}}));
    }

    void webrtcbinTakesOneStunServerAndEncodedTurnAccounts()
    {
        LogCapture log;
        const auto servers = json(uR"([
            {"urls":["stuns:s.test","stun:one.test:3478?x=1","stun:two.test"]},
            {"urls":["turn:r.test:3478?transport=udp","TURNS:r.test:5349"],
             "username":"1700:alice","credential":"p@ss/w:rd"}])"_s).toArray();
        const auto mapped = tessaro::webrtcbinIceServersOf(servers);
        QCOMPARE(mapped.stunServer, u"stun://one.test:3478"_s);
        QCOMPARE(mapped.turnServers,
                 (QStringList{u"turn://1700%3Aalice:p%40ss%2Fw%3Ard@r.test:3478?transport=udp"_s,
                              u"turns://1700%3Aalice:p%40ss%2Fw%3Ard@r.test:5349"_s}));
        QCOMPARE(log.linesContaining(u"stuns:s.test"_s).size(), 1);
        QCOMPARE(log.linesContaining(u"stun:two.test"_s).size(), 1);
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(u"alice"_s) && !line.contains(u"p@ss"_s), qPrintable(line));
        }
    }

    void turnCacheLife_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<qint64>("lifeMs");
        QTest::newRow("600 s") << uR"({"expiresIn":600})"_s << qint64(480'000);
        QTest::newRow("20 s") << uR"({"expiresIn":20})"_s << qint64(30'000);
        QTest::newRow("0") << uR"({"expiresIn":0})"_s << qint64(1'800'000);
        QTest::newRow("negative") << uR"({"expiresIn":-5})"_s << qint64(1'800'000);
        QTest::newRow("text") << uR"({"expiresIn":"600"})"_s << qint64(480'000);
        QTest::newRow("missing") << uR"({})"_s << qint64(1'800'000);
        QTest::newRow("a list reply") << u"[]"_s << qint64(1'800'000);
    }

    void turnCacheLife()
    {
        QFETCH(QString, reply);
        QFETCH(qint64, lifeMs);
        QCOMPARE(TurnCredentialService::cacheLifeMsOf(json(reply)), lifeMs);
    }

    // The cache's life and the back-off are lengths of time: the wall clock
    // set an hour either way right after the answer changes neither.
    void turnListIsCachedUntilItsExpiry_data() { addWallClockSteps(); }
    void turnListIsCachedUntilItsExpiry()
    {
        QFETCH(qint64, wallSetByMs);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        ManualFetch fetch;
        TurnCredentialService service(fetch.fetch(), clock, scheduler);

        TaskProbe<QJsonArray> first(service.iceServers());
        TaskProbe<QJsonArray> second(service.iceServers());
        QCOMPARE(fetch.count(), 1);
        LogCapture log;
        fetch.answer(json(kTurnReply));
        QVERIFY(first.succeeded() && second.succeeded());
        QCOMPARE(first.value(), second.value());
        QCOMPARE(first.value().size(), 1);
        QVERIFY(log.lines().isEmpty());

        clock.setWallMs(clock.nowMs() + wallSetByMs);
        clock.setNowMs(clock.nowMs() + 479'999);
        TaskProbe<QJsonArray> cached(service.iceServers());
        QVERIFY(cached.succeeded());
        QCOMPARE(fetch.count(), 1);
        clock.setNowMs(clock.nowMs() + 1);
        TaskProbe<QJsonArray> renewed(service.iceServers());
        QCOMPARE(fetch.count(), 2);
        fetch.answer(json(kTurnReply));
        QVERIFY(renewed.succeeded());
    }

    // Every caller gets the list: each one that waited for the same
    // request, and each one the cache answers.
    void everyCallerGetsTheList()
    {
        FakeClock clock;
        FakeScheduler scheduler(clock);
        ManualFetch fetch;
        TurnCredentialService service(fetch.fetch(), clock, scheduler);

        TaskProbe<QJsonArray> loading(service.iceServers());
        TaskProbe<QJsonArray> waiting(service.iceServers());
        TaskProbe<QJsonArray> waitingToo(service.iceServers());
        fetch.answer(json(kTurnReply));
        QVERIFY(loading.succeeded() && waiting.succeeded() && waitingToo.succeeded());
        QCOMPARE(loading.value().size(), 1);
        QCOMPARE(waiting.value(), loading.value());
        QCOMPARE(waitingToo.value(), loading.value());

        clock.setNowMs(clock.nowMs() + 1'000);
        TaskProbe<QJsonArray> cached(service.iceServers());
        TaskProbe<QJsonArray> cachedAgain(service.iceServers());
        QVERIFY(cached.succeeded() && cachedAgain.succeeded());
        QCOMPARE(cached.value(), loading.value());
        QCOMPARE(cachedAgain.value(), loading.value());
        QCOMPARE(fetch.count(), 1);
    }

    void aFailureMeansStunOnlyForFiveMinutes_data() { addWallClockSteps(); }
    void aFailureMeansStunOnlyForFiveMinutes()
    {
        QFETCH(qint64, wallSetByMs);
        FakeClock clock;
        FakeScheduler scheduler(clock);
        ManualFetch fetch;
        TurnCredentialService service(fetch.fetch(), clock, scheduler);
        LogCapture log;

        TaskProbe<QJsonArray> failed(service.iceServers());
        fetch.fail();
        QVERIFY(failed.succeeded());
        QVERIFY(failed.value().isEmpty());
        QCOMPARE(log.linesContaining(u"取 TURN 凭据失败"_s).size(), 1);

        clock.setWallMs(clock.nowMs() + wallSetByMs);
        clock.setNowMs(clock.nowMs() + 299'999);
        TaskProbe<QJsonArray> backingOff(service.iceServers());
        QVERIFY(backingOff.succeeded() && backingOff.value().isEmpty());
        QCOMPARE(fetch.count(), 1);

        clock.setNowMs(clock.nowMs() + 1);
        TaskProbe<QJsonArray> again(service.iceServers());
        QCOMPARE(fetch.count(), 2);
        // No usable server: nothing changes, the next call asks at once.
        fetch.answer(json(uR"({"iceServers":[{"urls":"turn:r.test:53"}],"expiresIn":600})"_s));
        QVERIFY(again.succeeded() && again.value().isEmpty());
        TaskProbe<QJsonArray> atOnce(service.iceServers());
        QCOMPARE(fetch.count(), 3);
        fetch.answer(json(kTurnReply));
        QCOMPARE(atOnce.value().size(), 1);
    }

    void aSilentServerTimesOutAfterFourSeconds()
    {
        FakeClock clock;
        FakeScheduler scheduler(clock);
        ManualFetch fetch;
        TurnCredentialService service(fetch.fetch(), clock, scheduler);
        LogCapture log;

        TaskProbe<QJsonArray> waiting(service.iceServers());
        scheduler.advance(3'999);
        QVERIFY(!waiting.done());
        scheduler.advance(1);
        QVERIFY(waiting.succeeded() && waiting.value().isEmpty());
        TaskProbe<QJsonArray> backingOff(service.iceServers());
        QVERIFY(backingOff.succeeded());
        QCOMPARE(fetch.count(), 1);
        // The late answer changes nothing and names no account in the log.
        fetch.answer(json(kTurnReply));
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(u"s3cret"_s) && !line.contains(u"1700:u"_s), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestCallMediaConfig)
#include "tst_call_media_config.moc"
