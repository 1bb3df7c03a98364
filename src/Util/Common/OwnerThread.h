#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

namespace util {

// Runs f on the thread that owns context and returns its result: directly when the caller is
// already there (or that thread is not running), else queued, waiting until it has run. The
// owner's event loop must not itself be waiting for the caller.
template <typename F>
auto callOnOwnerThread(const QObject *context, F &&f) -> decltype(f())
{
    using Result = decltype(f());
    QThread *owner = context->thread();
    if (!owner || owner == QThread::currentThread() || !owner->isRunning())
        return f();
    QObject *target = const_cast<QObject *>(context);
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(target, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(target, std::forward<F>(f), Qt::BlockingQueuedConnection,
                                  &result);
        return result;
    }
}

inline bool onOwnerThread(const QObject *context)
{
    QThread *owner = context->thread();
    return !owner || owner == QThread::currentThread() || !owner->isRunning();
}

} // namespace util
