#pragma once

#include "core/platform/provider.h"
#include "data/repo/group_admin_repository.h"

namespace tessaro {

// The window's group operations. Made above the store because a group it
// registers is bound through the window's chat sync.
extern const Provider<GroupAdminRepository> groupAdminRepositoryProvider;

} // namespace tessaro
