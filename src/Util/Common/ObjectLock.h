#pragma once

#include <cstdint>
#include <mutex>

namespace util {

// Serialises work on one object without giving it a mutex of its own: the key is the object's
// address, and a recursive mutex exists per key only while some handle holds or awaits it.
// Different keys never block each other; a thread may take a key again through another handle.
//
// A handle locks its key on construction and unlocks on destruction; lock() and unlock() may
// also be called explicitly. Locking a handle that holds its key, or unlocking one that holds
// nothing, does nothing. A handle must be unlocked on the thread that locked it.
class ObjectLock
{
public:
    // Throws std::invalid_argument for a null key: 0 marks an empty handle.
    explicit ObjectLock(const void *key, bool lockNow = true);
    ~ObjectLock();

    ObjectLock(const ObjectLock &) = delete;
    ObjectLock &operator=(const ObjectLock &) = delete;

    // Blocks until no other thread holds the key. Errors of the mutexes are thrown as
    // std::system_error; a failed lock leaves the handle empty and the key unregistered.
    void lock();
    void unlock();

    bool holdsKey() const { return m_heldKey != 0; }
    uintptr_t key() const { return m_key; }

    // Number of handles that hold or await the key (0 when the key is not registered).
    static int32_t useCount(const void *key);
    // Whether any of the per-key tables still mentions the key.
    static bool isRegistered(const void *key);

private:
    uintptr_t m_heldKey = 0;
    uintptr_t m_key;
};

namespace detail {
// Locks a key's mutex. Tests replace it to make that step fail; nullptr restores the default.
using ObjectLockKeyLockFunction = void (*)(std::recursive_mutex &);
void setObjectLockKeyLockFunction(ObjectLockKeyLockFunction function);
} // namespace detail

} // namespace util
