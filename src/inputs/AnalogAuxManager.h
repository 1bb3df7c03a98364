#pragma once

#include "Util/Common/OwnerThread.h"
#include "inputs/AnalogAuxDataItem.h"
#include "inputs/AuxChanelDataItem.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

// Configuration of the two analog AUX inputs (index 0 AUX1 on port 5, index 1 AUX2 on port 4).
// Every change goes to the sensor layer as a signal carrying a copy of the input's record; a
// preset can be saved into and loaded from the library on the stick.
// Lives on the GUI thread. The maintenance threads call the getters and setters too: such calls
// are carried over to the GUI thread and wait there, so the records are only touched there.
class AnalogAuxManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString AUX1Name READ AUX1Name WRITE setAUX1Name NOTIFY AUX1NameChanged)
    Q_PROPERTY(QString AUX2Name READ AUX2Name WRITE setAUX2Name NOTIFY AUX2NameChanged)
    Q_PROPERTY(QString AUX1InputSignalText READ AUX1InputSignalText NOTIFY AUX1InputSignalTextChanged)
    Q_PROPERTY(QString AUX2InputSignalText READ AUX2InputSignalText NOTIFY AUX2InputSignalTextChanged)
    Q_PROPERTY(QString AUX1MesRange READ AUX1MesRange NOTIFY AUX1MesRangeChanged)
    Q_PROPERTY(QString AUX2MesRange READ AUX2MesRange NOTIFY AUX2MesRangeChanged)
    Q_PROPERTY(QString AUX1UnitText READ AUX1UnitText NOTIFY AUX1UnitTextChanged)
    Q_PROPERTY(QString AUX2UnitText READ AUX2UnitText NOTIFY AUX2UnitTextChanged)
    Q_PROPERTY(int AUX1Unit READ AUX1Unit WRITE setAUX1Unit NOTIFY AUX1UnitChanged)
    Q_PROPERTY(int AUX2Unit READ AUX2Unit WRITE setAUX2Unit NOTIFY AUX2UnitChanged)
    Q_PROPERTY(bool AUX1Enable READ AUX1Enable WRITE setAUX1Enable NOTIFY AUX1EnableChanged)
    Q_PROPERTY(bool AUX2Enable READ AUX2Enable WRITE setAUX2Enable NOTIFY AUX2EnableChanged)
    Q_PROPERTY(int AUX1InputSignal READ AUX1InputSignal WRITE setAUX1InputSignal NOTIFY AUX1InputSignalChanged)
    Q_PROPERTY(int AUX2InputSignal READ AUX2InputSignal WRITE setAUX2InputSignal NOTIFY AUX2InputSignalChanged)
    Q_PROPERTY(QString AUX1MinRange READ AUX1MinRange WRITE setAUX1MinRange NOTIFY AUX1MinRangeChanged)
    Q_PROPERTY(QString AUX1MaxRange READ AUX1MaxRange WRITE setAUX1MaxRange NOTIFY AUX1MaxRangeChanged)
    Q_PROPERTY(QString AUX2MinRange READ AUX2MinRange WRITE setAUX2MinRange NOTIFY AUX2MinRangeChanged)
    Q_PROPERTY(QString AUX2MaxRange READ AUX2MaxRange WRITE setAUX2MaxRange NOTIFY AUX2MaxRangeChanged)
    Q_PROPERTY(QString AUX1CustomUnit READ AUX1CustomUnit WRITE setAUX1CustomUnit NOTIFY AUX1CustomUnitChanged)
    Q_PROPERTY(QString AUX2CustomUnit READ AUX2CustomUnit WRITE setAUX2CustomUnit NOTIFY AUX2CustomUnitChanged)

public:
    explicit AnalogAuxManager(QObject *parent = nullptr);

    QString AUX1Name() const { return name(0); }
    QString AUX2Name() const { return name(1); }
    QString AUX1InputSignalText() const { return inputSignalText(0); }
    QString AUX2InputSignalText() const { return inputSignalText(1); }
    QString AUX1MesRange() const { return mesRange(0); }
    QString AUX2MesRange() const { return mesRange(1); }
    QString AUX1UnitText() const { return unitText(0); }
    QString AUX2UnitText() const { return unitText(1); }
    int AUX1Unit() const { return unit(0); }
    int AUX2Unit() const { return unit(1); }
    bool AUX1Enable() const { return enable(0); }
    bool AUX2Enable() const { return enable(1); }
    int AUX1InputSignal() const { return inputSignal(0); }
    int AUX2InputSignal() const { return inputSignal(1); }
    QString AUX1MinRange() const { return rangeText(0, &AuxChanelDataItem::minRange); }
    QString AUX1MaxRange() const { return rangeText(0, &AuxChanelDataItem::maxRange); }
    QString AUX2MinRange() const { return rangeText(1, &AuxChanelDataItem::minRange); }
    QString AUX2MaxRange() const { return rangeText(1, &AuxChanelDataItem::maxRange); }
    QString AUX1CustomUnit() const { return customUnit(0); }
    QString AUX2CustomUnit() const { return customUnit(1); }

    void setAUX1Name(const QString &value) { setName(0, value); }
    void setAUX2Name(const QString &value) { setName(1, value); }
    void setAUX1Unit(int value) { setUnit(0, value); }
    void setAUX2Unit(int value) { setUnit(1, value); }
    void setAUX1Enable(bool value) { setEnable(0, value); }
    void setAUX2Enable(bool value) { setEnable(1, value); }
    void setAUX1InputSignal(int value) { setInputSignal(0, value); }
    void setAUX2InputSignal(int value) { setInputSignal(1, value); }
    void setAUX1MinRange(const QString &value) { setRange(0, &AuxChanelDataItem::minRange, value); }
    void setAUX1MaxRange(const QString &value) { setRange(0, &AuxChanelDataItem::maxRange, value); }
    void setAUX2MinRange(const QString &value) { setRange(1, &AuxChanelDataItem::minRange, value); }
    void setAUX2MaxRange(const QString &value) { setRange(1, &AuxChanelDataItem::maxRange, value); }
    void setAUX1CustomUnit(const QString &value) { setCustomUnit(0, value); }
    void setAUX2CustomUnit(const QString &value) { setCustomUnit(1, value); }
    // Template restoring sets the flag before it switches the input on; no signal.
    void setAUX1IOEnable(bool value) { setIOEnable(0, value); }
    void setAUX2IOEnable(bool value) { setIOEnable(1, value); }

    // A copy of an input's record (0 AUX1, 1 AUX2).
    AuxChanelDataItem record(int input) const;

    // What an input takes, wherever it comes from (its pages, the maintenance service, a
    // template, a preset from the stick): a name and a custom unit as their fields take them,
    // one line without a leading U+FEFF (the settings store could not keep one), and the
    // signals and units the pages offer (the quantities with a display-unit list, and custom).
    static constexpr int kNameLength = 16;
    static constexpr int kCustomUnitLength = 6;
    static bool isName(const QString &name);
    static bool isCustomUnit(const QString &unit);
    static bool isInputSignal(int signal);
    static bool isUnit(int quantity);
    // A preset from the stick as the input takes it: refused where its signal, unit or range is
    // none the input takes; else its name and custom unit cleaned to what their fields take
    // (the characters that break the line and a leading U+FEFF dropped, cut to length).
    enum class Preset { Taken, Cleaned, Refused };
    static Preset takePreset(AnalogAuxDataItem &preset);

    // A range text as a number: the C locale's notation only; false for anything else, and
    // for infinity or not-a-number.
    static bool parseRange(const QString &text, double *value);
    // Ends of a range the channel's numbers carry and the display value page can give
    // (inputs::isCarriedRange): no longer than the 16 digits of the page's field, not too
    // small for a trigger level's six digits, and apart (an inverted range may be meant and is
    // kept).
    static bool isCarriedRange(double minRange, double maxRange);
    // Whether the range setter of input (0 AUX1, 1 AUX2) keeps text as the range's maximum
    // (else its minimum) with the other end as it is now.
    bool takesRange(int input, bool maximum, const QString &text) const;

signals:
    void AUX1NameChanged();
    void AUX2NameChanged();
    void AUX1InputSignalTextChanged();
    void AUX2InputSignalTextChanged();
    void AUX1MesRangeChanged();
    void AUX2MesRangeChanged();
    void AUX1UnitTextChanged();
    void AUX2UnitTextChanged();
    void AUX1UnitChanged();
    void AUX2UnitChanged();
    void AUX1EnableChanged();
    void AUX2EnableChanged();
    void AUX1InputSignalChanged();
    void AUX2InputSignalChanged();
    void AUX1MinRangeChanged();
    void AUX1MaxRangeChanged();
    void AUX2MinRangeChanged();
    void AUX2MaxRangeChanged();
    void AUX1CustomUnitChanged();
    void AUX2CustomUnitChanged();
    void createAnalogSensor(QVariant data);
    void removeAnalogAuxSensor(QVariant data);
    // The channel of an input the user switches off, right before it is taken away: what rests
    // on it learns that it was switched off, not unplugged.
    void channelSwitchedOff(QUuid id);
    void inputSignalChanged(QVariant data);
    void channelDescriptionChanged(QVariant data);
    void unitChanged(QVariant data);
    void rangeChanged(QVariant data);
    void channelChanged(QVariant data);

public slots:
    void auxSensorCreated(int port, QUuid id);
    void handleSaveAuxChannelOneToLibrary() { saveToLibrary(0); }
    void handleSaveAuxChannelTwoToLibrary() { saveToLibrary(1); }
    void handleLoadFromLibraryChannelOne() { loadFromLibrary(0); }
    void handleLoadFromLibraryChannelTwo() { loadFromLibrary(1); }
    void updateAuxDescription(int channel, QString newDescription);

private:
    using Notify = void (AnalogAuxManager::*)();

    template <typename T>
    T read(int input, T AuxChanelDataItem::*field) const
    {
        return util::callOnOwnerThread(this, [=] { return m_inputs[input].*field; });
    }
    // Runs change on the input's record on the GUI thread.
    template <typename F>
    void edit(F change);

    QString name(int input) const { return read(input, &AuxChanelDataItem::name); }
    QString inputSignalText(int input) const;
    QString mesRange(int input) const;
    QString unitText(int input) const;
    int unit(int input) const { return read(input, &AuxChanelDataItem::unit); }
    bool enable(int input) const { return read(input, &AuxChanelDataItem::enable); }
    int inputSignal(int input) const { return read(input, &AuxChanelDataItem::inputSignalType); }
    QString rangeText(int input, double AuxChanelDataItem::*field) const;
    QString customUnit(int input) const { return read(input, &AuxChanelDataItem::customUnit); }

    void setName(int input, const QString &value);
    // fromChannel: the name comes from the channel, which hears of the name that holds also
    // when this one is refused.
    void takeName(int input, const QString &value, bool fromChannel);
    void setUnit(int input, int value);
    void setEnable(int input, bool value);
    void setInputSignal(int input, int value);
    void setRange(int input, double AuxChanelDataItem::*field, const QString &value);
    void setCustomUnit(int input, const QString &value);
    void setIOEnable(int input, bool value);
    void saveToLibrary(int input);
    void loadFromLibrary(int input);

    QVector<AuxChanelDataItem> m_inputs;
};
