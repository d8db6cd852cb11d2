/*
 * Logs each call before its outcome is decided, then works on an in-memory map. A held write or a
 * hung read waits on a gate of its own, shared between the waiting coroutine and a list in the
 * store, and goes on once a release method lets the gate succeed.
 */
#include "fake_secret_store.h"

namespace tessaro::test {

void FakeSecretStore::releaseWrites()
{
    holding_ = false;
    // The list is emptied before the gates open, because a resumed caller may hold writes again
    // and add a gate while the loop runs.
    auto held = std::exchange(heldWrites_, {});
    for (auto& gate : held)
        gate->succeed();
}

void FakeSecretStore::answerHungReads()
{
    auto hung = std::exchange(hungReads_, {});
    for (auto& gate : hung)
        gate->succeed();
}

QStringList FakeSecretStore::operationsOn(const QString& key) const
{
    QStringList out;
    for (const QString& op : operations) {
        // What follows the first space is either the key or KEY=VALUE. For the key "a", "write
        // a=1" matches and "write ab=1" does not.
        const QString rest = op.section(u' ', 1);
        if (rest == key || rest.startsWith(key + u'='))
            out.append(op);
    }
    return out;
}

int FakeSecretStore::readCount(const QString& key) const
{
    return int(operations.count(QStringLiteral("read ") + key));
}

QStringList FakeSecretStore::writeOperations() const
{
    QStringList out;
    for (const QString& op : operations)
        if (!op.startsWith(u"read "))
            out.append(op);
    return out;
}

QCoro::Task<SecretRead> FakeSecretStore::read(QString key)
{
    operations.append(QStringLiteral("read ") + key);
    // An answer set for the key wins over the default one.
    switch (answers_.value(key, defaultAnswer_)) {
    case Answer::Fail:
        co_return SecretRead{SecretRead::Status::Failed, {}, QStringLiteral("locked")};
    case Answer::NoBackend:
        co_return SecretRead{SecretRead::Status::NoBackend, {}, QStringLiteral("no service")};
    case Answer::Hang: {
        auto gate = Completion::make();
        hungReads_.push_back(gate);
        co_await awaitCompletion(std::move(gate));
        // Goes on to the lookup below, so a hung read returns what is stored when it is let go,
        // not when it was asked.
        break;
    }
    case Answer::Normal:
        break;
    }
    if (!values.contains(key))
        co_return SecretRead{SecretRead::Status::Absent, {}, {}};
    co_return SecretRead{SecretRead::Status::Found, values.value(key), {}};
}

QCoro::Task<> FakeSecretStore::waitIfHeld()
{
    if (!holding_)
        co_return;
    auto gate = Completion::make();
    heldWrites_.push_back(gate);
    co_await awaitCompletion(std::move(gate));
}

QCoro::Task<> FakeSecretStore::write(QString key, QString value)
{
    operations.append(QStringLiteral("write %1=%2").arg(key, value));
    co_await waitIfHeld();
    // Tested after the wait, so a test can still choose the outcome of a write that is already
    // held.
    if (failWrites)
        throw SecretStoreError(QStringLiteral("write refused"));
    values.insert(key, value);
}

QCoro::Task<> FakeSecretStore::remove(QString key)
{
    operations.append(QStringLiteral("remove ") + key);
    co_await waitIfHeld();
    if (failWrites)
        throw SecretStoreError(QStringLiteral("remove refused"));
    values.remove(key);
}

} // namespace tessaro::test
