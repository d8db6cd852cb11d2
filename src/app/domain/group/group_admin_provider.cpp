#include "domain/group/group_admin_provider.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "data/api/group_api.h"
#include "data/db/app_database.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "domain/chat/chat_sync_service.h"

namespace tessaro {

const Provider<GroupAdminRepository> groupAdminRepositoryProvider{
    QStringLiteral("groupAdminRepository"), [](WindowContainer& c) {
        // The chat sync is read when a group is bound, not when this is made.
        return std::make_unique<GroupAdminRepository>(
            c.read(groupApiProvider), c.read(appDatabaseProvider), c.read(clockProvider),
            c.read(conversationRepositoryProvider), c.read(contactRepositoryProvider),
            [&c](QString groupId) {
                return c.read(chatSyncServiceProvider).bindGroupClient(groupId);
            });
    }};

} // namespace tessaro
