#include "Util/Common/Thread.h"

#include "Util/Common/ObjectLock.h"

#include <algorithm>
#include <iostream>

namespace util {

namespace {

using Registry = std::vector<std::shared_ptr<Thread>>;

// Never destroyed: detached threads may finish while the process exits.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// One write per text, so that texts of concurrent threads do not interleave mid-text.
void write(const std::string &text)
{
    std::cout << text;
}

} // namespace

Thread::Thread(Body body) : m_body(std::move(body)) {}

Thread::~Thread() = default;

std::shared_ptr<Thread> Thread::create(const std::string &name, Body body)
{
    auto thread = std::make_shared<Thread>(std::move(body));
    thread->initialize(name);
    return thread;
}

void Thread::initialize(const std::string &name)
{
    m_name = name;
    std::shared_ptr<Thread> self = shared_from_this(); // throws std::bad_weak_ptr when unowned
    auto handle = std::make_shared<std::thread>(&Thread::procedure, std::move(self), name);
    handle->detach();
    m_thread = std::move(handle);
}

void Thread::procedure(std::shared_ptr<Thread> self, std::string name)
{
    write("Starting thread: " + name);
    Registry &threads = registry();
    try {
        ObjectLock lock(&threads);
        threads.push_back(self);
    } catch (...) {
        // Without the registry entry the work still runs; it just cannot be asked to stop.
    }

    try {
        if (!self->m_body)
            throw std::bad_function_call();
        self->m_body(self);
    } catch (const std::exception &e) {
        write("Uncaught error in thread " + name + ". Reason: " + e.what());
    } catch (...) {
        write("Unexpected exception occurred in thread " + name);
    }

    try {
        ObjectLock lock(&threads);
        threads.erase(std::remove(threads.begin(), threads.end(), self), threads.end());
    } catch (...) {
    }
    self->m_running.store(false);
    write("Finished thread: " + name);
}

void Thread::stopAll()
{
    Registry &threads = registry();
    ObjectLock lock(&threads);
    for (const auto &thread : threads) {
        if (!thread->m_noStop.load())
            thread->m_stopRequested.store(true);
    }
}

std::vector<std::shared_ptr<Thread>> Thread::registeredThreads()
{
    Registry &threads = registry();
    ObjectLock lock(&threads);
    return threads;
}

} // namespace util
