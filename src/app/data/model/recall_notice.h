#pragma once

#include "data/model/message.h"

#include <QString>

namespace tessaro {

// A recall pushed by the server may bring a notice to show in place of the
// words. The notice is kept in the message's local map under this key: the
// content column alone cannot tell it from the words, since a later page of
// history writes the server's copy of the content over it.
inline const QString kRecallNoticeKey = QStringLiteral("recallNotice");

// The notice a recall brought for this message; empty when none did.
[[nodiscard]] inline QString recallNoticeOf(const Message& message)
{
    return message.extra.value(kRecallNoticeKey).toString();
}

} // namespace tessaro
