/*
 * Makes a key and a self-signed certificate by running openssl in a temporary folder, then loads
 * both PEM files into Qt types. The folder goes when generate() returns, so everything is read
 * before that.
 */
#include "test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tessaro::test {

namespace {

// A file that cannot be opened gives empty data, which becomes a null certificate or key and is
// caught by the isNull() test in generate().
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<TestCertificate> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<TestCertificate> TestCertificate::generate(QString* error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return fail(error, QStringLiteral("openssl is not installed"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(error, QStringLiteral("no temporary folder"));
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));

    QProcess process;
    // Merged so that the failure text below also holds what openssl writes to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An EC key keeps generation fast; one day of validity is plenty for a test run.
    process.start(openssl,
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished() is false both when openssl could not start and when it still runs after 60
    // seconds. A crash and a non-zero exit code are tested separately.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return fail(error, QStringLiteral("openssl failed: ") +
                               QString::fromLocal8Bit(process.readAll()).trimmed());
    }

    TestCertificate made;
    made.certificate = QSslCertificate(readAll(certPath), QSsl::Pem);
    // The algorithm must match the "-newkey ec" argument above, or Qt returns a null key. No
    // passphrase is passed because -nodes leaves the key unencrypted.
    made.key = QSslKey(readAll(keyPath), QSsl::Ec, QSsl::Pem);
    if (made.certificate.isNull() || made.key.isNull())
        return fail(error, QStringLiteral("openssl wrote a certificate or key Qt cannot read"));
    return made;
}

} // namespace tessaro::test
