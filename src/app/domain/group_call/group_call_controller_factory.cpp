#include "core/i18n/app_i18n.h"
#include "core/net/api_client.h"
#include "core/platform/call_keep_alive.h"
#include "core/platform/call_pip.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/api/sfu_api.h"
#include "data/repo/group_admin_repository.h"
#include "data/repo/message_sender.h"
#include "domain/group/group_admin_provider.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/sfu_room.h"

namespace tessaro {

namespace {

QCoro::Task<QList<GroupMember>> loadGroupMembers(GroupAdminRepository& groups,
                                                 QString conversationId)
{
    const GroupMemberList list = co_await groups.members(std::move(conversationId));
    co_return list.members;
}

// The record goes out as the user who joined the call, in the session of
// the join; it is the sender's to store and post like any message the user
// sends. Once that session has ended (a sign-out, another account) it is not
// written at all: stored, it would land in the next account's chats, and
// posted, go out under its token.
QCoro::Task<> sendRecord(MessageSender& sender, const ApiClient& client, SessionStamp joinedIn,
                         Conversation group, UserInfo user, qint64 participants, qint64 seconds,
                         Translate translate)
{
    if (client.sessionEnded(joinedIn))
        throw std::runtime_error("入会时的会话已经结束，记录不以别的账号发出");
    const SendResult result =
        co_await sender.sendGroupCallRecord(std::move(group), std::move(user), int(participants),
                                            seconds, std::move(translate), joinedIn);
    if (!result.ok)
        throw std::runtime_error(result.error.value_or(QString()).toStdString());
}

} // namespace

const Provider<GroupCallControllerFactory> groupCallControllerFactoryProvider{
    QStringLiteral("groupCallControllerFactory"), [](WindowContainer& c) {
        // Everything a call uses is made before the factory, so it outlives
        // every call the factory makes.
        SessionStore& session = c.read(sessionStoreProvider);
        ApiClient& client = c.read(apiClientProvider);
        SfuLocalMedia& media = c.read(sfuLocalMediaProvider);
        const SfuConnectionFactory connections = c.read(sfuConnectionFactoryProvider);
        Scheduler& scheduler = c.read(schedulerProvider);
        const Clock& clock = c.read(clockProvider);
        GroupCallHub& hub = c.read(groupCallHubProvider);
        CallKeepAlive& keepAlive = c.read(callKeepAliveProvider);
        CallPip& pip = c.read(callPipProvider);
        GroupAdminRepository& groups = c.read(groupAdminRepositoryProvider);
        MessageSender& sender = c.read(messageSenderProvider);
        AppI18n& i18n = c.read(appI18nProvider);
        NoticeBus& bus = c.read(noticeBusProvider);
        return std::make_unique<GroupCallControllerFactory>(
            [&, connections](const QString& conversationId, const QString& name) {
                // Every post of the call belongs to the session it is joined in.
                const std::optional<UserInfo> signedIn = session.state().user;
                const SessionStamp joinedIn = client.sessionStamp();
                SfuRoomParts room;
                room.connectionFactory = connections;
                room.ownApi = std::make_shared<SfuApi>(client, joinedIn);
                room.api = room.ownApi.get();
                room.media = &media;
                room.scheduler = &scheduler;
                room.clock = &clock;

                GroupCallControllerParts parts;
                parts.hub = &hub;
                parts.keepAlive = &keepAlive;
                parts.pip = &pip;
                parts.clock = &clock;
                parts.loadMembers = [&groups, conversationId] {
                    return loadGroupMembers(groups, conversationId);
                };
                parts.notice = [&i18n, &bus](const QString& key) { bus.toast(i18n.t(key)); };
                parts.namedNotice = [&i18n, &bus](const QString& key, const QString& name) {
                    const QString shown =
                        name.isEmpty() ? i18n.t(QStringLiteral("group.user")) : name;
                    bus.toast(i18n.t(key, {{QStringLiteral("name"), shown}}));
                };
                parts.writeRecord = [&sender, &i18n, &client, joinedIn, user = signedIn,
                                     conversationId,
                                     name](qint64 participants, qint64 seconds) -> QCoro::Task<> {
                    // Nobody signed in at the join, no record.
                    if (!user)
                        return []() -> QCoro::Task<> { co_return; }();
                    Conversation group;
                    group.id = conversationId;
                    group.displayName = name;
                    group.isGroup = 1;
                    group.isNotice = 1;
                    group.lastType = QStringLiteral("text");
                    return sendRecord(sender, client, joinedIn, group, *user, participants,
                                      seconds, i18n.translator());
                };
                return std::make_unique<GroupCallController>(
                    std::make_unique<SfuRoom>(std::move(room),
                                              signedIn ? signedIn->id : QString(),
                                              groupCallRoomId(conversationId)),
                    name, std::move(parts));
            });
    }};

} // namespace tessaro
