// Linked into the tests of a ThreadSanitizer build only. Qt's locks wait in futexes inside
// libQt5Core, which the sanitizer does not see: a lock taken after a contended wait would
// look unsynchronised with the unlock before it, and every access it protects would be
// reported. Each exported lock call the program makes is taken here first, handed on to Qt, and
// announced to the sanitizer as an acquire (after locking) or a release (before unlocking) on
// the lock's address, the address the inline fast paths' atomics use.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureInterfaceBase>
#include <QMetaMethod>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <private/qobject_p.h>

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

// Slot objects (a functor or member function handed to connect() or invokeMethod()) are shared
// between threads by a reference count that Qt keeps in its own code: the thread that destroys
// one would not be seen to come after the threads that made and called it. Each is handed to
// Qt inside a wrapper that announces its making, the end of every call, and takes both before
// it destroys. A call does not take the ends of other calls: calls on different threads stay
// unordered, as they are.
namespace {

class AnnouncedSlot : public QtPrivate::QSlotObjectBase
{
public:
    explicit AnnouncedSlot(QtPrivate::QSlotObjectBase *inner)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
    {
        __tsan_release(&m_made);
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **args, bool *ret)
    {
        auto *self = static_cast<AnnouncedSlot *>(base);
        switch (which) {
        case Destroy:
            __tsan_acquire(&self->m_made);
            __tsan_acquire(&self->m_called);
            self->m_inner->destroyIfLastRef();
            delete self;
            break;
        case Call:
            __tsan_acquire(&self->m_made);
            self->m_inner->call(receiver, args);
            __tsan_release(&self->m_called);
            break;
        case Compare:
            *ret = self->m_inner->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_inner;
    char m_made = 0;
    char m_called = 0;
};

} // namespace

extern "C" QMetaObject::Connection
_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
    const QObject *sender, void **signal, const QObject *receiver, void **slotPointer,
    QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type, const int *types,
    const QMetaObject *senderMetaObject)
{
    using Real = QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **,
                                             QtPrivate::QSlotObjectBase *, Qt::ConnectionType,
                                             const int *, const QMetaObject *);
    static const auto real = next<Real>(
        "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
    return real(sender, signal, receiver, slotPointer, slot ? new AnnouncedSlot(slot) : nullptr,
                type, types, senderMetaObject);
}

extern "C" bool
_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type, void *ret)
{
    using Real = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const auto real = next<Real>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return real(object, slot ? new AnnouncedSlot(slot) : nullptr, type, ret);
}

// A QThread ends inside Qt: what its run() did comes before the return of wait() (or a true
// isFinished()), but the sanitizer sees no join. The end is announced from the thread's finished
// signal, the last thing of the thread the program can reach, and taken where the waiter learns it.
extern "C" void _ZN7QThread5startENS_8PriorityE(QThread *thread, QThread::Priority priority)
{
    static const auto real = next<void (*)(QThread *, QThread::Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char kAnnounced[] = "_qoviiTsanAnnounced";
    if (!thread->property(kAnnounced).toBool()) {
        thread->setProperty(kAnnounced, true);
        QObject::connect(thread, &QThread::finished, thread, [thread] { __tsan_release(thread); },
                         Qt::DirectConnection);
    }
    real(thread, priority);
}

extern "C" bool _ZN7QThread4waitE14QDeadlineTimer(QThread *thread, QDeadlineTimer deadline)
{
    static const auto real = next<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(thread, deadline);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

extern "C" bool _ZN7QThread4waitEm(QThread *thread, unsigned long milliseconds)
{
    static const auto real = next<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(thread, milliseconds);
    if (ended)
        __tsan_acquire(thread);
    return ended;
}

extern "C" bool _ZNK7QThread10isFinishedEv(const QThread *thread)
{
    static const auto real = next<bool (*)(const QThread *)>("_ZNK7QThread10isFinishedEv");
    const bool finished = real(thread);
    if (finished)
        __tsan_acquire(const_cast<QThread *>(thread));
    return finished;
}

// Posted events. Qt queues them under its own locks; the poster's work comes before the
// receiver's handling of the event. A post is announced on the receiver (QMetaCallEvents of a
// signal also on the sender) where the program hands the event to Qt, and taken where the event
// reaches QObject::event on the receiver's thread. Qt posts from inside its own library without
// passing these entries, so what the program does before each is announced: emitting a signal,
// invoking a method by name, posting an event, deleteLater.
namespace {

using MetaCallEvent = QAbstractMetaCallEvent;

void announcePost(const QObject *object)
{
    if (object)
        __tsan_release(const_cast<QObject *>(object));
}

} // namespace

extern "C" bool _ZN7QObject5eventEP6QEvent(QObject *self, QEvent *event)
{
    static const auto real = next<bool (*)(QObject *, QEvent *)>("_ZN7QObject5eventEP6QEvent");
    const QEvent::Type type = event->type();
    if (type == QEvent::MetaCall) {
        __tsan_acquire(self);
        if (const QObject *sender = static_cast<MetaCallEvent *>(event)->sender())
            __tsan_acquire(const_cast<QObject *>(sender));
    } else if (type == QEvent::DeferredDelete || type >= QEvent::User) {
        __tsan_acquire(self);
    }
    return real(self, event); // may delete self
}

extern "C" void _ZN7QObject11deleteLaterEv(QObject *self)
{
    static const auto real = next<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    announcePost(self);
    real(self);
}

extern "C" void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(QObject *receiver, QEvent *event,
                                                                  int priority)
{
    static const auto real = next<void (*)(QObject *, QEvent *, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    announcePost(receiver);
    real(receiver, event, priority);
}

extern "C" void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(QObject *sender, const QMetaObject *m,
                                                            int local, void **argv)
{
    static const auto real = next<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    announcePost(sender);
    real(sender, m, local, argv);
}

extern "C" void _ZN11QMetaObject8activateEP7QObjectiPPv(QObject *sender, int index, void **argv)
{
    static const auto real = next<void (*)(QObject *, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    announcePost(sender);
    real(sender, index, argv);
}

extern "C" void _ZN11QMetaObject8activateEP7QObjectiiPPv(QObject *sender, int offset, int local, void **argv)
{
    static const auto real = next<void (*)(QObject *, int, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    announcePost(sender);
    real(sender, offset, local, argv);
}

extern "C" bool
_ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_(
    const QMetaMethod *method, QObject *object, Qt::ConnectionType type, QGenericReturnArgument ret,
    QGenericArgument a0, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
    QGenericArgument a4, QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
    QGenericArgument a8, QGenericArgument a9)
{
    using Real = bool (*)(const QMetaMethod *, QObject *, Qt::ConnectionType, QGenericReturnArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument);
    static const auto real = next<Real>(
        "_ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_");
    announcePost(object);
    return real(method, object, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

// Invoking by name: Qt's own version looks the method up through the object's metaObject()
// after anything announced here, and a queued deleteLater may free the object meanwhile. The
// look-up is done here as Qt does it (name and argument type names, then normalised), before
// the announcement; a name that is not found is left to Qt, which warns.
extern "C" bool
_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_(
    QObject *object, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
    QGenericArgument a0, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
    QGenericArgument a4, QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
    QGenericArgument a8, QGenericArgument a9)
{
    using Real = bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument);
    static const auto real = next<Real>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    if (object && member && *member) {
        QByteArray signature(member);
        signature += '(';
        const QGenericArgument *const args[] = {&a0, &a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9};
        for (int i = 0; i < 10 && args[i]->name() && *args[i]->name(); ++i) {
            if (i > 0)
                signature += ',';
            signature += args[i]->name();
        }
        signature += ')';
        const QMetaObject *meta = object->metaObject();
        int index = meta->indexOfMethod(signature.constData());
        if (index < 0)
            index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
        if (index >= 0 && index < meta->methodCount())
            return meta->method(index).invoke(object, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }
    return real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

// QtConcurrent::run: the task is made on the caller's thread and handed to a pool thread by
// QThreadPool::start; its result store is shared by the task and every QFuture of it, and freed
// by whichever lets go last. All keyed on the future's shared state (its mutex()): the start
// (after the caller's last touch of the task) comes before the task's first look at it
// (isCanceled), the report of the end before waitForFinished and a true isFinished, and each
// letting go of the results (derefT) before the last one, which frees them.
namespace {

void *futureKey(const QFutureInterfaceBase *future)
{
    return future->mutex();
}

thread_local const QRunnable *t_startingRunnable = nullptr;
thread_local void *t_startingFuture = nullptr;

} // namespace

extern "C" void _ZN20QFutureInterfaceBase11setRunnableEP9QRunnable(QFutureInterfaceBase *self,
                                                                    QRunnable *runnable)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *, QRunnable *)>(
        "_ZN20QFutureInterfaceBase11setRunnableEP9QRunnable");
    real(self, runnable);
    t_startingRunnable = runnable;
    t_startingFuture = futureKey(self);
}

namespace {
void announceStart(const QRunnable *runnable)
{
    if (runnable && runnable == t_startingRunnable)
        __tsan_release(t_startingFuture);
    t_startingRunnable = nullptr;
    t_startingFuture = nullptr;
}
} // namespace

extern "C" void _ZN11QThreadPool5startEP9QRunnablei(QThreadPool *pool, QRunnable *runnable, int priority)
{
    static const auto real = next<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    announceStart(runnable);
    real(pool, runnable, priority);
}

extern "C" bool _ZN11QThreadPool8tryStartEP9QRunnable(QThreadPool *pool, QRunnable *runnable)
{
    static const auto real = next<bool (*)(QThreadPool *, QRunnable *)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    announceStart(runnable);
    return real(pool, runnable);
}

extern "C" bool _ZNK20QFutureInterfaceBase10isCanceledEv(const QFutureInterfaceBase *self)
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    const bool canceled = real(self);
    __tsan_acquire(futureKey(self));
    return canceled;
}

extern "C" void _ZN20QFutureInterfaceBase14reportFinishedEv(QFutureInterfaceBase *self)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(futureKey(self));
    real(self);
}

extern "C" void _ZN20QFutureInterfaceBase15waitForFinishedEv(QFutureInterfaceBase *self)
{
    static const auto real = next<void (*)(QFutureInterfaceBase *)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(self);
    __tsan_acquire(futureKey(self));
}

extern "C" bool _ZNK20QFutureInterfaceBase10isFinishedEv(const QFutureInterfaceBase *self)
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(self);
    if (finished)
        __tsan_acquire(futureKey(self));
    return finished;
}

extern "C" bool _ZNK20QFutureInterfaceBase6derefTEv(const QFutureInterfaceBase *self)
{
    static const auto real = next<bool (*)(const QFutureInterfaceBase *)>("_ZNK20QFutureInterfaceBase6derefTEv");
    void *key = futureKey(self);
    __tsan_release(key);
    const bool others = real(self);
    if (!others)
        __tsan_acquire(key); // the last one frees the results
    return others;
}
