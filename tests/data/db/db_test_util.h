#pragma once

#include "core/util/async.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <type_traits>

namespace tessaro::test {

// Drives the event loop until task finishes and returns its result, or
// rethrows its exception. A task that never finishes ends the test process
// (its frame would otherwise outlive what it refers to).
template <typename T> T awaitTask(QCoro::Task<T> task, int limitMs = 30000)
{
    std::optional<::tessaro::detail::Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto drive = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace();
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = drive();
    if (!done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop,
                         [&] { qFatal("a database call did not finish within %d ms", limitMs); });
        limit.start(limitMs);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace tessaro::test
