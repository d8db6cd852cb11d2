/*
 * Tests a country lookup that asks three web services in turn until one gives a two-letter code,
 * and then keeps the result. Harness maps the services to three paths of one fake server, so
 * requests can be counted per service, and a fake scheduler decides when a time-out is due. Tests
 * set the replies, call countryCode() through a Lookup probe and compare the answer, the request
 * counts and the log lines marked [地域]. Expected lines carry the markers {1} to {3}, which
 * expand() replaces once the server's addresses are known.
 */
#include "core/net/http_geo_ip_service.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

using Replies = QList<FakeReply>;
Q_DECLARE_METATYPE(tessaro::test::FakeReply)
Q_DECLARE_METATYPE(Replies)

namespace {

using Lookup = TaskProbe<std::optional<QString>>;

// The three services' paths on the one fake server, each with the tail its
// real counterpart is asked at.
const QStringList kPaths = {QStringLiteral("/one/"), QStringLiteral("/two/"),
                            QStringLiteral("/three/json/")};
// Rebuilds the line logged when a service answers with an object but no usable code. The number is
// filled in before field and value are appended, so a percent sign in those is not taken for a
// place marker. The result still holds {1}, {2} or {3} for expand().
QString noCode(int service, const QString& field, const QString& value)
{
    return QStringLiteral("[地域] {%1} 没给出国家代码（").arg(service) + field +
           QStringLiteral(" = \"") + value + QStringLiteral("\"）");
}

// The error text may end in "…", in which case the test compares only what comes before it.
QString failed(int service, const QString& error)
{
    return QStringLiteral("[地域] {%1} 查询失败：").arg(service) + error;
}

// Logged once after all services have failed. It carries the [地域] mark too, so geoLines() counts
// it as the last line of such a lookup.
const QString kSummary = QStringLiteral("[地域] 三个归属地服务都没答出来（按「不在美国」处理）");

// Takes a QJsonValue and not a string, so that rows can also send a number or a null as the code.
FakeReply geo(const char* field, const QJsonValue& value)
{
    return FakeReply::json(QJsonObject{{QString::fromLatin1(field), value}});
}

// The service is created late, in start(), because its addresses come from the server. Being the
// last member it is destroyed first, while the scheduler it was given still exists.
class Harness {
public:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    std::unique_ptr<HttpGeoIpService> service;

    // configured[i] false leaves service i's address empty.
    bool start(const QList<bool>& configured = {true, true, true})
    {
        // The server has to be running before url() is asked for the addresses that the service is
        // built with.
        if (!server.start())
            return false;
        QStringList urls;
        // Entries missing from a short list count as configured. An unconfigured service keeps its
        // place as an empty address, so the numbering of the others doesn't shift.
        for (int i = 0; i < kPaths.size(); ++i)
            urls.append(configured.value(i, true) ? server.url(kPaths.at(i)).toString()
                                                  : QString());
        service = std::make_unique<HttpGeoIpService>(urls, scheduler);
        return true;
    }

    [[nodiscard]] QList<int> requestsPerService() const
    {
        // Counts follow the order of kPaths, so {1, 1, 0} means that the third service was not
        // asked.
        QList<int> counts;
        for (const QString& path : kPaths)
            counts.append(int(server.requestsTo(path).size()));
        return counts;
    }

    // "{1}" .. "{3}" stand for the services' addresses.
    [[nodiscard]] QString expand(QString text) const
    {
        // Markers count from 1 and the list from 0, so index 0 replaces "{1}".
        for (int i = 0; i < kPaths.size(); ++i)
            text.replace(QStringLiteral("{%1}").arg(i + 1), server.url(kPaths.at(i)).toString());
        return text;
    }
};

QStringList geoLines(const LogCapture& log)
{
    return log.linesContaining(QStringLiteral("[地域]"));
}

} // namespace

class TestHttpGeoIpService : public QObject {
    Q_OBJECT

private slots:
    void servicesAreAskedInOrderUntilOneGivesACode_data()
    {
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<QList<bool>>("configured");
        QTest::addColumn<QString>("code"); // "" = none
        QTest::addColumn<QList<int>>("requests");
        // Every "[地域]" line, in order; one ending in "…" is matched up to it.
        QTest::addColumn<QStringList>("lines");

        const QList<bool> all{true, true, true};
        // Stands where no request may arrive. If it were asked after all, both the request count
        // and an additional failure line would give it away.
        const FakeReply unused = FakeReply::raw(500, "never asked");

        // The code is put in upper case, and a lookup answered at the first try logs nothing.
        QTest::newRow("first answers in lower case")
            << Replies{geo("country", "us"), unused, unused} << all << "US" << QList<int>{1, 0, 0}
            << QStringList();
        // Whitespace is trimmed before the length is judged: " de\n" has four characters but gives
        // DE.
        QTest::newRow("blanks around the code")
            << Replies{geo("country", " de\n"), unused, unused} << all << "DE"
            << QList<int>{1, 0, 0} << QStringList();
        QTest::newRow("three letters, then the second service")
            << Replies{geo("country", "USA"), geo("country_code", "gb"), unused} << all << "GB"
            << QList<int>{1, 1, 0}
            << QStringList{noCode(1, QStringLiteral("country"), QStringLiteral("USA"))};
        // Two characters are not enough, they must be letters. The log shows the value as
        // received, so u1 and U1 keep their case.
        QTest::newRow("a digit in the code, twice")
            << Replies{geo("country", "u1"), geo("country_code", "U1"), geo("country_code", "fr")}
            << all << "FR" << QList<int>{1, 1, 1}
            << QStringList{noCode(1, QStringLiteral("country"), QStringLiteral("u1")),
                           noCode(2, QStringLiteral("country_code"), QStringLiteral("U1"))};
        // The first service is read by country and the other two by country_code. With the fields
        // swapped, the first two answers hold a US that must not be picked up.
        QTest::newRow("each service reads only its own field")
            << Replies{geo("country_code", "US"), geo("country", "US"), geo("country_code", "jp")}
            << all << "JP" << QList<int>{1, 1, 1}
            << QStringList{noCode(1, QStringLiteral("country"), QStringLiteral("")),
                           noCode(2, QStringLiteral("country_code"), QStringLiteral(""))};
        // The number 12 is logged as text and would have the right length, but digits are refused.
        QTest::newRow("a number and a null are no codes")
            << Replies{geo("country", 12), geo("country_code", QJsonValue()),
                       geo("country_code", "CA")}
            << all << "CA" << QList<int>{1, 1, 1}
            << QStringList{noCode(1, QStringLiteral("country"), QStringLiteral("12")),
                           noCode(2, QStringLiteral("country_code"), QStringLiteral(""))};
        // Valid JSON that is not an object is logged with its body, whereas broken JSON counts as
        // a failed query. With no service left, the summary follows as the fourth line.
        QTest::newRow("a list, a text and broken JSON")
            << Replies{FakeReply::raw(200, "[\"US\"]"), FakeReply::raw(200, "\"US\""),
                       FakeReply::raw(200, "{\"country_code\":")}
            << all << "" << QList<int>{1, 1, 1}
            << QStringList{QStringLiteral("[地域] {1} 返回的不是对象：[\"US\"]"),
                           QStringLiteral("[地域] {2} 返回的不是对象：\"US\""),
                           failed(3, QStringLiteral("JSON 格式错误…")), kSummary};
        // The first two bodies contain a usable US, yet statuses 404 and 201 rule them out. The
        // empty 200 body fails later, when it is parsed.
        QTest::newRow("refused statuses and an empty body")
            << Replies{FakeReply::raw(404, "{\"country\":\"US\"}"),
                       FakeReply::json(QJsonObject{{"country_code", "US"}}, 201),
                       FakeReply::empty()}
            << all << "" << QList<int>{1, 1, 1}
            << QStringList{failed(1, QStringLiteral("HTTP 404")),
                           failed(2, QStringLiteral("HTTP 201")),
                           failed(3, QStringLiteral("JSON 格式错误…")), kSummary};
        // The value alone has maxBodyBytes characters, so the field name and quotes push the whole
        // body over the limit.
        QTest::newRow("a body past the size limit")
            << Replies{geo("country", QString(HttpGeoIpService::maxBodyBytes, u'x')),
                       geo("country_code", "nl"), unused}
            << all << "NL" << QList<int>{1, 1, 0}
            << QStringList{failed(1, QStringLiteral("回复太大…"))};
        // The error text for a dropped connection is left open: the expected line ends right after
        // the colon and any wording may follow.
        QTest::newRow("the connection closes at once")
            << Replies{FakeReply::closeAtOnce(), geo("country_code", "se"), unused} << all << "SE"
            << QList<int>{-1, 1, 0} << QStringList{failed(1, QStringLiteral("…"))};
        QTest::newRow("empty addresses are skipped with one line each")
            << Replies{unused, unused, geo("country_code", "it")} << QList<bool>{false, false, true}
            << "IT" << QList<int>{0, 0, 1}
            << QStringList{QStringLiteral("[地域] 第 1 个归属地服务没有配置地址，跳过"),
                           QStringLiteral("[地域] 第 2 个归属地服务没有配置地址，跳过")};
        // The lookup still finishes normally and logs the summary, although no request was sent.
        QTest::newRow("no address at all")
            << Replies{unused, unused, unused} << QList<bool>{false, false, false} << ""
            << QList<int>{0, 0, 0}
            << QStringList{QStringLiteral("[地域] 第 1 个归属地服务没有配置地址，跳过"),
                           QStringLiteral("[地域] 第 2 个归属地服务没有配置地址，跳过"),
                           QStringLiteral("[地域] 第 3 个归属地服务没有配置地址，跳过"), kSummary};
    }
    void servicesAreAskedInOrderUntilOneGivesACode()
    {
        QFETCH(Replies, replies);
        QFETCH(QList<bool>, configured);
        QFETCH(QString, code);
        QFETCH(QList<int>, requests);
        QFETCH(QStringList, lines);

        // Declared before the harness so that it is in place when the service is created and until
        // the service is gone.
        LogCapture log;
        Harness h;
        QVERIFY(h.start(configured));
        for (int i = 0; i < kPaths.size(); ++i)
            h.server.setReply(kPaths.at(i), replies.at(i));

        Lookup lookup(h.service->countryCode());
        QTRY_VERIFY(lookup.done());
        // Finding no country is a normal result with an empty optional, so the task must succeed
        // in those rows too.
        QVERIFY(lookup.succeeded());
        QCOMPARE(lookup.value().value_or(QString()), code);
        // value_or() makes an absent code look like an empty one. This second check makes sure
        // that it is truly absent.
        QCOMPARE(lookup.value().has_value(), !code.isEmpty());

        const QList<int> seen = h.requestsPerService();
        for (int i = 0; i < kPaths.size(); ++i) {
            // -1: Qt itself may resend a request whose connection died at once.
            if (requests.at(i) < 0)
                QVERIFY(seen.at(i) >= 1);
            else
                QCOMPARE(seen.at(i), requests.at(i));
        }

        const QStringList written = geoLines(log);
        // QCOMPARE leaves the slot on a mismatch, so the loop below can index written without
        // running past its end.
        QCOMPARE(written.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QString expected = h.expand(lines.at(i));
            if (expected.endsWith(u'…')) {
                // Drops the trailing "…" and compares only the start: 回复太大… accepts any text after
                // 回复太大.
                expected.chop(1);
                QVERIFY2(written.at(i).startsWith(expected), qPrintable(written.at(i)));
            } else {
                QCOMPARE(written.at(i), expected);
            }
        }

        // The answer is kept for good, none included: nothing is asked again,
        // and every later caller gets it, not only the first.
        for (int call = 0; call < 2; ++call) {
            Lookup again(h.service->countryCode());
            // There is no waiting here on purpose: a kept answer has to be ready as soon as
            // countryCode() returns.
            QVERIFY(again.done());
            QCOMPARE(again.value(), lookup.value());
        }
        // Lets a stray request arrive before the counts are compared with the earlier ones.
        QCoreApplication::processEvents();
        QCOMPARE(h.requestsPerService(), seen);
        QCOMPARE(geoLines(log).size(), lines.size());
    }

    void requestsCarryNoSessionHeaders()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPaths.at(0), geo("country", "US"));
        Lookup lookup(h.service->countryCode());
        QTRY_VERIFY(lookup.done());
        QCOMPARE(h.server.requests().size(), 1);
        const auto& seen = h.server.requests().first();
        QCOMPARE(seen.method, QByteArrayLiteral("GET"));
        // The services only need to see where the request comes from, so nothing that identifies a
        // session may be sent along.
        for (const char* header : {"Authorization", "clientId", "cid", "Cookie"})
            QVERIFY2(!seen.hasHeader(header), header);
    }

    void aSilentServiceTimesOutAndTheNextIsAsked()
    {
        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        // The held reply and the third service both say US, while the second says KR. Using the
        // late answer or asking one service too many would therefore change the result.
        h.server.setReply(kPaths.at(0), geo("country", "US").heldUntilReleased());
        h.server.setReply(kPaths.at(1), geo("country_code", "kr"));
        h.server.setReply(kPaths.at(2), geo("country_code", "US"));

        Lookup lookup(h.service->countryCode());
        QVERIFY(h.server.waitForRequests(1));
        // One millisecond before the limit the first service must still be waited for and the
        // second not yet asked. The next step of 1 reaches the limit exactly.
        h.scheduler.advance(HttpGeoIpService::receiveTimeoutMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!lookup.done());
        QCOMPARE(h.requestsPerService(), (QList<int>{1, 0, 0}));

        h.scheduler.advance(1);
        QTRY_VERIFY(lookup.done());
        QCOMPARE(lookup.value(), std::optional(QStringLiteral("KR")));
        QCOMPARE(h.requestsPerService(), (QList<int>{1, 1, 0}));
        QCOMPARE(geoLines(log),
                 QStringList{h.expand(QStringLiteral("[地域] {1} 查询失败：请求超时"))});
        h.server.releaseHeld();
    }

    // Callers that ask while a lookup runs share it: one request per service,
    // one summary line, one answer for all.
    void concurrentCallersShareOneLookup_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("the third service answers") << true;
        QTest::newRow("no service answers") << false;
    }
    void concurrentCallersShareOneLookup()
    {
        QFETCH(bool, found);

        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPaths.at(0), FakeReply::raw(503, "busy"));
        // Holding the second reply stops the lookup halfway, which gives the later callers
        // something to join.
        h.server.setReply(kPaths.at(1), geo("country_code", "").heldUntilReleased());
        h.server.setReply(kPaths.at(2),
                          found ? geo("country_code", "au") : FakeReply::raw(404, ""));

        Lookup first(h.service->countryCode());
        // Two requests mean that the first service has already failed with 503 and the second is
        // being waited for, so the lookup is surely running when the other two callers ask.
        QVERIFY(h.server.waitForRequests(2));
        Lookup second(h.service->countryCode());
        Lookup third(h.service->countryCode());
        // Exactly one reply may be held. A caller that had started its own lookup could have left
        // a second one waiting here.
        QCOMPARE(h.server.releaseHeld(), 1);
        QTRY_VERIFY(first.done() && second.done() && third.done());

        const std::optional<QString> expected =
            found ? std::optional(QStringLiteral("AU")) : std::nullopt;
        for (const Lookup* lookup : {&first, &second, &third}) {
            QVERIFY(lookup->succeeded());
            QCOMPARE(lookup->value(), expected);
        }
        QCOMPARE(h.requestsPerService(), (QList<int>{1, 1, 1}));
        // When nothing is found the line appears once for the shared lookup, not three times for
        // the three callers.
        QCOMPARE(log.linesContaining(kSummary).size(), found ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpGeoIpService)
#include "tst_http_geo_ip_service.moc"
