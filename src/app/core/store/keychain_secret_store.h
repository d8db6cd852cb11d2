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

} // namespace tessaro
