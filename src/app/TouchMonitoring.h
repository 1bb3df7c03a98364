#pragma once

#include <QObject>

// Watches the application's input events for touches; installed as the application's
// event filter.
class TouchMonitoring : public QObject
{
    Q_OBJECT

public:
    explicit TouchMonitoring(QObject *parent = nullptr);

signals:
    void touchScreenEvent();
};
