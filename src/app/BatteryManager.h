#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Battery state reported by the co-processor.
class BatteryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isBatteryCharging READ isBatteryCharging NOTIFY isBatteryChargingChanged)
    Q_PROPERTY(QString batteryVoltage READ batteryVoltage NOTIFY batteryVoltageChanged)
    Q_PROPERTY(QString batteryCurrent READ batteryCurrent NOTIFY batteryCurrentChanged)
    Q_PROPERTY(QString temperature READ temperature NOTIFY temperatureChanged)
    Q_PROPERTY(QString voltageVBUS READ voltageVBUS NOTIFY voltageVBUSChanged)
    Q_PROPERTY(QString inputCurrent READ inputCurrent NOTIFY inputCurrentChanged)

public:
    explicit BatteryManager(QObject *parent = nullptr);

    // The values the screens show, as they read before the first battery message.
    int status() const { return m_status; }
    bool isBatteryCharging() const { return m_isBatteryCharging; }
    QString batteryVoltage() const { return m_batteryVoltage; }
    QString batteryCurrent() const { return m_batteryCurrent; }
    QString temperature() const { return m_temperature; }
    QString voltageVBUS() const { return m_voltageVBUS; }
    QString inputCurrent() const { return m_inputCurrent; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalShutDownDevice();
    void statusChanged();
    void isBatteryChargingChanged();
    void batteryVoltageChanged();
    void batteryCurrentChanged();
    void temperatureChanged();
    void voltageVBUSChanged();
    void inputCurrentChanged();

public slots:
    void handleBatteryMessage(char *data);

private:
    int m_status = 0;
    bool m_isBatteryCharging = false;
    QString m_batteryVoltage = QStringLiteral("0,00");
    QString m_batteryCurrent = QStringLiteral("0");
    QString m_temperature = QStringLiteral("0");
    QString m_voltageVBUS = QStringLiteral("0,00");
    QString m_inputCurrent = QStringLiteral("0");
};
