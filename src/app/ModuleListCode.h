#pragma once

#include <QMetaType>

namespace managers {

// Source module of a pop-up message, logged as two digits.
enum ModuleListCode : int {
    ModuleAux = 1,
    ModuleWlan = 2,
    ModulePower = 3,
    ModuleMeasurement = 4,
    ModuleStorage = 5,
    ModuleUpdate = 6,
    ModuleOverCurrent = 7,
    ModuleCanSensors = 8,
    ModuleSettings = 9, // the settings file and the installed sensor table
    ModuleCalc = 10,
    ModuleNone = 100,
};

} // namespace managers

Q_DECLARE_METATYPE(managers::ModuleListCode)
