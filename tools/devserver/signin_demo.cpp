/*
 * Serves QR sign-in confirmation pages and a country lookup from the fake server. Each page is
 * built anew from the codes pending at that moment, and its buttons post a code and an account to
 * the confirm route, which passes them to the QR state and answers with a fresh page. When a code
 * is issued, a page route of its own is added and the routes of codes that stopped waiting are
 * dropped. The handlers share one QR state, which the caller of addSignInDemo owns.
 */
#include "signin_demo.h"

#include <QJsonArray>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <memory>

using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeQrLoginState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::RecordedRequest;

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Asks for the pending list on each call, so the answer holds only for that moment.
bool waits(const FakeQrLoginState& qr, const QString& code)
{
    const QList<FakeQrLoginState::Pending> waiting = qr.pending();
    return std::any_of(waiting.cbegin(), waiting.cend(),
                       [&](const auto& p) { return p.code == code; });
}

// The page: every waiting code (or only the one asked for) with one button
// per demo user.
QByteArray confirmPage(const FakeQrLoginState& qr, const FakeSessionState& session,
                       const QString& notice, const QString& onlyCode = {})
{
    QString html = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>QR sign-in</title>"
        "<style>body{font-family:sans-serif;margin:40px;color:#1a1a1a}"
        "li{margin:12px 0}button{margin-left:8px;padding:6px 14px;background:#07c160;"
        "color:#fff;border:0;border-radius:6px;cursor:pointer}"
        ".note{color:#07c160}</style></head><body><h1>QR sign-in</h1>");
    // The notice can carry the account text from the request, so it is escaped like the other
    // values put into the page.
    if (!notice.isEmpty())
        html += QStringLiteral("<p class=\"note\">") + escaped(notice) + QStringLiteral("</p>");
    QList<FakeQrLoginState::Pending> waiting = qr.pending();
    // Filters this function's own list; the codes held by the QR state stay as they are.
    if (!onlyCode.isEmpty())
        waiting.removeIf([&](const auto& p) { return p.code != onlyCode; });
    // Tells a code that has gone apart from having no codes at all: a page opened for one code
    // links back to the full list, and the general page explains how to get a code.
    if (waiting.isEmpty() && !onlyCode.isEmpty()) {
        html += QStringLiteral("<p>The code <code>") + escaped(onlyCode) +
                QStringLiteral("</code> is no longer waiting. The client shows a new one; see "
                               "<a href=\"/qrlogin\">every waiting code</a>.</p>");
    } else if (waiting.isEmpty()) {
        html += QStringLiteral("<p>No QR code is waiting. Open the client on a wide window "
                               "(900 px or more): it shows one; then reload this page.</p>");
    } else {
        html += QStringLiteral("<p>Waiting codes, newest last. Sign the client in as:</p><ul>");
        for (const auto& p : waiting) {
            html += QStringLiteral("<li><code>") + escaped(p.code) + QStringLiteral("</code>");
            for (const auto& user : session.users()) {
                // All three values go in through one arg call, so a "%2" inside a code is not
                // taken for a marker. Two waiting codes and three users give six of these forms.
                html += QStringLiteral("<form method=\"post\" style=\"display:inline\" "
                                       "action=\"/qrlogin/confirm?code=%1&amp;account=%2\">"
                                       "<button>%3</button></form>")
                            .arg(escaped(p.code), escaped(user.account), escaped(user.account));
            }
            html += QStringLiteral("</li>");
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

} // namespace

// The routes added here keep a plain pointer to the returned state and a reference to the session.
// The caller must therefore hold the result, and keep the session, for as long as the server may
// call those routes.
std::unique_ptr<FakeQrLoginState> addSignInDemo(FakeMessagingServer& server,
                                                FakeSessionState& session, const QString& country)
{
    auto qr = std::make_unique<FakeQrLoginState>(server, session);
    FakeQrLoginState* state = qr.get();
    server.addRoute(QStringLiteral("/qrlogin"), [state, &session](const RecordedRequest&) {
        return FakeReply::raw(200, confirmPage(*state, session, {}), "text/html; charset=utf-8");
    });
    server.addRoute(QStringLiteral("/qrlogin/confirm"),
                    [state, &session](const RecordedRequest& request) {
                        // Confirming changes state, so merely opening the address with a GET must
                        // not do it.
                        if (request.method != "POST")
                            return FakeReply::raw(405, "use the buttons of /qrlogin");
                        const QString code = request.query.queryItemValue(QStringLiteral("code"));
                        const QString account =
                            request.query.queryItemValue(QStringLiteral("account"));
                        // Confirms before the page is built, so the list in the answer already
                        // reflects the result.
                        const bool done = state->confirm(code, account);
                        const QString notice =
                            done ? QStringLiteral("Signed the client in as %1.").arg(account)
                                 : QStringLiteral("That code is no longer waiting.");
                        return FakeReply::raw(done ? 200 : 404,
                                              confirmPage(*state, session, notice),
                                              "text/html; charset=utf-8");
                    });
    // The country is captured by value because the parameter is a reference that may be gone by
    // the time a request comes.
    server.addRoute(QStringLiteral("/country"), [country](const RecordedRequest&) {
        return FakeReply::json(QJsonObject{{QStringLiteral("country"), country}});
    });
    // The address in the QR code, "/qrlogin/<code>", opens that code's own
    // confirmation; codes no longer waiting lose theirs as new ones come.
    auto routed = std::make_shared<QStringList>();
    // Runs for each issued code. The list of routed codes sits behind a shared pointer, so it
    // outlives this function and stays the same list when the lambda is copied into the
    // connection.
    const auto routeCodePage = [&server, &session, state, routed](int connection,
                                                                  const QString& code) {
        // Removes the route and the list entry together, before the new code is appended. Until
        // the next code is issued, a code that stopped waiting keeps its route, and its page says
        // that it is no longer waiting.
        routed->removeIf([&](const QString& old) {
            if (!waits(*state, old)) {
                server.removeRoute(QStringLiteral("/qrlogin/") + old);
                return true;
            }
            return false;
        });
        const QString path = QStringLiteral("/qrlogin/") + code;
        // The handler keeps its own copy of the code, since the signal's argument is only a
        // reference.
        server.addRoute(path, [state, &session, code](const RecordedRequest&) {
            return FakeReply::raw(200, confirmPage(*state, session, {}, code),
                                  "text/html; charset=utf-8");
        });
        routed->append(code);
        QTextStream(stdout) << "tessaro-devserver: QR code ready on WebSocket " << connection
                            << "; confirm it at " << server.origin() << path << Qt::endl;
    };
    // With no context object given, the connection lasts until the state, its sender, is
    // destroyed.
    QObject::connect(state, &FakeQrLoginState::codeIssued, routeCodePage);
    return qr;
}

QJsonObject signInClientSettings(const FakeMessagingServer& server)
{
    // The origin is read at the time of the call, so the settings carry the address the server
    // reports then.
    return QJsonObject{{QStringLiteral("countryLookupUrls"),
                        QJsonArray{server.origin() + QStringLiteral("/country"), QString(),
                                   QString()}}};
}
