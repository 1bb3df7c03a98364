#include "inputs/CalculationChannels.h"

CalculationChannels::CalculationChannels(QObject *parent)
    : QObject(parent)
{
}

void CalculationChannels::setCalculationChannelId(int chNumber, QUuid id)
{
}

void CalculationChannels::checkChannelRemove(QUuid id)
{
}

void CalculationChannels::checkChannelAdded(QUuid id)
{
}

void CalculationChannels::setCalcChannelNewName(QUuid id, QString name)
{
}

void CalculationChannels::updateCalculationChannelDescription(QUuid id, QString name)
{
}

void CalculationChannels::checkChannelIOChanged(QUuid id, bool activeIO)
{
}
