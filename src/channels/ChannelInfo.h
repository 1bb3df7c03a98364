#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// One row of channel information copied out of the channel list for the list models of the
// channel edit page, the data-logger trigger page and the calculated-channel input page. When
// the edit page hands rows back, only name, description, color and activeIO are read.
struct ChannelInfo
{
    QUuid uuid;
    QString name;
    QString description;
    QString minRange;
    QString maxRange;
    QString fullScale;
    QString unit;
    QString color;
    bool activeIO = false;
};

Q_DECLARE_METATYPE(ChannelInfo)
