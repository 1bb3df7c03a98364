#include "Util/Common/ObjectLock.h"

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

namespace util {

namespace {

struct Registry
{
    std::mutex guard;
    std::map<uintptr_t, std::shared_ptr<std::recursive_mutex>> mutexes;
    std::map<uintptr_t, int32_t> counts;
};

// Never destroyed: detached worker threads may still lock while the process exits.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

void defaultKeyLock(std::recursive_mutex &m) { m.lock(); }

std::atomic<detail::ObjectLockKeyLockFunction> g_keyLock{&defaultKeyLock};

// Drops one use of the key; the key leaves both maps with its last use. Guard held.
void releaseUse(Registry &r, uintptr_t key)
{
    auto it = r.counts.find(key);
    if (it == r.counts.end())
        return;
    if (--it->second <= 0) {
        r.counts.erase(it);
        r.mutexes.erase(key);
    }
}

} // namespace

namespace detail {
void setObjectLockKeyLockFunction(ObjectLockKeyLockFunction function)
{
    g_keyLock.store(function ? function : &defaultKeyLock);
}
} // namespace detail

ObjectLock::ObjectLock(const void *key, bool lockNow) : m_key(reinterpret_cast<uintptr_t>(key))
{
    if (m_key == 0)
        throw std::invalid_argument("ObjectLock: key must not be null");
    if (lockNow)
        lock();
}

ObjectLock::~ObjectLock()
{
    try {
        unlock();
    } catch (...) {
        // A destructor must not throw; the key's mutex cannot fail to unlock for its owner.
    }
}

void ObjectLock::lock()
{
    Registry &r = registry();
    std::shared_ptr<std::recursive_mutex> keyMutex;
    {
        std::lock_guard<std::mutex> guard(r.guard);
        if (m_heldKey != 0)
            return;
        ++r.counts[m_key];
        auto &slot = r.mutexes[m_key];
        if (!slot)
            slot = std::make_shared<std::recursive_mutex>();
        keyMutex = slot;
    }
    // Wait outside the guard; the count keeps the key's entry alive meanwhile.
    try {
        g_keyLock.load()(*keyMutex);
    } catch (...) {
        std::lock_guard<std::mutex> guard(r.guard);
        releaseUse(r, m_key);
        throw;
    }
    std::lock_guard<std::mutex> guard(r.guard);
    m_heldKey = m_key;
}

void ObjectLock::unlock()
{
    Registry &r = registry();
    std::shared_ptr<std::recursive_mutex> keyMutex;
    std::lock_guard<std::mutex> guard(r.guard);
    if (m_heldKey == 0)
        return;
    auto it = r.mutexes.find(m_heldKey);
    if (it != r.mutexes.end()) {
        keyMutex = it->second;
        keyMutex->unlock();
    }
    releaseUse(r, m_heldKey);
    m_heldKey = 0;
    // keyMutex goes after the guard (declared before it); the last reference destroys it.
}

int32_t ObjectLock::useCount(const void *key)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.guard);
    auto it = r.counts.find(reinterpret_cast<uintptr_t>(key));
    return it == r.counts.end() ? 0 : it->second;
}

bool ObjectLock::isRegistered(const void *key)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.guard);
    const auto k = reinterpret_cast<uintptr_t>(key);
    return r.counts.count(k) != 0 || r.mutexes.count(k) != 0;
}

} // namespace util
