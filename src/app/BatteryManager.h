#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QString>

#include <cstdint>

// Battery and charger state reported by the co-processor (message 39): the charge percentage
// from the two calibration voltages of the co-processor's persistent data, display texts for
// QML, the low-battery and charging-temperature warnings, and the battery-empty shutdown
// request (at most once per run).
//
// GUI thread only; the firmware update and the maintenance server's object directory read the
// plain getters.
class BatteryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY valueTextChanged)
    Q_PROPERTY(bool vbusPresence READ vbusPresence NOTIFY vbusPresenceChanged)
    Q_PROPERTY(QString batteryVoltage READ batteryVoltage NOTIFY batteryVoltageChanged)
    Q_PROPERTY(QString voltageVBUS READ voltageVBUS NOTIFY voltageVBUSChanged)
    Q_PROPERTY(QString systemVoltage READ systemVoltage NOTIFY systemVoltageChanged)
    Q_PROPERTY(QString temperature READ temperature NOTIFY temperatureChanged)
    Q_PROPERTY(QString batteryCurrent READ batteryCurrent NOTIFY batteryCurrentChanged)
    Q_PROPERTY(QString inputCurrent READ inputCurrent NOTIFY inputCurrentChanged)
    Q_PROPERTY(bool isBatteryCharging READ isBatteryCharging NOTIFY isBatteryChargingChanged)

public:
    static constexpr int kPayloadSize = 18;
    static constexpr std::uint16_t kVbusPresentBit = 0x4000;
    static constexpr int kLowBatteryPercent = 11;
    static constexpr int kHotCelsius = 44;
    static constexpr int kColdCelsius = 2;
    static constexpr int kChargingCurrentMa = 50;

    explicit BatteryManager(QObject *parent = nullptr);

    // The calibration voltages (mV); the constructor reads them from the co-processor's
    // persistent data, words 3 (full) and 4 (empty).
    void setVoltageLimits(std::uint16_t fullMillivolts, std::uint16_t emptyMillivolts);
    // The limits as the co-processor words 3 and 4 hold them: one outside the range its word
    // takes is not used, its default is (construction reads the words through this).
    void setStoredVoltageLimits(std::uint16_t fullMillivolts, std::uint16_t emptyMillivolts);

    int status() const;
    QString valueText() const;
    bool vbusPresence() const { return m_vbusPresent; }
    QString batteryVoltage() const;
    QString voltageVBUS() const;
    QString systemVoltage() const;
    QString temperature() const;
    QString batteryCurrent() const;
    QString inputCurrent() const;
    bool isBatteryCharging() const { return m_charging; }

    int chargePercent() const { return m_percent; }
    double signedBatteryCurrent() const;
    bool isChargeCurrentPresent() const { return m_chargeCurrent != 0; }
    bool isVbusVoltagePresent() const { return m_vbusVoltage != 0; }
    int reservedValue() const { return 0; }

    // Millivolts as volts with two decimals and a decimal comma (7400 -> "7,40").
    static QString voltageText(std::uint16_t millivolts);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalShutDownDevice();
    void statusChanged();
    void valueTextChanged();
    void vbusPresenceChanged();
    void batteryVoltageChanged();
    void voltageVBUSChanged();
    void systemVoltageChanged();
    void temperatureChanged();
    void batteryCurrentChanged();
    void inputCurrentChanged();
    void isBatteryChargingChanged();

public slots:
    // Message 39; the dispatch hands the whole 18 bytes.
    void handleBatteryMessage(char *data);

private:
    void checkChargingTemperature(bool chargerPresent);
    void checkLowBattery(int percent, bool chargerPresent);

    std::uint16_t m_batteryVoltage = 0;
    std::int16_t m_temperature = 0;
    std::uint16_t m_vbusVoltage = 0;
    std::uint16_t m_systemVoltage = 0;
    std::uint16_t m_chargeCurrent = 0;
    std::uint16_t m_dischargeCurrent = 0;
    std::uint16_t m_inputCurrent = 0;
    std::uint16_t m_percent = 0;
    bool m_vbusPresent = false;
    std::uint16_t m_fullVoltage = 0;
    std::uint16_t m_emptyVoltage = 0;
    bool m_lowWarningGiven = false;
    bool m_shutdownRequested = false;
    bool m_emptyLimitReached = false; // the battery was seen above the empty limit
    bool m_tooCold = false;
    bool m_tooHot = false;
    bool m_charging = false;
};
