#pragma once

#include <QObject>

namespace managers {

// USB block devices reported by udev.
class UdevManager : public QObject
{
    Q_OBJECT

public:
    explicit UdevManager(QObject *parent = nullptr);
    void initialize();
    void start();
};

} // namespace managers
