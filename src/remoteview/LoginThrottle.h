#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>

// Failed VNC logins per peer address. After a few failures the address is refused for a
// while; each further failure doubles that time up to a bound. A success forgets the address,
// and so does a long quiet without failures, so password guessing stays slow while a viewer
// that mistyped gets in again. Safe to call from any thread.
class LoginThrottle
{
public:
    struct Limits {
        // Failures an address may have before it is refused.
        int failures = 5;
        // The first refusal and the longest one (ms).
        qint64 firstRefusal = 10 * 1000;
        qint64 longestRefusal = 10 * 60 * 1000;
        // A quiet without failures of this long (ms) forgets the address.
        qint64 forgetAfter = 60 * 60 * 1000;
    };

    // Addresses kept at most; beyond that the least recent give way.
    static constexpr int MaxAddresses = 1024;

    void setLimits(const Limits &limits);
    Limits limits() const;

    // The time in ms the address is still refused; 0 when it may log in.
    qint64 refusedFor(const QHostAddress &address) const;
    void failed(const QHostAddress &address);
    void succeeded(const QHostAddress &address);

    // The same at a given time (ms on a monotonic clock), for tests.
    qint64 refusedFor(const QHostAddress &address, qint64 now) const;
    void failed(const QHostAddress &address, qint64 now);

    // Addresses with failures on record.
    int addressCount() const;

    static qint64 now();

private:
    struct Entry {
        int failures = 0;
        qint64 refusal = 0;
        qint64 refusedUntil = 0;
        qint64 lastFailure = 0;
    };

    // IPv4 peers reached through an IPv6 socket are one address with their plain form.
    static QString key(const QHostAddress &address);
    void prune(qint64 now);

    mutable QMutex m_mutex;
    Limits m_limits;
    QHash<QString, Entry> m_entries;
};
