#pragma once

#include "core/store/credential_store.h"
#include "core/store/preference_backend.h"
#include "core/util/app_paths.h"
#include "fake_scheduler.h"
#include "fake_secret_store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace tessaro::test {

// A preference store in a temporary folder over a fake credential store and a
// fake scheduler: the process-wide backend, facades for as many windows as a
// test wants, and a way to end the process and start it again.
class PreferenceFixture {
public:
    PreferenceFixture();
    ~PreferenceFixture();

    QTemporaryDir root;
    AppPaths paths;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // Cleared to run without any credential store; takes effect at the next
    // backend() after restart().
    bool withCredentialStore = true;

    // The backend, created (not opened) on first use.
    PreferenceBackend& backend();
    // The backend, opened; fails the test when opening needs time to pass.
    PreferenceBackend& openBackend();
    // A window's facade over the opened backend, initialised.
    [[nodiscard]] std::unique_ptr<CredentialStore> openWindow();
    // Ends the backend (which writes what is pending) so the next backend()
    // starts like a new process. Facades over the old one must be gone.
    void restart();
    // Lets the pending rewrite of the file happen.
    void settle() { scheduler.advance(PreferenceBackend::flushDelayMs); }

    [[nodiscard]] QString filePath() const;
    void writeFile(const QByteArray& bytes) const;
    [[nodiscard]] QByteArray fileBytes() const;
    [[nodiscard]] QJsonObject fileObject() const;

private:
    std::unique_ptr<PreferenceBackend> backend_;
};

} // namespace tessaro::test
