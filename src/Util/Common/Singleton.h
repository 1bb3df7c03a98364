#pragma once

#include <atomic>
#include <mutex>

namespace util {

// Base of the process-wide managers: class T derives first from QObject (or a QObject-based
// class) and second from Singleton<T>. The one instance is created without Qt parent by the
// first getInstance() call and the pointer goes back to null when that instance is destroyed,
// so a later call creates a new one.
//
// Thread safety: maintenance worker threads may make the first call while the GUI thread does,
// so creation is serialised by a mutex per T; once the instance exists the getter is one atomic
// load. Destroying the instance while other threads still use it is the owner's concern.
template <class T>
class Singleton
{
public:
    virtual ~Singleton()
    {
        // Only the registered instance clears the pointer; a T that failed to construct or was
        // made elsewhere never was registered.
        Singleton *self = this;
        if (s_self.compare_exchange_strong(self, nullptr))
            s_instance.store(nullptr, std::memory_order_release);
    }

    static T *getInstance()
    {
        T *instance = s_instance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        std::lock_guard<std::mutex> lock(s_createMutex);
        instance = s_instance.load(std::memory_order_acquire);
        if (!instance) {
            instance = new T(); // a throwing constructor frees the memory; the pointer stays null
            s_self.store(instance);
            s_instance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    // The current instance, or nullptr; never creates one.
    static T *existingInstance() { return s_instance.load(std::memory_order_acquire); }

protected:
    Singleton() = default;
    Singleton(const Singleton &) = delete;
    Singleton &operator=(const Singleton &) = delete;

private:
    static inline std::atomic<T *> s_instance{nullptr};
    static inline std::atomic<Singleton *> s_self{nullptr};
    static inline std::mutex s_createMutex;
};

} // namespace util
