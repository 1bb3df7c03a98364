/*
 * Decodes the battery message into voltages, currents and temperature, and derives the charge
 * percentage, the charging state, warnings and the shutdown request from them.
 * handleBatteryMessage drives everything: it stores the readings, signalling changes, and calls
 * the temperature and low-battery checks between those steps. Its order matters, because some
 * decisions use the charger state of the previous message and others the new one. Flags kept
 * between messages stop a lasting condition from raising its popup or the shutdown request again
 * and again.
 */
#include "app/BatteryManager.h"

#include "app/QtApplicationManager.h"
#include "device/CM33PersistentSettings.h"

#include <algorithm>

namespace {
// Joins two bytes, low byte first: 0x10 0x0E gives 0x0E10, that is 3600. Reading through unsigned
// char avoids sign extension and any alignment demand on the buffer.
std::uint16_t word(const char *data, int index)
{
    const auto *b = reinterpret_cast<const unsigned char *>(data) + 2 * index;
    return std::uint16_t(b[0] | (b[1] << 8));
}

// The member is set before the signal, so a slot that reads the property gets the new value. T is
// deduced from both arguments, so their types must match exactly, hence the casts at the calls.
template <class T, class Signal>
void store(BatteryManager *self, T &member, T value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    emit(self->*changed)();
}
} // namespace

BatteryManager::BatteryManager(QObject *parent)
    : QObject(parent)
{
    auto *app = managers::QtApplicationManager::fromObject(parent);
    if (app)
        app->setContextProperty(QStringLiteral("battery"), this);
    if (CM33PersistentSettings *words = app ? app->cm33PersistentSettings() : nullptr)
        setStoredVoltageLimits(words->persistentWord3(), words->persistentWord4());
    else
        setVoltageLimits(CM33PersistentSettings::defaultWord(3), CM33PersistentSettings::defaultWord(4));
}

// Each limit is checked on its own, so one unusable word does not discard the other.
void BatteryManager::setStoredVoltageLimits(std::uint16_t fullMillivolts, std::uint16_t emptyMillivolts)
{
    // A stored limit outside what the battery can show (a file of another program, a word
    // written by hand) leaves the default in place.
    setVoltageLimits(CM33PersistentSettings::isBatteryFullVoltage(fullMillivolts) ? fullMillivolts
                                                                                 : CM33PersistentSettings::defaultWord(3),
                     CM33PersistentSettings::isBatteryEmptyVoltage(emptyMillivolts) ? emptyMillivolts
                                                                                   : CM33PersistentSettings::defaultWord(4));
}

// The percentage is not recalculated here; new limits take effect with the next message.
void BatteryManager::setVoltageLimits(std::uint16_t fullMillivolts, std::uint16_t emptyMillivolts)
{
    m_fullVoltage = fullMillivolts;
    m_emptyVoltage = emptyMillivolts;
}

// Upper bounds are exclusive: 10 gives 0, 11 gives 1, 50 gives 2, 75 gives 3 and 76 gives 4.
int BatteryManager::status() const
{
    if (m_percent < 11)
        return 0;
    if (m_percent < 21)
        return 1;
    if (m_percent < 51)
        return 2;
    if (m_percent < 76)
        return 3;
    return 4;
}

QString BatteryManager::valueText() const
{
    return QString::number(m_percent) + QLatin1Char('%');
}

// Uses a decimal comma and pads the fraction to two digits: 4187 mV becomes 419 and reads "4,19",
// 4050 mV reads "4,05".
QString BatteryManager::voltageText(std::uint16_t millivolts)
{
    const int centivolts = (int(millivolts) + 5) / 10; // rounded to two decimals
    return QStringLiteral("%1,%2").arg(centivolts / 100).arg(centivolts % 100, 2, 10, QLatin1Char('0'));
}

QString BatteryManager::batteryVoltage() const
{
    return voltageText(m_batteryVoltage);
}

QString BatteryManager::voltageVBUS() const
{
    return voltageText(m_vbusVoltage);
}

QString BatteryManager::systemVoltage() const
{
    return voltageText(m_systemVoltage);
}

QString BatteryManager::temperature() const
{
    return m_tooCold ? QStringLiteral("---") : QString::number(m_temperature);
}

// Positive while charging, negative while discharging; a nonzero charge current wins if both are
// set.
double BatteryManager::signedBatteryCurrent() const
{
    return m_chargeCurrent != 0 ? double(m_chargeCurrent) : -double(m_dischargeCurrent);
}

QString BatteryManager::batteryCurrent() const
{
    return m_chargeCurrent != 0 ? QString::number(m_chargeCurrent)
                                : QString::number(-int(m_dischargeCurrent));
}

QString BatteryManager::inputCurrent() const
{
    return QString::number(m_inputCurrent);
}

// The buffer must hold at least 18 bytes, as the highest word read is number 8.
void BatteryManager::handleBatteryMessage(char *data)
{
    // Charger state of the previous message. The temperature check, the charging flag and the
    // low-battery check use it, so they react to plugging in or out one message later.
    const bool previousCharger = m_vbusPresent;

    store(this, m_batteryVoltage, word(data, 0), &BatteryManager::batteryVoltageChanged);
    store(this, m_temperature, std::int16_t(word(data, 1)), &BatteryManager::temperatureChanged);

    // Needs the temperature stored above, and still sees m_charging from the previous message.
    checkChargingTemperature(previousCharger);

    store(this, m_systemVoltage, word(data, 3), &BatteryManager::systemVoltageChanged);
    const std::uint16_t charge = word(data, 4);
    const std::uint16_t discharge = word(data, 5);
    // Both currents feed one property, so both are set before its single signal; a slot never sees
    // a new charge paired with an old discharge.
    if (charge != m_chargeCurrent || discharge != m_dischargeCurrent) {
        m_chargeCurrent = charge;
        m_dischargeCurrent = discharge;
        emit batteryCurrentChanged();
    }
    store(this, m_inputCurrent, word(data, 6), &BatteryManager::inputCurrentChanged);

    int percent = 0;
    // Equal limits would divide by zero and give 0 % instead. With limits of 4200 and 3400, a
    // reading of 3800 gives 400 * 100 / 800 = 50.
    if (m_fullVoltage != m_emptyVoltage) {
        percent = (int(m_batteryVoltage) - int(m_emptyVoltage)) * 100
                  / (int(m_fullVoltage) - int(m_emptyVoltage));
        percent = qBound(0, percent, 100);
    }

    const bool charger = (word(data, 8) & kVbusPresentBit) != 0;
    if (charger)
        m_lowWarningGiven = false; // the warning may be given again on the next discharge
    store(this, m_vbusVoltage, charger ? word(data, 2) : std::uint16_t(0),
          &BatteryManager::voltageVBUSChanged);

    store(this, m_charging, previousCharger && m_chargeCurrent > kChargingCurrentMa,
          &BatteryManager::isBatteryChargingChanged);

    // The low-battery check runs when the percentage moves, not with every message.
    if (percent != m_percent) {
        checkLowBattery(percent, previousCharger);
        m_percent = std::uint16_t(percent);
        emit statusChanged();
        emit valueTextChanged();
    }

    store(this, m_vbusPresent, charger, &BatteryManager::vbusPresenceChanged);

    // The empty limit counts once the battery was seen above it; until then the default one
    // does where it lies lower, so a limit the battery never reached cannot power the device
    // off at every start.
    if (m_batteryVoltage > m_emptyVoltage)
        m_emptyLimitReached = true;
    const std::uint16_t emptyLimit =
        m_emptyLimitReached ? m_emptyVoltage : std::min(m_emptyVoltage, CM33PersistentSettings::defaultWord(4));
    // Uses the presence stored just above, so a charger reported in this very message already
    // prevents the shutdown. The flag keeps further low readings from repeating the request.
    if (!m_shutdownRequested && m_batteryVoltage <= emptyLimit && !m_vbusPresent) {
        m_shutdownRequested = true;
        emit signalShutDownDevice();
    }
}

// Warns once per discharge: m_lowWarningGiven stays set until a message reports the charger.
void BatteryManager::checkLowBattery(int percent, bool chargerPresent)
{
    if (percent >= kLowBatteryPercent || chargerPresent || m_lowWarningGiven)
        return;
    m_lowWarningGiven = true;
    emit signalPopUpMessage(tr("Batterie schwach. Ladegerät anschließen"),
                            managers::Warning, true, managers::ModulePower, 1);
}

// Sorts the temperature into hot, normal and cold while a charger is present, and clears both
// flags without one. Each popup appears on entering its state, not while it lasts.
void BatteryManager::checkChargingTemperature(bool chargerPresent)
{
    const bool wasCold = m_tooCold;
    if (!chargerPresent) {
        m_tooCold = false;
        m_tooHot = false;
    } else if (m_temperature > kHotCelsius) {
        m_tooCold = false;
        if (!m_tooHot) {
            m_tooHot = true;
            emit signalPopUpMessage(tr("Temperatur zu hoch. Batterie wird nicht geladen."),
                                    managers::Error, true, managers::ModulePower, 1);
        }
    } else {
        m_tooHot = false;
        if (m_temperature > kColdCelsius) {
            m_tooCold = false;
        } else if (m_charging) {
            // A battery already charging is not newly declared too cold. Below the limit the flag
            // stays as it was; exactly at the limit it is cleared.
            if (m_temperature == kColdCelsius)
                m_tooCold = false;
        } else if (!m_tooCold) {
            m_tooCold = true;
            emit signalPopUpMessage(tr("Temperatur zu gering. Batterie wird nicht geladen."),
                                    managers::Error, true, managers::ModulePower, 1);
        }
    }
    // The temperature text shows "---" while too cold.
    if (wasCold != m_tooCold)
        emit temperatureChanged();
}
