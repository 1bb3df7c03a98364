#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Date, time and the real-time clock.
class TimeDateSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString time READ time NOTIFY timeChanged)
    Q_PROPERTY(QString date READ date NOTIFY dateChanged)

public:
    explicit TimeDateSettings(QObject *parent = nullptr);

    // The current time and date texts the screens show; empty until the clock is read.
    QString time() const { return m_time; }
    QString date() const { return m_date; }

signals:
    void timeChanged();
    void dateChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void handleRTCTimeDateLost(managers::ModuleListCode moduleIndex, int errorCodes);
    void setTimeDateLumitab(QString timeDate);
    bool checkPowerFailure();

private:
    QString m_time;
    QString m_date;
};
