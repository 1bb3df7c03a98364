#pragma once

#include <QTest>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace qovii::test {

// Runs work on a thread of its own and returns once it has ended and is joined, serving this
// thread's events meanwhile: work may call into this thread's objects, which marshal the call
// here. Nothing between the thread's start and its join can return early (a failed check there
// would leave the thread running and abort the process): the caller checks afterwards.
inline void runOnAnotherThread(const std::function<void()> &work)
{
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        work();
        ended = true;
    });
    // However long a loaded machine takes: the work ends once its calls here were served.
    QTest::qWaitFor([&] { return ended.load(); }, std::numeric_limits<int>::max());
    thread.join();
}

} // namespace qovii::test
