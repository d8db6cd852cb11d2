/*
 * Serves preference values from memory and carries changes to two places: a JSON file for plain
 * keys and the credential store for protected ones, chosen per key by isProtectedKey(). open()
 * fills both halves once, and its concurrent callers share one completion. A plain write marks the
 * object dirty and starts a timer; flush() then rewrites the file and settles everyone who waited
 * for that moment. A protected write goes through a loop that runs at most once per key at a time
 * and skips values replaced before their turn. Reading or writing a value before open() has
 * finished throws.
 */
#include "core/store/preference_backend.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <vector>

namespace tessaro {
namespace {

const QString kFileName = QStringLiteral("preferences.json");

// Gives the plain functions below a task to return when there is nothing to wait for; the
// co_return is what makes this a coroutine.
QCoro::Task<> alreadyFinished()
{
    co_return;
}

} // namespace

PreferenceBackend::PreferenceBackend(const AppPaths& paths, Scheduler& scheduler,
                                     std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent), filePath_(paths.config() + u'/' + kFileName), scheduler_(scheduler),
      secrets_(std::move(secrets))
{
    // Writes still waiting for their moment reach the disk before the
    // process ends, even when nobody destroys this object.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
}

// The timer's callback captures this object, so it is cancelled before the members go.
PreferenceBackend::~PreferenceBackend()
{
    // Write what is pending, but resume nobody from here: a waiter would run
    // on into an object that is going away. The completions go with the
    // members, and their waiters end with OwnerGone on a later turn.
    if (flushTimer_)
        scheduler_.cancel(std::exchange(flushTimer_, 0));
    // A failure here is only logged by writeFile(); the returned reason has no one left to receive
    // it.
    if (dirty_)
        writeFile();
}

// This list decides where a key lives. A key added here is no longer taken from the plain file:
// loadFile() drops its value there and does not copy it to the credential store.
QStringList PreferenceBackend::protectedKeys()
{
    return {QStringLiteral("authToken"), QStringLiteral("savedAccounts"),
            QStringLiteral("LoginAccount"), QStringLiteral("melodeck.token")};
}

bool PreferenceBackend::isProtectedKey(const QString& key)
{
    return protectedKeys().contains(key);
}

QCoro::Task<> PreferenceBackend::open()
{
    if (open_)
        co_return;
    // A second caller during the opening finds the first one's completion here and waits on it
    // instead of starting another load.
    auto done = opening_;
    if (!done) {
        // The opening may finish before spawn returns; keep our own handle.
        done = opening_ = Completion::make();
        spawn(runOpen(), logtag::prefs.toString());
    }
    co_await awaitCompletion(std::move(done));
}

QCoro::Task<> PreferenceBackend::runOpen()
{
    OwnerGuard guard(this);
    std::exception_ptr error;
    try {
        loadFile();
        co_await guard(readSecrets());
    } catch (const OwnerGone&) {
        // The backend is gone, so the code after the try block must not run: it touches members.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // Taken only now: while this runs, the backend is the one holder, so its
    // end lets the waiters go.
    const auto done = std::exchange(opening_, nullptr);
    // opening_ is already null, so after a failure a waiter that calls open() again starts a fresh
    // attempt from empty maps. On success open_ is set before the waiters are released, as they
    // may read values at once.
    if (error) {
        plain_ = {};
        secretEntries_.clear();
        done->fail(error);
    } else {
        open_ = true;
        done->succeed();
    }
}

void PreferenceBackend::loadFile()
{
    plain_ = {};
    // QSaveFile does not create folders, so the later rewrite depends on this one.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QFile file(filePath_);
    if (!file.exists())
        return;
    // A file that exists but cannot be read must fail the opening: going on with empty values
    // would let the next write replace its contents.
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceError(QStringLiteral("偏好文件读不了：") + file.errorString());
    const QByteArray data = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // A file of zero length is a parse error too and is moved aside like other malformed text.
    if (parseError.error != QJsonParseError::NoError) {
        moveAside(parseError.errorString());
        return;
    }
    if (!document.isObject()) {
        moveAside(QStringLiteral("不是 JSON 对象"));
        return;
    }
    QJsonObject values = document.object();
    // Credentials are only ever taken from the credential store, never from
    // a copy someone left in the plain file.
    for (const QString& key : protectedKeys())
        values.remove(key);
    plain_ = values;
}

void PreferenceBackend::moveAside(const QString& why)
{
    // With ".corrupt" and ".corrupt.1" already present the file becomes ".corrupt.2", so earlier
    // copies are kept.
    QString target = filePath_ + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = filePath_ + QStringLiteral(".corrupt.") + QString::number(n);
    // When the rename fails the bad file stays in place until the next successful rewrite replaces
    // it.
    if (QFile::rename(filePath_, target)) {
        logEvent(logtag::prefs, QStringLiteral("偏好文件坏了（%1），已改名为 %2，按默认值继续")
                                    .arg(why, QFileInfo(target).fileName()));
    } else {
        logEvent(logtag::prefs,
                 QStringLiteral("偏好文件坏了（%1），也改不了名，按默认值继续").arg(why));
    }
}

QCoro::Task<> PreferenceBackend::readSecrets()
{
    OwnerGuard guard(this);
    secretEntries_.clear();
    const QStringList keys = protectedKeys();
    // With persist off, writeSecret() changes memory alone and its task is finished at once.
    if (!secrets_) {
        for (const QString& key : keys)
            secretEntries_[key].persist = false;
        logEvent(logtag::prefs,
                 QStringLiteral("这台机器没有系统凭据库，登录凭据只留在本次运行的内存里"));
        co_return;
    }

    // All reads run at once, each with its own bound.
    std::vector<QCoro::Task<SecretRead>> reads;
    // The tasks start as they are created, so this loop launches the reads and the next one only
    // collects them. Four reads without an answer cost about 5 seconds together, not 20.
    reads.reserve(keys.size());
    for (const QString& key : keys)
        reads.push_back(withTimeout(scheduler_, secrets_->read(key), secretReadTimeoutMs));

    bool noBackend = false;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        SecretEntry entry;
        QString failure;
        try {
            const SecretRead read = co_await guard(std::move(reads[std::size_t(i)]));
            switch (read.status) {
            case SecretRead::Status::Found:
                entry.value = read.value;
                break;
            // No value but persist stays on, so a later setString creates the key in the
            // credential store.
            case SecretRead::Status::Absent:
                break;
            case SecretRead::Status::NoBackend:
                noBackend = true;
                // Memory only, yet not marked unavailable: there is no stored value that could be
                // hidden.
                entry.persist = false;
                break;
            case SecretRead::Status::Failed:
                failure = read.error.isEmpty() ? QStringLiteral("未知错误") : read.error;
                break;
            }
        } catch (const OwnerGone&) {
            throw;
        } catch (const TimeoutError&) {
            failure = QStringLiteral("%1 秒没有回应").arg(secretReadTimeoutMs / 1000);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("未知错误");
        }
        // Turning persist off is what protects the stored credential: a value set during this run
        // stays in memory and never replaces the one that could not be read.
        if (!failure.isEmpty()) {
            entry.unavailable = true;
            entry.persist = false;
            logEvent(
                logtag::prefs,
                QStringLiteral("系统凭据库里的 %1 读不出来（%2），本次运行当它不可用，也不会覆盖它")
                    .arg(key, failure));
        }
        secretEntries_.insert(key, entry);
    }
    if (noBackend)
        logEvent(logtag::prefs,
                 QStringLiteral("这台机器没有系统凭据库，登录凭据只留在本次运行的内存里"));
}

void PreferenceBackend::requireOpen() const
{
    if (!open_)
        throw std::logic_error("preference backend used before open()");
}

std::optional<QString> PreferenceBackend::string(const QString& key) const
{
    requireOpen();
    if (isProtectedKey(key))
        return secretEntries_.value(key).value;
    // A missing key yields an undefined value, which fails the isString() test just as a boolean
    // does.
    const QJsonValue value = plain_.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferenceBackend::boolean(const QString& key) const
{
    requireOpen();
    const QJsonValue value = plain_.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

bool PreferenceBackend::contains(const QString& key) const
{
    requireOpen();
    if (isProtectedKey(key))
        return secretEntries_.value(key).value.has_value();
    return plain_.contains(key);
}

QStringList PreferenceBackend::keys() const
{
    requireOpen();
    // Plain keys come sorted; protected keys that hold a value follow in the hash's arbitrary
    // order.
    QStringList out = plain_.keys();
    for (auto it = secretEntries_.begin(); it != secretEntries_.end(); ++it)
        if (it->value)
            out.append(it.key());
    return out;
}

PreferenceBackend::SecretState PreferenceBackend::secretState(const QString& key) const
{
    requireOpen();
    const SecretEntry entry = secretEntries_.value(key);
    // Tested before the value, so a key whose read failed stays Unavailable for the whole run,
    // even after setString() gave it a value.
    if (entry.unavailable)
        return SecretState::Unavailable;
    return entry.value ? SecretState::Value : SecretState::Absent;
}

QCoro::Task<> PreferenceBackend::setString(const QString& key, const QString& value)
{
    requireOpen();
    if (isProtectedKey(key))
        return writeSecret(key, value);
    return writePlain(key, QJsonValue(value));
}

QCoro::Task<> PreferenceBackend::setBool(const QString& key, bool value)
{
    requireOpen();
    // Secret entries hold only text, and writePlain() would put the key into the file.
    if (isProtectedKey(key))
        throw std::invalid_argument("protected preference keys hold text only");
    return writePlain(key, QJsonValue(value));
}

QCoro::Task<> PreferenceBackend::remove(const QString& key)
{
    requireOpen();
    if (isProtectedKey(key))
        return writeSecret(key, std::nullopt);
    return writePlain(key, std::nullopt);
}

QCoro::Task<> PreferenceBackend::writePlain(const QString& key, std::optional<QJsonValue> value)
{
    // An empty optional means removal, which counts as a change only if the key is there.
    const bool changed =
        value ? (!plain_.contains(key) || plain_.value(key) != *value) : plain_.contains(key);
    if (changed) {
        if (value)
            plain_.insert(key, *value);
        else
            plain_.remove(key);
        dirty_ = true;
    }
    // An unchanged value can still be waiting for the disk: setting the same text twice in a row
    // makes the second call join the first one's flush. After a failed rewrite dirty_ is still
    // set, so even an unchanged write schedules another try.
    if (!dirty_)
        return alreadyFinished();
    if (!pendingFlush_)
        pendingFlush_ = Completion::make();
    // The timer is not restarted by later writes. Writes at 0, 40 and 90 ms share the rewrite at
    // 100 ms, so a steady stream of them cannot put it off.
    if (!flushTimer_)
        flushTimer_ = scheduler_.schedule(flushDelayMs, [this] {
            // The timer has fired, so its id is cleared before flush() could cancel it.
            flushTimer_ = 0;
            flush();
        });
    // Taken before the signal: a slot may call flush(), which empties pendingFlush_.
    auto done = pendingFlush_;
    if (changed)
        emit valueChanged(key);
    return awaitCompletion(std::move(done));
}

void PreferenceBackend::flush()
{
    if (flushTimer_) {
        scheduler_.cancel(std::exchange(flushTimer_, 0));
    }
    // Detached before it is settled, so a waiter that writes again gets a new completion rather
    // than this one.
    auto done = std::exchange(pendingFlush_, nullptr);
    if (!dirty_) {
        if (done)
            done->succeed();
        return;
    }
    // Those waiting learn of the failure now, though dirty_ stays set for a later attempt.
    if (auto error = writeFile()) {
        if (done)
            done->fail(std::make_exception_ptr(PreferenceError(*error)));
        return;
    }
    if (done)
        done->succeed();
}

std::optional<QString> PreferenceBackend::writeFile()
{
    const QByteArray data = QJsonDocument(plain_).toJson(QJsonDocument::Indented);
    QSaveFile file(filePath_);
    // QSaveFile writes to a temporary file and replaces the real one in commit(). A failed open or
    // a short write stops the chain before that, and the old file stays whole.
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (ok) {
        dirty_ = false;
        return std::nullopt;
    }
    // Memory keeps the values; the next write or the final flush tries again.
    const QString reason = QStringLiteral("偏好文件写不进去：") + file.errorString();
    logEvent(logtag::prefs, reason);
    return reason;
}

QCoro::Task<> PreferenceBackend::writeSecret(const QString& key, std::optional<QString> value)
{
    SecretEntry& entry = secretEntries_[key];
    // Compared with the value in memory, which may be ahead of the credential store.
    const bool changed = entry.value != value;
    entry.value = value;

    std::shared_ptr<Completion> done;
    if (entry.persist) {
        // If A is being written when B and then C are set, C replaces B as the pending value and
        // both callers share one completion; B never reaches the store. Setting C again joins that
        // completion, and setting A again while only A is in flight joins A's.
        if (changed) {
            entry.hasPending = true;
            entry.pending = value;
            if (!entry.pendingDone)
                entry.pendingDone = Completion::make();
            // Copied before the spawn, because the loop starts at once and moves pendingDone to
            // inFlightDone.
            done = entry.pendingDone;
            if (!entry.writing)
                spawn(runSecretWrites(key), logtag::prefs.toString());
        } else if (entry.hasPending) {
            done = entry.pendingDone;
        } else if (entry.writing) {
            done = entry.inFlightDone;
        }
    }
    if (changed)
        emit valueChanged(key);
    if (!done)
        return alreadyFinished();
    return awaitCompletion(std::move(done));
}

// The key is taken by value, since the coroutine outlives the caller's argument. writeSecret()
// starts it only for entries with persist on, so secrets_ is not null here.
QCoro::Task<> PreferenceBackend::runSecretWrites(QString key)
{
    OwnerGuard guard(this);
    for (;;) {
        auto it = secretEntries_.find(key);
        if (it == secretEntries_.end())
            co_return;
        // There is no suspension between this test and clearing the flag, so a write arriving
        // later sees writing as false and starts a new loop.
        if (!it->hasPending) {
            it->writing = false;
            co_return;
        }
        // Only the newest value waiting is written; the callers of the ones
        // it replaced wait for it too.
        it->writing = true;
        it->hasPending = false;
        const std::optional<QString> value = std::exchange(it->pending, std::nullopt);
        // Held by the entry alone while the write runs, so the backend's end
        // lets its waiters go.
        it->inFlightDone = std::exchange(it->pendingDone, nullptr);

        // An error is kept for this value's waiters and does not end the loop; a newer pending
        // value still gets its turn.
        std::exception_ptr error;
        try {
            if (value)
                co_await guard(secrets_->write(key, *value));
            else
                co_await guard(secrets_->remove(key));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            error = std::current_exception();
            logEvent(
                logtag::prefs,
                QStringLiteral("%1 写不进系统凭据库：%2").arg(key, QString::fromUtf8(e.what())));
        } catch (...) {
            error = std::current_exception();
            logEvent(logtag::prefs, QStringLiteral("%1 写不进系统凭据库").arg(key));
        }
        // Looked up afresh, as the iterator is not kept across the await. writing is still true
        // while the waiters are released, so a new write from one of them is queued and picked up
        // by the next round.
        const auto done = std::exchange(secretEntries_[key].inFlightDone, nullptr);
        if (error)
            done->fail(error);
        else
            done->succeed();
    }
}

} // namespace tessaro
