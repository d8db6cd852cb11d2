#pragma once

#include "fake_melodeck_service.h"

#include <QString>

// The music service of the local server: generated songs (tones made at
// start, no recorded audio), covers, lyrics, song sheets, singers, albums and
// banners, served by the tests' fake music service on the server's port.
void addMelodeckDemo(tessaro::test::FakeMelodeckService& service);

// Sets the keys of values in the client's settings file (other keys stay;
// the file is private to the user). Returns the reason when it cannot.
[[nodiscard]] QString mergeIntoSettingsFile(const QString& path, const QJsonObject& values);

// Writes bytes over the file at once (never half of them), readable and
// writable by its owner alone, its folder made when missing. Returns the
// reason when it cannot.
[[nodiscard]] QString writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

// Where the client on this machine reads its settings file.
[[nodiscard]] QString clientSettingsFile();
