// The converter slot configuration: the slot list per front panel, channels arriving and going,
// the summary, the selection display, edits and what reaches the sensor layer, the slot-position
// accessors and setters (also outside the list), and calls from another thread.
#include "app/QmlEnumRegistration.h"
#include "inputs/VADCManager.h"

#include <QMetaMethod>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

using namespace VADCEnums;

namespace {

// Every signal of the manager, by name, in the order emitted.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Walks the meta-object from methodOffset(), which leaves out the signals inherited from the
    // base class, and connects each signal to the one slot record(). A slot without parameters
    // fits signals of any signature. The direct connection logs a name while the signal is being
    // emitted, so the order in the list is the order of emission.
    explicit SignalLog(VADCManager *m)
    {
        const QMetaObject *mo = m->metaObject();
        // The slot is looked up by its text, so renaming record() or giving it parameters compiles
        // but leaves the name list empty.
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(m, method, this, record, Qt::DirectConnection);
        }
        // The two signals whose arguments matter are connected a second time with their types,
        // since record() sees no arguments. The record is taken out of the variant as a copy, so
        // later edits do not change what was logged.
        connect(m, &VADCManager::vadcChannelDescriptionChanged, this,
                [this](const QVariant &v) { records.append(v.value<VADCChannelDataItem>()); });
        connect(m, &VADCManager::postDataChanged, this, [this](int i) { rows.append(i); });
    }
    void clear()
    {
        names.clear();
        records.clear();
        rows.clear();
    }
    QStringList names;
    // The records handed to the sensor layer, one for each vadcChannelDescriptionChanged.
    QVector<VADCChannelDataItem> records;
    // The slot positions from postDataChanged, counted from 0.
    QVector<int> rows;

public slots:
    // Finds the signal through sender() and senderSignalIndex(), which are valid only while a
    // signal is calling the slot. Calling it directly would dereference a null sender.
    void record()
    {
        const QMetaMethod m = sender()->metaObject()->method(senderSignalIndex());
        names.append(QString::fromLatin1(m.name()));
    }
};

// Zero-padded decimal in the last group, so uuid(3) and uuid(33) are different ids. The tests use
// such a pair to tell an old channel from its replacement in the same slot.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

} // namespace

class TestVADCManager : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test, so the enums are registered before any manager
    // is created.
    void initTestCase() { QmlEnumRegistration::registerAll(); }
    void slotListPerPanel_data();
    void slotListPerPanel();
    void rebuildMakesSlotsAbsentSilently();
    void channelBeforePanelReportChangesNothing();
    void newChannelDefaults_data();
    void newChannelDefaults();
    void summaryAndChannelGone();
    void signalTexts_data();
    void signalTexts();
    void rangeTexts_data();
    void rangeTexts();
    void selectionShowsSlotInOrder();
    void selectionOutsideListShowsNoSlot();
    void selectionShowsCodesWithoutEnumeratorAsNone_data();
    void selectionShowsCodesWithoutEnumeratorAsNone();
    void editsWithoutSelectionAreIgnored_data();
    void editsWithoutSelectionAreIgnored();
    void editMaxRangeReachesSensorLayer();
    void editsOfSelectedSlot();
    void customUnitEmptyText();
    void slotPositionAccessors_data();
    void slotPositionAccessors();
    void rangesTakeWhatAnAuxRangeTakes_data();
    void rangesTakeWhatAnAuxRangeTakes();
    void slotPositionSettersOnlyChangePresentSlots_data();
    void slotPositionSettersOnlyChangePresentSlots();
    void nameFromChannelListAndSelectionByDescriptor();
    void callsFromOtherThreadsRunOnTheGuiThread();
};

void TestVADCManager::slotListPerPanel_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("labels");
    const QStringList in{"IN-1", "IN-2", "IN-3", "IN-4"};
    const QStringList can{"CAN-1", "CAN-2", "CAN-3", "CAN-4", "CAN-5", "CAN-6"};
    QTest::newRow("AUX panel") << 0 << in;
    QTest::newRow("CAN panel") << 16 << can;
    // A panel with both kinds gives the six CAN slots alone, not the four and the six together.
    QTest::newRow("AUX and CAN panel") << 17 << can;
}

void TestVADCManager::slotListPerPanel()
{
    QFETCH(int, variant);
    QFETCH(QStringList, labels);
    VADCManager m;
    // Before a panel is reported there are no slots at all; the panel variant creates them.
    QCOMPARE(m.vadcChannelCount(), 0);
    m.setFrontPannelVersion(variant);
    QCOMPARE(m.vadcChannelCount(), labels.size());
    const QVector<VADCChannelDataItem> list = m.vadcChannelList();
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(list[i].channelDescriptor, labels[i]);
        // Fresh slots carry a label but no channel. For such a slot the name accessor answers
        // "Invalid", and the summary leaves it out.
        QVERIFY(!list[i].enabled);
        QVERIFY(!m.isVADCChannelEnabled(i));
        QCOMPARE(m.vadcChannelNameAt(i), QString("Invalid"));
    }
    QCOMPARE(m.vadcChannelsAvailable(), QString());
}

void TestVADCManager::rebuildMakesSlotsAbsentSilently()
{
    VADCManager m;
    m.setFrontPannelVersion(16);
    // Slot number 5 is list position 4, the position selected in the next line.
    m.onNewChannelAvailable(5, uuid(5), 1);
    m.setSelectedVADCChannel(4);
    m.setVADCChannelNameAtSelectedIndex("Pumpe");
    SignalLog log(&m);
    // Reporting the same variant again is not skipped: the slot that was present becomes absent,
    // and no signal tells of it.
    m.setFrontPannelVersion(16);
    QCOMPARE(log.names, QStringList());
    QVERIFY(!m.isVADCChannelEnabled(4));
    // The record keeps what it had, only its presence goes.
    QCOMPARE(m.getVADCChannelAtIndex(4).channelName, QString("Pumpe"));
    QCOMPARE(m.getVADCChannelAtIndex(4).channelId, uuid(5));

    // A shorter list keeps its first records, relabelled; the selection stays where it was.
    m.setFrontPannelVersion(0);
    // Six records are cut to four. The record at position 3 was CAN-4 and now reads IN-4.
    QCOMPARE(m.vadcChannelCount(), 4);
    QCOMPARE(m.getVADCChannelAtIndex(3).channelDescriptor, QString("IN-4"));
    // Position 4 was the fifth of six slots and is now the first position past the end of four.
    QCOMPARE(m.selectedVADCChannel(), 4);
    // The old selection now lies outside: edits are ignored, nothing is read past the end.
    m.setVADCChannelMaxRangeAtSelectedIndex(1.0);
    // The log has been open since before the first rebuild, so this covers both rebuilds and the
    // ignored edit.
    QCOMPARE(log.names, QStringList());
    QCOMPARE(m.getVADCSignalInputAtIndex(), SIGNAL_INPUT_UNIT_MAX);
}

// The arrival has no slot to go to, yet the reset pair and the summary signal are still sent.
// Listeners must therefore cope with a reset that leaves the list empty.
void TestVADCManager::channelBeforePanelReportChangesNothing()
{
    VADCManager m;
    SignalLog log(&m);
    m.onNewChannelAvailable(1, uuid(1), 3);
    QCOMPARE(log.names,
             QStringList({"beginResetModel", "endResetModel", "vadcChannelsAvailableChanged"}));
    QCOMPARE(m.vadcChannelCount(), 0);
    QCOMPARE(m.vadcChannelsAvailable(), QString());
}

void TestVADCManager::newChannelDefaults_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("kind"); // the input kind a selection shows
    QTest::newRow("5 kHz") << 0 << 0.0 << 5000.0 << int(FREQUENCY) << int(SIGNAL_CONFIGURED_0_5kHz) << 0;
    QTest::newRow("48 V") << 1 << -48.0 << 48.0 << int(VOLTAGE) << int(SIGNAL_CONFIGURED_MINUS48_48V) << 1;
    QTest::newRow("4 A") << 2 << -4.0 << 4.0 << int(CURRENT) << int(SIGNAL_CONFIGURED_MINUS4_4A) << 2;
    QTest::newRow("20 mA") << 3 << -20.0 << 20.0 << int(CURRENT_MA) << int(SIGNAL_CONFIGURED_MINUS20_20mA) << 3;
    // Starts with the same range, unit and signal as the 48 V kind; only the input kind tells the
    // two apart.
    QTest::newRow("universal") << 4 << -48.0 << 48.0 << int(VOLTAGE) << int(SIGNAL_CONFIGURED_MINUS48_48V) << 4;
    QTest::newRow("no kind") << 5 << 0.0 << 100.0 << int(UNKNOWN) << int(SIGNAL_CONFIGURED_MAX) << 5;
    // Any kind outside the known ones takes the fallback of 0 to 100 with unit UNKNOWN. The
    // selection shows it as 5, the value of SIGNAL_INPUT_UNIT_MAX.
    QTest::newRow("unknown kind") << 42 << 0.0 << 100.0 << int(UNKNOWN) << int(SIGNAL_CONFIGURED_MAX) << 5;
}

// Plugs a channel into slot 3, gives it a name and a custom unit, then lets a second channel
// arrive in the same slot without the first one going. The second must replace the id, range, unit
// and signal while both texts survive.
void TestVADCManager::newChannelDefaults()
{
    QFETCH(int, input);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, unit);
    QFETCH(int, configured);
    QFETCH(int, kind);
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(3, uuid(3), 0);
    m.setSelectedVADCChannel(2);
    m.setVADCChannelNameAtSelectedIndex("Druck");
    m.setVADCChannelCustomUnitAtSelectedIndex("bar g");
    // Opened after the first channel is set up, so only the second arrival is counted.
    SignalLog log(&m);
    m.onNewChannelAvailable(3, uuid(33), input);
    const VADCChannelDataItem r = m.getVADCChannelAtIndex(2);
    QVERIFY(r.enabled);
    QCOMPARE(r.channelId, uuid(33));
    // The record keeps the raw kind, 42 stays 42. Only the selection display maps it to 5.
    QCOMPARE(r.signalInput, input);
    QCOMPARE(r.minRange, min);
    QCOMPARE(r.maxRange, max);
    // The custom text edit had switched the unit to CUSTOM; the arrival puts it back to the
    // default of the new kind.
    QCOMPARE(r.unit, unit);
    QCOMPARE(r.signalConfigured, configured);
    // Name and custom unit stay; the defaults reach the sensor layer at once, so the channel
    // measures as the slot shows from the plug on.
    QCOMPARE(r.channelName, QString("Druck"));
    QCOMPARE(r.customUnit, QString("bar g"));
    // One arrival sends one complete record, not one for each field that was set.
    QCOMPARE(log.records.size(), 1);
    const VADCChannelDataItem sent = log.records.first();
    QCOMPARE(sent.channelId, uuid(33));
    QCOMPARE(sent.minRange, min);
    QCOMPARE(sent.maxRange, max);
    QCOMPARE(sent.unit, unit);
    QCOMPARE(sent.signalConfigured, configured);
    QCOMPARE(m.vadcChannelsAvailable(), QString("IN-3"));
    QCOMPARE(m.isVADCChannelEnabled(2), true);
    QCOMPARE(m.vadcConfiguredSignalAt(2), configured);
    // A kind without an enumerator is shown as none: no signal screen opens for it.
    m.setSelectedVADCChannel(2);
    QCOMPARE(int(m.signalInputType()), kind);
    QCOMPARE(int(m.getVADCSignalInputAtIndex()), kind);
}

void TestVADCManager::summaryAndChannelGone()
{
    VADCManager m;
    m.setFrontPannelVersion(16);
    m.onNewChannelAvailable(5, uuid(5), 4);
    // Slot 2 arrives after slot 5 but is listed first: the summary follows the slot order, not the
    // order of arrival.
    m.onNewChannelAvailable(2, uuid(2), 4);
    // The summary says "IN-" also for slots labelled "CAN-".
    QCOMPARE(m.vadcChannelsAvailable(), QString("IN-2, IN-5"));
    m.onNewChannelAvailable(7, uuid(7), 4); // beyond six slots
    // Slot numbers start at 1, so 0 is as much outside as 7 is on a panel of six.
    m.onNewChannelAvailable(0, uuid(8), 4);
    QCOMPARE(m.vadcChannelsAvailable(), QString("IN-2, IN-5"));

    SignalLog log(&m);
    // An unknown id changes no slot, but the reset pair and the summary signal are sent all the
    // same.
    m.onChannelGone(uuid(99));
    QCOMPARE(log.names,
             QStringList({"beginResetModel", "endResetModel", "vadcChannelsAvailableChanged"}));
    QCOMPARE(m.vadcChannelsAvailable(), QString("IN-2, IN-5"));

    m.onChannelGone(uuid(2));
    QCOMPARE(m.vadcChannelsAvailable(), QString("IN-5"));
    QVERIFY(!m.isVADCChannelEnabled(1));
    // The id stays in the record after the channel has gone, so an id alone does not show that a
    // slot is present; the enabled flag does.
    QCOMPARE(m.getVADCChannelAtIndex(1).channelId, uuid(2));
    m.onChannelGone(uuid(5));
    QCOMPARE(m.vadcChannelsAvailable(), QString());
}

// The codes 0 to 7 have a text of their own. Everything else, negative numbers included, must come
// out as "UNKNOWN", since a slot can hold any number.
void TestVADCManager::signalTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0 ... 20 mA";
    QTest::newRow("1") << 1 << "4 ... 20 mA";
    QTest::newRow("2") << 2 << "-20 ... 20 mA";
    // The two 48 V texts are expected without a blank before the unit, unlike the current and
    // frequency texts.
    QTest::newRow("3 no blank") << 3 << "0 ... 48V";
    QTest::newRow("4 no blank") << 4 << "-48 ... 48V";
    QTest::newRow("5") << 5 << "0 ... 4 A";
    QTest::newRow("6") << 6 << "-4 ... 4 A";
    QTest::newRow("7") << 7 << "0 ... 5 kHz";
    QTest::newRow("8") << 8 << "UNKNOWN";
    QTest::newRow("9") << 9 << "UNKNOWN";
    QTest::newRow("42") << 42 << "UNKNOWN";
    QTest::newRow("-1") << -1 << "UNKNOWN";
}

void TestVADCManager::signalTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(VADCManager::configuredSignalText(code), text);
}

void TestVADCManager::rangeTexts_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("frequency") << 5 << 0.0 << 5000.0 << "0 ... 5000 1/s";
    QTest::newRow("voltage") << 14 << -48.0 << 48.0 << "-48 ... 48 V";
    QTest::newRow("unknown") << 0 << 0.0 << 100.0 << "0 ... 100 unknown";
    // Numbers are shown with six significant digits, so 1000000 needs seven and turns into 1e+06,
    // while 5000 stays as it is.
    QTest::newRow("million") << 14 << 0.0 << 1000000.0 << "0 ... 1e+06 V";
    QTest::newRow("half") << 16 << 0.5 << 20.0 << "0.5 ... 20 mA";
    // Both ends are rounded to six digits: -1.2345678 gives -1.23457 and 123456.7 gives 123457.
    QTest::newRow("six digits") << 2 << -1.2345678 << 123456.7 << "-1.23457 ... 123457 bar";
    QTest::newRow("custom of selected slot") << 1 << 0.0 << 10.0 << "0 ... 10 m³/h";
    // A quantity without a known unit reads the same as quantity 0.
    QTest::newRow("other code") << 77 << 1.0 << 2.0 << "1 ... 2 unknown";
}

void TestVADCManager::rangeTexts()
{
    QFETCH(int, quantity);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, text);
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(1, uuid(1), 1);
    m.setSelectedVADCChannel(0);
    // Only the row with quantity 1 shows this text, which the manager takes from the selected
    // slot. In the other rows the quantity passed in decides the unit, although the slot itself
    // now stands at CUSTOM.
    m.setVADCChannelCustomUnitAtSelectedIndex(QStringLiteral("m³/h"));
    QCOMPARE(m.measurementRangeText(quantity, min, max), text);
}

// Selecting a slot copies its record into the display properties and signals them in a fixed
// order. The new position is signalled last, so a listener to selectedVADCChannelChanged already
// finds the display filled.
void TestVADCManager::selectionShowsSlotInOrder()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(2, uuid(2), 3);
    m.setSelectedVADCChannel(1);
    m.setVADCChannelNameAtSelectedIndex("Strom");
    // Leaves the slot again before the log starts. The highlighted unit signals only when it
    // changes, and without this step it would still be at CURRENT_MA when slot 2 is selected
    // below.
    m.setSelectedVADCChannel(-1);
    m.onNewChannelAvailable(4, uuid(4), 0);

    SignalLog log(&m);
    m.setSelectedVADCChannel(1);
    // These eight signals come with every selection of a slot here, even when the values are the
    // same as before.
    const QStringList nameToUnit{"vadcChannelNameAtIndexChanged", "vadcChannelInputSignalAtIndexChanged",
                                 "vadcMeasurementRangeAtIndexChanged", "highlightedSignalChanged",
                                 "signalInputTypeChanged", "vadcMinRangeatIndexChanged",
                                 "vadcMaxRangeatIndexChanged", "vadcUnitAtIndexChanged"};
    QCOMPARE(log.names, nameToUnit + QStringList({"highlightedUnitChanged", "selectedVADCChannelChanged"}));
    QCOMPARE(m.selectedVADCChannel(), 1);
    QCOMPARE(m.vadcChannelNameAtIndex(), QString("Strom"));
    QCOMPARE(m.vadcChannelInputSignalAtIndex(), QString("-20 ... 20 mA"));
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("-20 ... 20 mA"));
    QCOMPARE(m.highlightedSignal(), SIGNAL_CONFIGURED_MINUS20_20mA);
    QCOMPARE(m.signalInputType(), SIGNAL_INPUT_20mA);
    QCOMPARE(m.vadcMinRangeatIndex(), -20.0);
    QCOMPARE(m.vadcMaxRangeatIndex(), 20.0);
    QCOMPARE(m.vadcUnitAtIndex(), QString("mA"));
    QCOMPARE(m.highlightedUnit(), CURRENT_MA);
    // Selecting only shows a slot; nothing is sent to the sensor layer.
    QVERIFY(log.records.isEmpty());

    // The same quantity again: the highlighted unit does not signal.
    log.clear();
    m.setSelectedVADCChannel(1);
    QCOMPARE(log.names, nameToUnit + QStringList({"selectedVADCChannelChanged"}));

    m.setSelectedVADCChannel(3);
    // The range text is built from the slot's ends and its unit, the signal text from its
    // configured code. So one slot reads 5000 1/s in one place and 5 kHz in the other.
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("0 ... 5000 1/s"));
    QCOMPARE(m.vadcChannelInputSignalAtIndex(), QString("0 ... 5 kHz"));
    QCOMPARE(m.getVADCSignalInputAtIndex(), SIGNAL_INPUT_5kHz);
}

void TestVADCManager::selectionOutsideListShowsNoSlot()
{
    VADCManager m;
    // Before any selection the input type names no valid kind.
    QCOMPARE(m.signalInputType(), SIGNAL_INPUT_UNIT_MAX);
    QCOMPARE(m.highlightedSignal(), SIGNAL_CONFIGURED_MAX);
    QCOMPARE(m.highlightedUnit(), MAX);
    m.setFrontPannelVersion(0);
    // Input kind 5 has no signal range of its own, so even a present and selected slot shows
    // "UNKNOWN".
    m.onNewChannelAvailable(2, uuid(2), 5);
    m.setSelectedVADCChannel(1);
    QCOMPARE(m.vadcChannelInputSignalAtIndex(), QString("UNKNOWN"));
    QCOMPARE(m.signalInputType(), SIGNAL_INPUT_UNIT_MAX);
    // -1 stands for no selection and 4 is the first position past the four slots of this panel.
    for (int outside : {-1, 4, 9, 1000}) {
        m.setSelectedVADCChannel(1);
        m.setSelectedVADCChannel(outside);
        // The number is kept as given and not turned into -1. Whatever uses the selection must
        // therefore check it against the list each time.
        QCOMPARE(m.selectedVADCChannel(), outside);
        QCOMPARE(m.signalInputType(), SIGNAL_INPUT_UNIT_MAX);
        QCOMPARE(m.vadcChannelInputSignalAtIndex(), QString("UNKNOWN"));
        QCOMPARE(m.vadcChannelNameAtIndex(), QString());
        QCOMPARE(m.getVADCSignalInputAtIndex(), SIGNAL_INPUT_UNIT_MAX);
    }
}

void TestVADCManager::selectionShowsCodesWithoutEnumeratorAsNone_data()
{
    QTest::addColumn<int>("signal"); // as stored in the slot
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("shownSignal");
    QTest::addColumn<int>("shownUnit");
    QTest::newRow("known codes") << int(SIGNAL_CONFIGURED_0_48V) << int(PRESSURE) << int(SIGNAL_CONFIGURED_0_48V)
                                 << int(PRESSURE);
    QTest::newRow("none") << int(SIGNAL_CONFIGURED_None) << int(NONE) << int(SIGNAL_CONFIGURED_None) << int(NONE);
    // The MAX code is what a channel of unknown kind starts with, so this row can arise without
    // any edit.
    QTest::newRow("one past the last") << int(SIGNAL_CONFIGURED_MAX) << int(MAX) << int(SIGNAL_CONFIGURED_None)
                                       << int(NONE);
    QTest::newRow("unknown codes") << 42 << 4242 << int(SIGNAL_CONFIGURED_None) << int(NONE);
    QTest::newRow("negative") << -1 << -7 << int(SIGNAL_CONFIGURED_None) << int(NONE);
}

// A slot may hold any code the sensor layer stored; the selection shows one without an
// enumerator as none, so the enum members never hold values outside their range.
void TestVADCManager::selectionShowsCodesWithoutEnumeratorAsNone()
{
    QFETCH(int, signal);
    QFETCH(int, unit);
    QFETCH(int, shownSignal);
    QFETCH(int, shownUnit);
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(2, uuid(2), 2);
    // The slot-position setters take plain numbers and store them unchecked, which is how a code
    // without an enumerator gets into the slot. The selection has to follow, because these setters
    // do not refresh the display.
    m.setVADCConfiguredSignalAt(1, signal);
    m.setVADCUnitAt(1, unit);
    m.setSelectedVADCChannel(1);
    QCOMPARE(int(m.highlightedSignal()), shownSignal);
    QCOMPARE(int(m.highlightedUnit()), shownUnit);
}

void TestVADCManager::editsWithoutSelectionAreIgnored_data()
{
    QTest::addColumn<int>("selection");
    QTest::newRow("none") << -1;
    // The first position after the four slots of the AUX panel.
    QTest::newRow("past the end") << 4;
    QTest::newRow("far out") << 20;
}

void TestVADCManager::editsWithoutSelectionAreIgnored()
{
    QFETCH(int, selection);
    VADCManager m;
    m.setFrontPannelVersion(0);
    // All four slots are made present, so an edit that went to a wrong slot would find one it
    // could change.
    for (int i = 1; i <= 4; ++i)
        m.onNewChannelAvailable(i, uuid(i), 1);
    const QVector<VADCChannelDataItem> before = m.vadcChannelList();
    m.setSelectedVADCChannel(selection);
    // Opened after the selection, which sends signals of its own.
    SignalLog log(&m);
    m.setVADCChannelNameAtSelectedIndex("x");
    m.setVADCChannelConfiguredSignalTypeAtSelectedIndex(SIGNAL_CONFIGURED_0_20mA);
    m.setVADCChannelMinRangeAtSelectedIndex(1.0);
    m.setVADCChannelMaxRangeAtSelectedIndex(2.0);
    m.setVADCChannelUnitAtSelectedIndex(PRESSURE);
    m.setVADCChannelCustomUnitAtSelectedIndex("u");
    m.setVADCSignalInputAtSelectedIndex(2);
    // An ignored edit is silent: neither the model, the sensor layer nor the display hears of it.
    QCOMPARE(log.names, QStringList());
    const QVector<VADCChannelDataItem> after = m.vadcChannelList();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(after[i].channelName, before[i].channelName);
        QCOMPARE(after[i].unit, before[i].unit);
        QCOMPARE(after[i].maxRange, before[i].maxRange);
    }
}

void TestVADCManager::editMaxRangeReachesSensorLayer()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(3, uuid(3), 3);
    m.setSelectedVADCChannel(2);
    SignalLog log(&m);
    // Only the upper end moves, so the default range of -20 to 20 mA becomes -20 to 10 mA.
    m.setVADCChannelMaxRangeAtSelectedIndex(10.0);
    // The list and the sensor layer are told first, the display properties after them.
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcMeasurementRangeAtIndexChanged", "vadcMaxRangeatIndexChanged"}));
    // The row signal carries the list position, 2 for slot 3.
    QCOMPARE(log.rows, QVector<int>{2});
    QCOMPARE(log.records.size(), 1);
    QCOMPARE(log.records[0].maxRange, 10.0);
    // The record is complete with id and label, so the receiver can tell which channel it is for
    // without asking the manager.
    QCOMPARE(log.records[0].channelId, uuid(3));
    QCOMPARE(log.records[0].channelDescriptor, QString("IN-3"));
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("-20 ... 10 mA"));
    QCOMPARE(m.vadcMaxRangeatIndex(), 10.0);
}

// Runs the edits one after another on one slot, starting from the universal kind at -48 to 48 V.
// Each edit sends the row signal and the record, then just the display signals it affects; later
// expectations build on the values set earlier.
void TestVADCManager::editsOfSelectedSlot()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(1, uuid(1), 4);
    m.setSelectedVADCChannel(0);
    SignalLog log(&m);

    m.setVADCChannelNameAtSelectedIndex("Kessel");
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcChannelNameAtIndexChanged"}));
    QCOMPARE(m.vadcChannelNameAtIndex(), QString("Kessel"));

    log.clear();
    // Choosing a signal leaves the range ends alone, so no range signal follows and both ends have
    // to be set separately.
    m.setVADCChannelConfiguredSignalTypeAtSelectedIndex(SIGNAL_CONFIGURED_0_48V);
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcChannelInputSignalAtIndexChanged", "highlightedSignalChanged"}));
    QCOMPARE(m.vadcChannelInputSignalAtIndex(), QString("0 ... 48V"));
    QCOMPARE(log.records.last().signalConfigured, int(SIGNAL_CONFIGURED_0_48V));

    log.clear();
    m.setVADCChannelMinRangeAtSelectedIndex(0.5); // not checked against the maximum
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcMeasurementRangeAtIndexChanged", "vadcMinRangeatIndexChanged"}));
    // The upper end is still the 48 from the plug-in defaults; the lower end is the one just set.
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("0.5 ... 48 V"));

    log.clear();
    // The unit is part of the range text, so that text is rebuilt and signalled too. The numbers
    // are not converted: 48 V becomes 48 bar.
    m.setVADCChannelUnitAtSelectedIndex(PRESSURE);
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcMeasurementRangeAtIndexChanged", "vadcUnitAtIndexChanged",
                                     "highlightedUnitChanged"}));
    QCOMPARE(m.vadcUnitAtIndex(), QString("bar"));
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("0.5 ... 48 bar"));

    log.clear();
    // One call does two things: it stores the text and moves the unit from PRESSURE to CUSTOM.
    // That is why the unit signals come along with customUnitChanged.
    m.setVADCChannelCustomUnitAtSelectedIndex("Nm");
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged",
                                     "vadcMeasurementRangeAtIndexChanged", "vadcUnitAtIndexChanged",
                                     "highlightedUnitChanged", "customUnitChanged"}));
    QCOMPARE(m.vadcUnitAtIndex(), QString("Nm"));
    QCOMPARE(m.customUnit(), QString("Nm"));
    QCOMPARE(m.highlightedUnit(), CUSTOM);
    QCOMPARE(log.records.last().unit, int(CUSTOM));
    QCOMPARE(log.records.last().customUnit, QString("Nm"));

    // The custom quantity shows the custom text when a unit is chosen again.
    m.setVADCChannelUnitAtSelectedIndex(CUSTOM);
    QCOMPARE(m.vadcUnitAtIndex(), QString("Nm"));

    log.clear();
    m.setVADCSignalInputAtSelectedIndex(SIGNAL_INPUT_4A);
    // The input kind has no display signal here; only the row and the record go out.
    QCOMPARE(log.names, QStringList({"postDataChanged", "vadcChannelDescriptionChanged"}));
    QCOMPARE(log.records.last().signalInput, int(SIGNAL_INPUT_4A));
    // The record still carries the name from the first edit, since each edit sends the whole
    // record and not just the changed field.
    QCOMPARE(log.records.last().channelName, QString("Kessel"));
}

void TestVADCManager::customUnitEmptyText()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(1, uuid(1), 5);
    m.setSelectedVADCChannel(0);
    m.setVADCChannelCustomUnitAtSelectedIndex(QString());
    QCOMPARE(m.getVADCChannelAtIndex(0).unit, int(CUSTOM));
    // Range and unit are joined with a blank, so an empty unit leaves that blank at the end of the
    // text.
    QCOMPARE(m.vadcMeasurementRangeAtIndex(), QString("0 ... 100 "));
    QCOMPARE(m.vadcUnitAtIndex(), QString());
    // Selected again, the custom quantity without a text shows its base name.
    m.setSelectedVADCChannel(0);
    // The two ways to the display differ: an edit shows the text as it was typed, even when empty,
    // while a selection falls back to the name of the quantity.
    QCOMPARE(m.vadcUnitAtIndex(), QString("custom"));
}

void TestVADCManager::slotPositionAccessors_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("present");
    // Position 1 is slot 2, the only channel plugged in by the test.
    QTest::newRow("present") << 1 << true;
    QTest::newRow("absent") << 0 << false;
    QTest::newRow("last of four, absent") << 3 << false;
    QTest::newRow("past four") << 4 << false;
    QTest::newRow("sixth") << 5 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("huge") << 99999 << false;
}

// An absent slot and a position outside the list must give the same answers, so a caller cannot
// tell them apart by these values. The answers are 8 for the signal, 0 for the unit and both ends,
// and "Invalid" for the texts.
void TestVADCManager::slotPositionAccessors()
{
    QFETCH(int, position);
    QFETCH(bool, present);
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(2, uuid(2), 2);
    m.setSelectedVADCChannel(1);
    m.setVADCChannelNameAtSelectedIndex("Motor");
    m.setVADCChannelCustomUnitAtSelectedIndex("Nm");
    QCOMPARE(m.isVADCChannelEnabled(position), present);
    QCOMPARE(m.vadcConfiguredSignalAt(position), present ? int(SIGNAL_CONFIGURED_MINUS4_4A) : 8);
    QCOMPARE(m.vadcUnitAt(position), present ? int(CUSTOM) : 0);
    QCOMPARE(m.vadcMinRangeAt(position), present ? -4.0 : 0.0);
    QCOMPARE(m.vadcMaxRangeAt(position), present ? 4.0 : 0.0);
    QCOMPARE(m.vadcChannelNameAt(position), present ? QString("Motor") : QString("Invalid"));
    QCOMPARE(m.vadcCustomUnitAt(position), present ? QString("Nm") : QString("Invalid"));
    // Outside the list an empty record comes back. Positions 0 and 3 are left out because an
    // absent slot inside the list still has its label, such as IN-1.
    if (position < 0 || position >= 4)
        QCOMPARE(m.getVADCChannelAtIndex(position).channelDescriptor, QString());
}

// A range end is taken, from the page and from the service, only as an AUX range end would be:
// both ends finite, zero or 1e-30 to 1e16 in size, and apart by 1e-4 of the larger; an inverted
// range is kept. A refused end changes nothing: no record reaches the sensor layer, the field
// shows the end that holds.
void TestVADCManager::rangesTakeWhatAnAuxRangeTakes_data()
{
    QTest::addColumn<bool>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("taken");
    // The slot is at -48 ... 48 V.
    QTest::newRow("end 100") << true << 100.0 << true;
    // 1e15 is below the limit of 1e16; 2e16 in the next row is above it.
    QTest::newRow("end of 16 digits") << true << 1e15 << true;
    QTest::newRow("end of 17 digits") << true << 2e16 << false;
    QTest::newRow("end 1e308") << true << 1e308 << false;
    QTest::newRow("end beyond single precision") << true << 3.5e38 << false;
    QTest::newRow("end on the start") << true << -48.0 << false;
    // The ends must be at least 48 times 1e-4 apart, which is 0.0048. From -48 to -47.99 it is
    // 0.01 and the end is taken; to -47.999 it is 0.001 and the end is refused.
    QTest::newRow("end 1e-4 of the start apart") << true << -47.99 << true;
    QTest::newRow("end nearer the start") << true << -47.999 << false;
    QTest::newRow("end infinite") << true << qInf() << false;
    QTest::newRow("end not a number") << true << qQNaN() << false;
    QTest::newRow("start above the end (inverted)") << false << 100.0 << true;
    // Zero is exempt from the lower limit on size; the tiny values in the rows below are not.
    QTest::newRow("start zero") << false << 0.0 << true;
    QTest::newRow("start 1e-30") << false << 1e-30 << true;
    QTest::newRow("start 1e-300") << false << 1e-300 << false;
    // The smallest value above zero that a double can hold.
    QTest::newRow("start 5e-324") << false << 5e-324 << false;
    QTest::newRow("start -1e308") << false << -1e308 << false;
}

// Puts each value through both ways in, the setters for the selected slot and those by position.
// Every pass uses a new manager, so the other end is still at its default of 48 or -48.
void TestVADCManager::rangesTakeWhatAnAuxRangeTakes()
{
    QFETCH(bool, maximum);
    QFETCH(double, value);
    QFETCH(bool, taken);
    for (const bool page : {true, false}) {
        VADCManager m;
        m.setFrontPannelVersion(0);
        m.onNewChannelAvailable(3, uuid(3), 1);
        m.setSelectedVADCChannel(2);
        // Asked before the setter runs, so the answer rests on the ends the slot holds at that
        // moment.
        QCOMPARE(m.takesRange(2, maximum, value), taken);
        SignalLog log(&m);
        if (page && maximum)
            m.setVADCChannelMaxRangeAtSelectedIndex(value);
        else if (page)
            m.setVADCChannelMinRangeAtSelectedIndex(value);
        else if (maximum)
            m.setVADCMaxRangeAt(2, value);
        else
            m.setVADCMinRangeAt(2, value);
        const double kept = maximum ? m.vadcMaxRangeAt(2) : m.vadcMinRangeAt(2);
        // A refused value leaves the end the 48 V kind came with.
        QCOMPARE(kept, taken ? value : (maximum ? 48.0 : -48.0));
        QCOMPARE(log.records.size(), taken ? 1 : 0);
        if (page) {
            QCOMPARE(maximum ? m.vadcMaxRangeatIndex() : m.vadcMinRangeatIndex(), kept);
            // The page setter signals the field even when it refuses the value. Without that
            // signal an input field would go on showing the rejected number.
            QVERIFY(log.names.contains(maximum ? "vadcMaxRangeatIndexChanged" : "vadcMinRangeatIndexChanged"));
        }
    }
}

void TestVADCManager::slotPositionSettersOnlyChangePresentSlots_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << 2 << true;
    QTest::newRow("absent") << 1 << false;
    QTest::newRow("past four") << 5 << false;
    QTest::newRow("negative") << -3 << false;
}

// Calls all six slot-position setters on one position. With no present slot there, nothing may be
// signalled, stored or added to the list.
void TestVADCManager::slotPositionSettersOnlyChangePresentSlots()
{
    QFETCH(int, position);
    QFETCH(bool, present);
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(3, uuid(3), 1);
    m.setSelectedVADCChannel(2);
    SignalLog log(&m);
    m.setVADCMinRangeAt(position, -10.0);
    m.setVADCMaxRangeAt(position, 10.0);
    m.setVADCUnitAt(position, PRESSURE);
    m.setVADCConfiguredSignalAt(position, SIGNAL_CONFIGURED_0_48V);
    m.setVADCChannelNameAt(position, "Achse");
    // Comes last on purpose of the checks below: it switches the unit from PRESSURE to CUSTOM, so
    // PRESSURE can be seen only in an earlier record.
    m.setVADCCustomUnitAt(position, "kN");
    if (!present) {
        QCOMPARE(log.names, QStringList());
        QCOMPARE(m.vadcChannelCount(), 4);
        // Slot 3 is present and selected, so it would show whether a write to a bad position had
        // ended up there.
        QCOMPARE(m.getVADCChannelAtIndex(2).maxRange, 48.0);
        return;
    }
    // One row signal and one record for each of the six calls, all with the same position.
    QCOMPARE(log.rows, QVector<int>(6, position));
    QCOMPARE(log.records.size(), 6);
    const VADCChannelDataItem r = log.records.last();
    QCOMPARE(r.minRange, -10.0);
    QCOMPARE(r.maxRange, 10.0);
    QCOMPARE(r.signalConfigured, int(SIGNAL_CONFIGURED_0_48V));
    QCOMPARE(r.channelName, QString("Achse"));
    QCOMPARE(r.unit, int(CUSTOM));
    QCOMPARE(r.customUnit, QString("kN"));
    // The record of the third call, made before the custom text replaced the unit.
    QCOMPARE(log.records[2].unit, int(PRESSURE));
    // The selection display is not refreshed by these.
    QCOMPARE(m.vadcMaxRangeatIndex(), 48.0);
    QVERIFY(!log.names.contains("vadcMaxRangeatIndexChanged"));
}

void TestVADCManager::nameFromChannelListAndSelectionByDescriptor()
{
    VADCManager m;
    m.setFrontPannelVersion(17);
    m.onNewChannelAvailable(4, uuid(4), 1);
    SignalLog log(&m);
    // The slot is found by the channel id. The name is stored without any signal, so neither the
    // row, the sensor layer nor the display is told of it.
    m.updateVADCDescription(uuid(4), "Generator");
    m.updateVADCDescription(uuid(9), "nobody");
    QCOMPARE(log.names, QStringList());
    QCOMPARE(m.vadcChannelNameAt(3), QString("Generator"));

    m.setIndexOfSelectedChannelByDescriptor("can-4"); // letter case counts
    QCOMPARE(m.selectedVADCChannel(), -1);
    m.setIndexOfSelectedChannelByDescriptor("CAN-4");
    QCOMPARE(m.selectedVADCChannel(), 3);
    // The selection reads the slot afresh, which brings the silently stored name into the display.
    QCOMPARE(m.vadcChannelNameAtIndex(), QString("Generator"));
    // On this panel the labels begin with "CAN-", so there is no match, and a label without a
    // match leaves the selection where it was.
    m.setIndexOfSelectedChannelByDescriptor("IN-1");
    QCOMPARE(m.selectedVADCChannel(), 3);
}

// A worker thread writes and reads slot 1 while this thread plugs and unplugs the other slots. The
// test checks that each write is seen by the read that follows it and that every announcement is
// made on this thread.
void TestVADCManager::callsFromOtherThreadsRunOnTheGuiThread()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(1, uuid(1), 3);
    // Atomic because the handler below would run on the worker thread if a signal were ever sent
    // from there.
    std::atomic<int> foreign{0};
    std::atomic<int> announced{0};
    QThread *gui = QThread::currentThread();
    // The direct connection runs the handler in the thread that emits. A default connection would
    // queue it to this thread and hide a signal sent from the wrong one.
    connect(&m, &VADCManager::vadcChannelDescriptionChanged, this, [&] {
        ++announced;
        if (QThread::currentThread() != gui)
            ++foreign;
    }, Qt::DirectConnection);

    // A request thread writes and reads while the GUI thread keeps changing the list.
    QFuture<QString> worker = QtConcurrent::run([&m] {
        QString seen;
        for (int i = 0; i < 200; ++i) {
            // The lower end is -20 from the 20 mA kind, so every value from 0 to 199 is a range
            // the manager takes.
            m.setVADCMaxRangeAt(0, double(i));
            m.setVADCMinRangeAt(5, 1.0); // outside: ignored
            // The GUI thread never touches slot 1, so a different value here means the write had
            // not taken effect when the call returned.
            if (m.vadcMaxRangeAt(0) != double(i) && m.isVADCChannelEnabled(0))
                seen = QStringLiteral("lost write %1").arg(i);
            m.vadcChannelNameAt(3);
        }
        return seen;
    });
    int rebuilds = 0;
    while (!worker.isFinished()) {
        // Goes round slots 2, 3 and 4, so the list keeps changing next to the slot the worker
        // uses.
        m.onNewChannelAvailable(2 + rebuilds % 3, uuid(2), 1);
        m.onChannelGone(uuid(2));
        ++rebuilds;
        // The worker's calls are carried out on this thread, so it has to process events for the
        // worker to get on. Without this line the loop would wait for a worker that waits for it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCOMPARE(worker.result(), QString());
    QCOMPARE(foreign.load(), 0);
    // A lower bound, since the worker's 200 writes announce one record each and the arriving
    // channels add their own.
    QVERIFY(announced.load() >= 200);
    // The last value written, from i = 199; the arrivals and removals in the other slots have not
    // disturbed it.
    QCOMPARE(m.vadcMaxRangeAt(0), 199.0);
}

QTEST_MAIN(TestVADCManager)
#include "tst_vadcmanager.moc"
