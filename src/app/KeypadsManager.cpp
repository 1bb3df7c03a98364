#include "app/KeypadsManager.h"

#include "app/BatteryManager.h"
#include "app/QtApplicationManager.h"

#include <QTimer>

KeypadsManager::KeypadsManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = managers::QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("keyPads"), this);
}

KeypadsManager::~KeypadsManager()
{
    delete m_powerKeyTimer; // has no parent
}

int KeypadsManager::lastKeyCode() const
{
    return m_operationMode != 0 ? m_lastKeyCode : kNoKey;
}

void KeypadsManager::systemOperationMode(int mode)
{
    m_operationMode = mode;
    if (mode == 0)
        m_lastKeyCode = kNoKey;
}

void KeypadsManager::onlineMeasurementUpdate(bool online)
{
    m_onlineMeasurement = online;
}

void KeypadsManager::setDisplayEnableDisable(bool value)
{
    m_displayOff = value;
}

void KeypadsManager::setTouchEnableDisable(bool value)
{
    m_touchLocked = value;
}

void KeypadsManager::setPowerButtonOptionsVisibility(bool value)
{
    m_menuOpen = value;
}

bool KeypadsManager::chargerPresent() const
{
    auto *app = managers::QtApplicationManager::fromObject(parent());
    BatteryManager *battery = app ? app->batteryManager() : nullptr;
    return battery && battery->vbusPresence();
}

void KeypadsManager::closeMenu()
{
    emit powerButtonOptionsVisibility(false);
    m_menuOpen = false;
}

void KeypadsManager::powerButtonPressedfor5Secconds()
{
    if (!m_powerKeyTimer)
        return;
    m_powerKeyTimer->deleteLater();
    m_powerKeyTimer = nullptr;
    emit pwrButtonOption(1);
}

void KeypadsManager::handleKeyMessage(char *data)
{
    if (!data || m_onlineMeasurement)
        return;
    const int code = static_cast<unsigned char>(data[0]);
    if (m_operationMode != 0) {
        m_lastKeyCode = code;
        return;
    }
    switch (code) {
    case PowerDown:
        if (!m_powerKeyTimer) {
            m_powerKeyTimer = new QTimer(this);
            m_powerKeyTimer->setSingleShot(true);
            m_powerKeyTimer->setInterval(kLongPressMs);
            // A coarse timer may fire up to 5 % early: a key held 4.8 s is not a long press.
            m_powerKeyTimer->setTimerType(Qt::PreciseTimer);
            connect(m_powerKeyTimer, &QTimer::timeout, this,
                    &KeypadsManager::powerButtonPressedfor5Secconds);
        }
        m_powerKeyTimer->start();
        emit onPWRPressed();
        break;
    case PowerUp:
        if (m_powerKeyTimer) {
            const int remaining = m_powerKeyTimer->remainingTime();
            m_powerKeyTimer->stop();
            m_powerKeyTimer->deleteLater();
            m_powerKeyTimer = nullptr;
            if (remaining > kShortPressRemainingMs)
                emit pwrButtonOption(0);
        }
        break;
    case KeyF1:
        if (m_menuOpen) {
            closeMenu();
            emit shutDownDeviceHardwareButton(chargerPresent());
        } else if (!m_displayOff) {
            emit onF1Pressed();
        }
        break;
    case KeyF2:
        if (m_menuOpen) {
            emit touchEnableDisableOption(true);
            closeMenu();
        } else if (!m_displayOff) {
            emit onF2Pressed();
        }
        break;
    case KeyF3:
        if (m_menuOpen) {
            emit displayEnableDisableOption(true);
            closeMenu();
        } else if (!m_displayOff) {
            emit onF3Pressed();
        }
        break;
    case KeyF4:
        if (!m_displayOff)
            emit onF4Pressed();
        break;
    default:
        break; // codes outside the table
    }
}
