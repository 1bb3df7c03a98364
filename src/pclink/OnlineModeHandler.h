#pragma once

#include "measurement/OnlineDataHandler.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <cstdint>

class CommandHandler;
class MeasurementManager;

// The go-between of an online measurement for the PC: asks the measurement engine to start,
// stop or discard it (queued, the engine has its own thread) and passes the engine's packets on
// to the command handler (queued, from the engine's thread).
class OnlineModeHandler : public QObject, public OnlineDataHandler
{
    Q_OBJECT

public:
    explicit OnlineModeHandler(QObject *parent = nullptr);
    // Takes itself back from the engine first, so the engine never reaches a deleted handler.
    ~OnlineModeHandler() override;

    // False (and nothing done) without an engine or while it records.
    bool start(uint32_t firstValue, uint32_t rate, CommandHandler *handler);
    void stop();
    void discard();
    bool isRunning() const { return m_running; }
    // The PC asked to stop it (the engine may still be stopping).
    bool stopRequested() const { return m_stopRequested; }
    uint32_t rate() const { return m_rate; }

signals:
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void discardMeasurement();
    void sendData(QByteArray data);

public slots:
    void sendOnlineData(QByteArray data) override;

private:
    uint32_t m_rate = 0;
    uint32_t m_firstValue = 0;
    bool m_running = false;
    bool m_stopRequested = false;
    QPointer<MeasurementManager> m_engine;
};
