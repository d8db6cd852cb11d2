#pragma once

#include "data/db/app_database.h"
#include "data/db/sql_connection.h"
#include "db_test_util.h"

#include <QTemporaryDir>
#include <memory>

namespace tessaro::test {

// A fresh store in a folder of its own for each test function: open() from
// init(), close() from cleanup().
class TempAppDatabase {
public:
    [[nodiscard]] bool open()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid())
            return false;
        db_ = std::make_unique<AppDatabase>(dir_->filePath(QStringLiteral("documents")));
        return true;
    }
    void close()
    {
        db_.reset();
        dir_.reset();
    }

    [[nodiscard]] AppDatabase& get() { return *db_; }

    // Every job posted before this one has run, and every reply or delivery
    // they posted to this thread has been handled.
    void barrier()
    {
        awaitTask(db_->run([](SqlConnection&) {}));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppDatabase> db_;
};

} // namespace tessaro::test
