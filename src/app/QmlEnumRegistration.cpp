/*
 * Makes C++ enumerations readable from QML and value records known to Qt's meta-type system. It
 * has to run before QML that imports the enumeration module is loaded, because the import finds
 * only what is registered by then.
 */
#include "app/QmlEnumRegistration.h"

#include "inputs/AnalogAuxEnums.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/VADCChannelDataItem.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementSaveInfo.h"

#include <QtQml>

void QmlEnumRegistration::registerAll()
{
    // QML can read the enumeration values through the type name, while an attempt to create an
    // object of it fails with the given reason.
    qmlRegisterUncreatableMetaObject(MeasurementEnums::staticMetaObject, kModule, 1, 0,
                                     "MeasurementEnums", QString::fromLatin1(kReason));
    qmlRegisterUncreatableMetaObject(AnalogAuxEnums::staticMetaObject, kModule, 1, 0,
                                     "AnalogAuxEnums", QString::fromLatin1(kReason));
    qmlRegisterUncreatableMetaObject(CalculationChannelEnums::staticMetaObject, kModule, 1, 0,
                                     "CalculationChannelEnums", QString::fromLatin1(kReason));
    qmlRegisterUncreatableMetaObject(VADCEnums::staticMetaObject, kModule, 1, 0, "VADCEnums",
                                     QString::fromLatin1(kReason));

    // A queued connection looks up its argument types by name, so each string must match the
    // spelling used in the signals.
    qRegisterMetaType<MeasurementData>("MeasurementData");
    qRegisterMetaType<MeasurementSaveInfo>("MeasurementSaveInfo");
    qRegisterMetaType<AuxChanelDataItem>("AuxChanelDataItem");
    qRegisterMetaType<VADCChannelDataItem>("VADCChannelDataItem");
    CalcChannelMetaData::registerMetaType();
}
