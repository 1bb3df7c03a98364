#pragma once

#include "Util/Common/Singleton.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>

namespace managers {

// Operating-system identification, the wired interface's address and the device's operating mode.
// Maintenance request threads read the texts and set the mode while the GUI thread uses the
// object: a mutex guards the texts and the interface name, the mode is atomic, and
// operatingModeChanged reaches receivers on other threads queued.
class SystemManager : public QObject, public util::Singleton<SystemManager>
{
    Q_OBJECT

public:
    explicit SystemManager(QObject *parent = nullptr);

    QString sysname() const;
    QString nodename() const;
    QString release() const;
    QString version() const;
    QString machine() const;
    QString architecture() const;
    void setSysname(const QString &text);
    void setNodename(const QString &text);
    void setRelease(const QString &text);
    void setVersion(const QString &text);
    void setMachine(const QString &text);
    void setArchitecture(const QString &text);

    int operatingMode() const;
    void setOperatingMode(int mode);

    // The interface whose address getIpAdress reports; "eth0" on the instrument.
    QString networkInterfaceName() const;
    void setNetworkInterfaceName(const QString &name);

public slots:
    QString getIpAdress();

signals:
    void operatingModeChanged(int operatingMode);

private:
    QString text(const QString SystemManager::*field) const;
    void setText(QString SystemManager::*field, const QString &text);

    mutable std::mutex m_mutex;
    QString m_sysname;
    QString m_nodename;
    QString m_release;
    QString m_version;
    QString m_machine;
    QString m_architecture;
    std::atomic<int> m_operatingMode { 0 };
    QString m_interfaceName;
};

} // namespace managers
