#pragma once

#include <QObject>

// Connections of the PC program over TCP and USB.
class LumitabConnectionManager : public QObject
{
    Q_OBJECT

public:
    explicit LumitabConnectionManager(QObject *parent = nullptr);

signals:
    void onPCUpdateTime(QString timeDate);

public slots:
    void initialize();
};
