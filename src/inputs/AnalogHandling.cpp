/*
 * Builds the fixed JSON description of a sensor with a single percent channel from literals, so
 * every call gives an equal, independent object and no instance is needed.
 */
#include "inputs/AnalogHandling.h"

#include <QJsonArray>

AnalogHandling::AnalogHandling(QObject *parent)
    : QObject(parent)
{
}

QJsonObject AnalogHandling::createVADCSensorDescriptor()
{
    QJsonObject channel;
    channel.insert(QStringLiteral("index"), 0);
    channel.insert(QStringLiteral("quantity"), QStringLiteral("custom"));
    channel.insert(QStringLiteral("description"), QStringLiteral("VADC"));
    channel.insert(QStringLiteral("fullScale"), 100.0);
    channel.insert(QStringLiteral("minValue"), -100.0);
    channel.insert(QStringLiteral("maxValue"), 100.0);
    channel.insert(QStringLiteral("minSamplingPeriod"), 1000);
    channel.insert(QStringLiteral("config"), QJsonArray{1000, -3000000, 3000000});
    channel.insert(QStringLiteral("customUnit"), QStringLiteral("%"));

    // The channel sits in an array although it is the only one, because the descriptor carries its
    // channels as a list.
    QJsonObject descriptor;
    descriptor.insert(QStringLiteral("channels"), QJsonArray{channel});
    descriptor.insert(QStringLiteral("description"), QStringLiteral("TRVM-VADC-4417"));
    return descriptor;
}
