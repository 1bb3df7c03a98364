/*
 * Turns the PC's online measurement requests into signals for the engine. A successful start()
 * registers this object with the engine and makes the connections that stop() and discard() rely
 * on; before it, those two reach no engine. The requests are queued, so the calls return before
 * the engine has acted.
 */
#include "pclink/OnlineModeHandler.h"

#include "measurement/MeasurementData.h"
#include "measurement/MeasurementManager.h"
#include "pclink/CommandHandler.h"

#include <QUuid>

namespace {
constexpr int32_t kOnlineMethod = 7;
constexpr int64_t kOnlineStorageTimeUs = 60000000;
} // namespace

OnlineModeHandler::OnlineModeHandler(QObject *parent)
    : QObject(parent)
{
}

OnlineModeHandler::~OnlineModeHandler()
{
    // Null if start() never succeeded or the engine was destroyed first.
    if (m_engine)
        m_engine->clearOnlineModeHandler(this);
    disconnect(this, nullptr, this, nullptr);
}

bool OnlineModeHandler::start(uint32_t firstValue, uint32_t rate, CommandHandler *handler)
{
    MeasurementManager *engine = handler ? handler->measurementManager() : nullptr;
    if (!engine || engine->isMeasurementRunning())
        return false;
    m_rate = rate;
    m_firstValue = firstValue;
    m_running = true;
    m_engine = engine;
    // Registered before the start request goes out, so the engine already knows where its packets
    // go.
    engine->setOnlineModeHandler(this);
    connect(this, &OnlineModeHandler::startMeasurement, engine,
            &MeasurementManager::startMeasurement, Qt::QueuedConnection);
    connect(this, &OnlineModeHandler::stopMeasurement, engine,
            &MeasurementManager::stopMeasurement, Qt::QueuedConnection);
    connect(this, &OnlineModeHandler::discardMeasurement, engine,
            &MeasurementManager::discardMeasurement, Qt::QueuedConnection);

    qRegisterMetaType<MeasurementData>("MeasurementData");
    MeasurementData data;
    data.methodType = kOnlineMethod;
    data.storageTime = kOnlineStorageTimeUs;
    // A rate of 5000000 gives 5000000000, more than 32 bits hold.
    data.storageInterval = int64_t(rate) * 1000; // 64 bits: no wrap for large rates
    data.useRingMemory = true;
    data.recordMinMax = true;
    data.triggerChannelId = QUuid();
    emit startMeasurement(data.toVariant());
    return true;
}

void OnlineModeHandler::stop()
{
    // m_running stays set here; only discard() clears it.
    m_stopRequested = true;
    emit stopMeasurement();
}

void OnlineModeHandler::discard()
{
    m_running = false;
    emit discardMeasurement();
}

void OnlineModeHandler::sendOnlineData(QByteArray data)
{
    // Emitted on the caller's thread; the receiver's connection decides where it is handled.
    emit sendData(data);
}
