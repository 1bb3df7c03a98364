/*
 * Sets the system time through settimeofday or, on the simulated backend, stores the request in a
 * list and appends it to a log under the device root. List and log are filled under one lock, so
 * both keep the same order. Without a device root only the list is filled.
 */
#include "platform/SystemClock.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/time.h>

namespace platform {

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

bool SystemClock::setTimeOfDay(int64_t seconds, int64_t microseconds)
{
    // Same backend choice as the system programs, so one switch covers both.
    if (!SystemCommandRunner::instance().isSimulated()) {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(seconds);
        tv.tv_usec = static_cast<suseconds_t>(microseconds);
        // False means that the system refused the change, for example for lack of privilege.
        return settimeofday(&tv, nullptr) == 0;
    }

    QMutexLocker locker(&m_mutex);
    m_requests.push_back(Request{seconds, microseconds});
    if (deviceRoot().isEmpty())
        return true; // no device root: nothing may be written on this machine
    const QString path = devicePath(QStringLiteral("/run/clock.log"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(QByteArray("settimeofday ") + QByteArray::number(qint64(seconds)) + ' '
                   + QByteArray::number(qint64(microseconds)) + '\n');
    return true;
}

std::vector<SystemClock::Request> SystemClock::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

void SystemClock::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    // Only the list in memory is emptied; lines already in the log stay.
    m_requests.clear();
}

} // namespace platform
