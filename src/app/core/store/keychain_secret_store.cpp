/*
 * Reads, writes and removes single texts in the system's credential store through QtKeychain. Each
 * method sets up a job for one key and awaits run(), which turns the job's finished signal into a
 * copied outcome. read() then reports every result as a status, while write() and remove() throw
 * SecretStoreError with the job's error text.
 */
#include "core/store/keychain_secret_store.h"

#include "core/store/completion.h"

#include <qt6keychain/keychain.h>

namespace tessaro {
namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts the job and waits for its finished signal. The job deletes itself
// (later) once finished; the outcome is copied out while it still lives.
QCoro::Task<JobOutcome> run(QKeychain::Job* job)
{
    // Shared between the handler and this coroutine, because either may go away before the other.
    auto outcome = std::make_shared<JobOutcome>();
    auto finished = Completion::make();
    job->setAutoDelete(true);
    // With the fallback on, QtKeychain could keep the secret in plain settings when no backend is
    // there; off, the job ends with an error.
    job->setInsecureFallback(false);
    // Connected before start(), so the signal cannot be missed. The job is also the context, so
    // the handler and its reference to the completion go when the job does.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [outcome, finished](QKeychain::Job* done) {
                         outcome->error = done->error();
                         outcome->errorString = done->errorString();
                         // Only a read job carries text; for the others it stays empty.
                         if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                             outcome->text = reader->textData();
                         finished->succeed();
                     });
    job->start();
    // The job's handler holds the only reference: a job that goes without
    // finishing lets this waiter go.
    co_await awaitCompletion(std::move(finished));
    co_return *outcome;
}

// Lets read() tell a system without a usable store from a store that was there but failed.
bool isNoBackend(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
}

} // namespace

QString keychainServiceFor(const QString& configFolder, bool usualLocation)
{
    // The folder "/home/a/x" gives "tessaro:/home/a/x"; an empty folder counts as the usual one.
    if (usualLocation || configFolder.isEmpty())
        return QStringLiteral("tessaro");
    return QStringLiteral("tessaro:") + configFolder;
}

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<SecretRead> KeychainSecretStore::read(QString key)
{
    // Nobody has to delete the job, since run() makes it delete itself.
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error == QKeychain::NoError)
        co_return SecretRead{SecretRead::Status::Found, outcome.text, {}};
    if (outcome.error == QKeychain::EntryNotFound)
        co_return SecretRead{SecretRead::Status::Absent, {}, {}};
    if (isNoBackend(outcome.error))
        co_return SecretRead{SecretRead::Status::NoBackend, {}, outcome.errorString};
    co_return SecretRead{SecretRead::Status::Failed, {}, outcome.errorString};
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError)
        throw SecretStoreError(outcome.errorString);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    // An entry that is already gone counts as removed, so removing twice is no error.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw SecretStoreError(outcome.errorString);
}

} // namespace tessaro
