#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The front panel of sensor connectors: its variant and firmware versions (message 23), the
// wait for the sensor detection, over-current (31), CAN sensor detection (35), sensor-input
// firmware updates (45) and too many CAN sensors (54), and the acknowledgements of confirmed
// pop-ups to the co-processor (1 and 38).
//
// GUI thread only.
class FrontPannelManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fpAPPSWVersion READ fpAPPSWVersion NOTIFY fpAPPSWVersionChanged)
    Q_PROPERTY(QString fpBTLDSWVersion READ fpBTLDSWVersion NOTIFY fpBTLDSWVersionChanged)
    Q_PROPERTY(bool isAUXAvailable READ isAUXAvailable NOTIFY isAUXAvailableChanged)
    Q_PROPERTY(bool isCANAvailable READ isCANAvailable NOTIFY isCANAvailableChanged)

public:
    // Variants of message 23.
    enum Variant { VariantAux = 0, VariantCan = 16, VariantAuxCan = 17 };
    static constexpr int kSensorDetectionMs = 3000;

    // Sends a frame to the co-processor (method id, size, payload).
    using FrameSender = std::function<void(int methodId, int size, const void *payload)>;

    explicit FrontPannelManager(QObject *parent = nullptr);

    // Replaces the application object's sender (tests).
    void setFrameSender(FrameSender sender) { m_sender = std::move(sender); }

    QString fpAPPSWVersion() const { return m_appVersion; }
    QString fpBTLDSWVersion() const { return m_bootloaderVersion; }
    bool isAUXAvailable() const { return m_auxAvailable; }
    bool isCANAvailable() const { return m_canAvailable; }
    int variant() const { return m_variant; }
    bool detectionPending() const { return m_detectionPending; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void canSensorRunning();
    void sensorDetectionReady();
    void frontPanelVariant(int variant);
    void fpAPPSWVersionChanged();
    void fpBTLDSWVersionChanged();
    void isAUXAvailableChanged();
    void isCANAvailableChanged();

public slots:
    void popUpMessageConfirmed(managers::ModuleListCode moduleIndex, int errorCodes);
    void onSensorDetectionTimeout();
    // The dispatch hands each handler at least its message's fixed length.
    void handleStatusMessage(char *data);
    void handleOverCurrentMessage(char *data);
    void handleCanSensorDetectionMessage(char *data);
    void handleSensorFirmwareUpdateMessage(char *data);
    void handleMaxCanSensorsMessage();

private:
    void sendToCm33(int methodId, int size, const void *payload);

    FrameSender m_sender;
    bool m_detectionPending = true;
    int m_variant = -1; // none before the first status message
    QTimer *m_detectionTimer = nullptr;
    QString m_appVersion = QStringLiteral("--.--.--");
    QString m_bootloaderVersion = QStringLiteral("--.--.--");
    bool m_auxAvailable = false;
    bool m_canAvailable = false;
};
