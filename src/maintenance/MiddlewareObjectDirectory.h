#pragma once

#include "Util/Common/Singleton.h"
#include <QObject>

namespace api {

// Device values exposed to the maintenance server by index.
class MiddlewareObjectDirectory : public QObject, public util::Singleton<MiddlewareObjectDirectory>
{
    Q_OBJECT

public:
    explicit MiddlewareObjectDirectory(QObject *parent = nullptr);

signals:
    void startFirmwareUpdateUSB(bool value);
    void startFirmwareUpdateInternal(bool value);
};

} // namespace api
