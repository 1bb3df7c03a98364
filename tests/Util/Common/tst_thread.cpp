/*
 * Checks the life of a util::Thread from creation to its last console text, mostly by reading what
 * it prints. StdoutCapture redirects descriptor 1 into a pipe, and the tests wait there for the
 * "Finished thread" text instead of guessing how long a thread takes. Bodies that must stay busy
 * wait on a future which the test releases later. The thread registry is shared by the whole
 * process, so the tests let their threads end before they return, and later ones count on finding
 * it empty.
 */
#include "Util/Common/Thread.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Redirects fd 1 into a pipe for as long as it lives. Nothing may be verified while it is
// active: a failure message would end up in the pipe.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Earlier output has to leave both buffers first, or it would turn up in the pipe.
        std::cout.flush();
        fflush(stdout);
        // If no pipe can be made, m_saved stays -1 and stop() has nothing to undo.
        if (pipe(m_pipe) != 0)
            return;
        // Lets drain() return when the pipe is empty. A blocking read would hang, since this
        // process keeps the write end open.
        fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
        m_saved = dup(1);
        dup2(m_pipe[1], 1);
    }
    ~StdoutCapture() { stop(); }

    // Collects output until it contains `until` or the time-out passes.
    QByteArray collect(const QByteArray &until, std::chrono::milliseconds timeout = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Drains at least once even with a zero time-out. The result is everything since the
        // capture began, not just the text new to this call.
        do {
            drain();
            if (m_text.contains(until))
                break;
            std::this_thread::sleep_for(1ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return m_text;
    }

    void stop()
    {
        // Makes a second call harmless, so a test can stop early and the destructor still runs.
        if (m_saved < 0)
            return;
        // Flushes and reads what is left while descriptor 1 still leads to the pipe; the text
        // stays available in m_text.
        drain();
        dup2(m_saved, 1);
        close(m_saved);
        close(m_pipe[0]);
        close(m_pipe[1]);
        m_saved = -1;
    }

private:
    void drain()
    {
        std::cout.flush();
        fflush(stdout);
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_pipe[0], buffer, sizeof buffer)) > 0)
            m_text.append(buffer, int(n));
    }

    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    QByteArray m_text;
};

bool registered(const std::shared_ptr<util::Thread> &thread)
{
    const auto all = util::Thread::registeredThreads();
    return std::find(all.begin(), all.end(), thread) != all.end();
}

enum class BodyKind { Normal, RuntimeError, NonStandard, Empty };

} // namespace

Q_DECLARE_METATYPE(BodyKind)

class TestThread : public QObject
{
    Q_OBJECT
private slots:
    void consoleTexts_data();
    void consoleTexts();
    void creatorMayDropPointer();
    void stopAll();
    void initializeWithoutOwner();
};

// The texts follow one another without line breaks. An exception from the body is reported in
// between, and the finishing text appears in all four cases.
void TestThread::consoleTexts_data()
{
    QTest::addColumn<BodyKind>("kind");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("normal") << BodyKind::Normal
                            << QByteArray("Starting thread: T1Finished thread: T1");
    QTest::newRow("runtime error")
        << BodyKind::RuntimeError
        << QByteArray("Starting thread: T1Uncaught error in thread T1. Reason: xFinished thread: T1");
    QTest::newRow("not a std exception")
        << BodyKind::NonStandard
        << QByteArray("Starting thread: T1Unexpected exception occurred in thread T1"
                      "Finished thread: T1");
    QTest::newRow("empty body")
        << BodyKind::Empty
        << QByteArray("Starting thread: T1Uncaught error in thread T1. Reason: bad_function_call"
                      "Finished thread: T1");
}

void TestThread::consoleTexts()
{
    QFETCH(BodyKind, kind);
    QFETCH(QByteArray, expected);
    util::Thread::Body body;
    switch (kind) {
    case BodyKind::Normal: body = [](std::shared_ptr<util::Thread>) {}; break;
    case BodyKind::RuntimeError:
        body = [](std::shared_ptr<util::Thread>) { throw std::runtime_error("x"); };
        break;
    case BodyKind::NonStandard: body = [](std::shared_ptr<util::Thread>) { throw 42; }; break;
    // Leaves the body without a target, so calling it throws std::bad_function_call, which is
    // reported like other standard exceptions.
    case BodyKind::Empty: break;
    }

    QByteArray text;
    // Declared outside the block so that it outlives the capture; the comparisons may run only
    // after output is restored.
    std::shared_ptr<util::Thread> thread;
    {
        StdoutCapture capture;
        thread = util::Thread::create("T1", body);
        text = capture.collect("Finished thread: T1");
    }
    QCOMPARE(text, expected);
    // The registry entry goes before the last text is written.
    QVERIFY(!registered(thread));
    QVERIFY(!thread->isRunning());
    // The running thread can hold its own reference a little longer than its last text, hence the
    // polling.
    QTRY_COMPARE(thread.use_count(), 1L);
}

void TestThread::creatorMayDropPointer()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::weak_ptr<util::Thread> weak;
    {
        StdoutCapture capture;
        // The returned shared pointer is a temporary that ends with this statement, leaving a weak
        // one behind. The body waits on its own copy of the future.
        weak = util::Thread::create("Keep", [released](std::shared_ptr<util::Thread>) {
            released.wait();
        });
        capture.collect("Starting thread: Keep");
    }
    // The creator holds nothing: the running work keeps the object alive and registered.
    QTRY_VERIFY(registered(weak.lock()));
    QVERIFY(!weak.expired());
    QVERIFY(weak.lock()->isRunning());

    StdoutCapture capture;
    release.set_value();
    const QByteArray text = capture.collect("Finished thread: Keep");
    capture.stop();
    QVERIFY(text.endsWith("Finished thread: Keep"));
    QTRY_VERIFY(weak.expired());
}

void TestThread::stopAll()
{
    util::Thread::stopAll(); // empty registry: nothing happens

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Stopping is cooperative: the body has to poll the flag through the pointer it receives.
    auto loop = [](std::shared_ptr<util::Thread> self) {
        while (!self->isStopRequested())
            std::this_thread::sleep_for(1ms);
    };
    auto waitForRelease = [released](std::shared_ptr<util::Thread>) { released.wait(); };

    std::shared_ptr<util::Thread> a, b, keep;
    {
        StdoutCapture capture;
        a = util::Thread::create("A", loop);
        b = util::Thread::create("B", loop);
        // create() would start the thread at once, but the no-stop mark has to be set before it
        // runs, so construction and initialize() are separate here.
        keep = std::make_shared<util::Thread>(waitForRelease);
        keep->setNoStop(true);
        keep->initialize("Keep");
        QByteArray text;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Waits until the three threads are registered, so that stopAll() finds them, but gives up
        // after five seconds.
        while (util::Thread::registeredThreads().size() < 3
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        util::Thread::stopAll();
        capture.collect("Finished thread: B");
        // A and B may end in either order. Since the collected text accumulates, this result holds
        // both endings.
        text = capture.collect("Finished thread: A");
        capture.stop();
        QVERIFY2(text.contains("Finished thread: A") && text.contains("Finished thread: B"),
                 text.constData());
    }
    QVERIFY(a->isStopRequested());
    QVERIFY(b->isStopRequested());
    QVERIFY(!a->isRunning());
    QVERIFY(!b->isRunning());
    QVERIFY(!keep->isStopRequested());
    QVERIFY(keep->isRunning());
    QVERIFY(registered(keep));

    StdoutCapture capture;
    release.set_value();
    capture.collect("Finished thread: Keep");
    capture.stop();
    QTRY_VERIFY(!keep->isRunning());
    QTRY_VERIFY(util::Thread::registeredThreads().empty());
}

void TestThread::initializeWithoutOwner()
{
    bool ran = false;
    util::Thread unowned([&ran](std::shared_ptr<util::Thread>) { ran = true; });
    // A thread on the stack has no shared pointer to hand to its body, so starting it throws. The
    // name is already set by then, but nothing is registered and the body does not run.
    QVERIFY_EXCEPTION_THROWN(unowned.initialize("Nobody"), std::bad_weak_ptr);
    QCOMPARE(QString::fromStdString(unowned.name()), QStringLiteral("Nobody"));
    QVERIFY(util::Thread::registeredThreads().empty());
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestThread)
#include "tst_thread.moc"
