#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

// Configuration of one converter channel slot; a plain value handed around inside a QVariant.
struct VADCChannelDataItem
{
    QString channelDescriptor;
    int signalInput = 0;
    int signalConfigured = 0;
    int unit = 0;
    double minRange = 0.0;
    double maxRange = 0.0;
    bool enabled = false;
    QString customUnit;
    QString channelName;
    QUuid channelId;

    // Takes the record out of a variant; refuses a variant that holds another type.
    static bool fromVariant(const QVariant &variant, VADCChannelDataItem &out);
    QVariant toVariant() const { return QVariant::fromValue(*this); }
};

Q_DECLARE_METATYPE(VADCChannelDataItem)
Q_DECLARE_TYPEINFO(VADCChannelDataItem, Q_MOVABLE_TYPE);
