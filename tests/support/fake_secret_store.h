#pragma once

#include "core/store/completion.h"
#include "core/store/secret_store.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace tessaro::test {

// An in-memory credential store whose answers the test chooses: per key a
// normal answer, a failure, no answer at all, or "no credential store here".
// Writes can be held back to look at what is in flight.
class FakeSecretStore final : public SecretStore {
public:
    enum class Answer { Normal, Fail, Hang, NoBackend };

    // What the store holds.
    QHash<QString, QString> values;
    // Every call in order: "read KEY", "write KEY=VALUE", "remove KEY".
    QStringList operations;
    bool failWrites = false;

    void setReadAnswer(Answer answer) { defaultAnswer_ = answer; }
    void setReadAnswer(const QString& key, Answer answer) { answers_.insert(key, answer); }
    // Writes and removals wait until releaseWrites().
    void holdWrites() { holding_ = true; }
    void releaseWrites();
    // Reads that never answered answer now, with what is stored.
    void answerHungReads();

    [[nodiscard]] QStringList operationsOn(const QString& key) const;
    [[nodiscard]] int readCount(const QString& key) const;
    [[nodiscard]] QStringList writeOperations() const;

    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QCoro::Task<> waitIfHeld();

    Answer defaultAnswer_ = Answer::Normal;
    QHash<QString, Answer> answers_;
    bool holding_ = false;
    std::vector<std::shared_ptr<Completion>> heldWrites_;
    std::vector<std::shared_ptr<Completion>> hungReads_;
};

} // namespace tessaro::test
