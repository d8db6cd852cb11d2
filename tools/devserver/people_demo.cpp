#include "people_demo.h"

#include "fake_chat_state.h"
#include "fake_friend_state.h"
#include "fake_group_state.h"
#include "fake_search_state.h"
#include "fake_session_state.h"

#include <QTimer>

using namespace tessaro::test;

namespace {

struct Stranger {
    const char* account;
    const char* name;
};

// Strangers to find: by account or name, in any case.
constexpr Stranger searchStrangers[] = {
    {"zoe", "Zoe"},
    {"liam", "Liam <dev>"},
    {"mei", "美玲"},
    {"noah", "Noah"},
    {"zara", "Zara"},
};

QString peopleIdOf(FakeSessionState& session, const char* account)
{
    const auto user = session.userByAccount(QString::fromLatin1(account));
    return user ? user->id : QString();
}

} // namespace

void addPeopleDemo(FakeSessionState& session, FakeChatState& chat, FakeFriendState& applies,
                   FakeSearchState& search, FakeGroupState& groups)
{
    for (const Stranger& p : searchStrangers)
        session.addUser(QString::fromLatin1(p.account), QStringLiteral("123456"),
                        QString::fromUtf8(p.name));
    const QString demo = peopleIdOf(session, "demo");
    const QString zoe = peopleIdOf(session, "zoe");

    // Zoe says yes to everyone, a moment after they ask.
    QObject::connect(&applies, &FakeFriendState::applied, &applies,
                     [&applies, zoe](qint64 id, const QString&, const QString& to) {
                         if (to == zoe)
                             QTimer::singleShot(1500, &applies, [&applies, id] {
                                 applies.answer(id, true);
                             });
                     });
    applies.apply(peopleIdOf(session, "noah"), demo, QStringLiteral("Noah from the hiking group"));

    // Groups demo is not in; their owners are demo's friends.
    chat.addGroup(QStringLiteral("Hiking <trail>"), peopleIdOf(session, "carol"),
                  {peopleIdOf(session, "dave"), peopleIdOf(session, "noah"), peopleIdOf(session, "zara")});
    chat.addGroup(QStringLiteral("读书会"), peopleIdOf(session, "alice"),
                  {peopleIdOf(session, "mei"), peopleIdOf(session, "bob")});

    // A member's details opened from a group carry their place in it.
    search.setGroupInfoSource(
        [&groups](const QString& group, const QString& viewer, const QString& viewed) {
            return groups.userGroupInfo(group, viewer, viewed);
        });
}
