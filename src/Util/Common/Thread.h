#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace util {

// Runs one piece of work on a named, detached operating-system thread. While its work runs the
// thread is listed in a process-wide registry, so that stopAll() can ask every listed thread to
// stop; the request is cooperative (work that loops reads isStopRequested()). Start, end and any
// exception escaping the work are written to standard output without line ends.
//
// Always owned through shared pointers: the running work holds one, so a creator may drop its
// pointer at once. The flags are atomic and may be read from any thread.
class Thread : public std::enable_shared_from_this<Thread>
{
public:
    using Body = std::function<void(std::shared_ptr<Thread>)>;

    explicit Thread(Body body);
    ~Thread();

    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Creates the object and starts its work under the given name.
    static std::shared_ptr<Thread> create(const std::string &name, Body body);

    // Stores the name and starts a new detached thread running the body. Throws
    // std::bad_weak_ptr (after storing the name, starting nothing) when no shared pointer owns
    // the object, and std::system_error when the thread cannot be started.
    void initialize(const std::string &name);

    // Sets the stop request of every registered thread whose no-stop flag is clear.
    static void stopAll();

    // Snapshot of the registry, in the order in which the threads' work started.
    static std::vector<std::shared_ptr<Thread>> registeredThreads();

    std::string name() const { return m_name; }
    bool isRunning() const { return m_running.load(); }
    bool isStopRequested() const { return m_stopRequested.load(); }
    bool noStop() const { return m_noStop.load(); }
    void setNoStop(bool noStop) { m_noStop.store(noStop); }

private:
    static void procedure(std::shared_ptr<Thread> self, std::string name);

    Body m_body;
    std::shared_ptr<std::thread> m_thread;
    std::string m_name;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_noStop{false};
    std::atomic<bool> m_stopRequested{false};
};

} // namespace util
