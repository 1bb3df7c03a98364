#pragma once

// The application object after its pre-GUI step (AUX inputs, converter and calculated channels
// wired to the sensor layer), with analog channels put straight into its channel list, for the
// tests that apply templates.

#include "DispatchApp.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalculationChannels.h"

#include <QJsonObject>
#include <QStringList>

struct TemplateAppRig
{
    QStringList reports;
    DispatchApp fixture{&reports};
    managers::QtApplicationManager *app = fixture.app();
    managers::SensorDeviceManager *sensors = app ? app->sensorDeviceManager() : nullptr;
    AnalogAuxManager *aux = app ? app->guiManager()->analogAuxManager() : nullptr;
    CalculationChannels *calc = app ? app->guiManager()->calculationChannels() : nullptr;

    managers::ChannelsManager *list() const { return sensors->channelsManager(); }

    // No channel, both AUX inputs off, no hint left for an AUX channel that never came.
    void clear()
    {
        aux->setAUX1Enable(false);
        aux->setAUX2Enable(false);
        list()->setAux1Pending(false);
        list()->setAux2Pending(false);
        for (AbstractChannel *c : list()->allChannels())
            list()->removeChannel(c);
    }

    // An active pressure channel of its own sensor, 0 ... max bar, described "<name> here".
    AbstractChannel *input(const QString &name, double max = 100.0)
    {
        auto *sensor = new SensorDevice(sensors);
        sensor->setChannelConfig(0, QJsonObject{{"quantity", "pressure"}, {"minValue", 0}, {"maxValue", max},
                                                {"fullScale", max}, {"minSamplingPeriod", 1000}});
        AbstractChannel *c = sensor->createChannelAnalog(0);
        c->setName(name);
        c->setDescription(name + " here");
        c->setSamplingPeriod(1000);
        list()->appendChannel(c);
        return c;
    }

    static QStringList names(const managers::ChannelsManager::ChannelVector &channels)
    {
        QStringList out;
        for (const AbstractChannel *c : channels)
            out << c->name();
        return out;
    }
};
