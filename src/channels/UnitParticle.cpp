/*
 * Names the unit through indexedName with PARTICLE but returns the value unchanged, whichever unit
 * is selected.
 */
#include "channels/UnitParticle.h"

#include "inputs/VADCEnums.h"

UnitParticle::UnitParticle(int quantity, int defaultUnit, int currentUnit, QObject *parent)
    : AbstractUnit(quantity, defaultUnit, currentUnit, parent)
{
}

double UnitParticle::convert(double value)
{
    return value;
}

QString UnitParticle::unitName()
{
    return indexedName(VADCEnums::PARTICLE);
}
