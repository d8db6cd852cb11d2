#pragma once

#include "core/store/completion.h"
#include "core/store/secret_store.h"
#include "core/util/app_paths.h"
#include "core/util/scheduler.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tessaro {

// The preference file could not be read or written.
class PreferenceError : public std::runtime_error {
public:
    explicit PreferenceError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The one preference store of the process, shared by every window's facade.
//
// Plain values (texts and booleans) live in a JSON file in the config folder,
// all held in memory once open. A write changes memory at once and signals the
// key; the file is rewritten a moment later, once for every write of that
// moment, atomically, and again at quit. Because every window writes single
// keys into this one copy, windows never overwrite each other's keys.
//
// The protected keys (session and account credentials) never touch the file:
// they are read once from the system credential store when the backend opens,
// each read bounded in time, and written back to it key by key, in order. A
// key whose read failed or timed out is "unavailable": it reads as missing,
// may be set for this run, but nothing is written over it in the credential
// store. Without a credential store the protected values live in memory only.
class PreferenceBackend final : public QObject {
    Q_OBJECT
public:
    enum class SecretState { Value, Absent, Unavailable };

    static constexpr qint64 secretReadTimeoutMs = 5000;
    // Writes within this span share one rewrite of the file.
    static constexpr qint64 flushDelayMs = 100;

    // secrets may be null: the system has no credential store.
    PreferenceBackend(const AppPaths& paths, Scheduler& scheduler,
                      std::shared_ptr<SecretStore> secrets, QObject* parent = nullptr);
    ~PreferenceBackend() override;

    [[nodiscard]] static QStringList protectedKeys();
    [[nodiscard]] static bool isProtectedKey(const QString& key);

    [[nodiscard]] const QString& filePath() const { return filePath_; }

    // Loads the file and reads the credential store. Safe to call from every
    // window: the work runs once, later callers wait for it or return at once.
    // A file that cannot be read fails (and a later call tries again); a file
    // that is not a JSON object is moved aside and the defaults are used.
    QCoro::Task<> open();
    [[nodiscard]] bool isOpen() const { return open_; }

    // Reads, from memory. A value of another type reads as missing.
    [[nodiscard]] std::optional<QString> string(const QString& key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] SecretState secretState(const QString& key) const;

    // Writes: memory changes before these return, and valueChanged(key) is
    // emitted when the stored value changed. The task finishes when the value
    // has reached the file (or the credential store) and fails with the
    // reason when that write failed. Nobody needs to await it.
    QCoro::Task<> setString(const QString& key, const QString& value);
    QCoro::Task<> setBool(const QString& key, bool value);
    QCoro::Task<> remove(const QString& key);

    // Rewrites the file now when a write is pending.
    void flush();

signals:
    void valueChanged(const QString& key);

private:
    struct SecretEntry {
        std::optional<QString> value;
        bool unavailable = false;
        bool persist = true;
        bool writing = false;
        bool hasPending = false;
        std::optional<QString> pending;
        std::shared_ptr<Completion> pendingDone;
        std::shared_ptr<Completion> inFlightDone;
    };

    void requireOpen() const;
    QCoro::Task<> runOpen();
    void loadFile();
    void moveAside(const QString& why);
    // Rewrites the file from memory; the failure's reason, logged, or none.
    std::optional<QString> writeFile();
    QCoro::Task<> readSecrets();
    QCoro::Task<> writePlain(const QString& key, std::optional<QJsonValue> value);
    QCoro::Task<> writeSecret(const QString& key, std::optional<QString> value);
    QCoro::Task<> runSecretWrites(QString key);

    QString filePath_;
    Scheduler& scheduler_;
    std::shared_ptr<SecretStore> secrets_;

    bool open_ = false;
    std::shared_ptr<Completion> opening_;

    QJsonObject plain_;
    QHash<QString, SecretEntry> secretEntries_;

    bool dirty_ = false;
    Scheduler::TimerId flushTimer_ = 0;
    std::shared_ptr<Completion> pendingFlush_;
};

} // namespace tessaro
