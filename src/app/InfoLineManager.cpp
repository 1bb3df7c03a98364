#include "app/InfoLineManager.h"

InfoLineManager::InfoLineManager(QObject *parent)
    : QObject(parent)
{
}

void InfoLineManager::setInfoLineText(QString newInfoLineText)
{
}

void InfoLineManager::updateInfoLineText()
{
}
