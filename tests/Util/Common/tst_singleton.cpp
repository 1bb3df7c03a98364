/*
 * Checks that a util::Singleton is built on first use, built once even when several threads ask
 * first, and that deleting the instance resets the stored pointer so a later getInstance() builds
 * a new one. Slow counts its constructions and takes long to build, while Failing throws on
 * demand. Their statics and stored pointers outlive a test function, so the tests delete what they
 * obtain. The first test has to run before the concurrent one, because it compares an absolute
 * construction count.
 */
#include "Util/Common/Singleton.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

class Slow : public QObject, public util::Singleton<Slow>
{
public:
    Slow()
    {
        // Counted before the pause, so a second constructor that starts while the first one sleeps
        // still shows up in the total.
        ++constructed;
        // Widens the window in which a second first caller could slip in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static inline std::atomic<int> constructed{0};
};

class Failing : public QObject, public util::Singleton<Failing>
{
public:
    Failing()
    {
        if (fail)
            throw std::runtime_error("no");
    }
    static inline bool fail = true;
};

} // namespace

class TestSingleton : public QObject
{
    Q_OBJECT
private slots:
    void createdOnFirstUseWithoutParent();
    void concurrentFirstUse_data();
    void concurrentFirstUse();
    void throwingConstructorLeavesPointerNull();
    void otherInstanceDoesNotClearPointer();
};

void TestSingleton::createdOnFirstUseWithoutParent()
{
    QVERIFY(Slow::existingInstance() == nullptr);
    Slow *first = Slow::getInstance();
    QVERIFY(first);
    QVERIFY(first->parent() == nullptr);
    QCOMPARE(Slow::getInstance(), first);
    QCOMPARE(Slow::existingInstance(), first);

    delete first;
    QVERIFY(Slow::existingInstance() == nullptr);
    Slow *second = Slow::getInstance();
    QVERIFY(second);
    QCOMPARE(Slow::constructed.load(), 2);
    delete second;
}

void TestSingleton::concurrentFirstUse_data()
{
    QTest::addColumn<int>("callers");
    QTest::newRow("two") << 2;
    QTest::newRow("eight") << 8;
}

void TestSingleton::concurrentFirstUse()
{
    QFETCH(int, callers);
    QVERIFY(Slow::existingInstance() == nullptr);
    const int before = Slow::constructed.load();
    std::atomic<bool> go{false};
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not reallocate meanwhile.
    std::vector<Slow *> seen(size_t(callers), nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[size_t(i)] = Slow::getInstance();
        });
    }
    go = true;
    for (auto &t : threads)
        t.join();
    // The counter runs on across rows and tests, hence the difference: with eight callers it must
    // grow by 1, not by 8.
    QCOMPARE(Slow::constructed.load() - before, 1);
    for (Slow *s : seen)
        QCOMPARE(s, Slow::existingInstance());
    delete Slow::existingInstance();
    QVERIFY(Slow::existingInstance() == nullptr);
}

void TestSingleton::throwingConstructorLeavesPointerNull()
{
    Failing::fail = true;
    QVERIFY_EXCEPTION_THROWN(Failing::getInstance(), std::runtime_error);
    QVERIFY(Failing::existingInstance() == nullptr);
    Failing::fail = false;
    Failing *instance = Failing::getInstance(); // the next call tries again
    QVERIFY(instance);
    delete instance;
    QVERIFY(Failing::existingInstance() == nullptr);
}

void TestSingleton::otherInstanceDoesNotClearPointer()
{
    Failing::fail = false;
    Failing *instance = Failing::getInstance();
    // This destructor runs while instance is the stored one, so clearing the pointer without
    // comparing addresses would fail the next check.
    delete new Failing; // made outside the getter
    QCOMPARE(Failing::existingInstance(), instance);
    delete instance;
}

QTEST_GUILESS_MAIN(TestSingleton)
#include "tst_singleton.moc"
