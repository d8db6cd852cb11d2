/*
 * Builds one demo group in the fake states. It looks up the members' ids, creates the group, and
 * passes the id that addGroup() returned to each later call, which give the group a manager, a
 * mute, a notice, settings and messages. Messages are posted oldest first, at times counted back
 * from nowMs, so posting order and time order agree; a message added here should keep to that. The
 * accounts must exist beforehand, because the ids are read once at the top.
 */
#include "group_admin_demo.h"

#include "demo_media.h"
#include "fake_chat_state.h"
#include "fake_group_state.h"
#include "fake_session_state.h"

#include <QJsonObject>

using tessaro::test::FakeChatState;

namespace {

// An unknown account gives an empty id and no error, so a misspelt or not yet added account would
// pass unnoticed into the member list and the posts.
QString memberIdOf(tessaro::test::FakeSessionState& session, const char* account)
{
    const auto user = session.userByAccount(QString::fromLatin1(account));
    return user ? user->id : QString();
}

} // namespace

void addGroupAdminDemo(tessaro::test::FakeSessionState& session, FakeChatState& chat,
                       tessaro::test::FakeGroupState& groups, const DemoMedia& media,
                       const DemoClip& clip, qint64 nowMs)
{
    const QString demo = memberIdOf(session, "demo");
    const QString alice = memberIdOf(session, "alice");
    const QString bob = memberIdOf(session, "bob");
    const QString heidi = memberIdOf(session, "heidi");
    const QString mallory = memberIdOf(session, "mallory");
    const QString olivia = memberIdOf(session, "olivia");
    const QString peggy = memberIdOf(session, "peggy");
    const QString trent = memberIdOf(session, "trent");
    const QString victor = memberIdOf(session, "victor");

    const QString club = chat.addGroup(QStringLiteral("Book club"), demo,
                                       {alice, bob, heidi, mallory, olivia, peggy, trent, victor});
    groups.setManager(club, alice, true);
    groups.setMute(club, mallory, 3);
    groups.setNotice(club, QStringLiteral("Next meeting: Thursday 19:00 at the library.\n"
                                          "Chapter 4 and 5 of \"The Long Way Home\"."));
    // The "setting" object is inserted whole, so it replaces any earlier value under that key. Its
    // flags are the string "1", not a number or a boolean.
    if (auto group = chat.group(club)) {
        group->extra.insert(QStringLiteral("setting"),
                            QJsonObject{{QStringLiteral("invite"), QStringLiteral("1")},
                                        {QStringLiteral("profile"), QStringLiteral("1")}});
        chat.updateGroup(*group);
    }

    // Six speakers and six lines, so i picks the same position in both lists and a speaker repeats
    // one line: alice gets i = 0, 6, 12 and 18. Each index wraps on its own list, so the lists may
    // differ in length. mallory, muted above, is left out.
    const QStringList speakers{alice, bob, heidi, olivia, peggy, demo};
    const QStringList lines{
        QStringLiteral("Who has finished chapter 3?"),
        QStringLiteral("Me, the ending was a surprise."),
        QStringLiteral("Still reading, no spoilers please!"),
        QStringLiteral("I liked the letters between the sisters."),
        QStringLiteral("Shall we vote on the next book?"),
        QStringLiteral("Thursday works for me."),
    };
    for (int i = 0; i < 24; ++i) {
        FakeChatState::Post post;
        // Five minutes apart: i = 0 lies 240 minutes before nowMs, i = 23 lies 240 - 115 = 125
        // minutes before.
        post.sendTime = nowMs - (240 - i * 5) * 60'000;
        chat.postMessage(speakers.at(i % speakers.size()), club, lines.at(i % lines.size()), post);
    }
    for (int i = 1; i <= 3; ++i) {
        FakeChatState::Post post;
        post.type = QStringLiteral("image");
        // 99, 98 and 97 minutes back, after the last text at 125. The same i picks the sender
        // (bob, heidi, olivia) and the picture number, 2001 to 2003.
        post.sendTime = nowMs - (100 - i) * 60'000;
        post.ext = QJsonObject{{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}};
        chat.postMessage(speakers.at(i), club,
                         media.picture(2000 + i, QStringLiteral("Book club %1").arg(i)), post);
    }
    FakeChatState::Post file;
    file.type = QStringLiteral("file");
    file.sendTime = nowMs - 90 * 60'000;
    // The same name is asked of media.file() below; change both together.
    file.ext = QJsonObject{{QStringLiteral("name"), QStringLiteral("reading-list.pdf")},
                           {QStringLiteral("size"), 48213}};
    chat.postMessage(alice, club, media.file(QStringLiteral("reading-list.pdf")), file);

    // One of each kind the history page opens on a tap: a video, a
    // member's card and a news card.
    FakeChatState::Post video;
    video.type = QStringLiteral("video");
    video.sendTime = nowMs - 85 * 60'000;
    video.ext = QJsonObject{{QStringLiteral("fileName"), QStringLiteral("author-talk.webm")},
                            {QStringLiteral("poster"), clip.poster},
                            {QStringLiteral("duration"), clip.seconds},
                            {QStringLiteral("width"), clip.width},
                            {QStringLiteral("height"), clip.height}};
    chat.postMessage(heidi, club, clip.videoOr(media.server), video);
    FakeChatState::Post card;
    card.type = QStringLiteral("contact");
    card.sendTime = nowMs - 80 * 60'000;
    // The avatar is read at this moment, so the card keeps it even if olivia's changes later. An
    // unknown user gives an empty string instead.
    card.ext = QJsonObject{{QStringLiteral("id"), olivia},
                           {QStringLiteral("realname"), QStringLiteral("Olivia")},
                           {QStringLiteral("avatar"),
                            session.user(olivia) ? session.user(olivia)->userInfo.value(u"avatar")
                                                   : QJsonValue(QString())}};
    chat.postMessage(bob, club, QString(), card);
    FakeChatState::Post news;
    news.type = QStringLiteral("news");
    news.sendTime = nowMs - 75 * 60'000;
    // As with the member's card, the whole content sits in ext and the body posted is empty.
    news.ext = QJsonObject{
        {QStringLiteral("id"), QStringLiteral("book-club-prize")},
        {QStringLiteral("title"), QStringLiteral("Debut novel wins the readers' prize")},
        {QStringLiteral("source"), QStringLiteral("Library news")},
        {QStringLiteral("summary"), QStringLiteral("The shortlist was chosen by 40 reading groups.")},
        {QStringLiteral("link"), QStringLiteral("https://example.org/news/readers-prize")}};
    chat.postMessage(peggy, club, QString(), news);
}
