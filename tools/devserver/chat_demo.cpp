#include "chat_demo.h"

#include "fake_chat_state.h"
#include "fake_session_state.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

using tessaro::test::FakeChatState;
using tessaro::test::FakeSessionState;

namespace {

constexpr int kMessages = 320;

const char* const kTexts[] = {
    "Morning! Did everyone see the release notes?",
    "Yes, the list scrolls much faster now [!1f600]",
    "The design review is on https://docs.tessaro.example/review and www.example.org has the old one.",
    "Markup stays text: <b>bold</b> <img src=http://tracker.example/p.png> <script>alert(1)</script>",
    "Lunch at noon?",
    "Running five minutes late [!1f3c3]",
    "Can someone check the build?",
    "Green again.",
    "A longer message to see how the bubble wraps when a sentence goes on for a while and "
    "then some more, so that it takes three or four lines on a phone.",
    "[!1f44d][!1f44d][!1f44d]",
    "ok",
    "Who has the keys to the meeting room?",
};

QJsonObject mediaExt(const QString& type, int n)
{
    if (type == u"image")
        return {{"width", 800}, {"height", 600}};
    if (type == u"video")
        return {{"poster", ""}, {"duration", 12 + n % 50}, {"width", 1280}, {"height", 720}};
    if (type == u"voice")
        return {{"duration", 3 + n % 40}};
    if (type == u"file")
        return {{"name", QStringLiteral("report-%1.pdf").arg(n)}, {"size", 123456 + n}};
    if (type == u"location")
        return {{"name", "Central Station"}, {"address", "1 Station Square"},
                {"latitude", 52.52}, {"longitude", 13.405}};
    if (type == u"contact")
        return {{"id", ""}, {"realname", "Bob"}, {"avatar", ""}};
    if (type == u"webrtc")
        return {{"type", n % 2}, {"callTime", 65 + n}};
    return {};
}

QString mediaContent(const QString& type, int n)
{
    if (type == u"image" || type == u"emoji")
        return QStringLiteral("http://127.0.0.1/static/demo/picture-%1.png").arg(n);
    if (type == u"video")
        return QStringLiteral("http://127.0.0.1/static/demo/clip-%1.mp4").arg(n);
    if (type == u"voice")
        return QStringLiteral("http://127.0.0.1/static/demo/voice-%1.m4a").arg(n);
    if (type == u"file")
        return QStringLiteral("http://127.0.0.1/static/demo/report-%1.pdf").arg(n);
    if (type == u"webrtc")
        return QStringLiteral("Call ended");
    if (type == u"event")
        return QStringLiteral("Bob changed the group name to \"Everything\"");
    return QStringLiteral("(no view in this client)");
}

} // namespace

void addChatDemo(FakeSessionState& session, FakeChatState& chat, qint64 nowMs)
{
    const auto demoUser = session.userByAccount(QStringLiteral("demo"));
    const auto aliceUser = session.userByAccount(QStringLiteral("alice"));
    const auto bobUser = session.userByAccount(QStringLiteral("bob"));
    if (!demoUser || !aliceUser || !bobUser)
        return;
    const QString demo = demoUser->id;
    const QString alice = aliceUser->id;
    const QString bob = bobUser->id;
    const QString group = chat.addGroup(QStringLiteral("Everything"), demo, {alice, bob});
    if (group.isEmpty())
        return;

    // Every kind the client reads, a few it does not, in a fixed rotation.
    const QStringList kinds = {"text", "text", "text", "image",   "text",  "voice",
                               "text", "video", "file", "text",   "location", "contact",
                               "text", "webrtc", "emoji", "event", "money", "hologram"};
    const QString senders[] = {alice, bob, demo};
    // Oldest first: about four days back, with pauses longer than three
    // minutes every few messages so the list shows its time dividers.
    qint64 at = nowMs - qint64(4) * 24 * 60 * 60 * 1000;
    QList<qint64> recallIds;
    QString lastText;
    for (int n = 0; n < kMessages; ++n) {
        at += (n % 5 == 0) ? qint64(25) * 60 * 1000 : qint64(40) * 1000;
        const QString type = kinds.at(n % kinds.size());
        const QString from = type == u"event" ? bob : senders[n % 3];
        FakeChatState::Post post;
        post.type = type;
        post.sendTime = at;
        post.push = false;
        QString content;
        if (type == u"text") {
            content = QString::fromUtf8(kTexts[n % std::size(kTexts)]);
            if (n % 7 == 0 && !lastText.isEmpty())
                post.ext = {{"content", QStringLiteral("Alice: ") + lastText}};
            if (n % 11 == 0)
                post.at = {demo};
            lastText = content;
        } else {
            content = mediaContent(type, n);
            post.ext = mediaExt(type, n);
        }
        const auto message = chat.postMessage(from, group, content, post);
        if (message && type == u"text" && n % 23 == 0)
            recallIds.append(message->id);
    }
    for (qint64 id : recallIds)
        chat.recall(id);
}
