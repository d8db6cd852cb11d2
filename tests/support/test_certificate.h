#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

namespace tessaro::test {

// A self-signed certificate for 127.0.0.1 (common name and IP address entry),
// made for one test run by the openssl command-line tool. Qt can read keys and
// certificates but cannot make them.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // Nothing when openssl is not installed or fails; error then says why.
    [[nodiscard]] static std::optional<TestCertificate> generate(QString* error = nullptr);
};

} // namespace tessaro::test
