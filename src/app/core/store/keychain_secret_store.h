#pragma once

#include "core/store/secret_store.h"

namespace tessaro {

// The system credential store through qtkeychain (Secret Service on Linux,
// the Keychain on macOS). Every key is one entry of the service below; there
// is never a plain-text fallback.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("tessaro"));

    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

// The credential store's service for a config folder. The usual folder keeps
// the plain "tessaro"; a client run with a config folder of its own (a second
// user on the same machine, XDG_CONFIG_HOME set) gets the folder in its
// service name, so the two never read or overwrite each other's sign-in.
[[nodiscard]] QString keychainServiceFor(const QString& configFolder, bool usualLocation);

} // namespace tessaro
