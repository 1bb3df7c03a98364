/*
 * Unpacks a save record from a QVariant, leaving out untouched on a type mismatch.
 */
#include "measurement/MeasurementSaveInfo.h"

bool MeasurementSaveInfo::fromVariant(const QVariant &variant, MeasurementSaveInfo &out)
{
    if (variant.userType() != qMetaTypeId<MeasurementSaveInfo>())
        return false;
    out = variant.value<MeasurementSaveInfo>();
    return true;
}
