// Linked into the tests of a ThreadSanitizer build only. Qt's locks wait in futexes inside
// libQt5Core, which the sanitizer does not see: a lock taken after a contended wait would
// look unsynchronised with the unlock before it, and every access it protects would be
// reported. Each exported lock call the program makes is taken here first, handed on to Qt, and
// announced to the sanitizer as an acquire (after locking) or a release (before unlocking) on
// the lock's address, the address the inline fast paths' atomics use.
#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F next(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "QtLocksForTsan: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

} // namespace

// One definition per exported lock function, under its mangled name, with `this` first.
#define QOVII_ACQUIRING(ret, mangled, params, args, self, success)                                  \
    extern "C" ret mangled params                                                                   \
    {                                                                                               \
        static const auto real = next<ret(*) params>(#mangled);                                     \
        ret result = real args;                                                                     \
        if (success)                                                                                \
            __tsan_acquire(self);                                                                   \
        return result;                                                                              \
    }
#define QOVII_ACQUIRING_VOID(mangled, params, args, self)                                           \
    extern "C" void mangled params                                                                  \
    {                                                                                               \
        static const auto real = next<void(*) params>(#mangled);                                    \
        real args;                                                                                  \
        __tsan_acquire(self);                                                                       \
    }
#define QOVII_RELEASING_VOID(mangled, params, args, self)                                           \
    extern "C" void mangled params                                                                  \
    {                                                                                               \
        static const auto real = next<void(*) params>(#mangled);                                    \
        __tsan_release(self);                                                                       \
        real args;                                                                                  \
    }

// QBasicMutex (QMutexLocker, std::lock_guard<QMutex>): only the contended paths leave the header.
QOVII_ACQUIRING_VOID(_ZN11QBasicMutex12lockInternalEv, (void *m), (m), m)
QOVII_ACQUIRING(bool, _ZN11QBasicMutex12lockInternalEi, (void *m, int timeout), (m, timeout), m,
                result)
QOVII_RELEASING_VOID(_ZN11QBasicMutex14unlockInternalEv, (void *m), (m), m)

// QMutex's own lock()/unlock()/tryLock() (recursive ones too).
QOVII_ACQUIRING_VOID(_ZN6QMutex4lockEv, (void *m), (m), m)
QOVII_ACQUIRING(bool, _ZN6QMutex7tryLockEi, (void *m, int timeout), (m, timeout), m, result)
QOVII_RELEASING_VOID(_ZN6QMutex6unlockEv, (void *m), (m), m)

QOVII_ACQUIRING_VOID(_ZN14QReadWriteLock11lockForReadEv, (void *l), (l), l)
QOVII_ACQUIRING_VOID(_ZN14QReadWriteLock12lockForWriteEv, (void *l), (l), l)
QOVII_ACQUIRING(bool, _ZN14QReadWriteLock14tryLockForReadEv, (void *l), (l), l, result)
QOVII_ACQUIRING(bool, _ZN14QReadWriteLock14tryLockForReadEi, (void *l, int t), (l, t), l, result)
QOVII_ACQUIRING(bool, _ZN14QReadWriteLock15tryLockForWriteEv, (void *l), (l), l, result)
QOVII_ACQUIRING(bool, _ZN14QReadWriteLock15tryLockForWriteEi, (void *l, int t), (l, t), l, result)
QOVII_RELEASING_VOID(_ZN14QReadWriteLock6unlockEv, (void *l), (l), l)

QOVII_ACQUIRING_VOID(_ZN10QSemaphore7acquireEi, (void *s, int n), (s, n), s)
QOVII_ACQUIRING(bool, _ZN10QSemaphore10tryAcquireEi, (void *s, int n), (s, n), s, result)
QOVII_ACQUIRING(bool, _ZN10QSemaphore10tryAcquireEii, (void *s, int n, int t), (s, n, t), s, result)
QOVII_RELEASING_VOID(_ZN10QSemaphore7releaseEi, (void *s, int n), (s, n), s)

// A wait unlocks and relocks the caller's mutex inside Qt.
#define QOVII_WAITING(mangled, lockType, timeType)                                                  \
    extern "C" bool mangled(void *c, lockType *lock, timeType t)                                    \
    {                                                                                               \
        static const auto real = next<bool (*)(void *, lockType *, timeType)>(#mangled);           \
        __tsan_release(lock);                                                                       \
        const bool result = real(c, lock, t);                                                       \
        __tsan_acquire(lock);                                                                       \
        return result;                                                                              \
    }
QOVII_WAITING(_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer, QMutex, QDeadlineTimer)
QOVII_WAITING(_ZN14QWaitCondition4waitEP6QMutexm, QMutex, unsigned long)
QOVII_WAITING(_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer, QReadWriteLock,
              QDeadlineTimer)
QOVII_WAITING(_ZN14QWaitCondition4waitEP14QReadWriteLockm, QReadWriteLock, unsigned long)
