#pragma once

#include "Util/Common/Singleton.h"
#include <QObject>

namespace managers {

// USB block devices reported by udev.
class UdevManager : public QObject, public util::Singleton<UdevManager>
{
    Q_OBJECT

public:
    explicit UdevManager(QObject *parent = nullptr);
    void initialize();
    void start();
};

} // namespace managers
