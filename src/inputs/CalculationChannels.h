#pragma once

#include "Util/Common/TextLine.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>
#include <QVector>

class AbstractChannel;

namespace managers {
class ChannelsManager;
}

// Configuration of the two calculated channels CALC-1 and CALC-2: one record each, filled from
// the configuration screens (formula, inputs, factor, name, on/off) and from templates. It
// derives the result's quantity, range and period from the inputs and asks the sensor layer to
// add, restart or remove the calculated channel or to put it in error; it follows the channel
// list when inputs go away, are switched off or on, or come back.
//
// Threads: lives on the GUI thread, where every receiver of its signals lives too, so the
// sensor layer's answers arrive inside the emitting call; each operation finishes writing its
// record before it emits. The properties and the public operations may be called from other
// threads (the maintenance directory): such calls run on the GUI thread, the caller waiting.
class CalculationChannels : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString calculationChannel1Name READ calculationChannel1Name WRITE setCalculationChannel1Name NOTIFY calculationChannel1NameChanged)
    Q_PROPERTY(QString calculationChannel2Name READ calculationChannel2Name WRITE setCalculationChannel2Name NOTIFY calculationChannel2NameChanged)
    Q_PROPERTY(CalculationChannelEnums::FormulaType calculationChannel1Formula READ calculationChannel1Formula WRITE setCalculationChannel1Formula NOTIFY calculationChannel1FormulaChanged)
    Q_PROPERTY(CalculationChannelEnums::FormulaType calculationChannel2Formula READ calculationChannel2Formula WRITE setCalculationChannel2Formula NOTIFY calculationChannel2FormulaChanged)
    Q_PROPERTY(QString calculationChannel1FormulaString READ calculationChannel1FormulaString WRITE setCalculationChannel1FormulaString NOTIFY calculationChannel1FormulaStringChanged)
    Q_PROPERTY(QString calculationChannel2FormulaString READ calculationChannel2FormulaString WRITE setCalculationChannel2FormulaString NOTIFY calculationChannel2FormulaStringChanged)
    Q_PROPERTY(bool calculationChannel1Enable READ calculationChannel1Enable WRITE setCalculationChannel1Enable NOTIFY calculationChannel1EnableChanged)
    Q_PROPERTY(bool calculationChannel2Enable READ calculationChannel2Enable WRITE setCalculationChannel2Enable NOTIFY calculationChannel2EnableChanged)
    Q_PROPERTY(QString calculationChannel1SelectedChannelInput1 READ calculationChannel1SelectedChannelInput1 NOTIFY calculationChannel1SelectedChannelInput1Changed)
    Q_PROPERTY(QString calculationChannel1SelectedChannelInput2 READ calculationChannel1SelectedChannelInput2 NOTIFY calculationChannel1SelectedChannelInput2Changed)
    Q_PROPERTY(QString calculationChannel1SelectedChannelInput3 READ calculationChannel1SelectedChannelInput3 NOTIFY calculationChannel1SelectedChannelInput3Changed)
    Q_PROPERTY(QString calculationChannel2SelectedChannelInput1 READ calculationChannel2SelectedChannelInput1 NOTIFY calculationChannel2SelectedChannelInput1Changed)
    Q_PROPERTY(QString calculationChannel2SelectedChannelInput2 READ calculationChannel2SelectedChannelInput2 NOTIFY calculationChannel2SelectedChannelInput2Changed)
    Q_PROPERTY(QString calculationChannel2SelectedChannelInput3 READ calculationChannel2SelectedChannelInput3 NOTIFY calculationChannel2SelectedChannelInput3Changed)
    Q_PROPERTY(bool isCH1Contained READ isCH1Contained NOTIFY isCH1ContainedChanged)
    Q_PROPERTY(bool isCH2Contained READ isCH2Contained NOTIFY isCH2ContainedChanged)
    Q_PROPERTY(bool isCH3Contained READ isCH3Contained NOTIFY isCH3ContainedChanged)
    Q_PROPERTY(QString multiplicityFactor READ multiplicityFactor WRITE setMultiplicityFactor NOTIFY multiplicityFactorChanged)
    Q_PROPERTY(QString calculationChannel1FormulaDescription READ calculationChannel1FormulaDescription NOTIFY formulaDescriptionsChanged)
    Q_PROPERTY(QString calculationChannel2FormulaDescription READ calculationChannel2FormulaDescription NOTIFY formulaDescriptionsChanged)

public:
    static constexpr int kFirstHandle = 512;
    static constexpr int kSensorType = 7;
    static constexpr int kDivisor = 600;

    explicit CalculationChannels(QObject *parent = nullptr);

    // A name a CALC takes: one that shows something (the store keeps no empty name, the channel
    // would show none and be "CALC-n" again after a restart; blanks alone show as little).
    static bool isName(const QString &name) { return util::TextLine::showsSomething(name); }

    QString calculationChannel1Name() const { return name(0); }
    QString calculationChannel2Name() const { return name(1); }
    void setCalculationChannel1Name(const QString &name) { setName(0, name); }
    void setCalculationChannel2Name(const QString &name) { setName(1, name); }
    CalculationChannelEnums::FormulaType calculationChannel1Formula() const { return formula(0); }
    CalculationChannelEnums::FormulaType calculationChannel2Formula() const { return formula(1); }
    void setCalculationChannel1Formula(CalculationChannelEnums::FormulaType type) { setFormula(0, type); }
    void setCalculationChannel2Formula(CalculationChannelEnums::FormulaType type) { setFormula(1, type); }
    QString calculationChannel1FormulaString() const { return formulaString(0); }
    QString calculationChannel2FormulaString() const { return formulaString(1); }
    // The display text follows the formula; a write only tells the screens to read it again.
    void setCalculationChannel1FormulaString(const QString &) { emit calculationChannel1FormulaStringChanged(); }
    void setCalculationChannel2FormulaString(const QString &) { emit calculationChannel2FormulaStringChanged(); }
    bool calculationChannel1Enable() const { return enable(0); }
    bool calculationChannel2Enable() const { return enable(1); }
    void setCalculationChannel1Enable(bool on) { setEnable(0, on); }
    void setCalculationChannel2Enable(bool on) { setEnable(1, on); }
    QString calculationChannel1SelectedChannelInput1() const { return inputText(0, 0); }
    QString calculationChannel1SelectedChannelInput2() const { return inputText(0, 1); }
    QString calculationChannel1SelectedChannelInput3() const { return inputText(0, 2); }
    QString calculationChannel2SelectedChannelInput1() const { return inputText(1, 0); }
    QString calculationChannel2SelectedChannelInput2() const { return inputText(1, 1); }
    QString calculationChannel2SelectedChannelInput3() const { return inputText(1, 2); }
    bool isCH1Contained() const { return slotUsed(0); }
    bool isCH2Contained() const { return slotUsed(1); }
    bool isCH3Contained() const { return slotUsed(2); }
    QString multiplicityFactor() const;
    void setMultiplicityFactor(const QString &text);
    QString calculationChannel1FormulaDescription() const { return formulaDescription(0); }
    QString calculationChannel2FormulaDescription() const { return formulaDescription(1); }

    CalculationChannelEnums::CalcChannelNumber selectedCalculationChannel() const;
    CalculationChannelEnums::ChannelNumberInCalcChannel selectedChannelInCalculationChannel() const;

    // A copy of the record of CALC index (0 or 1); a default record for another index.
    CalcChannelMetaData record(int index) const;

    // Template restoring: replaces the record and completes its fixed fields, then rebuilds the
    // calculated channel from it.
    void loadCalculationChannel(int index, CalcChannelMetaData record);
    // Takes the formula and name of each CALC from the settings store ("Calculation Channel
    // Settings") and keeps them there from now on: a CALC that is off is no channel, so the
    // default template, which holds the channels, does not carry what was chosen for it over a
    // restart. A stored formula that is none of the six keeps None.
    void restoreAndKeepConfiguration();
    void restoreCalculationChannel(int index, bool IOEnable);
    // The input list: binds a channel to the selected slot, and says which channels it offers.
    void assignInputChannel(AbstractChannel *channel);
    void inputChannelFilter(QList<QUuid> &exclude, int &quantity) const;

    // Fills the formula's fixed texts and empty inputs (name, flags, range and period stay).
    static void applyFormulaType(CalcChannelMetaData &record, int formulaType);
    static bool isCalculationChannelValid(const CalcChannelMetaData &record);
    // Quantity, range and period of the result (and the Multiply formula text); valid records.
    static void updateRangeAndUnit(CalcChannelMetaData &record);
    // The factor a text gives: C locale; not a number, infinite or NaN give 0.0.
    static double factorFromText(const QString &text);

    // The channel list the lookups use; by default that of the application's sensor layer.
    void setChannelList(managers::ChannelsManager *list);

signals:
    void calculationChannel1NameChanged();
    void calculationChannel2NameChanged();
    void calculationChannel1FormulaChanged();
    void calculationChannel2FormulaChanged();
    void calculationChannel1EnableChanged();
    void calculationChannel2EnableChanged();
    void calculationChannel1SelectedChannelInput1Changed();
    void calculationChannel1SelectedChannelInput2Changed();
    void calculationChannel1SelectedChannelInput3Changed();
    void calculationChannel2SelectedChannelInput1Changed();
    void calculationChannel2SelectedChannelInput2Changed();
    void calculationChannel2SelectedChannelInput3Changed();
    void calculationChannel1FormulaStringChanged();
    void calculationChannel2FormulaStringChanged();
    void isCH1ContainedChanged();
    void isCH2ContainedChanged();
    void isCH3ContainedChanged();
    void addCalculationChannel(QVariant chMetaData, bool inErr);
    void restartCalculationChannel(QVariant chMetaData);
    void removeCalculationChannel(int sensorHandle);
    // The channel the user switches off (its switch, a new formula, the reset), right before
    // it is taken away: what rests on it learns that it was switched off, not unplugged.
    void channelSwitchedOff(QUuid id);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void multiplicityFactorChanged();
    void setCalcChannelInERR(QUuid id);
    void calculationChannelNameChanged(QUuid id, QString name);
    void formulaDescriptionsChanged();

public slots:
    void setSelectedCalculationChannel(CalculationChannelEnums::CalcChannelNumber newSelectedCalculationChannel);
    void setSelectedChannelInCalculationChannel(CalculationChannelEnums::ChannelNumberInCalcChannel newSelectedChannel);
    void setCalculationChannelId(int chNumber, QUuid id);
    void setCalcChannelNewName(QUuid id, QString name);
    void checkChannelRemove(QUuid id);
    void checkChannelIOChanged(QUuid id, bool activeIO);
    void checkChannelAdded(QUuid id);
    void setDeltaToZero();
    void setVolumeToZero();
    void updateCalculationChannelDescription(QUuid id, QString name);
    void resetSelectedCalculationChannel();
    // The formula descriptions are translated when a formula is applied: a language change
    // translates them anew.
    void retranslate();

private:
    QString name(int index) const;
    void setName(int index, const QString &name);
    CalculationChannelEnums::FormulaType formula(int index) const;
    void setFormula(int index, int type);
    QString formulaString(int index) const;
    QString formulaDescription(int index) const;
    bool enable(int index) const;
    void setEnable(int index, bool on);
    // Takes away the channel of a record the user switched off.
    void removeSwitchedOff(const QUuid &channel, int sensorHandle);
    QString inputText(int index, int slot) const;
    bool slotUsed(int slot) const;

    // Emits the change signal of CALC-1 or of CALC-2.
    using Notify = void (CalculationChannels::*)();
    void emitFor(int index, Notify calc1, Notify calc2);
    void emitInputsChanged(int index);
    // Switches a valid record on, or restarts it when it is on already.
    void startOrRestart(int index);
    managers::ChannelsManager *channels() const;
    // Puts formula and name of CALC index into the settings store, once restoreAndKeepConfiguration ran.
    void keepConfiguration(int index);

    bool m_keepInStore = false;
    int m_selectedCalc = CalculationChannelEnums::ChannelCALC1;
    int m_selectedSlot = CalculationChannelEnums::ChannelNumber1;
    QVector<CalcChannelMetaData> m_records;
    QPointer<managers::ChannelsManager> m_channelList;
};
