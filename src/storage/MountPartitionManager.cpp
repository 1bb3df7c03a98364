#include "storage/MountPartitionManager.h"

namespace managers {

MountPartitionManager::MountPartitionManager(QObject *parent)
    : QObject(parent)
{
}

void MountPartitionManager::MountUserPartition()
{
}

} // namespace managers
