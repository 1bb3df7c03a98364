#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace util {

// A blocking queued call waits inside Qt, where ThreadSanitizer does not see it: its builds are
// told that the call and its result pass between the two threads. Nothing in other builds.
inline void handOver([[maybe_unused]] void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}

inline void takeOver([[maybe_unused]] void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

// Captured last by a queued functor. Its copy into Qt's call object hands the copy over (on
// its own address, which the owner thread knows without reading it); the call hands its effects
// back on that address and on the caller's token; whichever thread frees the object takes over.
struct HandOver {
    void *token;
    explicit HandOver(void *t) : token(t) {}
    HandOver(const HandOver &other) : token(other.token) { handOver(this); }
    HandOver(HandOver &&other) noexcept : token(other.token) { handOver(this); }
    ~HandOver() { takeOver(this); }
    void received() const { takeOver(const_cast<HandOver *>(this)); }
    void done() const
    {
        void *caller = token; // read before the copy is handed back
        handOver(const_cast<HandOver *>(this));
        handOver(caller);
    }
};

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
    char token = 0;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            target,
            [&f, over = HandOver(&token)] {
                over.received();
                f();
                over.done();
            },
            Qt::BlockingQueuedConnection);
        takeOver(&token);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            target,
            [&f, &result, over = HandOver(&token)] {
                over.received();
                result = f();
                over.done();
            },
            Qt::BlockingQueuedConnection);
        takeOver(&token);
        return result;
    }
}

inline bool onOwnerThread(const QObject *context)
{
    QThread *owner = context->thread();
    return !owner || owner == QThread::currentThread() || !owner->isRunning();
}

} // namespace util
