/*
 * Answers questions about the running system: the kernel's identity texts, an operating mode and
 * the current IP address. The identity is a snapshot taken once in the constructor; its setters
 * change only the copy held here, not the system. All texts, including the interface name, go
 * through one pair of helpers that lock a shared mutex, while the mode is loaded and stored
 * without it. The IP address is not kept but looked up under the stored interface name.
 */
#include "device/SystemManager.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <sys/utsname.h>

namespace managers {

SystemManager::SystemManager(QObject *parent)
    : QObject(parent), m_interfaceName(QStringLiteral("eth0"))
{
    // Zeroed first, so that the five texts below come out empty should uname fail.
    struct utsname name = {};
    ::uname(&name);
    m_sysname = QString::fromUtf8(name.sysname);
    m_nodename = QString::fromUtf8(name.nodename);
    m_release = QString::fromUtf8(name.release);
    m_version = QString::fromUtf8(name.version);
    m_machine = QString::fromUtf8(name.machine);
    // The program is built for one target; the hardware field is not consulted.
    m_architecture = QStringLiteral("Arm64");
}

// The pointer to member selects the field, so one locked function serves every text getter. The
// returned copy is made while the lock is held.
QString SystemManager::text(const QString SystemManager::*field) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return this->*field;
}

void SystemManager::setText(QString SystemManager::*field, const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    this->*field = text;
}

QString SystemManager::sysname() const
{
    return text(&SystemManager::m_sysname);
}
QString SystemManager::nodename() const
{
    return text(&SystemManager::m_nodename);
}
QString SystemManager::release() const
{
    return text(&SystemManager::m_release);
}
QString SystemManager::version() const
{
    return text(&SystemManager::m_version);
}
QString SystemManager::machine() const
{
    return text(&SystemManager::m_machine);
}
QString SystemManager::architecture() const
{
    return text(&SystemManager::m_architecture);
}
void SystemManager::setSysname(const QString &t)
{
    setText(&SystemManager::m_sysname, t);
}
void SystemManager::setNodename(const QString &t)
{
    setText(&SystemManager::m_nodename, t);
}
void SystemManager::setRelease(const QString &t)
{
    setText(&SystemManager::m_release, t);
}
void SystemManager::setVersion(const QString &t)
{
    setText(&SystemManager::m_version, t);
}
void SystemManager::setMachine(const QString &t)
{
    setText(&SystemManager::m_machine, t);
}
void SystemManager::setArchitecture(const QString &t)
{
    setText(&SystemManager::m_architecture, t);
}

int SystemManager::operatingMode() const
{
    return m_operatingMode.load();
}

void SystemManager::setOperatingMode(int mode)
{
    // Stored before the signal, so a directly connected slot that calls operatingMode() already
    // gets the new mode. The signal also goes out when the mode is set to its present value.
    m_operatingMode.store(mode);
    emit operatingModeChanged(mode);
}

QString SystemManager::networkInterfaceName() const
{
    return text(&SystemManager::m_interfaceName);
}

void SystemManager::setNetworkInterfaceName(const QString &name)
{
    setText(&SystemManager::m_interfaceName, name);
}

// The interface name is copied under the mutex, which is free again before the network query, so a
// slow query does not hold up the other accessors.
QString SystemManager::getIpAdress()
{
    // Looked up at every call: the address changes with the cable and DHCP.
    const QList<QNetworkAddressEntry> entries
        = QNetworkInterface::interfaceFromName(networkInterfaceName()).addressEntries();
    // An interface name the system does not know also gives an empty list, and so the same dash as
    // an interface without an address.
    if (entries.isEmpty())
        return QStringLiteral("-");
    // With several addresses on the interface, only the first one listed is returned.
    return entries.first().ip().toString();
}

} // namespace managers
