#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include <QObject>

// Preview of a stored measurement.
class MeasurementLoadPreview : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementLoadPreview(QObject *parent = nullptr);

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
};
