/*
 * Counts background changes for listeners and provides the repository that keeps chat backgrounds
 * locally.
 */
#include "data/repo/chat_background_repository.h"

#include "core/media/media_picker.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"
#include "core/store/state_error.h"
#include "core/util/app_paths.h"
#include "data/repo/local_chat_background_repository.h"

namespace tessaro {

void ChatBackgroundRepository::raiseRevision()
{
    // Raised before the signal, so a slot that reads the revision sees the number it was sent.
    ++revision_;
    emit revisionChanged(revision_);
}

const Provider<ChatBackgroundRepository> chatBackgroundRepositoryProvider{
    QStringLiteral("chatBackgroundRepository"), [](WindowContainer& c) {
        CredentialStore& store = c.read(credentialStoreProvider);
        // Checked first, so no repository is built on a store that is not ready.
        if (!store.isInitialized())
            throw StateError(CredentialStore::notInitializedMessage());
        return std::make_unique<LocalChatBackgroundRepository>(
            store, c.read(mediaPickerProvider),
            [documents = c.read(appPathsProvider).documents()] { return documents; });
    }};

} // namespace tessaro
