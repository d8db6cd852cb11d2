#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tessaro::test {

// The outcome of an overlay routine the test started and did not await:
// whether it has finished, its answer, or the text of its failure.
template<typename T>
struct Answer {
    bool done = false;
    T value{};
    QString error;
};

struct Done {};

template<typename T>
QCoro::Task<>
collectInto(QCoro::Task<T> task,
            std::shared_ptr<Answer<std::conditional_t<std::is_void_v<T>, Done, T>>> answer)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            answer->value = co_await std::move(task);
    } catch (const std::exception& e) {
        answer->error = QString::fromUtf8(e.what());
    }
    answer->done = true;
}

// Starts task (it runs until it first waits) and returns where its answer lands.
template<typename T>
auto collect(QCoro::Task<T>&& task)
{
    using Value = std::conditional_t<std::is_void_v<T>, Done, T>;
    auto answer = std::make_shared<Answer<Value>>();
    collectInto<T>(std::move(task), answer);
    return answer;
}

} // namespace tessaro::test
