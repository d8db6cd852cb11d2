/*
 * Fills the fakes with people, groups, messages, chat settings and friend applications around the
 * demo user. The order matters: accounts are added first, then looked up by name, and the ids
 * found this way feed the groups, the posts and the rest. Message times are counted back from
 * nowMs, so the chats look recent at each start. The accounts "demo" and "alice" are only looked
 * up here and must exist already.
 */
#include "demo_contacts.h"

#include "fake_chat_state.h"
#include "fake_conversation_settings.h"
#include "fake_friend_state.h"
#include "fake_session_state.h"

#include <QStringList>

using tessaro::test::FakeChatState;

namespace {

struct Person {
    // Accounts are read as Latin-1 and names as UTF-8, so only a name may hold other scripts.
    const char* account;
    const char* name;
};

// Friends of demo, under many letters; the last two list under "#".
constexpr Person friends[] = {
    {"carol", "Carol"},     {"dave", "Dave"},       {"erin", "Erin"},   {"frank", "Frank"},
    {"grace", "Grace"},     {"heidi", "Heidi"},     {"ivan", "Ivan"},   {"judy", "Judy"},
    {"mallory", "Mallory"}, {"olivia", "Olivia"},   {"peggy", "Peggy"}, {"trent", "Trent"},
    {"victor", "Victor"},   {"walter", "Walter"},   {"xiaoming", "小明"}, {"n42", "42 Club"},
};
// Not friends yet: they asked demo, or demo asked them.
constexpr Person strangers[] = {
    {"quinn", "Quinn"}, {"rupert", "Rupert"}, {"sybil", "Sybil"}, {"uma", "Uma"}, {"yara", "Yara"},
};

// An unknown account gives an empty id and no error, so a misspelt name here shows up only later
// as missing data.
QString idOf(tessaro::test::FakeSessionState& session, const char* account)
{
    const auto user = session.userByAccount(QString::fromLatin1(account));
    return user ? user->id : QString();
}

} // namespace

void addDemoContacts(tessaro::test::FakeSessionState& session, FakeChatState& chat,
                     tessaro::test::FakeConversationSettings& settings,
                     tessaro::test::FakeFriendState& applies, qint64 nowMs)
{
    const QString demo = idOf(session, "demo");
    const QString alice = idOf(session, "alice");
    for (const Person& p : friends) {
        const QString id = session.addUser(QString::fromLatin1(p.account), QStringLiteral("123456"),
                                           QString::fromUtf8(p.name));
        chat.addFriends(demo, id);
    }
    // Added as users only, without addFriends; their link to demo comes from the applications at
    // the end.
    for (const Person& p : strangers)
        session.addUser(QString::fromLatin1(p.account), QStringLiteral("123456"),
                        QString::fromUtf8(p.name));

    const QString carol = idOf(session, "carol");
    const QString dave = idOf(session, "dave");
    const QString erin = idOf(session, "erin");
    const QString frank = idOf(session, "frank");
    const QString grace = idOf(session, "grace");
    const QString ivan = idOf(session, "ivan");
    const QString judy = idOf(session, "judy");

    // The returned id is used below like a user id: as the target of a post and as the chat in the
    // settings.
    const QString release =
        chat.addGroup(QStringLiteral("Release train"), carol, {demo, dave, erin, frank});
    const QString lunch = chat.addGroup(QStringLiteral("Lunch club"), demo, {alice, grace, ivan});
    const QString design = chat.addGroup(QStringLiteral("Design <review>"), erin, {demo, judy});

    const auto post = [&](const QString& from, const QString& to, const QString& text,
                          qint64 minutesAgo, const QStringList& at = {}) {
        FakeChatState::Post p;
        // 400 minutes ago is nowMs - 24,000,000. The 64-bit parameter keeps the product from
        // overflowing for long spans.
        p.sendTime = nowMs - minutesAgo * 60'000;
        p.at = at;
        chat.postMessage(from, to, text, p);
    };
    // A busy group: more than 99 unread.
    for (int i = 0; i < 120; ++i)
        post(i % 2 ? dave : erin, release, QStringLiteral("Build %1 is on its way").arg(i + 1),
             400 - i);
    // The loop above runs from 400 to 281 minutes ago, with erin and dave by turns, so this
    // mention is the newest message of the group.
    post(frank, release, QStringLiteral("@Demo can you sign off the release?"), 270, {demo});
    post(demo, lunch, QStringLiteral("Pizza on Friday?"), 200);
    post(grace, lunch, QStringLiteral("Yes please!"), 190);
    // The angle brackets here and in the group's name are plain message data; a view that read
    // them as markup would lose them.
    post(erin, design, QStringLiteral("<b>New mock-ups</b> are in the folder"), 150);
    post(judy, design, QStringLiteral("Looks good to me"), 140);
    post(carol, demo, QStringLiteral("Did you see the new dashboard?"), 120);
    // 26 hours back, so it falls on an earlier calendar day whatever the time is now; the next
    // post lies three days back.
    post(ivan, demo, QStringLiteral("Thanks for yesterday"), 60 * 26);
    post(demo, judy, QStringLiteral("See you at the review"), 60 * 24 * 3);
    // Five messages, one a minute, from 90 to 86 minutes ago.
    for (int i = 0; i < 5; ++i)
        post(frank, demo, QStringLiteral("Reminder %1: the quarterly report").arg(i + 1), 90 - i);

    // Pinned: alice and the lunch club; muted: the busy group and frank.
    settings.setTop(demo, alice, true);
    // The first argument is the user whose settings change, the second the chat, here a group and
    // above a person.
    settings.setTop(demo, lunch, true);
    settings.setMuted(demo, release, true);
    settings.setMuted(demo, frank, true);

    // Friend applications: three waiting for demo, two demo sent.
    applies.apply(idOf(session, "quinn"), demo, QStringLiteral("We met at the conference"));
    // No greeting is passed here or for yara, so applications with and without a text occur in
    // both directions.
    applies.apply(idOf(session, "rupert"), demo);
    applies.apply(idOf(session, "sybil"), demo, QStringLiteral("Friend of Alice"));
    applies.apply(demo, idOf(session, "uma"), QStringLiteral("Hi Uma, this is Demo"));
    applies.apply(demo, idOf(session, "yara"));
}
