#include "app/KeypadsManager.h"

#include "app/BatteryManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/MeasurementManager.h"

#include "Util/Common/TimeUtils.h"

#include <QTimer>

#include <algorithm>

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

qint64 KeypadsManager::clockUs() const
{
    return m_clock ? m_clock() : util::TimeUtils::monotonicMicros();
}

bool KeypadsManager::keyPressedSince(qint64 sinceUs) const
{
    return (m_keyAtUs >= 0 ? m_keyAtUs : clockUs()) >= sinceUs;
}

void KeypadsManager::signalKey(void (KeypadsManager::*key)(), qint64 atUs)
{
    const qint64 outer = m_keyAtUs; // a handler may dispatch further frames
    m_keyAtUs = atUs;
    emit(this->*key)();
    m_keyAtUs = outer;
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

bool KeypadsManager::pcRecordsOnline() const
{
    if (!m_onlineMeasurement)
        return false;
    // The online mode comes through a queued update, also at its end: the engine, asked now,
    // may have let the PC's recording go already, and then a key acts again.
    auto *app = managers::QtApplicationManager::fromObject(parent());
    const MeasurementManager *engine = app ? app->measurementManager() : nullptr;
    using Claimant = MeasurementManager::Claimant;
    return !engine || engine->recordingHolder() == Claimant::Pc || engine->claimant() == Claimant::Pc;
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
    endPowerKeyTimer();
    emit pwrButtonOption(1);
}

void KeypadsManager::endPowerKeyTimer()
{
    m_powerKeyTimer->stop();
    m_powerKeyTimer->deleteLater();
    m_powerKeyTimer = nullptr;
}

void KeypadsManager::longPressDue()
{
    // The key-up may already be in the link's hand-over, taken before the five seconds ran out.
    if (m_dispatchPending)
        m_dispatchPending();
    if (!m_powerKeyTimer || m_powerKeyTimer->isActive())
        return; // released meanwhile, or pressed again and timed anew
    powerButtonPressedfor5Secconds();
}

void KeypadsManager::handleKeyMessage(char *data, qint64 receivedAtUs)
{
    if (!data)
        return;
    const int code = static_cast<unsigned char>(data[0]);
    if (pcRecordsOnline()) {
        // The PC's online measurement has the instrument: a function key does nothing then,
        // and the user learns why.
        if (code >= KeyF1 && code <= KeyF4)
            emit signalPopUpMessage(tr("Tasten gesperrt: Der PC zeichnet online auf"), managers::Information,
                                    false, managers::ModuleMeasurement, 8);
        return;
    }
    if (m_operationMode != 0) {
        m_lastKeyCode = code;
        return;
    }
    const qint64 nowUs = clockUs();
    // A stamp from the future is no reception time.
    const qint64 atUs = receivedAtUs >= 0 ? std::min(receivedAtUs, nowUs) : nowUs;
    switch (code) {
    case PowerDown: {
        if (!m_powerKeyTimer) {
            m_powerKeyTimer = new QTimer(this);
            m_powerKeyTimer->setSingleShot(true);
            // A coarse timer may fire up to 5 % early: a key held 4.8 s is not a long press.
            m_powerKeyTimer->setTimerType(Qt::PreciseTimer);
            connect(m_powerKeyTimer, &QTimer::timeout, this, &KeypadsManager::longPressDue);
        }
        m_powerDownAtUs = atUs;
        const qint64 leftMs = kLongPressMs - (nowUs - atUs) / 1000;
        m_powerKeyTimer->start(int(std::max<qint64>(0, leftMs)));
        emit onPWRPressed();
        break;
    }
    case PowerUp:
        if (m_powerKeyTimer) {
            const qint64 heldMs = (atUs - m_powerDownAtUs) / 1000;
            endPowerKeyTimer();
            if (heldMs >= kLongPressMs)
                emit pwrButtonOption(1); // held long enough; only the timer came late
            else if (heldMs < kLongPressMs - kShortPressRemainingMs)
                emit pwrButtonOption(0);
        }
        break;
    case KeyF1:
        if (m_menuOpen) {
            closeMenu();
            emit shutDownDeviceHardwareButton(chargerPresent());
        } else if (!m_displayOff) {
            signalKey(&KeypadsManager::onF1Pressed, atUs);
        }
        break;
    case KeyF2:
        if (m_menuOpen) {
            emit touchEnableDisableOption(true);
            closeMenu();
        } else if (!m_displayOff) {
            signalKey(&KeypadsManager::onF2Pressed, atUs);
        }
        break;
    case KeyF3:
        if (m_menuOpen) {
            emit displayEnableDisableOption(true);
            closeMenu();
        } else if (!m_displayOff) {
            signalKey(&KeypadsManager::onF3Pressed, atUs);
        }
        break;
    case KeyF4:
        if (!m_displayOff)
            signalKey(&KeypadsManager::onF4Pressed, atUs);
        break;
    default:
        break; // codes outside the table
    }
}
