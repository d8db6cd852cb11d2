#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace tessaro {

// What one read of the system credential store gave.
struct SecretRead {
    enum class Status {
        Found,     // value holds the stored text
        Absent,    // the store answered: nothing stored under this key
        NoBackend, // this system has no credential store at all
        Failed,    // the store is there but the read went wrong (error says why)
    };
    Status status = Status::Absent;
    QString value;
    QString error;
};

class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The operating system's protected credential storage, one text per key.
// Failures of write and remove are thrown as SecretStoreError; removing a key
// that is not stored succeeds.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual QCoro::Task<SecretRead> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace tessaro
