#include "channels/ChannelsManager.h"

namespace managers {

ChannelsManager::ChannelsManager(QObject *parent)
    : QObject(parent)
{
}

} // namespace managers
