/*
 * Turns front panel messages into panel state, pop-up requests and a readiness signal, and answers
 * the co-processor when a pop-up is confirmed. The status message records the variant and starts a
 * wait; depending on the variant, its timeout or the end of a CAN detection reports readiness.
 * m_detectionPending is the latch both share, so sensorDetectionReady goes out once. The error
 * code sent with an over-current pop-up comes back on confirmation and, with the stored variant,
 * decides the reply.
 */
#include "app/FrontPannelManager.h"

#include "app/QtApplicationManager.h"
#include "device/Cm33Frame.h"

#include <QTimer>

#include <array>
#include <cstdint>

namespace {
using managers::MessageType;
using managers::ModuleListCode;

// The detection pop-up is shown and removed by its text, so both take the same one.
QString canDetectionText()
{
    return FrontPannelManager::tr("CAN-Sensorerkennung läuft");
}

// Three version bytes as lower-case hexadecimal numbers joined by dots (1, 10, 0 -> "1.a.0").
QString versionText(const unsigned char *bytes)
{
    return QStringLiteral("%1.%2.%3")
        .arg(bytes[0], 0, 16)
        .arg(bytes[1], 0, 16)
        .arg(bytes[2], 0, 16);
}

// A pop-up text with the error code that comes back through popUpMessageConfirmed. Input byte and
// code are different numberings: input 0 gives code 6 and input 2 gives code 1, so the entries
// must keep their positions.
struct OverCurrentEntry
{
    const char *text;
    int code;
};
// Indexed by the input byte of message 31.
constexpr std::array<OverCurrentEntry, 6> kOverCurrent{{
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-AUX-Sensor"), 6},
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-CAN-Sensor"), 5},
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-INA4-Sensor"), 1},
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-INA3-Sensor"), 2},
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-INA2-Sensor"), 3},
    {QT_TRANSLATE_NOOP("FrontPannelManager", "Überstrom-INA1-Sensor"), 4},
}};
} // namespace

FrontPannelManager::FrontPannelManager(QObject *parent)
    : QObject(parent)
    , m_detectionTimer(new QTimer(this))
{
    m_detectionTimer->setSingleShot(true);
    m_detectionTimer->setInterval(kSensorDetectionMs);
    connect(m_detectionTimer, &QTimer::timeout, this, &FrontPannelManager::onSensorDetectionTimeout);
}

// A sender set with setFrameSender takes precedence over the application object; when neither is
// found, the frame is dropped.
void FrontPannelManager::sendToCm33(int methodId, int size, const void *payload)
{
    if (m_sender)
        m_sender(methodId, size, payload);
    else if (auto *app = managers::QtApplicationManager::fromObject(this))
        app->sendDataToCM33(methodId, size, payload);
}

// Reads byte 0 as the variant, bytes 2 to 4 as the application version and bytes 6 to 8 as the
// bootloader version, so data must hold at least nine bytes.
void FrontPannelManager::handleStatusMessage(char *data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    m_variant = bytes[0];
    if (m_variant == VariantCan) {
        m_canAvailable = true;
        emit isCANAvailableChanged();
    } else if (m_variant == VariantAuxCan) {
        m_canAvailable = true;
        m_auxAvailable = true;
        emit isCANAvailableChanged();
        emit isAUXAvailableChanged();
    } else if (m_variant == VariantAux) {
        m_auxAvailable = true;
        emit isAUXAvailableChanged();
    }
    // Screens read the version texts when they are created.
    m_appVersion = versionText(bytes + 2);
    m_bootloaderVersion = versionText(bytes + 6);
    // start() on a running timer begins the 3000 ms anew, so the wait counts from the latest
    // status message. Once the timer has been given up, the pointer stays null and later messages
    // start no wait.
    if (m_detectionTimer)
        m_detectionTimer->start();
    emit frontPanelVariant(m_variant);
}

void FrontPannelManager::onSensorDetectionTimeout()
{
    // The timer is the sender when this slot runs from its timeout, so deleteLater leaves the
    // deletion to the event loop.
    if (m_detectionTimer) {
        m_detectionTimer->deleteLater();
        m_detectionTimer = nullptr;
    }
    // On a CAN-only panel readiness comes from the end of the CAN detection instead, so the
    // wait stays pending for it even when that ends after the timeout.
    if (!m_detectionPending || m_variant == VariantCan)
        return;
    m_detectionPending = false;
    emit sensorDetectionReady();
}

void FrontPannelManager::handleOverCurrentMessage(char *data)
{
    const unsigned input = static_cast<unsigned char>(data[0]);
    if (input >= kOverCurrent.size())
        return;
    const OverCurrentEntry &entry = kOverCurrent[input];
    emit signalPopUpMessage(tr(entry.text), managers::Error, true,
                            managers::ModuleOverCurrent, entry.code);
}

void FrontPannelManager::handleCanSensorDetectionMessage(char *data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    // Low byte first: the bytes 2, 0 give state 2, while 0, 2 give 512, which falls to the default
    // and is ignored.
    const int state = bytes[0] | (bytes[1] << 8);
    switch (state) {
    case 2:
        // A detection that has started takes over from the timeout: readiness is then reported by
        // state 0 below, and later status messages cannot restart the timer.
        if (m_detectionTimer) {
            m_detectionTimer->stop();
            m_detectionTimer->deleteLater();
            m_detectionTimer = nullptr;
        }
        // A detection that starts while an earlier one's pop-up is still up takes its place:
        // the pop-up queue drops a message equal to the one shown, which would swallow this one
        // (and its log line) and leave the earlier detection's end to remove the pop-up.
        emit signalPopUpMessage(canDetectionText(), managers::RemoveInProgress, false,
                                managers::ModuleCanSensors, 2);
        emit signalPopUpMessage(canDetectionText(), managers::InProgress, false,
                                managers::ModuleCanSensors, 2);
        break;
    case 0:
        emit canSensorRunning();
        emit signalPopUpMessage(canDetectionText(), managers::RemoveInProgress, false,
                                managers::ModuleCanSensors, 2);
        // Pending is already false if the timeout reported first, as can happen on a panel with
        // AUX and CAN, or if an earlier detection ended; readiness is not announced again.
        if (m_detectionPending) {
            m_detectionPending = false;
            emit sensorDetectionReady();
        }
        break;
    case 1:
    case 3:
        emit signalPopUpMessage(canDetectionText(), managers::RemoveInProgress, false,
                                managers::ModuleCanSensors, 2);
        break;
    default:
        break;
    }
}

void FrontPannelManager::handleSensorFirmwareUpdateMessage(char *data)
{
    switch (static_cast<unsigned char>(data[0])) {
    case 1:
        emit signalPopUpMessage(tr("Firmware-Aktualisierung Sensor Eingänge..."),
                                managers::InProgress, false, managers::ModuleUpdate, 1);
        break;
    case 0:
        emit signalPopUpMessage(tr("Firmware-Aktualisierung Sensor Eingänge abgeschlossen"),
                                managers::Information, false, managers::ModuleUpdate, 4);
        break;
    default:
        emit signalPopUpMessage(tr("Firmware-Aktualisierung Sensor Eingänge fehlgeschlagen"),
                                managers::Error, false, managers::ModuleUpdate, 3);
        break;
    }
}

void FrontPannelManager::handleMaxCanSensorsMessage()
{
    emit signalPopUpMessage(tr("Max. Anzahl von 6 angeschlossenen CAN-Sensoren überschritten"),
                            managers::Error, true, managers::ModuleCanSensors, 2);
}

void FrontPannelManager::popUpMessageConfirmed(managers::ModuleListCode moduleIndex, int errorCodes)
{
    // The error code is not looked at here: any confirmed pop-up of the CAN sensor module sends
    // this acknowledgement, without payload.
    if (moduleIndex == managers::ModuleCanSensors) {
        sendToCm33(cm33::TooManyCanSensorsAck, 0, nullptr);
        return;
    }
    if (moduleIndex != managers::ModuleOverCurrent)
        return;
    const bool canPanel = m_variant == VariantCan || m_variant == VariantAuxCan;
    std::uint16_t word = 0;
    if (errorCodes == 5) { // CAN over-current
        if (!canPanel)
            return;
        word = 1;
    } else if (errorCodes == 6) { // AUX over-current
        // On a panel with both connectors CAN is acknowledged with 1, so AUX takes 0 to stay
        // distinct; on other panels AUX sends 1.
        word = m_variant == VariantAuxCan ? 0 : 1;
    } else {
        // The INA codes 1 to 4 end here, without a frame to the co-processor.
        return;
    }
    const unsigned char payload[2] = {static_cast<unsigned char>(word & 0xFF),
                                      static_cast<unsigned char>(word >> 8)};
    sendToCm33(cm33::OverCurrentAck, 2, payload);
}
