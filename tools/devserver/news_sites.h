#pragma once

#include "fake_messaging_server.h"
#include "fake_news_sites.h"

#include <memory>

// The news feeds of the local server: the test fixtures of the twelve
// sources, their article pages and pictures, served beside the messaging
// server once it listens (their addresses name its port).
std::unique_ptr<tessaro::test::FakeNewsSites> addNewsSites(tessaro::test::FakeMessagingServer& server,
                                                           qint64 nowMs);
