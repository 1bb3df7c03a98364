// What a running recording or a waiting data-logger trigger rests on is held while it runs: the
// object directory refuses those entries, changes nothing when it does, and nothing it still
// takes meanwhile changes the recording or the trigger.
#include "MaintenanceTestSupport.h"
#include "HoldPoint.h"
#include "SensorMessages.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "Util/Cbor/Map.h"
#include "Util/Common/OwnerThread.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "app/UnitsSettings.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelsEditDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/CalculationChannels.h"
#include "inputs/VADCEnums.h"
#include "inputs/VADCManager.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "measurement/MeasurementBlockReader.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementLoadPreview.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementWriter.h"
#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UpdateManager.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSet>
#include <QtEndian>
#include <QMetaProperty>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <thread>

using api::MiddlewareObjectDirectory;
using managers::QtApplicationManager;

using namespace maintenancetest;

namespace {

enum class State { Idle, Recording, Waiting };

const char *stateName(State state)
{
    switch (state) {
    case State::Idle: return "idle";
    case State::Recording: return "recording running";
    case State::Waiting: return "data logger waiting";
    }
    return "";
}

// The entries docs/maintenance.md holds while a recording runs or the data logger waits, read from
// its table "Held while a recording runs": the rows refused there. A first cell names indices
// ("0x9010", "0x9040-0x9049"), each group followed by its sub-indices ("1-7", "1, 2"). Read from
// the document, not from the program's own list: an entry missing from both is seen.
QSet<QPair<int, int>> documentedHeldEntries()
{
    QFile doc(QStringLiteral(QOVII_SOURCE_DIR "/docs/maintenance.md"));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(doc.readAll());
    const int section = text.indexOf(QLatin1String("### Held while a recording runs"));
    const int end = text.indexOf(QLatin1String("\n### "), section + 1);
    if (section < 0)
        return {};
    QSet<QPair<int, int>> held;
    const QRegularExpression token(QStringLiteral("0x([0-9A-Fa-f]{4})(?:-0x([0-9A-Fa-f]{4}))?|(\\d+)(?:-(\\d+))?"));
    for (const QString &line : text.mid(section, end < 0 ? -1 : end - section).split(QLatin1Char('\n'))) {
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 5 || !line.contains(QLatin1String("**refused**")))
            continue;
        QString first = cells.at(1);
        first.truncate(first.indexOf(QLatin1Char('(')) < 0 ? first.size() : first.indexOf(QLatin1Char('(')));
        QList<int> indices;
        bool subsSeen = false;
        auto it = token.globalMatch(first);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                if (subsSeen)
                    indices.clear();
                subsSeen = false;
                const int from = m.captured(1).toInt(nullptr, 16);
                const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt(nullptr, 16);
                for (int index = from; index <= to; ++index)
                    indices << index;
            } else {
                subsSeen = true;
                const int from = m.captured(3).toInt();
                const int to = m.captured(4).isEmpty() ? from : m.captured(4).toInt();
                for (int index : indices)
                    for (int subIndex = from; subIndex <= to; ++subIndex)
                        held.insert({index, subIndex});
            }
        }
    }
    return held;
}

bool heldEntry(int index, int subIndex)
{
    static const QSet<QPair<int, int>> held = documentedHeldEntries();
    return held.contains({index, subIndex});
}

// The sample-free blocks of a saved recording's preview file, each as its bytes: the version
// block, then the channel blocks, then the header and the checksum block. Only the channel blocks.
QList<QByteArray> channelBlocks(const QString &folder, const QString &name)
{
    QFile index(folder + QLatin1Char('/') + name + QStringLiteral(".dwco.preview.index"));
    QFile preview(folder + QLatin1Char('/') + name + QStringLiteral(".dwco.preview"));
    if (!index.open(QIODevice::ReadOnly) || !preview.open(QIODevice::ReadOnly))
        return {};
    const QByteArray table = index.readAll();
    const QByteArray bytes = preview.readAll();
    QList<QByteArray> blocks;
    for (int at = 40; at + 8 <= table.size(); at += 8) {
        const qint32 offset = qFromLittleEndian<qint32>(table.constData() + at);
        const qint32 length = qFromLittleEndian<qint32>(table.constData() + at + 4);
        blocks << bytes.mid(offset, length);
    }
    return blocks.size() < 3 ? QList<QByteArray>() : blocks.mid(1, blocks.size() - 3);
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestHeldConfiguration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyWritableEntryInEachState_data();
    void everyWritableEntryInEachState();
    void savedRecordingKeepsTheConfigurationItStartedWith();
    void heldUntilTheRecordingIsSavedOrDiscarded();
    void heldWhileThePcRecordsOnline();
    void onlineStartHoldsBeforeItsAcknowledgement();
    void screensStartRefusesTheOnlineStartItRaces();
    void onlineStartRacedAgainstHeldWrites();
    void documentsTheEntriesARecordingRestsOn();
    void everyDisplayUnitARecordingShowsIsHeld_data();
    void screensSettersRefuseWhileHeld_data();
    void screensSettersRefuseWhileHeld();
    void guardsKeepWhatTheRecordingRestsOn_data();
    void guardsKeepWhatTheRecordingRestsOn();
    void channelEditorConfirmedAfterTheStart_data();
    void channelEditorConfirmedAfterTheStart();
    void everyDisplayUnitARecordingShowsIsHeld();
    void savedFromTheSaveScreenAsWithoutTheWrites();
    void heldBetweenTheRecordingsOfASeries();
    void firmwareUpdateWaitsForTheRecording_data();
    void firmwareUpdateWaitsForTheRecording();
    void storedLevelIsTheLevelThePageShows_data();
    void storedLevelIsTheLevelThePageShows();

private:
    QVariant get(int index, int subIndex) { return readEntry(m_directory, index, subIndex); }
    bool set(int index, int subIndex, const QVariant &v) { return writeEntry(m_directory, index, subIndex, v); }
    // The base configuration every case starts from, written through the directory while idle.
    void setUpBase();
    // Deletes every recording internal storage holds, as the file manager's delete does: the
    // saves of the functions before never bring a function near the storage's limit.
    void deleteStoredRecordings();
    void confirmAuxChannel(int port, const QString &name);
    void enter(State state);
    void leave();
    // Held as the screens' table holds: 0 running, 1 the data logger waiting, 2 on the save screen.
    void hold(int state);
    // The inputs arranged so that every guard below, let through, would change something.
    void arrangeInputs();
    // One press of a guarded setter, as its page or the program's other paths make it.
    void press(const QString &guard);
    // What a saved recording would say of its channels (the writer takes it at the save) and
    // what the inputs are configured with.
    QStringList recordingSnapshot() const;
    // What the data logger and its trigger run by: the page's values, the chosen channel and
    // level, the method and the longest recording.
    QStringList triggerSnapshot() const;

    managers::ChannelsManager *channels() const { return m_app->sensorDeviceManager()->channelsManager(); }
    MeasurementSettings *control() const { return m_app->guiManager()->measurementHandling(); }
    MeasurementManager *engine() const { return m_app->measurementManager(); }
    // The PC link's command handler, as the PC link makes it (no peer: its replies go nowhere).
    CommandHandler *pcHandler()
    {
        if (!m_pc) {
            m_pc = new CommandHandler(m_app);
            m_pc->setMeasurementManager(engine());
        }
        return m_pc;
    }
    // Telegram 1 of the PC: its online measurement every 500 ms. True when acknowledged (the
    // handler keeps the measurement only then).
    bool pcStartsOnline()
    {
        pcHandler();
        return util::callOnOwnerThread(m_pc, [this] { return pcStartsOnlineHere(); });
    }
    // The same from the calling thread, as the PC link's own thread asks (the handler is not
    // used by its owner meanwhile).
    bool pcStartsOnlineHere()
    {
        CommandHandler *handler = pcHandler();
        QByteArray payload;
        LinkTelegram::appendU32(payload, 0);
        LinkTelegram::appendU32(payload, 500);
        handler->processTelegram(LinkTelegram::make(1, payload));
        return handler->onlineHandler() != nullptr;
    }
    void pcEndsOnline()
    {
        CommandHandler *handler = pcHandler();
        util::callOnOwnerThread(handler, [handler] { handler->endOnlineMeasurement(); });
    }
    AbstractChannel *channelNamed(const QString &name) const
    {
        for (AbstractChannel *c : channels()->allChannels())
            if (c->name() == name)
                return c;
        return nullptr;
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    MiddlewareObjectDirectory *m_directory = nullptr;
    QVariantList m_factoryConditioning; // 0x2175 sub-indices 1 to 15
    CommandHandler *m_pc = nullptr;
    uint64_t m_sampleTime = 0; // of the last block fed to an input
};

void TestHeldConfiguration::initTestCase()
{
    // Each case writes its base configuration again: the settings' synced writes go to memory.
    m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
    // The sensor table, so that a pressure sensor on an INA input is taken (see below).
    QVERIFY(m_root->installData(QStringLiteral("sensor_table.json"), QString::fromLatin1(SensorTable::kDevicePath)));
    m_directory = startDirectory(*m_root);
    QVERIFY(m_directory);
    m_app = QtApplicationManager::fromObject();
    QTRY_VERIFY(engine()->writer());
    // A start/stop recording takes buffers for a few points only: hundreds start here.
    MeasurementWriter *writer = engine()->writer();
    util::callOnOwnerThread(writer, [writer] { writer->setStartStopPointBudget(20000); });
    for (int subIndex = 1; subIndex <= 15; ++subIndex)
        m_factoryConditioning << get(0x2175, subIndex);
    // A converter plugged as the first list entry, so that its entries are written too.
    VADCManager *converter = m_app->guiManager()->vadcManager();
    converter->initVADC();
    converter->onNewChannelAvailable(1, QUuid::createUuid(), VADCEnums::SIGNAL_INPUT_48V);
    QCOMPARE(get(0x9040, 1), QVariant(true));
    // A pressure sensor on an INA input: the first group of the conditioning (0x2175/1-3) is
    // what its channels' values are formed by.
    QByteArray descriptor = sensormessages::descriptor(0, 0, "TRPA0060", 1001);
    m_app->sensorDeviceManager()->onSensorDescriptorMessage(descriptor.size(), descriptor.data());
    QByteArray list = sensormessages::channelList(0, QVector<uint16_t>{0, 0}, 0);
    m_app->sensorDeviceManager()->onChannelsMessage(list.size(), list.data());
    bool ina = false;
    for (const AbstractChannel *c : channels()->activeChannels())
        ina = ina || qobject_cast<const ChannelAnalog *>(c);
    QVERIFY2(ina, "an INA channel among the active channels");
}

void TestHeldConfiguration::cleanupTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

void TestHeldConfiguration::confirmAuxChannel(int port, const QString &name)
{
    if (channelNamed(name))
        return;
    // The co-processor confirms the input with its channel list.
    QByteArray list = sensormessages::channelList(uint16_t(port), QVector<uint16_t>(1, 0), 0);
    m_app->sensorDeviceManager()->onAuxChannelsMessage(list.size(), list.data());
    QVERIFY2(channelNamed(name), qPrintable(name));
}

void TestHeldConfiguration::setUpBase()
{
    // Only what a case changed is written again, from this thread: the set-up is no service
    // client's, and nothing else holds the directory's lock.
    const auto write = [this](int index, int subIndex, const QVariant &v) { writeBase(m_directory, index, subIndex, v); };
    for (int subIndex = 1; subIndex <= 15; ++subIndex)
        write(0x2175, subIndex, m_factoryConditioning.at(subIndex - 1));
    for (int subIndex = 1; subIndex <= 6; ++subIndex)
        write(0x8001, subIndex, qlonglong(0));
    write(0x9000, 1, qlonglong(0));
    write(0x9000, 2, qlonglong(24));
    // AUX-1 0..100 bar and AUX-2 0..10 bar, both on and confirmed.
    const std::pair<int, int> auxPorts[] = {{0x9010, 5}, {0x9011, 4}};
    for (const auto &[index, port] : auxPorts) {
        const bool first = index == 0x9010;
        write(index, 1, true);
        confirmAuxChannel(port, first ? QStringLiteral("AUX-1") : QStringLiteral("AUX-2"));
        write(index, 7, qlonglong(2));
        write(index, 3, qlonglong(1));
        write(index, 4, 0.0);
        write(index, 5, first ? 100.0 : 10.0);
        write(index, 2, first ? QStringLiteral("Tank") : QStringLiteral("Pumpe"));
        write(index, 6, QString());
    }
    for (int calc : {0x9030, 0x9031}) {
        write(calc, 1, false);
        write(calc, 2, calc == 0x9030 ? QStringLiteral("Summe") : QStringLiteral("Differenz"));
        write(calc, 3, qlonglong(1));
    }
    write(0x9040, 2, QStringLiteral("Wandler"));
    write(0x9040, 3, qlonglong(VADCEnums::SIGNAL_CONFIGURED_MINUS48_48V));
    write(0x9040, 7, qlonglong(VADCEnums::VOLTAGE));
    write(0x9040, 4, -48.0);
    write(0x9040, 5, 48.0);
    write(0x9040, 6, QString());
    // The data logger's trigger at 40 bar rising on AUX-1.
    writeLoggerBase(m_directory, QStringLiteral("AUX-1"), 40.0, QStringLiteral("LOG"));
}

void TestHeldConfiguration::deleteStoredRecordings()
{
    auto *internal = managers::InternalStorageFileManger::existingInstance();
    QVERIFY(internal);
    managers::MeasurementFileManager *list = internal->measurementFileManager();
    list->populateMeasurements();
    list->setSelectAllMeasurements(true);
    list->handleDeleteMeasurements();
    QCOMPARE(InternalRoom::filesOfKind(managers::AbstractFileManager::MeasurementFile), QStringList());
}

void TestHeldConfiguration::init()
{
    QCOMPARE(control()->measurementState(), int(MeasurementEnums::NOT_RUNNING));
    deleteStoredRecordings();
    setUpBase();
}

void TestHeldConfiguration::enter(State state)
{
    if (state == State::Idle)
        return;
    const bool waiting = state == State::Waiting;
    QVERIFY(set(0x9000, 1, qlonglong(waiting ? 1 : 0)));
    control()->measurementButtonPressed();
    QCOMPARE(control()->measurementState(),
             int(waiting ? MeasurementEnums::WAITING_FOR_TRIGGER : MeasurementEnums::RUNNING));
    // Taken by the engine: its recording holds from here, no longer the start's claim.
    QVERIFY(settles([this] {
        return engine()->isRecordingPending() && engine()->claimant() == MeasurementManager::Claimant::None;
    }));
}

void TestHeldConfiguration::leave()
{
    MeasurementSettings *c = control();
    if (c->measurementState() != MeasurementEnums::NOT_RUNNING)
        c->measurementButtonPressed(); // a recording stops to wait for its save, a wait ends
    if (c->recordingWaitsForSave())
        c->discardCurrentMeasurement();
    QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
}

void TestHeldConfiguration::cleanup()
{
    leave();
}

QStringList TestHeldConfiguration::recordingSnapshot() const
{
    QStringList out;
    for (const AbstractChannel *c : channels()->activeChannels())
        out << channelSnapshot(*c);
    GuiManager *gui = m_app->guiManager();
    out << propertiesOf(gui->analogAuxManager(), "AUX") << propertiesOf(gui->calculationChannels(), "calculationChannel");
    const VADCManager *converter = gui->vadcManager();
    out << QStringList{converter->vadcChannelNameAt(0), QString::number(converter->vadcConfiguredSignalAt(0)),
                       QString::number(converter->vadcMinRangeAt(0)), QString::number(converter->vadcMaxRangeAt(0)),
                       QString::number(converter->vadcUnitAt(0)), converter->vadcCustomUnitAt(0)}
               .join(QLatin1Char('|'));
    // The inputs' configurations as their managers keep them (what a channel made anew takes).
    const VADCChannelDataItem slot = const_cast<VADCManager *>(converter)->getVADCChannelAtIndex(0);
    out << QStringLiteral("converter %1|%2|%3|%4|%5|%6|%7|%8|%9")
               .arg(slot.channelName).arg(slot.signalInput).arg(slot.signalConfigured).arg(slot.unit)
               .arg(slot.minRange, 0, 'g', 17).arg(slot.maxRange, 0, 'g', 17).arg(int(slot.enabled))
               .arg(slot.customUnit, slot.channelDescriptor);
    for (int input = 0; input < 2; ++input) {
        const AuxChanelDataItem a = gui->analogAuxManager()->record(input);
        out << QStringLiteral("aux %1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                   .arg(a.port).arg(a.name).arg(a.inputSignalType).arg(a.unit).arg(a.minRange, 0, 'g', 17)
                   .arg(a.maxRange, 0, 'g', 17).arg(int(a.enable)).arg(int(a.IOEnable)).arg(a.customUnit).arg(a.interval);
    }
    for (int index = 0; index < 2; ++index) {
        const CalcChannelMetaData r = gui->calculationChannels()->record(index);
        QStringList inputs;
        for (int slot = 0; slot < r.inputs.size(); ++slot)
            inputs << QStringLiteral("%1:%2:%3").arg(r.inputs[slot].name, r.inputs[slot].id.toString())
                          .arg(int(slot < r.inputAssigned.size() && r.inputAssigned[slot]));
        out << QStringLiteral("calc %1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(r.name).arg(r.formulaType).arg(r.formula).arg(int(r.enable))
                   .arg(r.multiplicityFactor, 0, 'g', 17).arg(r.minRange, 0, 'g', 17).arg(r.maxRange, 0, 'g', 17)
                   .arg(inputs.join(QLatin1Char(',')));
    }
    return out;
}

QStringList TestHeldConfiguration::triggerSnapshot() const
{
    const MeasurementDataLogger *logger = control()->dataLogger();
    QStringList out = propertiesOf(logger);
    out << propertiesOf(m_app->guiManager()->unitsHandling());
    out << logger->triggerChannelId().toString() << QString::number(double(logger->triggerLevel()), 'g', 9)
        << QString::number(int(control()->activeMeasurement()))
        << QString::number(engine()->writer()->maxDurationHours());
    return out;
}

// Every writable entry of docs/maintenance.md, written in each state with a value it takes while
// idle: in the idle state it is taken; while a recording runs or the data logger waits it is
// refused where the table holds it, and then reads as before and leaves the settings files as
// they were. In those two states nothing written, taken or refused, changes what the recording
// stores of its channels or what the trigger runs by.
void TestHeldConfiguration::everyWritableEntryInEachState_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("readsBack"); // false: a clock, which reads the time that passes

    struct Case
    {
        int index;
        int subIndex;
        QVariant written;
        bool takenWhenIdle = true;
        bool readsBack = true;
    };
    std::vector<Case> cases;
    const auto n = [](qlonglong v) { return QVariant(v); };
    for (int subIndex : {1, 2, 3, 4, 5, 6, 7, 10})
        cases.push_back({0x2000, subIndex, QStringLiteral("Edge 7")});
    cases.push_back({0x2050, 1, QStringLiteral("2026-03-04 05:06"), true, false});
    cases.push_back({0x2070, 1, n(2)});
    cases.push_back({0x2071, 0, n(900)});
    cases.push_back({0x2090, 1, false});
    cases.push_back({0x2090, 2, QStringLiteral("Werkstatt")});
    cases.push_back({0x2090, 4, QStringLiteral("geheim123")});
    for (int subIndex : {3, 5})
        cases.push_back({0x2090, subIndex, false});
    for (int subIndex : {6, 7, 11})
        cases.push_back({0x2090, subIndex, n(0)});
    for (int subIndex : {8, 9})
        cases.push_back({0x2090, subIndex, QString()});
    cases.push_back({0x2090, 10, n(1000)});
    cases.push_back({0x2161, 2, false});
    cases.push_back({0x2161, 4, false});
    cases.push_back({0x2162, 2, false});
    for (int subIndex = 1; subIndex <= 18; ++subIndex)
        cases.push_back({0x2175, subIndex, n(12)});
    cases.push_back({0x3000, 1, false});
    cases.push_back({0x3000, 2, n(0)});
    cases.push_back({0x3001, 1, false});
    cases.push_back({0x3002, 1, false});
    cases.push_back({0x3002, 2, n(3), false}); // only while the display test is on
    cases.push_back({0x3004, 1, n(1000)});
    cases.push_back({0x3004, 2, n(1000)});
    for (int subIndex : {1, 2, 3, 4, 5, 6, 8})
        cases.push_back({0x4000, subIndex, QString()});
    for (const auto [index, subIndex] : {std::pair{0x4006, 1}, {0x4006, 2}, {0x4006, 3}, {0x4007, 1}, {0x4007, 2},
                                         {0x6001, 1}, {0x6006, 2}, {0x6006, 3}, {0x6007, 2}, {0x6007, 3}})
        cases.push_back({index, subIndex, false});
    for (const auto [index, subIndex] : {std::pair{0x4008, 0}, {0x6008, 0}, {0x6001, 2}, {0x6001, 3}})
        cases.push_back({index, subIndex, n(0)});
    cases.push_back({0x8000, 1, n(2)});
    cases.push_back({0x8000, 2, n(1)});
    cases.push_back({0x8000, 3, n(1)});
    cases.push_back({0x8000, 4, true});
    cases.push_back({0x8001, 1, n(3)});
    for (int subIndex = 2; subIndex <= 6; ++subIndex)
        cases.push_back({0x8001, subIndex, n(1)});
    // The language selected (any sub-index selects), where there is a list.
    cases.push_back({0x8002, 1, get(0x8002, 1), !get(0x8002, 2).toString().isEmpty()});
    cases.push_back({0x8003, 1, n(1)});
    cases.push_back({0x8003, 2, n(1)});
    cases.push_back({0x8003, 3, true});
    cases.push_back({0x8003, 4, QStringLiteral("05:06"), true, false});
    cases.push_back({0x8003, 5, QStringLiteral("2026-03-04"), true, false});
    cases.push_back({0x8004, 0, n(1)});
    cases.push_back({0x8005, 0, true});
    cases.push_back({0x8011, 1, false});
    cases.push_back({0x8011, 5, QString()});
    cases.push_back({0x9000, 1, n(1)});
    cases.push_back({0x9000, 2, n(5)});
    cases.push_back({0x9002, 1, n(5)});
    cases.push_back({0x9002, 2, n(3)});
    cases.push_back({0x9002, 3, false});
    cases.push_back({0x9002, 4, n(1)});
    cases.push_back({0x9002, 5, 50.0});
    cases.push_back({0x9002, 6, QStringLiteral("AUX-2")});
    cases.push_back({0x9002, 7, QStringLiteral("psi")});
    cases.push_back({0x9002, 8, n(1)});
    cases.push_back({0x9002, 9, true});
    cases.push_back({0x9002, 10, true});
    cases.push_back({0x9002, 11, QStringLiteral("Edge")});
    for (int aux : {0x9010, 0x9011}) {
        cases.push_back({aux, 1, false});
        cases.push_back({aux, 2, QStringLiteral("Edge")});
        cases.push_back({aux, 3, n(2)});
        cases.push_back({aux, 4, -10.0});
        cases.push_back({aux, 5, 1000.0});
        cases.push_back({aux, 6, QStringLiteral("l/h")});
        cases.push_back({aux, 7, n(3)});
    }
    for (int calc : {0x9030, 0x9031}) {
        cases.push_back({calc, 1, false});
        cases.push_back({calc, 2, QStringLiteral("Edge")});
        cases.push_back({calc, 3, n(5)});
        for (int subIndex : {4, 5, 6})
            cases.push_back({calc, subIndex, QString()}); // the input it shows: none chosen
    }
    // The first list entry is present (0x9040 and 0x9044 show it), the second is not.
    for (int converter : {0x9040, 0x9044, 0x9041}) {
        const bool present = converter != 0x9041;
        cases.push_back({converter, 2, QStringLiteral("V"), present});
        cases.push_back({converter, 3, n(VADCEnums::SIGNAL_CONFIGURED_0_20mA), present});
        cases.push_back({converter, 4, -5.0, present});
        cases.push_back({converter, 5, 50.0, present});
        cases.push_back({converter, 6, QStringLiteral("u"), present});
        cases.push_back({converter, 7, n(VADCEnums::PRESSURE), present});
    }
    for (int subIndex : {8, 9, 10, 11})
        cases.push_back({0x9080, subIndex, 0.0});
    for (int subIndex : {1, 2, 3, 6, 7})
        cases.push_back({0x9081, subIndex, n(100)});
    cases.push_back({0x9081, 4, n(8000)});
    cases.push_back({0x9081, 5, n(6000)});
    cases.push_back({0x9081, 8, true});
    cases.push_back({0x9081, 9, n(0)});
    cases.push_back({0x9081, 10, false});

    for (State state : {State::Idle, State::Recording, State::Waiting}) {
        for (const Case &c : cases) {
            const bool taken = c.takenWhenIdle && (state == State::Idle || !heldEntry(c.index, c.subIndex));
            QTest::addRow("%s: %04x/%d %s", stateName(state), c.index, c.subIndex, taken ? "taken" : "refused")
                << state << c.index << c.subIndex << c.written << taken << c.readsBack;
        }
    }
}

void TestHeldConfiguration::everyWritableEntryInEachState()
{
    QFETCH(State, state);
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, written);
    QFETCH(bool, taken);
    QFETCH(bool, readsBack);
    enter(state);
    if (QTest::currentTestFailed())
        return;
    const QVariant before = get(index, subIndex);
    const QStringList recording = recordingSnapshot();
    const QStringList trigger = triggerSnapshot();
    const QMap<QString, QByteArray> files = storedSettingsFiles(*m_root);
    const bool answered = set(index, subIndex, written);
    if (state != State::Idle) {
        QCOMPARE(recordingSnapshot(), recording);
        QCOMPARE(triggerSnapshot(), trigger);
    }
    QCOMPARE(answered, taken);
    if (!taken) {
        if (readsBack)
            QCOMPARE(get(index, subIndex).toString(), before.toString());
        QCOMPARE(storedSettingsFiles(*m_root), files);
    }
}

// The service's writes of the case, a start/stop recording with AUX-1 at 0..100 bar:
// range end and unit are refused while it runs, and the saved recording describes AUX-1 as it
// was recorded.
void TestHeldConfiguration::savedRecordingKeepsTheConfigurationItStartedWith()
{
    enter(State::Recording);
    if (QTest::currentTestFailed())
        return;
    const bool rangeTaken = set(0x9010, 5, 1000.0);
    const bool unitTaken = set(0x9010, 7, qlonglong(3));
    MeasurementSettings *c = control();
    c->measurementButtonPressed();
    QVERIFY(c->recordingWaitsForSave());
    const QString name = c->measurementName();
    c->confirmMeasurementSave();
    QTRY_VERIFY(!engine()->holdsRecording());

    MeasurementBlockReader reader;
    QCOMPARE(reader.open(MeasurementNames::kInternalFolder, name, "dwco.index", "dwco"), MeasurementBlockReader::Status::Ok);
    QStringList described;
    while (!reader.atEnd()) {
        const std::shared_ptr<wrapper::List> block = reader.next();
        if (!block || block->children.size() != 3 || value(block->children[0]) != QVariant(qlonglong(3)))
            continue;
        const auto &entries = std::static_pointer_cast<wrapper::Map>(block->children[2])->entries;
        described << QStringLiteral("%1 %2..%3 %4")
                         .arg(value(entries.at("name")).toString())
                         .arg(value(entries.at("minRange")).toDouble())
                         .arg(value(entries.at("maxRange")).toDouble())
                         .arg(value(entries.at("customUnit")).toString());
    }
    QVERIFY2(described.contains(QStringLiteral("AUX-1 0..100 bar")), qPrintable(described.join(QStringLiteral("; "))));
    QVERIFY(!rangeTaken);
    QVERIFY(!unitTaken);
    QCOMPARE(get(0x9010, 5), QVariant(100.0));
    QCOMPARE(get(0x9010, 7), QVariant(qlonglong(2)));
}

// A stopped recording waiting on the save screen is still held; once it is discarded the same
// write is taken. A row write stops at the first held entry, with nothing before it written.
void TestHeldConfiguration::heldUntilTheRecordingIsSavedOrDiscarded()
{
    enter(State::Recording);
    if (QTest::currentTestFailed())
        return;
    MeasurementSettings *c = control();
    c->measurementButtonPressed();
    QVERIFY(c->recordingWaitsForSave());
    QCOMPARE(c->measurementState(), int(MeasurementEnums::NOT_RUNNING));
    QVERIFY(!set(0x9010, 5, 1000.0));
    auto row = std::make_shared<wrapper::List>();
    for (const QVariant &v : {QVariant(true), QVariant(QStringLiteral("Edge")), QVariant(qlonglong(2))})
        row->add(node(v));
    QVERIFY(!offGuiThread([&] { return m_directory->setRow(0x9010, row); }));
    QCOMPARE(get(0x9010, 2), QVariant(QStringLiteral("Tank")));
    c->discardCurrentMeasurement();
    QTRY_VERIFY(!engine()->holdsRecording());
    QVERIFY(set(0x9010, 5, 1000.0));
    QCOMPARE(get(0x9010, 5), QVariant(1000.0));
}

// The PC's online measurement describes the channels to the PC at its start: held as well,
// until the PC ends it (its stop alone keeps the recording).
void TestHeldConfiguration::heldWhileThePcRecordsOnline()
{
    MeasurementData data;
    data.methodType = 7;
    data.storageTime = 60000000;
    data.storageInterval = 100000;
    data.useRingMemory = true;
    data.recordMinMax = true;
    QMetaObject::invokeMethod(engine(), "startMeasurement", Qt::QueuedConnection, Q_ARG(QVariant, data.toVariant()));
    QVERIFY(settles([this] { return engine()->holdsRecording(); }));
    QCOMPARE(control()->measurementState(), int(MeasurementEnums::NOT_RUNNING));
    QVERIFY(!set(0x8001, 1, qlonglong(3)));
    QMetaObject::invokeMethod(engine(), "stopMeasurement", Qt::QueuedConnection);
    QVERIFY(settles([this] { return !engine()->isMeasurementRunning(); }));
    QVERIFY(!set(0x9010, 5, 1000.0));
    QMetaObject::invokeMethod(engine(), "discardMeasurement", Qt::QueuedConnection);
    QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
    QVERIFY(set(0x9010, 5, 1000.0));
    QVERIFY(set(0x8001, 1, qlonglong(3)));
}

// The PC's online start holds the configuration before its acknowledgement leaves: with the
// engine's thread held (it cannot take the start yet), the acknowledged start refuses the
// service's writes and the screens' settings and F1, with a word to the user.
void TestHeldConfiguration::onlineStartHoldsBeforeItsAcknowledgement()
{
    qovii::test::HoldPoint busy;
    QMetaObject::invokeMethod(engine(), [&busy] { busy.holdHere(); }, Qt::QueuedConnection);
    QVERIFY(busy.waitReached());
    const bool acknowledged = pcStartsOnline();
    const QStringList recording = recordingSnapshot();
    const QStringList trigger = triggerSnapshot();
    const bool unitTaken = set(0x8001, 1, qlonglong(3));
    const bool rangeTaken = set(0x9010, 5, 1000.0);
    MeasurementSettings *c = control();
    QSignalSpy told(c, &MeasurementSettings::signalPopUpMessage);
    c->setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
    c->measurementButtonPressed();
    const int stateAfterF1 = c->measurementState();
    const QStringList recordingAfter = recordingSnapshot();
    const QStringList triggerAfter = triggerSnapshot();
    busy.release();
    QVERIFY(acknowledged);
    QVERIFY(settles([this] { return engine()->isMeasurementRunning(); }));
    pcEndsOnline();
    QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
    QVERIFY(!unitTaken);
    QVERIFY(!rangeTaken);
    QCOMPARE(recordingAfter, recording);
    QCOMPARE(triggerAfter, trigger);
    QCOMPARE(stateAfterF1, int(MeasurementEnums::NOT_RUNNING));
    QStringList messages;
    for (const QList<QVariant> &message : told)
        messages << message.at(0).toString();
    // The method refused, and F1 told why nothing started.
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.at(1).contains(QLatin1String("PC")), qPrintable(messages.join(QLatin1String("; "))));
}

// The screens' F1 taken before the PC's online start, while the engine has not yet taken it:
// the PC is refused (0xC003: no online handler), the screens' recording runs.
void TestHeldConfiguration::screensStartRefusesTheOnlineStartItRaces()
{
    qovii::test::HoldPoint busy;
    QMetaObject::invokeMethod(engine(), [&busy] { busy.holdHere(); }, Qt::QueuedConnection);
    QVERIFY(busy.waitReached());
    MeasurementSettings *c = control();
    c->measurementButtonPressed();
    const bool acknowledged = pcStartsOnline();
    busy.release();
    QVERIFY(!acknowledged);
    QCOMPARE(c->measurementState(), int(MeasurementEnums::RUNNING));
    QVERIFY(settles([this] { return engine()->isRecordingPending(); }));
    QVERIFY(!pcHandler()->onlineHandler());
}

// Many rounds of the race as a service client and the PC make it: a client writes a unit the
// recording rests on from its own thread, over and over, while the PC's start is acknowledged
// on the PC link's; no write answered after the acknowledgement is taken.
void TestHeldConfiguration::onlineStartRacedAgainstHeldWrites()
{
    constexpr int kWritesAfter = 20;
    CommandHandler *handler = pcHandler();
    for (int round = 0; round < 40; ++round) {
        std::atomic<bool> acknowledged{false};
        std::atomic<bool> stop{false};
        std::atomic<bool> clientDone{false};
        std::atomic<int> takenAfter{0};
        std::atomic<int> writesAfter{0};
        std::thread client([&] {
            qlonglong unit = 0;
            while (!stop) {
                // Read before the write is sent: a write counted here left after the answer.
                const bool afterAck = acknowledged.load();
                unit = unit == 0 ? 3 : 0;
                const bool taken = m_directory->setValue(0x8001, 1, node(QVariant(unit)));
                if (afterAck) {
                    takenAfter += taken ? 1 : 0;
                    if (++writesAfter >= kWritesAfter)
                        break;
                }
            }
            clientDone = true;
        });
        // The PC link's thread answers while this thread serves the client's calls.
        const bool started = offGuiThread([&] {
            return util::callOnOwnerThread(handler, [&] {
                const bool on = pcStartsOnlineHere();
                acknowledged = on;
                return on;
            });
        });
        if (!started)
            stop = true;
        while (!clientDone)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        client.join();
        pcEndsOnline();
        QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
        QVERIFY2(started, qPrintable(QStringLiteral("round %1: the online start was refused").arg(round)));
        QVERIFY2(takenAfter == 0, qPrintable(QStringLiteral("round %1: %2 of %3 writes after the acknowledgement taken")
                                                  .arg(round).arg(takenAfter.load()).arg(writesAfter.load())));
        QVERIFY(set(0x8001, 1, qlonglong(0)));
    }
}

// The table the held entries are read from names what a recording and its trigger rest on: the
// measurement's method and data logger, the units, every input's configuration and the
// conditioning the inputs take at once; not the clock, the display or the identity.
void TestHeldConfiguration::documentsTheEntriesARecordingRestsOn()
{
    for (const auto [index, subIndex] : {std::pair{0x9000, 1}, {0x9002, 5}, {0x9002, 11}, {0x8001, 1}, {0x9010, 5},
                                         {0x9011, 7}, {0x9030, 3}, {0x9031, 6}, {0x9040, 4}, {0x9049, 7}, {0x2175, 1},
                                         {0x2175, 15}})
        QVERIFY2(heldEntry(index, subIndex), qPrintable(QStringLiteral("%1/%2").arg(index, 0, 16).arg(subIndex)));
    for (const auto [index, subIndex] : {std::pair{0x2050, 1}, {0x8000, 1}, {0x2000, 1}, {0x2175, 16}, {0x8003, 4}})
        QVERIFY2(!heldEntry(index, subIndex), qPrintable(QStringLiteral("%1/%2").arg(index, 0, 16).arg(subIndex)));
}

// Each quantity a recording can show, on a channel of its own: AUX-1 measures it while a
// recording runs, and the service's write of that quantity's display unit (0x8001, in the order
// of docs/maintenance.md) is refused; the saved recording shows AUX-1 in the unit it showed at
// its start.
void TestHeldConfiguration::everyDisplayUnitARecordingShowsIsHeld_data()
{
    QTest::addColumn<int>("quantity"); // as 0x9010/7 takes it
    QTest::addColumn<int>("subIndex"); // of 0x8001
    QTest::newRow("pressure") << 2 << 1;
    QTest::newRow("temperature") << 3 << 2;
    QTest::newRow("flow") << 4 << 3;
    QTest::newRow("rotational speed") << 6 << 4;
    QTest::newRow("volume") << 9 << 5;
    QTest::newRow("power") << 10 << 6;
}

void TestHeldConfiguration::everyDisplayUnitARecordingShowsIsHeld()
{
    QFETCH(int, quantity);
    QFETCH(int, subIndex);
    QVERIFY(set(0x9010, 7, qlonglong(quantity)));
    const AbstractChannel *aux = channelNamed(QStringLiteral("AUX-1"));
    QVERIFY(aux);
    const QString shownAtStart = aux->unitName();
    const int quantityAtStart = aux->quantity();
    enter(State::Recording);
    if (QTest::currentTestFailed())
        return;
    // Another unit of the quantity: the second of its list.
    const bool taken = set(0x8001, subIndex, qlonglong(1));
    MeasurementSettings *c = control();
    c->measurementButtonPressed();
    QVERIFY(c->recordingWaitsForSave());
    const QString name = c->measurementName();
    c->confirmMeasurementSave();
    QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
    MeasurementBlockReader reader;
    QCOMPARE(reader.open(MeasurementNames::kInternalFolder, name, "dwco.index", "dwco"), MeasurementBlockReader::Status::Ok);
    QString stored;
    while (!reader.atEnd()) {
        const std::shared_ptr<wrapper::List> block = reader.next();
        if (!block || block->children.size() != 3 || value(block->children[0]) != QVariant(qlonglong(3)))
            continue;
        const auto &entries = std::static_pointer_cast<wrapper::Map>(block->children[2])->entries;
        if (value(entries.at("name")).toString() == QLatin1String("AUX-1"))
            stored = value(entries.at("customUnit")).toString();
    }
    QVERIFY(!shownAtStart.isEmpty());
    QCOMPARE(stored, shownAtStart);
    QVERIFY(!taken);
    // Once saved, the same write is taken and AUX-1 shows the quantity in its new unit.
    QVERIFY(set(0x8001, subIndex, qlonglong(1)));
    const AbstractChannel *after = channelNamed(QStringLiteral("AUX-1"));
    QVERIFY(after);
    QCOMPARE(after->quantity(), quantityAtStart);
    QVERIFY2(after->unitName() != shownAtStart, qPrintable(after->unitName()));
    // The internal storage keeps ten recordings: this one makes room for the next rows.
    QDir folder(platform::devicePath(MeasurementNames::kInternalFolder));
    for (const QString &file : folder.entryList({name + QStringLiteral(".*")}, QDir::Files))
        QVERIFY(folder.remove(file));
}

// The setters the screens' controls write (a property, as QML writes it, or a call), asked
// directly while a recording is held: running, the data logger waiting, a stopped recording on
// its save screen. Nothing the recording or its trigger rests on changes, and the user is told
// why. The screens' gate is not asked here: these are the controls a screen shows anyway (the
// channel views' method field, a page left open).
void TestHeldConfiguration::screensSettersRefuseWhileHeld_data()
{
    QTest::addColumn<int>("state"); // 0 running, 1 waiting, 2 on the save screen
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("member"); // a property, or "name()" for a call with one argument
    QTest::addColumn<QVariant>("written");
    struct Row
    {
        const char *object;
        const char *member;
        QVariant written;
    };
    const Row rows[] = {
        {"measurementHandling", "activeMeasurement", 1},
        {"dataLogger", "storageRate", 5},
        {"dataLogger", "storageTime", 3},
        {"dataLogger", "preTriggerTime", 1},
        {"dataLogger", "triggerEnable", false},
        {"dataLogger", "ringBuffer", true},
        {"dataLogger", "autoRepeat", true},
        {"dataLogger", "fileName", QStringLiteral("OTHER")},
        {"dataLogger", "triggerLevelText", QStringLiteral("55")},
        {"dataLogger", "triggerSlope", 1},
        {"dataLogger", "triggerUnit", QStringLiteral("MPa")},
        {"dataLogger", "setTriggerChannel()", QStringLiteral("AUX-2")},
        {"unitsHandling", "pressure", 3},
        {"unitsHandling", "temperature", 1},
        {"unitsHandling", "flow", 1},
        {"unitsHandling", "rotationalSpeed", 1},
        {"unitsHandling", "volume", 1},
        {"unitsHandling", "power", 1},
        {"analogAuxManager", "AUX1Name", QStringLiteral("Kessel")},
        {"analogAuxManager", "AUX1Unit", 3},
        {"analogAuxManager", "AUX1InputSignal", 2},
        {"analogAuxManager", "AUX1MaxRange", QStringLiteral("50")},
        {"analogAuxManager", "AUX1MinRange", QStringLiteral("10")},
        {"analogAuxManager", "AUX1CustomUnit", QStringLiteral("xy")},
        {"analogAuxManager", "AUX1Enable", false},
        {"analogAuxManager", "AUX2Enable", false},
        {"calculationChannels", "calculationChannel1Name", QStringLiteral("Neu")},
        {"calculationChannels", "calculationChannel1Formula", 2},
        {"calculationChannels", "calculationChannel1Enable", true},
        {"vadcManager", "setVADCChannelNameAtSelectedIndex()", QStringLiteral("Anders")},
        {"vadcManager", "setVADCChannelMaxRangeAtSelectedIndex()", 20.0},
        {"channelsManager", "setChannelsToNull()", QVariant()},
    };
    const char *states[] = {"running", "waiting", "save screen"};
    for (int state = 0; state < 3; ++state)
        for (const Row &row : rows)
            QTest::addRow("%s %s.%s", states[state], row.object, row.member)
                << state << QString::fromLatin1(row.object) << QString::fromLatin1(row.member) << row.written;
}

void TestHeldConfiguration::screensSettersRefuseWhileHeld()
{
    QFETCH(int, state);
    QFETCH(QString, object);
    QFETCH(QString, member);
    QFETCH(QVariant, written);
    GuiManager *gui = m_app->guiManager();
    QObject *target = object == QLatin1String("dataLogger") ? static_cast<QObject *>(control()->dataLogger())
                      : object == QLatin1String("unitsHandling") ? static_cast<QObject *>(gui->unitsHandling())
                      : object == QLatin1String("analogAuxManager") ? static_cast<QObject *>(gui->analogAuxManager())
                      : object == QLatin1String("calculationChannels") ? static_cast<QObject *>(gui->calculationChannels())
                      : object == QLatin1String("vadcManager") ? static_cast<QObject *>(gui->vadcManager())
                      : object == QLatin1String("channelsManager") ? static_cast<QObject *>(channels())
                                                               : static_cast<QObject *>(control());
    // The converter page edits the slot it shows.
    gui->vadcManager()->setSelectedVADCChannel(0);
    enter(state == 1 ? State::Waiting : State::Recording);
    if (QTest::currentTestFailed())
        return;
    if (state == 2) {
        control()->measurementButtonPressed();
        QVERIFY(control()->recordingWaitsForSave());
    }
    const QStringList recording = recordingSnapshot();
    const QStringList trigger = triggerSnapshot();
    const QMap<QString, QByteArray> files = storedSettingsFiles(*m_root);
    QSignalSpy told(control(), &MeasurementSettings::signalPopUpMessage);
    // The method field offers the other method than the one the recording runs by.
    if (member == QLatin1String("activeMeasurement"))
        written = 1 - int(control()->activeMeasurement());
    if (member == QLatin1String("setTriggerChannel()")) {
        // As the trigger page's list confirms its choice.
        const AbstractChannel *chosen = channelNamed(written.toString());
        QVERIFY(chosen);
        control()->dataLogger()->setTriggerChannel(chosen->uuid());
    } else if (member.endsWith(QLatin1String("()"))) {
        const QByteArray name = member.left(member.size() - 2).toLatin1();
        const bool called = !written.isValid() ? QMetaObject::invokeMethod(target, name.constData())
                             : written.type() == QVariant::String
                                ? QMetaObject::invokeMethod(target, name.constData(), Q_ARG(QString, written.toString()))
                                : QMetaObject::invokeMethod(target, name.constData(), Q_ARG(double, written.toDouble()));
        QVERIFY2(called, name.constData());
    } else {
        const int at = target->metaObject()->indexOfProperty(member.toLatin1().constData());
        QVERIFY2(at >= 0, qPrintable(member));
        target->metaObject()->property(at).write(target, written);
    }
    QCOMPARE(recordingSnapshot(), recording);
    QCOMPARE(triggerSnapshot(), trigger);
    QCOMPARE(storedSettingsFiles(*m_root), files);
    QVERIFY2(!told.isEmpty(), "the user is told why");
    QCOMPARE(told.first().at(0).toString(), QStringLiteral("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist"));
}

void TestHeldConfiguration::hold(int state)
{
    enter(state == 1 ? State::Waiting : State::Recording);
    if (QTest::currentTestFailed() || state != 2)
        return;
    control()->measurementButtonPressed();
    QVERIFY(control()->recordingWaitsForSave());
}

void TestHeldConfiguration::arrangeInputs()
{
    GuiManager *gui = m_app->guiManager();
    // CALC-1 = AUX-1 + AUX-2, switched on by its second input, and selected on its page with
    // the second input's slot.
    CalculationChannels *calc = gui->calculationChannels();
    QVERIFY(set(0x9030, 3, qlonglong(CalculationChannelEnums::Addition)));
    calc->setSelectedCalculationChannel(CalculationChannelEnums::ChannelCALC1);
    calc->setSelectedChannelInCalculationChannel(CalculationChannelEnums::ChannelNumber1);
    calc->assignInputChannel(channelNamed(QStringLiteral("AUX-1")));
    calc->setSelectedChannelInCalculationChannel(CalculationChannelEnums::ChannelNumber2);
    calc->assignInputChannel(channelNamed(QStringLiteral("AUX-2")));
    QVERIFY(calc->calculationChannel1Enable());
    QCOMPARE(calc->record(0).inputs.value(1).name, QStringLiteral("AUX-2"));
    // A preset of the library chosen for AUX-1, unlike AUX-1 in each of its values.
    AnalogAuxLibraryDataList *library = m_app->analogAuxLibraryDataList();
    AnalogAuxDataItem preset;
    preset.name = QStringLiteral("Vorlage");
    preset.signalInputType = 2;
    preset.physicalQuantity = 3;
    preset.minRange = 10.0;
    preset.maxRange = 60.0;
    library->addAuxChannelToList(preset);
    library->setChannelAUX1SelectedAtIndex(library->count() - 1);
    // The converter page shows the first slot.
    gui->vadcManager()->setSelectedVADCChannel(0);
    // AUX-1 measures about 1 % of its span (0..100 bar), within the zero's limit: a zero taken
    // now would give it an offset of that value. The co-processor's input (its blocks, the
    // first after a change dropped) is sought until the channel shows such a value.
    auto *aux = qobject_cast<ChannelAnalogAux *>(channelNamed(QStringLiteral("AUX-1")));
    QVERIFY(aux);
    const auto measure = [this, aux](int input) {
        for (int block = 0; block < 2; ++block) {
            std::vector<int16_t> raw(11, int16_t(input));
            raw.back() = 0; // the reference
            m_sampleTime += 1000;
            aux->processSampleBlock(m_sampleTime, 100, 0, uint16_t(2 * raw.size()), raw.data());
        }
        return aux->unzeroedValue();
    };
    int low = 0;
    int high = 32767;
    double measured = measure(high);
    for (int step = 0; step < 24 && !(measured > 0.2 && measured < 1.8); ++step) {
        const int middle = (low + high) / 2;
        measured = measure(middle);
        (measured > 0.2 ? high : low) = middle;
    }

    QVERIFY2(std::isfinite(measured) && measured != aux->zeroOffset() && std::fabs(measured) < 2.0,
             qPrintable(QStringLiteral("AUX-1 measures %1 bar, offset %2").arg(measured).arg(aux->zeroOffset())));
}

void TestHeldConfiguration::press(const QString &guard)
{
    GuiManager *gui = m_app->guiManager();
    CalculationChannels *calc = gui->calculationChannels();
    VADCManager *converter = gui->vadcManager();
    if (guard == QLatin1String("aux library preset"))
        gui->analogAuxManager()->handleLoadFromLibraryChannelOne();
    else if (guard == QLatin1String("calc off"))
        calc->setCalculationChannel1Enable(false);
    else if (guard == QLatin1String("calc factor"))
        calc->setMultiplicityFactor(QStringLiteral("2.5"));
    else if (guard == QLatin1String("calc reset"))
        calc->resetSelectedCalculationChannel();
    else if (guard == QLatin1String("calc input"))
        calc->assignInputChannel(channelNamed(QStringLiteral("AUX-1")));
    else if (guard == QLatin1String("converter signal"))
        converter->setVADCChannelConfiguredSignalTypeAtSelectedIndex(VADCEnums::SIGNAL_CONFIGURED_0_48V);
    else if (guard == QLatin1String("converter start"))
        converter->setVADCChannelMinRangeAtSelectedIndex(-10.0);
    else if (guard == QLatin1String("converter unit"))
        converter->setVADCChannelUnitAtSelectedIndex(VADCEnums::CURRENT);
    else if (guard == QLatin1String("converter custom unit"))
        converter->setVADCChannelCustomUnitAtSelectedIndex(QStringLiteral("xy"));
    else if (guard == QLatin1String("converter input"))
        converter->setVADCSignalInputAtSelectedIndex(VADCEnums::SIGNAL_INPUT_20mA);
    else if (guard == QLatin1String("converter slot start"))
        converter->setVADCMinRangeAt(0, -10.0);
    else if (guard == QLatin1String("converter slot name"))
        converter->setVADCChannelNameAt(0, QStringLiteral("Anders"));
    else if (guard == QLatin1String("logger trigger of a configuration"))
        control()->dataLogger()->applyTrigger(QStringLiteral("AUX-2"), 5.0, QStringLiteral("bar"));
    else if (guard == QLatin1String("logger trigger of a configuration on a channel not here"))
        control()->dataLogger()->applyTrigger(QStringLiteral("CAN-9"), 5.0, QStringLiteral("bar"));
    else if (guard == QLatin1String("zero"))
        channels()->setChannelsToNull();
    else
        QFAIL(qPrintable(guard));
}

// The guarded setters the program's pages and paths reach, each pressed while a recording is
// held with a value that, let through, would change what the recording rests on: the inputs
// are arranged before the hold so that it would (CALC-1 on and selected, a library preset
// unlike AUX-1 chosen, AUX-1 measuring a value a zero would take). Afterwards the recording's
// channels, the inputs' configurations as their managers keep them, the trigger and the
// settings files are as the hold found them.
void TestHeldConfiguration::guardsKeepWhatTheRecordingRestsOn_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("guard");
    const char *guards[] = {"aux library preset", "calc off", "calc factor", "calc reset", "calc input",
                            "converter signal", "converter start", "converter unit", "converter custom unit",
                            "converter input", "converter slot start", "converter slot name",
                            "logger trigger of a configuration",
                            "logger trigger of a configuration on a channel not here", "zero"};
    const char *states[] = {"running", "waiting", "save screen"};
    for (int state = 0; state < 3; ++state)
        for (const char *guard : guards)
            QTest::addRow("%s: %s", states[state], guard) << state << QString::fromLatin1(guard);
}

void TestHeldConfiguration::guardsKeepWhatTheRecordingRestsOn()
{
    QFETCH(int, state);
    QFETCH(QString, guard);
    arrangeInputs();
    if (QTest::currentTestFailed())
        return;
    const QString triggerChannel = control()->dataLogger()->triggerChannelId().toString();
    hold(state);
    if (QTest::currentTestFailed())
        return;
    const QStringList recording = recordingSnapshot();
    const QStringList trigger = triggerSnapshot();
    const QMap<QString, QByteArray> files = storedSettingsFiles(*m_root);
    QSignalSpy told(control(), &MeasurementSettings::signalPopUpMessage);
    press(guard);
    QCOMPARE(recordingSnapshot(), recording);
    QCOMPARE(triggerSnapshot(), trigger);
    QCOMPARE(storedSettingsFiles(*m_root), files);
    // What the test arranged, seen apart from the snapshots.
    const CalcChannelMetaData calc = m_app->guiManager()->calculationChannels()->record(0);
    QVERIFY(calc.enable);
    QCOMPARE(calc.formulaType, int(CalculationChannelEnums::Addition));
    QCOMPARE(calc.inputs.value(1).name, QStringLiteral("AUX-2"));
    QCOMPARE(m_app->guiManager()->analogAuxManager()->record(0).name, QStringLiteral("Tank"));
    QCOMPARE(m_app->guiManager()->vadcManager()->vadcMinRangeAt(0), -48.0);
    QCOMPARE(control()->dataLogger()->triggerChannelId().toString(), triggerChannel);
    QVERIFY2(!told.isEmpty(), "the user is told why");
    QCOMPARE(told.first().at(0).toString(), QStringLiteral("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist"));
}

// The channel edit page left open with edits not yet confirmed when a recording starts, by the
// PC's online start or by F1: its confirm changes none of the channels the recording describes,
// and once the recording is gone the same confirm takes the edits.
void TestHeldConfiguration::channelEditorConfirmedAfterTheStart_data()
{
    QTest::addColumn<bool>("pc");
    QTest::newRow("the PC's online start") << true;
    QTest::newRow("F1") << false;
}

void TestHeldConfiguration::channelEditorConfirmedAfterTheStart()
{
    QFETCH(bool, pc);
    ChannelsEditDataModel editor;
    editor.setList(channels());
    int row = -1;
    for (int r = 0; r < int(editor.rows().size()); ++r)
        row = editor.rows().at(r).name == QLatin1String("AUX-2") ? r : row;
    QVERIFY(row >= 0);
    const QUuid aux2 = editor.rows().at(row).uuid;
    const QString colour = channels()->channelByUuid(aux2)->colour();
    const QString description = channels()->channelByUuid(aux2)->description();
    const QString editedColour = colour == QLatin1String("#ff0000") ? QStringLiteral("#00ff00") : QStringLiteral("#ff0000");
    editor.setSelectedChannel(row);
    editor.setSelectedChannelColor(editedColour);
    editor.setSelectedChannelDescriptorAndPosition(QStringLiteral("Leitung"));
    editor.setData(editor.index(row), false, ChannelsEditDataModel::ActiveIORole);
    if (pc) {
        QVERIFY(pcStartsOnline());
        QVERIFY(settles([this] { return engine()->holdsRecording(); }));
    } else {
        enter(State::Recording);
        if (QTest::currentTestFailed())
            return;
    }
    const QStringList recording = recordingSnapshot();
    const QMap<QString, QByteArray> files = storedSettingsFiles(*m_root);
    QSignalSpy told(control(), &MeasurementSettings::signalPopUpMessage);
    editor.confirmChanges();
    const QStringList after = recordingSnapshot();
    const QMap<QString, QByteArray> filesAfter = storedSettingsFiles(*m_root);
    const AbstractChannel *held = channels()->channelByUuid(aux2);
    const QString colourHeld = held ? held->colour() : QString();
    const QString descriptionHeld = held ? held->description() : QString();
    const bool ioHeld = held && held->isIoEnabled();
    if (pc) {
        pcEndsOnline();
        QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
    } else {
        leave();
    }
    QCOMPARE(colourHeld, colour);
    QCOMPARE(descriptionHeld, description);
    QVERIFY(ioHeld);
    QCOMPARE(after, recording);
    QCOMPARE(filesAfter, files);
    QVERIFY2(!told.isEmpty(), "the user is told why");
    // Let go, the edits kept on the open page are taken.
    editor.confirmChanges();
    const AbstractChannel *taken = channels()->channelByUuid(aux2);
    QVERIFY(taken);
    QCOMPARE(taken->colour(), editedColour);
    QCOMPARE(taken->description(), QStringLiteral("Leitung"));
    QVERIFY(!taken->isIoEnabled());
    // The channel back as the other cases find it.
    std::vector<ChannelInfo> rows;
    channels()->channelInfos(rows);
    for (ChannelInfo &info : rows) {
        if (info.uuid == aux2) {
            info.color = colour;
            info.description = description;
            info.activeIO = true;
        }
    }
    channels()->applyChannelEdits(rows);
    QCOMPARE(channels()->channelByUuid(aux2)->colour(), colour);
}

// A stopped recording on the save screen is saved as it was recorded: the service's writes of
// its range, unit and the display unit are refused there, and its channel blocks are byte for
// byte those of the same recording saved without them.
void TestHeldConfiguration::savedFromTheSaveScreenAsWithoutTheWrites()
{
    MeasurementSettings *c = control();
    const auto recordAndSave = [this, c](const QString &name, bool write) {
        enter(State::Recording);
        c->measurementButtonPressed();
        QVERIFY(c->recordingWaitsForSave());
        if (write) {
            QVERIFY(!set(0x9010, 5, 20.0));
            QVERIFY(!set(0x9010, 7, qlonglong(3)));
            QVERIFY(!set(0x8001, 1, qlonglong(3)));
        }
        c->setMeasurementName(name);
        QCOMPARE(c->measurementName(), name);
        c->confirmMeasurementSave();
        QVERIFY(settles([this] { return !engine()->holdsRecording(); }));
    };
    const QString plain = QStringLiteral("HELD_PLAIN");
    const QString written = QStringLiteral("HELD_WRITTEN");
    recordAndSave(plain, false);
    if (QTest::currentTestFailed())
        return;
    recordAndSave(written, true);
    if (QTest::currentTestFailed())
        return;
    const QString folder = platform::devicePath(MeasurementNames::kInternalFolder);
    const QList<QByteArray> expected = channelBlocks(folder, plain);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(channelBlocks(folder, written), expected);
    QCOMPARE(get(0x9010, 5), QVariant(100.0));
}

// The trigger level a saved recording names in its header's parameters; NaN when it names none.
double storedTriggerLevel(const QString &dataPath)
{
    const QFileInfo file(dataPath);
    MeasurementBlockReader reader;
    if (reader.open(file.path(), file.completeBaseName(), "dwco.index", "dwco") != MeasurementBlockReader::Status::Ok)
        return qQNaN();
    while (!reader.atEnd()) {
        const std::shared_ptr<wrapper::List> block = reader.next();
        if (!block || block->children.size() < 2 || value(block->children[0]) != QVariant(qlonglong(2)))
            continue;
        const auto &header = std::static_pointer_cast<wrapper::Map>(block->children[1])->entries;
        const auto parameters = header.find("parameters");
        if (parameters == header.end())
            return qQNaN();
        const auto &entries = std::static_pointer_cast<wrapper::Map>(parameters->second)->entries;
        const auto level = entries.find("triggerChannelLevel");
        return level == entries.end() ? qQNaN() : value(level->second).toDouble();
    }
    return qQNaN();
}

// One start of an automatic-repeat series is one configuration until the series ends. A write
// that comes while the engine has saved one recording and the control has not yet started the
// next (the service's thread writes as the engine lets go of the recording) is refused as while
// one runs: the next recording waits for, and stores, the level the series was started with.
void TestHeldConfiguration::heldBetweenTheRecordingsOfASeries()
{
    QVERIFY(set(0x9002, 10, true)); // automatic repeat; the trigger is on
    enter(State::Waiting);
    if (QTest::currentTestFailed())
        return;
    MeasurementSettings *c = control();
    const QStringList trigger = triggerSnapshot();
    const QStringList recording = recordingSnapshot();
    QueuedSpy saved(engine(), &MeasurementManager::populateInternalStorage);
    c->measurementStartedByTrigger();
    std::atomic<int> answers{0};
    std::atomic<bool> takenInTheGap{false};
    std::atomic<bool> onlineRefused{false};
    std::atomic<bool> gapSeen{false};
    qovii::test::HoldPoint gapHold;
    MeasurementManager *recorder = engine();
    const QMetaObject::Connection gap = connect(
        recorder, &MeasurementManager::recordingHeldChanged, recorder,
        [&, recorder] {
            // The engine let go of the saved recording (not a start's claim given back).
            if (recorder->holdsTakenRecording() || answers.fetch_add(1) != 0)
                return;
            // On the engine's thread, the save done and the next start not yet asked for.
            takenInTheGap = m_directory->setValue(0x9002, 5, node(45.5));
            gapSeen = true;
            // Held here while the PC asks for its online start: the gap stays open for it.
            gapHold.holdHere();
        },
        Qt::DirectConnection);
    // Whatever ends this function, the hook goes and the engine's thread is let go: a hook left
    // behind would hold the next test's start on a hold point that no longer exists.
    struct HookEnd {
        QMetaObject::Connection connection;
        qovii::test::HoldPoint &hold;
        ~HookEnd()
        {
            QObject::disconnect(connection);
            hold.release();
        }
    } hookEnd{gap, gapHold};
    // The storage time is reached: saved by itself, and the series goes on.
    c->stopMaxTimeElapsed();
    QVERIFY(settles([&] { return gapSeen.load(); }));
    // The PC's online start, telegram 1, in the gap. Asked on a thread of its own: the engine's
    // thread is held inside its save, and a PC link that waited for the engine would wait there
    // until the hold is let go (then the start comes after the gap: still refused).
    std::atomic<bool> pcAnswered{false};
    pcHandler(); // made on this thread, its owner
    std::thread pc([&] {
        onlineRefused = !pcStartsOnlineHere();
        pcAnswered = true;
    });
    // Answered at once while the gap holds; a PC link that waits on the engine is let go after
    // a while, so that the test ends and says so.
    const QDeadlineTimer patience(20000);
    while (!pcAnswered && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool answeredInTheGap = pcAnswered;
    gapHold.release();
    while (!pcAnswered)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pc.join();
    QVERIFY(settles([&] { return c->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER; }));
    disconnect(gap);
    // The second recording of the series, saved by itself as well: both store the first level.
    c->measurementStartedByTrigger();
    c->stopMaxTimeElapsed();
    QVERIFY(settles([&] { return saved.count() == 2 && c->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER; }));
    QList<double> levels;
    for (const QList<QVariant> &path : saved)
        levels << storedTriggerLevel(path.at(0).toString());
    QCOMPARE(levels, (QList<double>{40.0, 40.0}));
    QVERIFY(!takenInTheGap);
    QVERIFY(answeredInTheGap);
    QVERIFY(onlineRefused);
    QCOMPARE(get(0x9002, 5), QVariant(40.0));
    QCOMPARE(triggerSnapshot(), trigger);
    QCOMPARE(recordingSnapshot(), recording);
}

void TestHeldConfiguration::firmwareUpdateWaitsForTheRecording_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("stopped"); // then waiting on the save screen
    QTest::newRow("recording running") << State::Recording << false;
    QTest::newRow("data logger waiting") << State::Waiting << false;
    QTest::newRow("stopped, not yet saved") << State::Recording << true;
}

// An update ends with a restart: neither the firmware screen's F4 nor the service's requests
// start one while a recording is held, whatever the battery.
void TestHeldConfiguration::firmwareUpdateWaitsForTheRecording()
{
    QFETCH(State, state);
    QFETCH(bool, stopped);
    const QString folder = QString::fromLatin1(managers::UpdateManager::kUpdateFolder);
    QVERIFY(m_root->writeFile(folder + "firmware_qov_v25.22.00.tar.gz", "archive"));
    QVERIFY(m_root->writeFile(folder + "firmware_qov_v25.22.00.sig", "signature"));
    managers::UpdateManager *update = m_app->updateManager();
    QVERIFY(update);
    update->findNewestFirmwareFile(folder);
    QVERIFY(update->updateFound());
    enter(state);
    if (stopped) {
        control()->measurementButtonPressed();
        QVERIFY(control()->recordingWaitsForSave());
    }
    QSignalSpy popUp(update, &managers::UpdateManager::signalPopUpMessage);
    QSignalSpy started(update, &managers::UpdateManager::disablePowerButtonOnProgressSignal);
    update->checkBatery();
    update->setStartUpdateObjectDirectoryUSBOption(true);
    update->setStartUpdateObjectDirectoryInternalOption(true);
    QCOMPARE(popUp.count(), 3);
    for (const QList<QVariant> &message : popUp)
        QCOMPARE(message.at(0).toString(),
                 QStringLiteral("Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist"));
    QCOMPARE(started.count(), 0);
    QVERIFY(!update->updateProcessFlag());
    QCOMPARE(get(0x2161, 4), QVariant(false));
    update->setUpdateFound(false);
}

// The level of the trigger on AUX-1 (0 ... 200 bar) typed on its page or written by the service,
// then the display unit of pressure changed in turn (0x8001/1: 0 bar, 2 kPa, 3 psi): the service
// reads, the saved recording stores and its preview shows the number the page shows, read from
// the page's text with its decimal comma, and a level typed is stored as it was typed.
void TestHeldConfiguration::storedLevelIsTheLevelThePageShows_data()
{
    QTest::addColumn<QList<int>>("units"); // the first while the level is given
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byService");
    QTest::addColumn<QString>("shown"); // on the page at the end
    QTest::newRow("typed in psi") << QList<int>{3} << "1790,59" << false << "1790,59";
    QTest::newRow("written in psi") << QList<int>{3} << "1790,59" << true << "1790,59";
    QTest::newRow("typed in bar, then psi") << QList<int>{0, 3} << "12,3457" << false << "179,059";
    QTest::newRow("typed in bar, then psi, then kPa") << QList<int>{0, 3, 2} << "0,123457" << false << "12,3457";
    QTest::newRow("written in bar, then psi, then kPa") << QList<int>{0, 3, 2} << "0,123457" << true << "12,3457";
}

void TestHeldConfiguration::storedLevelIsTheLevelThePageShows()
{
    QFETCH(QList<int>, units);
    QFETCH(QString, typed);
    QFETCH(bool, byService);
    QFETCH(QString, shown);
    const auto number = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    QVERIFY(set(0x9010, 5, 200.0));
    QVERIFY(set(0x8001, 1, qlonglong(units.first())));
    MeasurementDataLogger *logger = control()->dataLogger();
    if (byService)
        QVERIFY(set(0x9002, 5, number(typed)));
    else
        logger->setTriggerLevelText(typed);
    for (int i = 1; i < units.size(); ++i)
        QVERIFY(set(0x8001, 1, qlonglong(units.at(i))));
    QCOMPARE(logger->triggerLevelText(), shown);
    const double onThePage = number(logger->triggerLevelText());
    QCOMPARE(get(0x9002, 5), QVariant(onThePage));

    QueuedSpy saved(engine(), &MeasurementManager::populateInternalStorage);
    enter(State::Waiting);
    if (QTest::currentTestFailed())
        return;
    MeasurementSettings *c = control();
    c->measurementStartedByTrigger();
    c->measurementButtonPressed();
    QVERIFY(c->recordingWaitsForSave());
    c->confirmMeasurementSave();
    QVERIFY(settles([&] { return saved.count() == 1 && !engine()->holdsRecording(); }));
    const QFileInfo file(saved.first().at(0).toString());
    QCOMPARE(storedTriggerLevel(file.filePath()), onThePage);
    MeasurementLoadPreview *preview = m_app->guiManager()->measurementLoadPreview();
    QVERIFY(preview->openMeasurementPreview(file.path(), file.completeBaseName()));
    const QStringList previewed = preview->measurementTriggerChannelLevel().split(QLatin1Char(' '));
    QCOMPARE(previewed.size(), 2);
    QCOMPARE(number(previewed.first()), onThePage);
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestHeldConfiguration test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_heldconfiguration.moc"
