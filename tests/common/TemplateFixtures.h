#pragma once

#include <QJsonObject>

namespace templatefixtures {

// The data-logger settings of a fixture template as the template writer stores them: 5 ms
// interval, 24 h, ring memory on, auto repeat off, trigger on INA-1 "Pumpe links" rising at
// 12.5 bar.
inline QJsonObject dataLoggerParameters()
{
    return QJsonObject{{"autoRepeat", false}, {"currentUnitType", 0}, {"customUnitType", "bar"},
                       {"defaultUnitType", 0}, {"minMaxRecording", true}, {"pretriggerTime_us", "0"},
                       {"quantity", 2}, {"ringMemory", true}, {"storageInterval", "5000"},
                       {"storageTime", "86400000000"}, {"triggerChannel", "INA-1"},
                       {"triggerChannelName", "Pumpe links"}, {"triggerEnabled", true},
                       {"triggerLevel", 12.5}, {"triggerSlope", 0}};
}

} // namespace templatefixtures
