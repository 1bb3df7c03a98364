/*
 * Unpacks a converter slot record from a QVariant, leaving out untouched on a type mismatch.
 */
#include "inputs/VADCChannelDataItem.h"

bool VADCChannelDataItem::fromVariant(const QVariant &variant, VADCChannelDataItem &out)
{
    if (variant.userType() != qMetaTypeId<VADCChannelDataItem>())
        return false;
    out = variant.value<VADCChannelDataItem>();
    return true;
}
