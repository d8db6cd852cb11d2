#pragma once

#include "core/model/news_card.h"

namespace tessaro {

struct Message;

// The card of a "news" message: its extension map, keys missing there read
// from the other top-level keys of the server's record.
[[nodiscard]] NewsCard newsCardOf(const Message& message);

} // namespace tessaro
