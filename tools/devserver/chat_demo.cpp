/*
 * Fills a fake messaging server with canned chat history, so a client can be tried against known
 * data. One entry point creates a group and posts a long rotation of message kinds into it, then
 * recalls a few; the other posts five recent messages between two users. Both first look up the
 * same three accounts in the session and do nothing if one is missing, so those users must be
 * there before either is called. For the group, two helpers build a message's content and its
 * extra fields separately from the same kind and number, and must agree.
 */
#include "chat_demo.h"

#include "demo_media.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

using tessaro::test::FakeChatState;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeSessionState;
using tessaro::test::FakeUser;

namespace {

// At 18 kinds per rotation this gives 17 full rounds and 14 messages of the next. Send times
// advance 1660 seconds per five messages, so the run covers about 29.5 hours of the four days;
// beyond 1040 messages they would pass nowMs.
constexpr int kMessages = 320;

// Picked by message number modulo the array size, so adding an entry needs no other change but
// shifts which text later messages get. The parenthesised pair of literals joins into one entry.
const char* const kTexts[] = {
    "Morning! Did everyone see the release notes?",
    "Yes, the list scrolls much faster now [!1f600]",
    "The design review is on https://docs.tessaro.example/review and www.example.org has the old one.",
    "Markup is dropped, never run: <b>bold</b> <img src=http://tracker.example/p.png> <script>alert(1)</script>",
    "Lunch at noon?",
    "Running five minutes late [!1f3c3]",
    "Can someone check the build?",
    "Green again.",
    ("A longer message to see how the bubble wraps when a sentence goes on for a while and "
     "then some more, so that it takes three or four lines on a phone."),
    "[!1f44d][!1f44d][!1f44d]",
    "ok",
    "Who has the keys to the meeting room?",
};

// A contact card's avatar: the one the server hands out for that user.
QString avatarOf(const FakeUser& user)
{
    return user.userInfo.value(u"avatar").toString();
}

// Kinds without a branch, such as emoji and event, get an empty object.
QJsonObject mediaExt(const DemoClip& clip, const QString& type, int n, const FakeUser& card)
{
    if (type == u"image")
        return {{"width", 800}, {"height", 600}};
    if (type == u"video")
        return {{"poster", clip.poster}, {"duration", clip.seconds},
                {"width", clip.width}, {"height", clip.height}};
    // Must stay the same formula as the voice length in mediaContent: number 5 gives 8 seconds in
    // both, and the range is 3 to 42.
    if (type == u"voice")
        return {{"duration", 3 + n % 40}};
    // The name repeats the one mediaContent passes to media.file, so change both together.
    if (type == u"file")
        return {{"name", QStringLiteral("report-%1.pdf").arg(n)}, {"size", 123456 + n}};
    if (type == u"location")
        return {{"name", "Central Station"}, {"address", "1 Station Square"},
                {"latitude", 52.52}, {"longitude", 13.405}};
    if (type == u"contact")
        return {{"id", card.id}, {"realname", card.realname}, {"avatar", avatarOf(card)}};
    if (type == u"webrtc")
        return {{"type", n % 2}, {"callTime", 65 + n}};
    return {};
}

QString mediaContent(const DemoMedia& media, const DemoClip& clip, const QString& type, int n)
{
    if (type == u"image" || type == u"emoji")
        return media.picture(n, QStringLiteral("Photo %1").arg(n));
    if (type == u"video")
        return clip.videoOr(media.server);
    if (type == u"voice")
        return media.voice(n, 3 + n % 40);
    if (type == u"file")
        return media.file(QStringLiteral("report-%1.pdf").arg(n));
    if (type == u"webrtc")
        return QStringLiteral("Call ended");
    if (type == u"location")
        return QStringLiteral("Central Station");
    if (type == u"event")
        return QStringLiteral("Bob changed the group name to \"Everything\"");
    // Reached by the kinds unknown here and also by contact, whose details travel in mediaExt's
    // fields.
    return QStringLiteral("(no view in this client)");
}

// The three demo users every demo chat is between.
struct DemoTrio {
    FakeUser demo;
    FakeUser alice;
    FakeUser bob;
};

// All three or nothing: callers get copies of the users and need no further checks.
std::optional<DemoTrio> demoTrio(const FakeSessionState& session)
{
    const auto demo = session.userByAccount(QStringLiteral("demo"));
    const auto alice = session.userByAccount(QStringLiteral("alice"));
    const auto bob = session.userByAccount(QStringLiteral("bob"));
    if (!demo || !alice || !bob)
        return std::nullopt;
    return DemoTrio{*demo, *alice, *bob};
}

} // namespace

void addChatDemo(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                 const DemoClip& clip, qint64 nowMs)
{
    const DemoMedia media{server};
    const std::optional<DemoTrio> trio = demoTrio(session);
    if (!trio)
        return;
    const QString demo = trio->demo.id;
    const QString alice = trio->alice.id;
    const QString bob = trio->bob.id;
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
    // Ids are collected here and recalled after the loop, so the whole history is posted before
    // the first recall.
    QList<qint64> recallIds;
    QString lastText;
    for (int n = 0; n < kMessages; ++n) {
        at += (n % 5 == 0) ? qint64(25) * 60 * 1000 : qint64(40) * 1000;
        const QString type = kinds.at(n % kinds.size());
        // The event text names Bob, so he must send it. Otherwise 18 is a multiple of 3, so each
        // slot in the rotation keeps one sender: image, slot 3, is always Alice's.
        const QString from = type == u"event" ? bob : senders[n % 3];
        FakeChatState::Post post;
        post.type = type;
        post.sendTime = at;
        post.push = false;
        QString content;
        if (type == u"text") {
            content = QString::fromUtf8(kTexts[n % std::size(kTexts)]);
            // Number 0 has no earlier text to quote. The first quote is at 42, also a text, and
            // takes "Lunch at noon?" from number 40.
            if (n % 7 == 0 && !lastText.isEmpty())
                post.ext = {{"content", QStringLiteral("Alice: ") + lastText}};
            if (n % 11 == 0)
                post.at = {demo};
            lastText = content;
        } else {
            content = mediaContent(media, clip, type, n);
            post.ext = mediaExt(clip, type, n, trio->bob);
        }
        const auto message = chat.postMessage(from, group, content, post);
        // A post that failed yields no id and is skipped.
        if (message && type == u"text" && n % 23 == 0)
            recallIds.append(message->id);
    }
    for (qint64 id : recallIds)
        chat.recall(id);
}

void addDirectMediaDemo(FakeMessagingServer& server, FakeSessionState& session,
                        FakeChatState& chat, qint64 nowMs)
{
    const std::optional<DemoTrio> trio = demoTrio(session);
    if (!trio)
        return;
    const QString demo = trio->demo.id;
    const QString alice = trio->alice.id;
    const FakeUser& bobUser = trio->bob;
    const DemoMedia media{server};
    struct Item {
        // Refers to the local id strings above, which outlive the array.
        const QString& from;
        const char* type;
        QString content;
        QJsonObject ext;
        int minutesAgo;
    };
    // After "The usual place." of the demo chats, in time order: the server
    // takes the last one posted as the chat's newest.
    const Item items[] = {
        {alice, "image", media.picture(1001, QStringLiteral("The usual place")),
         {{"width", 800}, {"height", 600}}, 43},
        {demo, "voice", media.voice(1002, 4), {{"duration", 4}}, 42},
        {alice, "file", media.file(QStringLiteral("lunch-menu.pdf")),
         {{"name", "lunch-menu.pdf"}, {"size", 48213}}, 41},
        {alice, "contact", bobUser.realname,
         {{"id", bobUser.id}, {"realname", bobUser.realname}, {"avatar", avatarOf(bobUser)}},
         40},
        {alice, "text", QStringLiteral("Bob is coming too, that's his card."), {}, 39},
    };
    for (const Item& item : items) {
        FakeChatState::Post post;
        post.type = QString::fromLatin1(item.type);
        post.ext = item.ext;
        post.sendTime = nowMs - qint64(item.minutesAgo) * 60'000;
        // The receiver is whichever of the two did not send.
        chat.postMessage(item.from, item.from == demo ? alice : demo, item.content, post);
    }
}
