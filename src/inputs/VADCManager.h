#pragma once

#include "inputs/VADCChannelDataItem.h"
#include "inputs/VADCEnums.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

// Configuration of the voltage/current/frequency converter's channel slots: four "IN-" slots on
// the AUX front panel, six "CAN-" slots on the CAN and combined panels. A slot is present while
// the sensor layer reports a converter channel on it. Every edit hands the whole record to the
// sensor layer (vadcChannelDescriptionChanged); the other members are display copies of the
// selected slot for the converter screens.
//
// Lives on the GUI thread. The maintenance object directory calls the slot-position accessors and
// setters from its request threads: those calls (and every other public entry) are run on the GUI
// thread and wait for it, so the slot list is only ever touched there. Positions outside the list
// answer like an absent slot and writes to them are ignored.
class VADCManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int selectedVADCChannel READ selectedVADCChannel WRITE setSelectedVADCChannel NOTIFY selectedVADCChannelChanged)
    Q_PROPERTY(bool canFrontPannel READ canFrontPannel WRITE setCanFrontPannel NOTIFY canFrontPannelChanged)
    Q_PROPERTY(QString vadcChannelNameAtIndex READ vadcChannelNameAtIndex WRITE setVadcChannelNameAtIndex NOTIFY vadcChannelNameAtIndexChanged)
    Q_PROPERTY(QString vadcChannelInputSignalAtIndex READ vadcChannelInputSignalAtIndex WRITE setVadcChannelInputSignalAtIndex NOTIFY vadcChannelInputSignalAtIndexChanged)
    Q_PROPERTY(QString vadcMeasurementRangeAtIndex READ vadcMeasurementRangeAtIndex WRITE setVadcMeasurementRangeAtIndex NOTIFY vadcMeasurementRangeAtIndexChanged)
    Q_PROPERTY(VADCEnums::SignalInputType signalInputType READ signalInputType WRITE setSignalInputType NOTIFY signalInputTypeChanged)
    Q_PROPERTY(VADCEnums::SignalConfiguredType highlightedSignal READ highlightedSignal WRITE setHighlightedSignal NOTIFY highlightedSignalChanged)
    Q_PROPERTY(double vadcMinRangeatIndex READ vadcMinRangeatIndex WRITE setVadcMinRangeatIndex NOTIFY vadcMinRangeatIndexChanged)
    Q_PROPERTY(double vadcMaxRangeatIndex READ vadcMaxRangeatIndex WRITE setVadcMaxRangeatIndex NOTIFY vadcMaxRangeatIndexChanged)
    Q_PROPERTY(QString vadcUnitAtIndex READ vadcUnitAtIndex WRITE setVadcUnitAtIndex NOTIFY vadcUnitAtIndexChanged)
    Q_PROPERTY(VADCEnums::QuantityType highlightedUnit READ highlightedUnit WRITE setHighlightedUnit NOTIFY highlightedUnitChanged)
    Q_PROPERTY(QString customUnit READ customUnit WRITE setCustomUnit NOTIFY customUnitChanged)
    Q_PROPERTY(QString vadcChannelsAvailable READ vadcChannelsAvailable NOTIFY vadcChannelsAvailableChanged)

public:
    explicit VADCManager(QObject *parent = nullptr);

    int selectedVADCChannel() const { return m_selectedVADCChannel; }
    bool canFrontPannel() const { return m_canFrontPannel; }
    QString vadcChannelNameAtIndex() const { return m_vadcChannelNameAtIndex; }
    QString vadcChannelInputSignalAtIndex() const { return m_vadcChannelInputSignalAtIndex; }
    QString vadcMeasurementRangeAtIndex() const { return m_vadcMeasurementRangeAtIndex; }
    VADCEnums::SignalInputType signalInputType() const { return m_signalInputType; }
    VADCEnums::SignalConfiguredType highlightedSignal() const { return m_highlightedSignal; }
    double vadcMinRangeatIndex() const { return m_vadcMinRangeatIndex; }
    double vadcMaxRangeatIndex() const { return m_vadcMaxRangeatIndex; }
    QString vadcUnitAtIndex() const { return m_vadcUnitAtIndex; }
    VADCEnums::QuantityType highlightedUnit() const { return m_highlightedUnit; }
    QString customUnit() const { return m_customUnit; }
    QString vadcChannelsAvailable() const;

    void setSelectedVADCChannel(int index);
    void setCanFrontPannel(bool value);
    void setVadcChannelNameAtIndex(const QString &value);
    void setVadcChannelInputSignalAtIndex(const QString &value);
    void setVadcMeasurementRangeAtIndex(const QString &value);
    void setSignalInputType(VADCEnums::SignalInputType value);
    void setHighlightedSignal(VADCEnums::SignalConfiguredType value);
    void setVadcMinRangeatIndex(double value);
    void setVadcMaxRangeatIndex(double value);
    void setVadcUnitAtIndex(const QString &value);
    void setHighlightedUnit(VADCEnums::QuantityType value);
    void setCustomUnit(const QString &value);

    static QString configuredSignalText(int code);
    // "min ... max unit"; the unit of a custom quantity is the selected slot's custom unit.
    QString measurementRangeText(int quantity, double min, double max) const;
    // The unit shown for a quantity: the custom unit when the quantity is the custom one and the
    // text is not empty, else the quantity's base unit.
    Q_INVOKABLE static QString unitText(int quantity, const QString &customUnit);
    void refreshVADCChannelsAvailable();
    int vadcChannelCount() const;
    QVector<VADCChannelDataItem> vadcChannelList() const;
    void setVADCSignalInputAtSelectedIndex(int inputType);

    // Slot-position accessors (a position outside the list answers like an absent slot).
    bool isVADCChannelEnabled(int index) const;
    int vadcConfiguredSignalAt(int index) const;
    int vadcUnitAt(int index) const;
    double vadcMinRangeAt(int index) const;
    double vadcMaxRangeAt(int index) const;
    QString vadcChannelNameAt(int index) const;
    QString vadcCustomUnitAt(int index) const;

    // Whether the range of the present slot at index takes value as its end (maximum) or start
    // with the other end as it is: the ranges an AUX input takes (inputs::isCarriedRange).
    bool takesRange(int index, bool maximum, double value) const;

    // Slot-position setters: only a present slot changes, and a range only as takesRange allows.
    void setVADCMinRangeAt(int index, double value);
    void setVADCMaxRangeAt(int index, double value);
    void setVADCUnitAt(int index, int value);
    void setVADCConfiguredSignalAt(int index, int value);
    void setVADCChannelNameAt(int index, const QString &value);
    void setVADCCustomUnitAt(int index, const QString &value);

signals:
    void beginResetModel();
    void endResetModel();
    void postDataChanged(int index);
    void vadcChannelDescriptionChanged(QVariant data);
    void canFrontPannelChanged();
    void selectedVADCChannelChanged();
    void vadcChannelNameAtIndexChanged();
    void vadcChannelInputSignalAtIndexChanged();
    void vadcMeasurementRangeAtIndexChanged();
    void signalInputTypeChanged();
    void highlightedSignalChanged();
    void vadcMinRangeatIndexChanged();
    void vadcMaxRangeatIndexChanged();
    void vadcUnitAtIndexChanged();
    void highlightedUnitChanged();
    void customUnitChanged();
    void vadcChannelsAvailableChanged();

public slots:
    void setVADCChannelNameAtSelectedIndex(QString channelName);
    void setVADCChannelConfiguredSignalTypeAtSelectedIndex(VADCEnums::SignalConfiguredType value);
    void setVADCChannelMinRangeAtSelectedIndex(double value);
    void setVADCChannelMaxRangeAtSelectedIndex(double value);
    void setVADCChannelUnitAtSelectedIndex(VADCEnums::QuantityType value);
    void setVADCChannelCustomUnitAtSelectedIndex(QString value);
    VADCEnums::SignalInputType getVADCSignalInputAtIndex();
    void initVADC();
    // channelName, where given, tells the input the converter is plugged on: on an INA input
    // its slot is labelled "IN-" whatever the panel's labels.
    void onNewChannelAvailable(int sensorIndex, QUuid id, int inputSignal, const QString &channelName = QString());
    void onChannelGone(QUuid id);
    VADCChannelDataItem getVADCChannelAtIndex(int index);
    void setFrontPannelVersion(int type);
    void updateVADCDescription(QUuid id, QString name);
    void setIndexOfSelectedChannelByDescriptor(QString descriptor);

private:
    bool heldRefuses();
    bool validPosition(int index) const { return index >= 0 && index < m_channels.size(); }
    bool presentPosition(int index) const { return validPosition(index) && m_channels[index].enabled; }
    bool hasSelection() const { return validPosition(m_selectedVADCChannel); }
    // The record at the selection changed: the model row and the sensor layer hear of it.
    void announceSelected();
    void announceAt(int index);
    void refreshRangeText();
    // Runs a change of a present slot; an absent slot or a position outside changes nothing.
    template <typename Change>
    void changePresent(int index, Change change);
    template <typename Read, typename Result>
    Result readPresent(int index, Read read, Result absent) const;

    QVector<VADCChannelDataItem> m_channels;
    int m_frontPanelVariant = 0;
    bool m_canFrontPannel = true;
    int m_selectedVADCChannel = -1;
    QString m_vadcChannelNameAtIndex;
    QString m_vadcChannelInputSignalAtIndex;
    QString m_vadcMeasurementRangeAtIndex;
    double m_vadcMinRangeatIndex = 0.0;
    double m_vadcMaxRangeatIndex = 0.0;
    QString m_vadcUnitAtIndex;
    // QML reads the input type only after a selection; before one it names no valid kind.
    VADCEnums::SignalInputType m_signalInputType = VADCEnums::SIGNAL_INPUT_UNIT_MAX;
    VADCEnums::SignalConfiguredType m_highlightedSignal = VADCEnums::SIGNAL_CONFIGURED_MAX;
    VADCEnums::QuantityType m_highlightedUnit = VADCEnums::MAX;
    QString m_customUnit;
    QString m_vadcChannelsAvailable;
};
