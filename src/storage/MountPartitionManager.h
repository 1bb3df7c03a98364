#pragma once

#include <QObject>

namespace managers {

// Mounts the user partition.
class MountPartitionManager : public QObject
{
    Q_OBJECT

public:
    explicit MountPartitionManager(QObject *parent = nullptr);
    void MountUserPartition();
};

} // namespace managers
