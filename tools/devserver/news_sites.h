#pragma once

#include "fake_messaging_server.h"
#include "fake_news_sites.h"

#include <QString>
#include <memory>

// The news feeds of the local server: the test fixtures of the twelve
// sources, their article pages and pictures, served beside the messaging
// server once it listens.
std::unique_ptr<tessaro::test::FakeNewsSites> addNewsSites(tessaro::test::FakeMessagingServer& server,
                                                           qint64 nowMs);

// Points the client's feed addresses at this server: "newsFeedUrls" is
// written into the client's settings file (other keys are kept). False, with
// the reason in error, when the file cannot be read as an object or written.
bool pointClientFeedsAt(const tessaro::test::FakeNewsSites& sites, const QString& settingsFile,
                        QString& error);
