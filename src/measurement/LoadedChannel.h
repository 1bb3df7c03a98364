#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

class AbstractUnit;

// One channel of a stored measurement as its channel block describes it, with the state of the
// sample decoder. Built by the viewer and the CSV export from the measurement's data file.
// The unit object converts base-unit values into the device's global display unit of the
// quantity; copies of a record share it, and it goes with the last copy.
struct LoadedChannel
{
    int32_t index = 0;
    int32_t type = 0;
    QString description;
    QString name;
    QString color;
    int32_t quantity = 0;
    int32_t unitType = 0;
    int32_t currentUnitType = 0;
    QString customUnit;
    double fullScale = 0;
    double minRange = 0;
    double maxRange = 0;
    double displayMin = 0; // minRange - 10 % of the range
    double displayMax = 0; // maxRange + 10 % of the range
    double offset = 0;
    int32_t samplingPeriod = 0; // µs
    uint64_t blockPeriod = 0;   // µs, period of the latest sample block; 0 until one is read
    int64_t timeCursor = 0;     // µs, working time of the sample decoder
    uint64_t pointCount = 0;    // points appended so far
    std::shared_ptr<AbstractUnit> unit;
    int32_t decimalPlaces = 0;
};

using LoadedChannelTable = QMap<int, LoadedChannel>;
