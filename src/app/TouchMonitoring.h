#pragma once

#include <QObject>

// Watches the application's input events for touches; installed as the application's
// event filter. Reports every touch begin and mouse press and consumes nothing.
// GUI thread only.
class TouchMonitoring : public QObject
{
    Q_OBJECT

public:
    explicit TouchMonitoring(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void touchScreenEvent();
};
