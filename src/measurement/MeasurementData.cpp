/*
 * Unpacks the recording settings from a QVariant; a mismatched type leaves the output untouched.
 */
#include "measurement/MeasurementData.h"

bool MeasurementData::fromVariant(const QVariant &variant, MeasurementData &out)
{
    if (variant.userType() != qMetaTypeId<MeasurementData>())
        return false;
    out = variant.value<MeasurementData>();
    return true;
}
