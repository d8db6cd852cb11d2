/*
 * Builds a news card from a message's ext and extra.
 */
#include "domain/news/news_card_of.h"

#include "data/model/message.h"

namespace tessaro {

NewsCard newsCardOf(const Message& message)
{
    return NewsCard::fromExt(message.ext, message.extra);
}

} // namespace tessaro
