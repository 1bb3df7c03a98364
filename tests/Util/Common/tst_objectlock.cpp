/*
 * Checks a lock that is taken on an object's address: one thread may hold a key several times,
 * other threads wait, and different keys are independent. Besides the blocking itself, the tests
 * watch the use count per key, which includes waiting handles, and whether a key is still
 * registered once its last handle is gone. A helper thread plays the competing holder. All tests
 * share the same two keys, so each has to leave them unregistered.
 */
#include "Util/Common/ObjectLock.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Only the addresses of these two serve as keys; their values are never read.
int keyA;
int keyB;

// Stands in for the step that locks a key's mutex, to provoke the error that std::recursive_mutex
// may raise by itself.
void failingKeyLock(std::recursive_mutex &)
{
    throw std::system_error(EAGAIN, std::generic_category());
}

// Locks the key on another thread and reports when it got it; unlocks when told to.
struct Contender
{
    explicit Contender(const void *key) : released(release.get_future())
    {
        // The thread starts in the constructor body, when all members exist, and uses them through
        // this. It keeps the key until the promise is fulfilled, then frees it by leaving the
        // lambda.
        worker = std::thread([this, key] {
            util::ObjectLock lock(key);
            acquired = true;
            released.wait();
        });
    }
    ~Contender()
    {
        if (worker.joinable()) {
            // Has to come before the join, as the worker waits for it. The join also needs the key
            // to be obtainable, or the worker never gets that far.
            release.set_value();
            worker.join();
        }
    }
    // Atomic because the test thread polls it while the worker writes it.
    std::atomic<bool> acquired{false};
    std::promise<void> release;
    std::future<void> released;
    std::thread worker;
};
} // namespace

class TestObjectLock : public QObject
{
    Q_OBJECT
private slots:
    void acrossThreads_data();
    void acrossThreads();
    void recursionOnOneThread();
    void handleOperationsAreIdempotent();
    void failedLockLeavesHandleEmpty_data();
    void failedLockLeavesHandleEmpty();
    void nullKeyRefused();
    void manyThreadsExcludeEachOther();
};

void TestObjectLock::acrossThreads_data()
{
    QTest::addColumn<bool>("sameKey");
    QTest::newRow("same key waits") << true;
    QTest::newRow("different keys do not block") << false;
}

void TestObjectLock::acrossThreads()
{
    QFETCH(bool, sameKey);
    const void *otherKey = sameKey ? &keyA : &keyB;
    {
        util::ObjectLock held(&keyA);
        Contender other(otherKey);
        if (sameKey) {
            // The waiter is counted while it waits, so the entry cannot vanish under it.
            QTRY_COMPARE(util::ObjectLock::useCount(&keyA), 2);
            // Gives the waiter time to get through by mistake before the check that it did not.
            std::this_thread::sleep_for(20ms);
            QVERIFY(!other.acquired);
            held.unlock();
            QTRY_VERIFY(other.acquired);
        } else {
            QTRY_VERIFY(other.acquired);
            QCOMPARE(util::ObjectLock::useCount(&keyA), 1);
            QCOMPARE(util::ObjectLock::useCount(&keyB), 1);
        }
    }
    // The inner block has ended by now: the helper thread is joined and both handles are
    // destroyed, so no entry may remain.
    QVERIFY(!util::ObjectLock::isRegistered(&keyA));
    QVERIFY(!util::ObjectLock::isRegistered(&keyB));
}

void TestObjectLock::recursionOnOneThread()
{
    // Held by pointer so that the first handle can be released before the second, against the
    // usual scope order.
    auto first = std::make_unique<util::ObjectLock>(&keyA);
    auto second = std::make_unique<util::ObjectLock>(&keyA); // must not deadlock
    QVERIFY(first->holdsKey());
    QVERIFY(second->holdsKey());
    QCOMPARE(util::ObjectLock::useCount(&keyA), 2);

    Contender other(&keyA);
    // Two handles of this thread plus the waiting one.
    QTRY_COMPARE(util::ObjectLock::useCount(&keyA), 3);
    first.reset();
    std::this_thread::sleep_for(20ms);
    QVERIFY(!other.acquired); // still held through the second handle
    second.reset();
    QTRY_VERIFY(other.acquired);
    QCOMPARE(util::ObjectLock::useCount(&keyA), 1);
}

void TestObjectLock::handleOperationsAreIdempotent()
{
    // With false the handle only remembers the key and leaves the locking to lock().
    util::ObjectLock handle(&keyA, false);
    QVERIFY(!handle.holdsKey());
    handle.unlock(); // holds nothing: no change
    QVERIFY(!util::ObjectLock::isRegistered(&keyA));

    handle.lock();
    handle.lock(); // already holds: counts once
    QCOMPARE(util::ObjectLock::useCount(&keyA), 1);
    handle.unlock();
    QVERIFY(!handle.holdsKey());
    QVERIFY(!util::ObjectLock::isRegistered(&keyA));

    // A handle can be used again, and the key is free for another thread after one unlock.
    handle.lock();
    handle.unlock();
    Contender other(&keyA);
    QTRY_VERIFY(other.acquired);
}

void TestObjectLock::failedLockLeavesHandleEmpty_data()
{
    QTest::addColumn<bool>("keyAlreadyHeld");
    QTest::newRow("free key") << false;
    QTest::newRow("key held by another handle") << true;
}

void TestObjectLock::failedLockLeavesHandleEmpty()
{
    QFETCH(bool, keyAlreadyHeld);
    std::unique_ptr<util::ObjectLock> other;
    // Must be locked before the failing function is installed, or this handle would throw as well.
    if (keyAlreadyHeld)
        other = std::make_unique<util::ObjectLock>(&keyA);

    util::detail::setObjectLockKeyLockFunction(&failingKeyLock);
    util::ObjectLock handle(&keyA, false);
    bool threw = false;
    try {
        handle.lock();
    } catch (const std::system_error &e) {
        threw = e.code().value() == EAGAIN;
    }
    // Restored before the first check, since a failing QVERIFY returns at once and would leave the
    // failing function in place for later tests.
    util::detail::setObjectLockKeyLockFunction(nullptr);
    QVERIFY(threw);
    QVERIFY(!handle.holdsKey());
    // The failed attempt has to take back its own use: 1 remains if the other handle holds the
    // key, else 0 and no entry.
    QCOMPARE(util::ObjectLock::useCount(&keyA), keyAlreadyHeld ? 1 : 0);
    QCOMPARE(util::ObjectLock::isRegistered(&keyA), keyAlreadyHeld);

    // The handle still works afterwards, and releasing it does not disturb the other holder.
    other.reset();
    handle.lock();
    QVERIFY(handle.holdsKey());
    handle.unlock();
    QVERIFY(!util::ObjectLock::isRegistered(&keyA));
}

void TestObjectLock::nullKeyRefused()
{
    QVERIFY_EXCEPTION_THROWN(util::ObjectLock(nullptr), std::invalid_argument);
}

void TestObjectLock::manyThreadsExcludeEachOther()
{
    // Plain integers on purpose: the key lock alone guards them, so a second thread inside would
    // raise maxInside to 2 or lose additions to total.
    int inside = 0;
    int maxInside = 0;
    long long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                util::ObjectLock outer(&keyA);
                util::ObjectLock inner(&keyA);
                maxInside = std::max(maxInside, ++inside);
                ++total;
                --inside;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(maxInside, 1);
    // 4 threads with 2000 rounds each.
    QCOMPARE(total, 8000LL);
    QVERIFY(!util::ObjectLock::isRegistered(&keyA));
}

QTEST_APPLESS_MAIN(TestObjectLock)
#include "tst_objectlock.moc"
