/*
 * Counts failed logins per address and works out how long each address stays refused. failed()
 * adds to an entry and may extend its refusal, refusedFor() reads what is left of it, and
 * succeeded() drops the entry with its count. One mutex guards the limits and the table.
 */
#include "remoteview/LoginThrottle.h"

#include <QElapsedTimer>

#include <algorithm>

void LoginThrottle::setLimits(const Limits &limits)
{
    QMutexLocker lock(&m_mutex);
    // Refusals already stored keep their end; the new limits apply from the next failure or prune.
    m_limits = limits;
}

LoginThrottle::Limits LoginThrottle::limits() const
{
    QMutexLocker lock(&m_mutex);
    return m_limits;
}

qint64 LoginThrottle::now()
{
    // Started once, on the first call, so every caller measures from the same zero.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString LoginThrottle::key(const QHostAddress &address)
{
    // Entries are found by this string alone, so both forms of a peer must give the same one.
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}

qint64 LoginThrottle::refusedFor(const QHostAddress &address) const
{
    return refusedFor(address, now());
}

qint64 LoginThrottle::refusedFor(const QHostAddress &address, qint64 now) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key(address));
    if (it == m_entries.constEnd())
        return 0;
    return qMax<qint64>(0, it->refusedUntil - now);
}

void LoginThrottle::failed(const QHostAddress &address)
{
    failed(address, now());
}

void LoginThrottle::failed(const QHostAddress &address, qint64 now)
{
    QMutexLocker lock(&m_mutex);
    const QString k = key(address);
    // Only a new address makes the table grow, so a known one never triggers pruning.
    if (!m_entries.contains(k) && m_entries.size() >= MaxAddresses)
        prune(now);
    Entry &e = m_entries[k];
    // An entry still refused keeps its count however long ago its last failure was.
    if (e.failures > 0 && now - e.lastFailure > m_limits.forgetAfter && now >= e.refusedUntil)
        e = Entry();
    ++e.failures;
    e.lastFailure = now;
    if (e.failures < m_limits.failures)
        return;
    // With the default limits the fifth failure refuses for 10 s, later ones for 20, 40, 80, 160,
    // 320 and then 600 s.
    e.refusal = e.refusal > 0 ? qMin(e.refusal * 2, m_limits.longestRefusal)
                              : qMin(m_limits.firstRefusal, m_limits.longestRefusal);
    // A failure that comes in while refused (a login that started before) never shortens it.
    e.refusedUntil = qMax(e.refusedUntil, now + e.refusal);
}

int LoginThrottle::addressCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

void LoginThrottle::succeeded(const QHostAddress &address)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(key(address));
}

// Runs with the mutex held by failed(); QMutex is not recursive, so locking here would deadlock.
void LoginThrottle::prune(qint64 now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->lastFailure > m_limits.forgetAfter && now >= it->refusedUntil)
            it = m_entries.erase(it);
        else
            ++it;
    }
    // Still full: an address that is not refused gives way, the one whose last failure lies
    // furthest back; when all are refused, the one whose refusal ends first.
    while (m_entries.size() >= MaxAddresses) {
        // The loop stops at 1023 entries, which leaves room for the one failed() is about to add.
        auto first = std::min_element(m_entries.begin(), m_entries.end(),
                                      [now](const Entry &a, const Entry &b) {
                                          const bool ra = a.refusedUntil > now;
                                          const bool rb = b.refusedUntil > now;
                                          if (ra != rb)
                                              return rb;
                                          return ra ? a.refusedUntil < b.refusedUntil
                                                    : a.lastFailure < b.lastFailure;
                                      });
        m_entries.erase(first);
    }
}
