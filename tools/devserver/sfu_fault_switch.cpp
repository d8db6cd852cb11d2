/*
 * Registers a debug route that turns a POST's query into faults armed on the SFU state. The
 * handler checks method, account, operation and then the numbers, answers the first problem with
 * 405, 404 or 400, and reaches failNext only when all of them pass, so a refused request arms
 * nothing. The route holds references to the session and SFU state, so both must stay alive while
 * the server can call it.
 */
#include "sfu_fault_switch.h"

#include "recorded_request.h"

#include <QTextStream>
#include <algorithm>
#include <array>
#include <utility>

using tessaro::test::FakeReply;
using tessaro::test::FakeSfuState;
using tessaro::test::RecordedRequest;

namespace {

// The 400 text for a bad count repeats this limit, so change both together.
constexpr int maxTimes = 100;

// Names are matched case-sensitively. A new row needs the array size raised and the name added to
// the handler's 400 text.
constexpr std::array<std::pair<const char*, FakeSfuState::Operation>, 9> operations{{
    {"session", FakeSfuState::Operation::session},
    {"publish", FakeSfuState::Operation::publish},
    {"subscribe", FakeSfuState::Operation::subscribe},
    {"renegotiate", FakeSfuState::Operation::renegotiate},
    {"close", FakeSfuState::Operation::close},
    {"room", FakeSfuState::Operation::room},
    {"mute", FakeSfuState::Operation::mute},
    {"heartbeat", FakeSfuState::Operation::heartbeat},
    {"leave", FakeSfuState::Operation::leave},
}};

QString valueOr(const RecordedRequest& request, const QString& key, const QString& fallback)
{
    // A missing key and an empty one both read as empty, so "times=" falls back to 1, while
    // "times=0" is kept and refused later.
    const QString value = request.query.queryItemValue(key);
    return value.isEmpty() ? fallback : value;
}

} // namespace

void addSfuFaultSwitch(tessaro::test::FakeMessagingServer& server,
                       const tessaro::test::FakeSessionState& session, FakeSfuState& sfu)
{
    server.addRoute(QStringLiteral("/debug/sfu-fail"), [&session,
                                                        &sfu](const RecordedRequest& request) {
        if (request.method != "POST")
            return FakeReply::raw(405, "POST only");
        const QString account = request.query.queryItemValue(QStringLiteral("account"));
        const auto user = session.userByAccount(account);
        if (!user)
            return FakeReply::raw(404, "no such account");
        const QString name =
            valueOr(request, QStringLiteral("operation"), QStringLiteral("subscribe"));
        const auto operation =
            std::find_if(operations.begin(), operations.end(),
                         [&](const auto& entry) { return name == QLatin1String(entry.first); });
        if (operation == operations.end())
            return FakeReply::raw(400, "operation: one of session, publish, subscribe, "
                                       "renegotiate, close, room, mute, heartbeat, leave");
        bool timesOk = false;
        bool codeOk = false;
        const int times =
            valueOr(request, QStringLiteral("times"), QStringLiteral("1")).toInt(&timesOk);
        const int code =
            valueOr(request, QStringLiteral("code"), QStringLiteral("4005")).toInt(&codeOk);
        // toInt clears its flag for text and for values beyond int, so "code=abc" is refused here;
        // a negative code passes, since only 0 is ruled out.
        if (!timesOk || times < 1 || times > maxTimes || !codeOk || code == 0)
            return FakeReply::raw(400, "times: 1 to 100; code: a non-zero envelope code");
        sfu.failNext(operation->second,
                     FakeSfuState::Fault::business(code, QStringLiteral("debug fault %1").arg(code))
                         .forUser(user->id),
                     times);
        // For times=3, account=demo and code=4001 with no operation: "the next 3 subscribe call(s)
        // of demo fail with 4001".
        const QString line = QStringLiteral("the next %1 %2 call(s) of %3 fail with %4")
                                 .arg(times)
                                 .arg(name, account)
                                 .arg(code);
        QTextStream(stdout) << "tessaro-devserver: " << line << Qt::endl;
        return FakeReply::raw(200, line.toUtf8() + '\n');
    });
}
