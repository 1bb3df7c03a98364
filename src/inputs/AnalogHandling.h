#pragma once

#include <QObject>

// Analog input handling of the input configuration screens.
class AnalogHandling : public QObject
{
    Q_OBJECT

public:
    explicit AnalogHandling(QObject *parent = nullptr);
};
