/*
 * A unit for volume values: conversion, name and reported quantity all rest on the same key,
 * VADCEnums::VOLUME, so the three belong together.
 */
#include "channels/UnitVolume.h"

#include "inputs/VADCEnums.h"

UnitVolume::UnitVolume(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitVolume::convert(double value)
{
    return toGlobal(VADCEnums::VOLUME, value);
}

QString UnitVolume::unitName()
{
    return indexedName(VADCEnums::VOLUME);
}

int UnitVolume::conversionQuantity() const
{
    return VADCEnums::VOLUME;
}
