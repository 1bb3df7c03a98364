#pragma once

#include <QObject>

// Layout of the virtual keyboard.
class KeyboardSettings : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardSettings(QObject *parent = nullptr);
};
