#pragma once

#include "core/i18n/translate.h"
#include "features/chat/chat_items_model.h"

#include <QString>

namespace tessaro {

class Clock;

// The bubble of a message from the server as the chat draws it, read-only:
// no menu, no resending, no re-editing. key: the row's id in its list.
[[nodiscard]] ChatRow recordRowOf(const Message& message, const QString& key,
                                  const QString& myUserId, const Translate& translate,
                                  const Clock& clock);

} // namespace tessaro
