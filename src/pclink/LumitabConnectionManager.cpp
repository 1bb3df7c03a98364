#include "pclink/LumitabConnectionManager.h"

LumitabConnectionManager::LumitabConnectionManager(QObject *parent)
    : QObject(parent)
{
}

void LumitabConnectionManager::initialize()
{
}
