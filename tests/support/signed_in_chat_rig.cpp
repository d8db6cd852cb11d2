/*
 * Builds one signed-in window over the fake server and gives tests ways to wait for it and read
 * its store. start() brings up the session rig, creates the fakes in order of dependence, seeds
 * users and chats, swaps in the recording notifier, starts chat sync and only then signs in. The
 * waiting methods poll until a state holds, while conversation() and stored() run one read through
 * a TaskProbe.
 */
#include "signed_in_chat_rig.h"

#include "data/db/contact_dao.h"
#include "data/repo/contact_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"

#include <QTest>
#include <utility>

namespace tessaro::test {

namespace {

class RecordingNotifier final : public MessageNotifier {
public:
    RecordingNotifier(QStringList& log, Gate*& hold) : log_(log), hold_(hold) {}
    QCoro::Task<> onIncoming(std::optional<Conversation>, Message message, QString,
                             AppSetting) override
    {
        log_ << message.conversationId + QLatin1Char(':') + message.content;
        // The text is logged before the wait, so a held announcement already counts. The exchange
        // clears the rig's pointer first: only one announcement stops at the gate, and nothing of
        // the rig is used after resuming.
        if (Gate* gate = std::exchange(hold_, nullptr)) {
            Gate::Awaiter wait = gate->wait();
            co_await wait;
        }
    }

private:
    QStringList& log_;
    Gate*& hold_;
};

} // namespace

SignedInChatRig::SignedInChatRig(Options options) : options_(options) {}

SignedInChatRig::~SignedInChatRig()
{
    // The fakes go while the server they answer on still exists.
    settings.reset();
    // The reverse of the order in start(): settings and sends were given chats and sessions, and
    // chats was given sessions.
    sends.reset();
    chats.reset();
    sessions.reset();
}

bool SignedInChatRig::start()
{
    if (!rig.start())
        return false;
    sessions = std::make_unique<FakeSessionState>(rig.server);
    chats = std::make_unique<FakeChatState>(rig.server, *sessions, rig.prefs.clock);
    sends = std::make_unique<FakeSendState>(rig.server, *sessions, *chats);
    settings = std::make_unique<FakeConversationSettings>(rig.server, *sessions, *chats);
    alice = sessions->addUser("alice", "alice-pw", "Alice");
    bob = sessions->addUser("bob", "bob-pw", "Bob");
    carol = sessions->addUser("carol", "carol-pw", "Carol");
    chats->addFriends(alice, bob);
    chats->addFriends(alice, carol);
    if (options_.chatWithBobListed)
        chats->openConversation(alice, bob);
    group = chats->addGroup("Trio", alice, {bob, carol});

    WindowContainer& c = *rig.container;
    // Replaced before the sync service is read below, so a service that takes its notifier when it
    // is made gets the recording one.
    c.override<MessageNotifier>(messageNotifierProvider, [this](WindowContainer&) {
        return std::make_unique<RecordingNotifier>(announced, holdAnnouncement);
    });
    sync = dynamic_cast<LiveChatSyncService*>(&c.read(chatSyncServiceProvider));
    if (sync == nullptr || group.isEmpty())
        return false;
    sync->start();
    return !options_.signInAtStart || (signIn() && boundConnections(1));
}

bool SignedInChatRig::signIn()
{
    const QString token = sessions->issueToken(alice);
    return rig.signInDirectly(alice, "Alice", token) && rig.run(rig.service->bootstrap());
}

bool SignedInChatRig::boundConnections(int count)
{
    return rig.waitUntil([&] {
        const QList<int> open = sessions->connectionsOf(alice);
        // Connections are numbered from 0. With count 2 the only open one must be number 1, so the
        // wait goes on while number 0 is still open.
        return rig.hub().connectionCount() == count && open.size() == 1 &&
               open.first() == count - 1;
    });
}

bool SignedInChatRig::idle()
{
    ContactRepository& contacts = rig.container->read(contactRepositoryProvider);
    const ContactDao::Watch groups = contacts.watchGroups();
    // An empty group list counts as not stored yet, since start() put Alice in a group.
    return rig.waitUntil([&] {
        return groups.latest() != nullptr && !groups.latest()->isEmpty() &&
               !sync->isCatchingUp();
    });
}

bool SignedInChatRig::announcedCount(int count)
{
    // The wait ends at count or more, and the second test then refuses a surplus: three
    // announcements for a count of 2 give false. One that arrives after the return goes unnoticed.
    return rig.waitUntil([&] { return announced.size() >= count; }) &&
           announced.size() == count;
}

ConversationRepository& SignedInChatRig::conversations()
{
    return rig.container->read(conversationRepositoryProvider);
}

std::optional<Conversation> SignedInChatRig::conversation(const QString& id)
{
    // A time-out or a failed read also gives nullopt, so the caller cannot tell either from a
    // conversation that is not there. value() is read only after success, because it is unset
    // otherwise.
    TaskProbe<std::optional<Conversation>> probe(conversations().find(id));
    if (!QTest::qWaitFor([&] { return probe.done(); }, 5000) || !probe.succeeded())
        return std::nullopt;
    return probe.value();
}

QList<Message> SignedInChatRig::stored(const QString& conversationId)
{
    // An empty list likewise also stands for a read that failed or ran out of time.
    TaskProbe<QList<Message>> probe(
        MessageDao::messagesFor(rig.container->read(appDatabaseProvider), conversationId, 1000));
    if (!QTest::qWaitFor([&] { return probe.done(); }, 5000) || !probe.succeeded())
        return {};
    return probe.value();
}

} // namespace tessaro::test
