/*
 * Builds the fake news sites on the given server; the caller owns the result.
 */
#include "news_sites.h"

std::unique_ptr<tessaro::test::FakeNewsSites> addNewsSites(tessaro::test::FakeMessagingServer& server,
                                                           qint64 nowMs)
{
    return std::make_unique<tessaro::test::FakeNewsSites>(server, nowMs);
}
