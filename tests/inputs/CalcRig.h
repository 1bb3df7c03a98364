/*
 * Joins a calculated-channel configuration to a sensor layer through Qt signals in both
 * directions, so that a test drives the one and sees the other act. Requests to create, restart,
 * remove or fault a channel run from the configuration to the sensor layer; changed ids, removed
 * sensors and added channels come back. Spies on five of the configuration's signals keep what it
 * asked for. A test puts channels in with input(), binds them with assign() and looks at the
 * outcome through calcChannel() or lastRecord(); wireControl() adds a measurement control where
 * one is needed.
 */
#pragma once

#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelVelmor.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/CalculationChannels.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementSettings.h"

#include <QJsonObject>
#include <QSignalSpy>

// The calculated-channel configuration wired to a real sensor layer as the GUI start-up wires
// it, with input channels put straight into the channel list.
struct CalcRig
{
    // Declared before calc, so it is built first and destroyed last: the channel list handed to
    // calc comes from this object.
    managers::SensorDeviceManager sensors;
    CalculationChannels calc;
    // The spies need calc's address, so they follow it. As members they connect before the
    // constructor body does, so a spy has recorded an emission before the sensor layer's slot
    // runs.
    QSignalSpy added{&calc, &CalculationChannels::addCalculationChannel};
    QSignalSpy restarted{&calc, &CalculationChannels::restartCalculationChannel};
    QSignalSpy removed{&calc, &CalculationChannels::removeCalculationChannel};
    QSignalSpy inError{&calc, &CalculationChannels::setCalcChannelInERR};
    QSignalSpy popUps{&calc, &CalculationChannels::signalPopUpMessage};

    CalcRig()
    {
        using managers::SensorDeviceManager;
        calc.setChannelList(list());
        QObject::connect(&calc, &CalculationChannels::addCalculationChannel, &sensors, &SensorDeviceManager::createCalculationChannel);
        QObject::connect(&calc, &CalculationChannels::restartCalculationChannel, &sensors, &SensorDeviceManager::restartCalculationChannel);
        QObject::connect(&calc, &CalculationChannels::removeCalculationChannel, &sensors, &SensorDeviceManager::removeCalculationChannel);
        QObject::connect(&calc, &CalculationChannels::setCalcChannelInERR, &sensors, &SensorDeviceManager::setCalculationChannelInErr);
        QObject::connect(&calc, &CalculationChannels::calculationChannelNameChanged, &sensors, &SensorDeviceManager::calculationChannelDescriptionUpdated);
        // The way back for ids: calcChannel() searches by the id in the configuration's record, so
        // that record has to follow an id the sensor layer changes.
        QObject::connect(&sensors, &SensorDeviceManager::onCalcChannelIDChanged, &calc, &CalculationChannels::setCalculationChannelId);
        QObject::connect(&sensors, &SensorDeviceManager::removeSensor, &calc, &CalculationChannels::checkChannelRemove);
        QObject::connect(&sensors, &SensorDeviceManager::onAddingNewChannel, &calc, &CalculationChannels::checkChannelAdded);
    }

    managers::ChannelsManager *list() { return sensors.channelsManager(); }

    // A channel of its own sensor in the channel list; quantity by name ("pressure", "flowrate").
    AbstractChannel *input(const QString &name, const QString &quantity, double min, double max,
                           int period = 1000, uint32_t serial = 0, bool canSensor = false,
                           int channelIndex = 0)
    {
        auto *sensor = new SensorDevice(&sensors);
        sensor->setSerialNumber(serial);
        // The configuration has to be stored first, because the create calls below get only the
        // index. fullScale takes max: a range of -1 to 16 is configured with a full scale of 16.
        sensor->setChannelConfig(channelIndex,
                                 QJsonObject{{"quantity", quantity}, {"minValue", min},
                                             {"maxValue", max}, {"fullScale", max},
                                             {"minSamplingPeriod", period}});
        AbstractChannel *c = canSensor ? static_cast<AbstractChannel *>(sensor->createChannelVelmor(channelIndex))
                                       : sensor->createChannelAnalog(channelIndex);
        c->setName(name);
        c->setSamplingPeriod(period);
        // Appended last, so that whatever reacts to the list finds the channel with its name and
        // period already set.
        list()->appendChannel(c);
        return c;
    }

    // Binds a channel to a slot of a CALC as the input list does.
    void assign(int calcIndex, int slot, AbstractChannel *channel)
    {
        // assignInputChannel() is given no target: it binds to the CALC and slot selected by the
        // two calls before it, so the order matters. The selection is not put back afterwards.
        calc.setSelectedCalculationChannel(CalculationChannelEnums::CalcChannelNumber(calcIndex));
        calc.setSelectedChannelInCalculationChannel(CalculationChannelEnums::ChannelNumberInCalcChannel(slot));
        calc.assignInputChannel(channel);
    }

    // Looks up the id the record holds at this moment; after a step that may change the id, ask
    // again instead of keeping the pointer.
    AbstractChannel *calcChannel(int calcIndex)
    {
        return list()->channelByUuid(calc.record(calcIndex).id);
    }

    // Without an emission this gives a default record, so a test that must tell the two apart
    // checks the spy's count as well.
    static CalcChannelMetaData lastRecord(const QSignalSpy &spy)
    {
        return spy.isEmpty() ? CalcChannelMetaData()
                             : spy.last().at(0).value<CalcChannelMetaData>();
    }

    // The measurement control on this sensor layer, wired to it and to the configuration as the
    // application wires them.
    void wireControl(MeasurementSettings &c)
    {
        using managers::SensorDeviceManager;
        // Call once for each control: a second call would connect the same slots again and run
        // them twice for one signal.
        c.setChannelsManager(list());
        QObject::connect(&sensors, &SensorDeviceManager::sendActiveChannelNumber, &c, &MeasurementSettings::activeChannelChanged);
        QObject::connect(&sensors, &SensorDeviceManager::removeSensor, &c, &MeasurementSettings::channelRemoved);
        QObject::connect(&calc, &CalculationChannels::setCalcChannelInERR, &c, &MeasurementSettings::triggerChannelLost);
        QObject::connect(&calc, &CalculationChannels::channelSwitchedOff, c.dataLogger(), &MeasurementDataLogger::triggerChannelSwitchedOff);
    }

    // Forgets what was recorded but leaves the spies connected, so a test can set up first and
    // then count only the emissions of the step it checks.
    void clearSpies()
    {
        for (QSignalSpy *spy : {&added, &restarted, &removed, &inError, &popUps})
            spy->clear();
    }
};
