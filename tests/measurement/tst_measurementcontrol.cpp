// The measurement control and the engine together: the start/stop key, the measurement-state
// messages to the co-processor, names, saving, refusals and the forced save.
#include "../inputs/CalcRig.h"
#include "OtherThread.h"
#include "RecorderFixtures.h"
#include "TestDeviceRoot.h"

#include "Util/Common/OwnerThread.h"
#include "Util/Common/TimeUtils.h"
#include "Util/Common/ValueUtils.h"

#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelCalculation.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"
#include "channels/UnitManager.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementCsvFile.h"
#include "measurement/MeasurementDataLoggerTriggerDataModel.h"
#include "measurement/MeasurementLoadPreview.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSettings.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UsbManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

const QString kDir = MeasurementNames::kInternalFolder;

struct Frames
{
    QStringList sent; // payload values of the measurement-state messages
    MeasurementSettings::FrameSink sink()
    {
        return [this](int id, const QByteArray &payload) {
            sent << QStringLiteral("%1:%2").arg(id).arg(QString::fromLatin1(payload.toHex()));
        };
    }
};

const QString kRecording = QStringLiteral("6:0400");
const QString kEnded = QStringLiteral("6:0200");

// Control and engine on one thread; their queued signals run in QTRY loops.
struct ControlRig
{
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-1")};
    MeasurementSettings control;
    MeasurementManager engine;
    Frames frames;
    QDateTime clock = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    ControlRig()
    {
        channels.appendChannel(&ina);
        control.setFrameSink(frames.sink());
        control.setClock([this] { return clock; });
        engine.setMeasurementSettings(&control);
        engine.setChannelsManager(&channels);
        engine.initialize();
    }
};

int state(const MeasurementSettings &c) { return c.measurementState(); }

// The rig's data logger for 10 s at the given rate, waiting for INA-1 to cross 1.
MeasurementDataLogger *loggerOnIna(ControlRig &rig, MeasurementEnums::StorageRate rate)
{
    rig.control.setChannelsManager(&rig.channels);
    rig.control.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
    MeasurementDataLogger *logger = rig.control.dataLogger();
    logger->setStorageRate(rate);
    logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
    logger->setTriggerEnable(true);
    logger->setTriggerChannel(rig.ina.uuid());
    logger->setTriggerLevelText(QStringLiteral("1"));
    return logger;
}

// How a triggered recording under test ends.
enum Ending { ByItself, SeriesGoesOn, RingStoppedByKey, PowerOff };

// What clears the data logger's trigger, and the state the recording is in then.
enum ClearedBy { Unplugged, InputsLost, InputSwitchedOff, SwitchedOffInSettings, WithoutValue };
enum Phase { Idle, Waiting, SeriesWaitsForItsNext, Recording, TriggerOnItsWay };

// The header of the recording saved as name in the internal folder; null when its family
// cannot be read.
std::shared_ptr<wrapper::Map> savedHeader(const TestDeviceRoot &root, const QString &name)
{
    namespace rf = recorderfixtures;
    const rf::Decoded saved = rf::decodeFamily(root, kDir, name);
    std::shared_ptr<wrapper::Map> header;
    for (const auto &block : saved.data) {
        if (saved.ok && rf::intAt(block, 0) == MeasurementDataFile::BLOCK_HEADER)
            header = rf::mapAt(block, 1);
    }
    return header;
}

// The control alone on a channel list of two INA channels.
struct LoggerRig
{
    managers::ChannelsManager channels;
    RecorderTestChannel ina{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-1")};
    RecorderTestChannel two{AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS,
                            1000, QStringLiteral("INA-2")};
    MeasurementSettings c;
    Frames frames;
    LoggerRig()
    {
        channels.appendChannel(&ina);
        channels.appendChannel(&two);
        c.setFrameSink(frames.sink());
        c.setChannelsManager(&channels);
    }
};

// The data logger of c at 10 ms for 10 s, with the trigger on channel.
MeasurementDataLogger *triggerOn(MeasurementSettings &c, const QUuid &channel)
{
    c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
    MeasurementDataLogger *logger = c.dataLogger();
    logger->setStorageRate(MeasurementEnums::STORAGE_RATE_10ms);
    logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
    logger->setTriggerEnable(true);
    logger->setTriggerChannel(channel);
    return logger;
}

// The control on a real sensor layer with CALC-1 = INA-4 + INA-3, wired as the application
// wires them; the data logger armed on the named channel at 150 bar.
struct CalcTriggerRig
{
    CalcRig rig;
    MeasurementSettings c;
    Frames frames;
    AbstractChannel *four = nullptr;
    AbstractChannel *three = nullptr;
    AbstractChannel *calc = nullptr;
    CalcTriggerRig()
    {
        c.setFrameSink(frames.sink());
        rig.wireControl(c);
        QObject::connect(rig.list(), &managers::ChannelsManager::channelIOChanged, &rig.calc, &CalculationChannels::checkChannelIOChanged);
        four = rig.input(QStringLiteral("INA-4"), QStringLiteral("pressure"), 0, 400);
        three = rig.input(QStringLiteral("INA-3"), QStringLiteral("pressure"), 0, 400);
        rig.calc.setCalculationChannel1Formula(CalculationChannelEnums::Addition);
        rig.assign(0, 0, four);
        rig.assign(0, 1, three);
        calc = rig.calcChannel(0);
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        c.dataLogger()->setTriggerEnable(true);
    }
    bool arm(const QString &channel)
    {
        MeasurementDataLogger *logger = c.dataLogger();
        if (!logger->setTriggerChannelByName(channel))
            return false;
        logger->setTriggerLevelText(QStringLiteral("150"));
        return logger->triggerLevel() == 150.0f;
    }
};

} // namespace

class TestMeasurementControl : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        delete managers::PersistentSettings::existingInstance();
        delete managers::DeviceInformationHandle::existingInstance();
        QVERIFY(m_root->installData("PersistentSettings.json",
                                    "/mnt/mntuser/config/PersistentSettings.json"));
        managers::DeviceInformationHandle::getInstance();
        managers::PersistentSettings::getInstance()->init();
        managers::UsbManager::getInstance();
        managers::InternalStorageFileManger::getInstance();
    }
    void cleanup()
    {
        for (int q = 0; q <= VADCEnums::MAX; ++q)
            UnitManager::setGlobalUnit(q, 0);
        delete managers::UsbManager::existingInstance();
        delete managers::InternalStorageFileManger::existingInstance();
        m_root.reset();
    }

    void timeTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("measurement");
        QTest::newRow("125 s") << 125 << "000:02:05" << "00:00:02:05";
        QTest::newRow("100 h") << 360000 << "100:00:00" << "04:04:00:00";
        QTest::newRow("a day, an hour, a minute, a second") << 90061 << "025:01:01" << "01:01:01:01";
        QTest::newRow("zero") << 0 << "000:00:00" << "00:00:00:00";
    }
    void timeTexts()
    {
        QFETCH(int, seconds);
        QFETCH(QString, recording);
        QFETCH(QString, measurement);
        MeasurementSettings c;
        QSignalSpy changed(&c, &MeasurementSettings::recordingTimeChanged);
        c.updateRecordingTime(seconds);
        QCOMPARE(c.recordingTime(), recording);
        QCOMPARE(c.measurementTime(), measurement);
        QCOMPARE(changed.size(), 1);
    }

    void compressionRateKeepsItsLargest()
    {
        MeasurementSettings c;
        QSignalSpy changed(&c, &MeasurementSettings::compressionRateChanged);
        QCOMPARE(c.compressionRate(), QStringLiteral("1"));
        c.compressionRateUpdated(3);
        c.compressionRateUpdated(2);
        QCOMPARE(c.compressionRate(), QStringLiteral("8"));
        QCOMPARE(changed.size(), 1);
    }

    void activeMeasurementWritesOnlyChanges()
    {
        MeasurementSettings c;
        QSignalSpy changed(&c, &MeasurementSettings::activeMeasurementChanged);
        c.setActiveMeasurement(c.activeMeasurement());
        QCOMPARE(changed.size(), 0);
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(managers::PersistentSettings::getInstance()->MeasurementMethod_Type(), 1);
    }

    void namesThatCannotBeFileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "Pump_07-a b" << true;
        QTest::newRow("twenty characters") << QString(20, 'x') << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("twenty-one characters") << QString(21, 'x') << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("newline") << "a\nb" << false;
        for (const char *c : {">", "<", "|", ":", "&", "\"", "*", "?"})
            QTest::newRow(c) << QString("a%1b").arg(c) << false;
    }
    void namesThatCannotBeFileNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        MeasurementSettings c;
        c.setMeasurementName(QStringLiteral("KEEP"));
        QSignalSpy changed(&c, &MeasurementSettings::measurementNameChanged);
        c.setMeasurementName(name);
        QCOMPARE(c.measurementName(), taken ? name : QStringLiteral("KEEP"));
        QCOMPARE(changed.size(), 1); // the screen shows what is stored either way
    }

    void commentsBeyondTheSaveScreenAreRefused_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << QString::fromUtf8("Prüfung: Pumpe 3 / Öl") << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("eighty characters") << QString(80, 'x') << true;
        QTest::newRow("eighty-one characters") << QString(81, 'x') << false;
        QTest::newRow("newline") << "a\nb" << false;
    }
    void commentsBeyondTheSaveScreenAreRefused()
    {
        QFETCH(QString, comment);
        QFETCH(bool, taken);
        MeasurementSettings c;
        c.setMeasurementComment(QStringLiteral("KEEP"));
        QSignalSpy changed(&c, &MeasurementSettings::measurementCommentChanged);
        c.setMeasurementComment(comment);
        QCOMPARE(c.measurementComment(), taken ? comment : QStringLiteral("KEEP"));
        QCOMPARE(changed.size(), 1);
    }

    void recommendedNames_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("name");
        QTest::newRow("start/stop") << int(MeasurementEnums::STARTSTOP_MEASUREMENT) << "REC_240305_140709";
        QTest::newRow("data logger") << int(MeasurementEnums::DATALOGGER_MEASUREMENT) << "LOG_240305_140709";
        QTest::newRow("unknown") << int(MeasurementEnums::MEASUREMENT_UNKNOWN) << "";
    }
    void recommendedNames()
    {
        QFETCH(int, method);
        QFETCH(QString, name);
        MeasurementSettings c;
        c.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        c.setActiveMeasurement(MeasurementEnums::MeasurementType(method));
        QSignalSpy info(&c, &MeasurementSettings::signalInfoLineMeasurementNameRecomandation);
        c.setMeasurementNameRecomandation();
        QCOMPARE(c.measurementName(), name);
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.first().at(0).toString(), name);
    }

    void startStopAndConfirmThreeTimes()
    {
        ControlRig rig;
        QSignalSpy internal(&rig.engine, &MeasurementManager::populateInternalStorage);
        QSignalSpy popUps(&rig.engine, &MeasurementManager::signalPopUpMessage);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            rig.control.measurementButtonPressed();
            QCOMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
            QCOMPARE(rig.control.measurementName(), QStringLiteral("REC_240305_140709"));
            QTRY_VERIFY(rig.engine.isMeasurementRunning());
            rig.ina.push(uint64_t(rig.engine.writer()->referenceStart()), std::vector<int16_t>{1, 2, 3});
            rig.control.measurementButtonPressed();
            QCOMPARE(state(rig.control), int(MeasurementEnums::NOT_RUNNING));
            QTRY_VERIFY(!rig.engine.isMeasurementRunning());
            rig.control.setMeasurementName(QStringLiteral("NAME"));
            rig.control.setMeasurementComment(QStringLiteral("pump test"));
            QVERIFY(rig.control.checkMeasurementPosbile());
            rig.control.confirmMeasurementSave();
            QCOMPARE(rig.control.measurementName(), QString());
            QTRY_COMPARE(internal.size(), i + 1);
            QTRY_COMPARE(rig.frames.sent.size(), 2 * (i + 1));
            names << internal.last().at(0).toString();
        }
        // Announced under the path the files lie at (in the device root).
        QCOMPARE(names, (QStringList{m_root->path(kDir + "/NAME.dwco"), m_root->path(kDir + "/NAME(1).dwco"),
                                     m_root->path(kDir + "/NAME(2).dwco")}));
        for (const QString &n : names) {
            for (const char *ext : {"", ".preview", ".index", ".preview.index"})
                QVERIFY2(QFile::exists(n + ext), qPrintable(n + ext));
        }
        QCOMPARE(popUps.size(), 3);
        QCOMPARE(popUps.first().at(0).toString(), QStringLiteral("Messung gespeichert"));
        QCOMPARE(popUps.first().at(1).value<managers::MessageType>(), managers::Information);
        QCOMPARE(popUps.first().at(3).value<managers::ModuleListCode>(), managers::ModuleStorage);
        QCOMPARE(popUps.first().at(4).toInt(), 5);
        // Recording on each start; nothing at a stop; the end after each save.
        QTRY_COMPARE(rig.frames.sent, (QStringList{kRecording, kEnded, kRecording, kEnded, kRecording, kEnded}));
    }

    // The engine lets go of the recording before it announces the save: a setting the user
    // changes once "Messung gespeichert" shows, or once the list shows the saved recording, is
    // not refused. From the save screen and at a power-off.
    void saveIsAnnouncedOnceTheRecordingIsLetGo_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("save screen") << false;
        QTest::newRow("power-off") << true;
    }
    void saveIsAnnouncedOnceTheRecordingIsLetGo()
    {
        QFETCH(bool, forced);
        ControlRig rig;
        QStringList announced;
        QStringList heldAt;
        const auto note = [&rig, &announced, &heldAt](const QString &what) {
            announced << what;
            if (rig.engine.holdsRecording())
                heldAt << what;
        };
        QObject listening; // goes before note
        connect(&rig.engine, &MeasurementManager::populateInternalStorage, &listening, [&note] { note("listed"); },
                Qt::DirectConnection);
        connect(&rig.engine, &MeasurementManager::signalPopUpMessage, &listening,
                [&note](const QString &message) { note(message); }, Qt::DirectConnection);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        rig.ina.push(uint64_t(rig.engine.writer()->referenceStart()), std::vector<int16_t>{1, 2, 3});
        if (forced) {
            QVERIFY(rig.engine.forceSaveMeasurement());
        } else {
            rig.control.measurementButtonPressed();
            QVERIFY(rig.control.recordingWaitsForSave());
            rig.control.setMeasurementName(QStringLiteral("NAME"));
            rig.control.confirmMeasurementSave();
            QTRY_COMPARE(announced.size(), 2);
        }
        QCOMPARE(announced, (QStringList{"listed", "Messung gespeichert"}));
        QCOMPARE(heldAt, QStringList());
        QVERIFY(!rig.engine.isRecordingPending());
    }

    void saveToTheStickIsAnnouncedThere()
    {
        ControlRig rig;
        managers::UsbManager::existingInstance()->setUsbConnected(true);
        QSignalSpy usb(&rig.engine, &MeasurementManager::populateUsbStorage);
        QSignalSpy internal(&rig.engine, &MeasurementManager::populateInternalStorage);
        QSignalSpy popUps(&rig.engine, &MeasurementManager::signalPopUpMessage);
        rig.control.measurementButtonPressed();
        rig.control.measurementButtonPressed();
        rig.control.confirmMeasurementSave();
        QTRY_COMPARE(usb.size(), 1);
        QCOMPARE(usb.first().at(0).toString(),
                 m_root->path(MeasurementNames::kUsbFolder + QStringLiteral("/REC_240305_140709.dwco")));
        QVERIFY(QFile::exists(m_root->path(MeasurementNames::kUsbFolder + "/REC_240305_140709.dwco.index")));
        QCOMPARE(internal.size(), 0);
        QCOMPARE(popUps.size(), 0);
    }

    // The stick keeps one file for names differing in letter case (its stand-in folder here does
    // not): a save of a stored name in other case is numbered, and both are listed.
    void saveOnTheStickNumbersANameInOtherLetterCase()
    {
        ControlRig rig;
        managers::UsbManager::existingInstance()->setUsbConnected(true);
        QVERIFY(m_root->writeFile(MeasurementNames::kUsbFolder + "/REC_240305_140709.dwco", "the stick's"));
        QSignalSpy usb(&rig.engine, &MeasurementManager::populateUsbStorage);
        rig.control.measurementButtonPressed();
        rig.control.measurementButtonPressed();
        rig.control.setMeasurementName(QStringLiteral("rec_240305_140709"));
        rig.control.confirmMeasurementSave();
        QTRY_COMPARE(usb.size(), 1);
        QCOMPARE(usb.first().at(0).toString(),
                 m_root->path(MeasurementNames::kUsbFolder + QStringLiteral("/rec_240305_140709(1).dwco")));
        QCOMPARE(m_root->readFile(MeasurementNames::kUsbFolder + "/REC_240305_140709.dwco"), QByteArray("the stick's"));
    }

    // A saved recording reaches the internal list as the program wires it: size, date and
    // method read from its files at once, and a delete from the screen or the PC removes
    // exactly its four files, without a restart in between.
    void savedRecordingIsListedAndDeletedAtOnce_data()
    {
        QTest::addColumn<bool>("fromPc");
        QTest::newRow("screen") << false;
        QTest::newRow("PC") << true;
    }
    void savedRecordingIsListedAndDeletedAtOnce()
    {
        QFETCH(bool, fromPc);
        ControlRig rig;
        auto *storage = managers::InternalStorageFileManger::existingInstance();
        connect(&rig.engine, &MeasurementManager::populateInternalStorage, storage,
                &managers::InternalStorageFileManger::addNewMeasurement);
        QVERIFY(m_root->writeFile(kDir + "/OTHER.dwco.preview", "kept"));
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        rig.ina.push(uint64_t(rig.engine.writer()->referenceStart()), std::vector<int16_t>{1, 2, 3});
        rig.control.measurementButtonPressed();
        rig.control.setMeasurementName(QStringLiteral("PUMP"));
        rig.control.confirmMeasurementSave();
        QTRY_COMPARE(storage->getNumberOfMeasurements(), 1);

        const managers::Measurement *entry = storage->getMeasurementAtIndex(0);
        const QFileInfo data(m_root->path(kDir + "/PUMP.dwco"));
        QVERIFY(data.size() > 0);
        QCOMPARE(entry->getMeasurementSizeBytes(), qulonglong(data.size()));
        QCOMPARE(entry->getMeasurementDate(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(entry->getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
        const auto listing = storage->getMeasurementListing();
        QCOMPARE(listing.size(), 1);
        QCOMPARE(listing.first().name, QStringLiteral("PUMP.dwco"));
        QCOMPARE(listing.first().size, entry->getMeasurementSize());
        QCOMPARE(listing.first().method, QStringLiteral("Start/Stop"));

        if (fromPc)
            QVERIFY(storage->lumitabRequestDeleteFile(managers::AbstractFileManager::MeasurementFile,
                                                      QStringLiteral("PUMP.dwco"), QString()));
        else
            QVERIFY(storage->measurementFileManager()->deleteMeasurementAtIndex(0));
        QCOMPARE(storage->getNumberOfMeasurements(), 0);
        QCOMPARE(QDir(m_root->path(kDir)).entryList(QDir::Files), QStringList{"OTHER.dwco.preview"});
    }

    void tenInternalMeasurementsWithoutStick()
    {
        MeasurementSettings c;
        auto *internal = managers::InternalStorageFileManger::existingInstance();
        for (int i = 0; i < 9; ++i)
            internal->addNewMeasurement(kDir + QStringLiteral("/M%1.dwco").arg(i));
        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        QVERIFY(c.checkMeasurementPosbile());
        internal->addNewMeasurement(kDir + QStringLiteral("/M9.dwco"));
        QVERIFY(!c.checkMeasurementPosbile());
        QCOMPARE(popUps.size(), 1);
        QCOMPARE(popUps.first().at(0).toString(),
                 QStringLiteral("max. Anzahl Messung auf internem Speicher überschritten"));
        QCOMPARE(popUps.first().at(1).value<managers::MessageType>(), managers::Warning);
        QCOMPARE(popUps.first().at(4).toInt(), 3);
        managers::UsbManager::existingInstance()->setUsbConnected(true);
        QVERIFY(c.checkMeasurementPosbile());
    }

    void startWhileARecordingWaitsIsRefused()
    {
        ControlRig rig;
        QSignalSpy popUps(&rig.control, &MeasurementSettings::signalPopUpMessage);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(!rig.engine.isMeasurementRunning());
        QVERIFY(rig.engine.isRecordingPending());
        const QUuid id = rig.engine.writer()->measurementId();
        // The user leaves the save screen and presses the key again.
        rig.control.measurementButtonPressed();
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::NOT_RUNNING));
        QTRY_COMPARE(popUps.size(), 1);
        QCOMPARE(popUps.first().at(1).value<managers::MessageType>(), managers::Error);
        QCOMPARE(rig.frames.sent, (QStringList{kRecording, kRecording, kEnded}));
        QCOMPARE(rig.engine.writer()->measurementId(), id);
        // The waiting recording is still there to be saved.
        rig.control.setMeasurementName(QStringLiteral("LATER"));
        rig.control.confirmMeasurementSave();
        QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/LATER.dwco.preview.index")));
    }

    // The start/stop key on the data logger: the record it builds, and the configurations it
    // refuses before the co-processor hears of a recording.
    void dataLoggerStartChecksItsConfiguration_data()
    {
        QTest::addColumn<bool>("trigger");
        // 0 none, 1 the enabled INA, 2 a channel disabled for input, 3 the enabled INA in error
        // (no value), 4 the enabled INA gone from the list without a word
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("state");   // after the key; NOT_RUNNING: refused
        QTest::addColumn<QString>("refusal");
        const int waiting = MeasurementEnums::WAITING_FOR_TRIGGER;
        const int refused = MeasurementEnums::NOT_RUNNING;
        QTest::newRow("without trigger") << false << 0 << "" << int(MeasurementEnums::RUNNING) << "";
        QTest::newRow("trigger on an enabled channel") << true << 1 << "2.5" << waiting << "";
        QTest::newRow("trigger channel not chosen") << true << 0 << "2.5" << refused
                                                    << "Kein Triggereingang gewählt";
        QTest::newRow("trigger channel gone") << true << 4 << "2.5" << refused
                                              << "Kein Triggereingang gewählt";
        QTest::newRow("trigger channel disabled for input") << true << 2 << "2.5" << refused
                                                            << "Der Triggereingang INA-2 ist ausgeschaltet";
        QTest::newRow("trigger channel without a value") << true << 3 << "2.5" << refused
                                                         << "Der Triggereingang INA-1 hat keinen Messwert";
        QTest::newRow("trigger level not set") << true << 1 << "" << refused
                                               << "Kein Trigger-Level eingegeben";
    }
    void dataLoggerStartChecksItsConfiguration()
    {
        QFETCH(bool, trigger);
        QFETCH(int, channel);
        QFETCH(QString, level);
        QFETCH(int, state);
        QFETCH(QString, refusal);
        LoggerRig rig;
        RecorderTestChannel &ina = rig.ina;
        RecorderTestChannel &off = rig.two;
        off.setIoEnabled(false);
        MeasurementSettings &c = rig.c;
        const Frames &frames = rig.frames;
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        MeasurementDataLogger *logger = c.dataLogger();
        logger->setStorageRate(MeasurementEnums::STORAGE_RATE_100ms);
        logger->setStorageTime(MeasurementEnums::STORAGE_TIME_1min);
        logger->setPreTriggerTime(MeasurementEnums::PRETRIGGER_10s);
        logger->setTriggerEnable(trigger);
        if (channel != 0)
            logger->setTriggerChannel((channel == 2 ? off : ina).uuid());
        if (!level.isEmpty())
            logger->setTriggerLevelText(level);
        logger->setTriggerSlope(MeasurementEnums::FALLING_EDGE);
        // A text the screen once showed is no name: the record names the channel it triggers on.
        logger->setTriggerInformation(QStringLiteral("INA-2 , Druck"));
        if (channel == 3)
            ina.setInErr(true);
        if (channel == 4)
            rig.channels.removeChannel(&ina);
        QSignalSpy starts(&c, &MeasurementSettings::startMeasurement);
        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        c.measurementButtonPressed();
        QCOMPARE(c.measurementState(), state);
        if (state == MeasurementEnums::NOT_RUNNING) {
            QCOMPARE(starts.size(), 0);
            QCOMPARE(frames.sent, QStringList());
            QCOMPARE(popUps.size(), 1);
            QCOMPARE(popUps.first().at(0).toString(), refusal);
            QCOMPARE(popUps.first().at(1).value<managers::MessageType>(), managers::Error);
            QCOMPARE(popUps.first().at(3).value<managers::ModuleListCode>(), managers::ModuleMeasurement);
            QCOMPARE(popUps.first().at(4).toInt(), 5);
            return;
        }
        QCOMPARE(frames.sent, QStringList{kRecording});
        QCOMPARE(starts.size(), 1);
        MeasurementData d;
        QVERIFY(MeasurementData::fromVariant(starts.first().at(0), d));
        QCOMPARE(d.methodType, 2);
        // The channels of the key press go with it: the engine starts later, on its thread.
        QCOMPARE(d.channels, (QVector<QUuid>{ina.uuid(), off.uuid()}));
        QCOMPARE(d.storageInterval, int64_t(100000));
        QCOMPARE(d.storageTime, int64_t(60000000));
        QVERIFY(d.recordMinMax);
        QCOMPARE(d.triggerEnable, trigger);
        if (trigger) {
            QCOMPARE(d.triggerChannelId, ina.uuid());
            QCOMPARE(d.triggerChannelLevel, 2.5);
            QCOMPARE(d.pretriggerTime, int64_t(10000000));
            QCOMPARE(d.triggerSlope, int(MeasurementEnums::FALLING_EDGE));
            QCOMPARE(d.triggerChannelName, QStringLiteral("INA-1 , INA-1 description"));
            QCOMPARE(d.triggerChannelUnit, ina.unitName());
        } else {
            QVERIFY(d.triggerChannelId.isNull());
            QCOMPARE(d.pretriggerTime, int64_t(0));
            QVERIFY(d.triggerChannelName.isEmpty() && d.triggerChannelUnit.isEmpty());
        }
    }

    // Through the engine: the trigger of the waiting recording makes it run, and it saves.
    void triggerStartsTheWaitingRecording()
    {
        ControlRig rig;
        loggerOnIna(rig, MeasurementEnums::STORAGE_RATE_1s);
        rig.control.measurementButtonPressed();
        QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        MeasurementWriter *w = rig.engine.writer();
        QVERIFY(!w->isRunning());
        const uint64_t t = uint64_t(w->referenceStart());
        QMetaObject::invokeMethod(w, "triggerHappen", Qt::QueuedConnection, Q_ARG(uint64_t, t));
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
        QVERIFY(w->isRunning());
        rig.ina.push(t, std::vector<int16_t>{7, 8, 9});
        rig.control.measurementButtonPressed();
        rig.control.setMeasurementName(QStringLiteral("TRIGGERED"));
        rig.control.confirmMeasurementSave();
        QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/TRIGGERED.dwco.preview.index")));
        QTRY_COMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
    }

    // A triggered data logger is dated by its first stored point (the trigger less the
    // pre-trigger), not by the key press: the start and stop its file stores, the preview shows
    // and the CSV's head names (its rows counted from 0), and the start the screens show. The
    // wall clock and the monotonic one go in step; the key is pressed at 23:24:01.8, the trigger
    // comes 9.2 s later. A recording that ends by itself completes its stop 1.5 s after its end;
    // the next recording of a series waits 3.97 s for its trigger; ring memory, stopped by the
    // key 23 s after the trigger, keeps its last 10 s, which start 13 s after the trigger; a
    // power-off 4 s after the trigger keeps what came until then.
    void triggeredRecordingIsDatedByItsFirstPoint_data()
    {
        QTest::addColumn<int>("pretrigger");
        QTest::addColumn<int>("ending");
        const int off = MeasurementEnums::PRETRIGGER_OFF;
        const int five = MeasurementEnums::PRETRIGGER_5s;
        QTest::newRow("pre-trigger off") << off << int(ByItself);
        QTest::newRow("pre-trigger 5 s") << five << int(ByItself);
        QTest::newRow("series, second recording") << off << int(SeriesGoesOn);
        QTest::newRow("ring memory") << five << int(RingStoppedByKey);
        QTest::newRow("power-off while it runs") << five << int(PowerOff);
    }
    void triggeredRecordingIsDatedByItsFirstPoint()
    {
        namespace rf = recorderfixtures;
        QFETCH(int, pretrigger);
        QFETCH(int, ending);
        const bool series = ending == SeriesGoesOn;
        const bool ring = ending == RingStoppedByKey;
        const int64_t pre = pretrigger == MeasurementEnums::PRETRIGGER_5s ? 5000000 : 0;
        const int64_t storageTime = 10000000;
        QDir().mkpath(m_root->path(kDir));
        ControlRig rig;
        rf::FakeClock mono;
        MeasurementWriter *w = rig.engine.writer();
        w->setClock(mono.fn());
        w->setStopDelayMs(1);
        const int64_t m0 = mono.t->load();
        const QDateTime w0(QDate(2026, 12, 17), QTime(23, 24, 1, 800));
        const auto at = [&](int64_t t) {
            mono.t->store(t);
            rig.clock = w0.addMSecs((t - m0) / 1000);
        };
        at(m0);
        MeasurementDataLogger *logger = loggerOnIna(rig, MeasurementEnums::STORAGE_RATE_10ms);
        logger->setPreTriggerTime(MeasurementEnums::PretriggerTime(pretrigger));
        logger->setAutoRepeat(series);
        logger->setRingBuffer(ring);
        QCOMPARE(logger->ringBuffer(), ring);
        QCOMPARE(MeasurementDataLogger::microSeconds(MeasurementEnums::PretriggerTime(pretrigger)), uint64_t(pre));

        // Blocks of 10 ms from `from` to `to`, drained as the writer's timer would, the clocks
        // following them.
        const auto feed = [&](int64_t from, int64_t to) {
            for (int64_t ts = from; ts < to; ts += 10000) {
                rig.ina.push(uint64_t(ts), std::vector<int16_t>(10, int16_t((ts / 10000) % 100)));
                if ((ts / 10000) % 50 == 0 || ts + 10000 >= to) {
                    at(ts + 10000);
                    w->processQueue();
                }
            }
        };
        // One recording from the key press or restart to its end; its trigger comes `wait` after
        // the start and is taken 40 ms later. `first` and `end`: when its first stored point and
        // its end happened.
        QSignalSpy saveScreen(&rig.control, &MeasurementSettings::loadMeasurementSaveScreen);
        QSignalSpy saves(&rig.control, &MeasurementSettings::saveMeasurement);
        int64_t first = 0, end = 0;
        const auto record = [&](int64_t wait) {
            if (!QTest::qWaitFor([&] { return rig.engine.isMeasurementRunning() && !w->isRunning(); }))
                return false;
            const int64_t trigger = w->referenceStart() + wait;
            feed(w->referenceStart(), trigger);
            rig.ina.fire(uint64_t(trigger));
            at(trigger + 40000);
            if (!QTest::qWaitFor([&] { return state(rig.control) == MeasurementEnums::RUNNING; }))
                return false;
            first = trigger - pre;
            end = first + storageTime;
            if (ring) {
                end = trigger + 23000000;
                first = end - storageTime;
                feed(trigger, end);
                rig.control.measurementButtonPressed();
            } else if (ending == PowerOff) {
                end = trigger + 4000000;
                feed(trigger, end);
            } else {
                feed(trigger, end + 20000);
                // Its stop is complete well after its end (the stop waits for late blocks).
                at(end + 1500000);
            }
            return true;
        };
        rig.control.measurementButtonPressed();
        QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        QVERIFY(record(9200000));
        QString name = QStringLiteral("DATED");
        if (series) {
            QTRY_COMPARE(saves.size(), 1);
            MeasurementSaveInfo saved;
            QVERIFY(MeasurementSaveInfo::fromVariant(saves.first().at(0), saved));
            QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + saved.name + ".dwco.preview.index")));
            // The series goes on: the next recording waits for its trigger.
            QTRY_COMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
            QVERIFY(record(3970000));
            QTRY_COMPARE(saves.size(), 2);
            QVERIFY(MeasurementSaveInfo::fromVariant(saves.last().at(0), saved));
            name = saved.name;
            QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + name + ".dwco.preview.index")));
            QTRY_COMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
            rig.control.measurementButtonPressed(); // ends the series
        } else if (ending == PowerOff) {
            name = rig.control.measurementName();
            QVERIFY(rig.engine.forceSaveMeasurement());
        } else {
            if (!ring)
                QTRY_COMPARE(saveScreen.size(), 1);
            rig.control.setMeasurementName(name);
            rig.control.confirmMeasurementSave();
            QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + name + ".dwco.preview.index")));
        }
        QTRY_VERIFY(!rig.engine.isRecordingPending());

        // By the clocks the test ran.
        const QDateTime start = w0.addMSecs((first - m0) / 1000);
        const QDateTime stop = w0.addMSecs((end - m0) / 1000);
        const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
        if (ending == ByItself)
            QCOMPARE(rig.control.startMeasDateTime(), start.toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss")));
        const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, name);
        QVERIFY(header);
        QCOMPARE(rf::textOf(header, "startMeasDateTime"), start.toString(format));
        QCOMPARE(rf::intOf(header, "date"), long(first));
        // A power-off is stopped by the wall clock of the machine.
        const bool stopKnown = ending != PowerOff;
        if (stopKnown) {
            QCOMPARE(rf::textOf(header, "stopMeasDateTime"), stop.toString(format));
            QCOMPARE(rf::intOf(header, "duration"), long(storageTime));
        }
        // The preview shows the same.
        MeasurementLoadPreview preview;
        QVERIFY(preview.openMeasurementPreview(m_root->path(kDir), name));
        QCOMPARE(preview.measurementStartDate(), start.toString(format));
        if (stopKnown)
            QCOMPARE(preview.measurementStopDate(), stop.toString(format));
        // The CSV names the start above rows that count from it.
        MeasurementCsvFile csv;
        csv.load(m_root->path(kDir + "/" + name + ".dwco"), name);
        const QString csvPath = m_root->path(QStringLiteral("/dated.csv"));
        QVERIFY(csv.write(csvPath, name, csv.channels(), csv.startText(), 0));
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QVERIFY(lines.size() > 9);
        QCOMPARE(lines.at(2).section(';', 0, 1), QStringLiteral("Datum;") + start.toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(lines.at(3).section(';', 0, 1), QStringLiteral("Zeit;") + start.toString(QStringLiteral("HH:mm:ss")));
        QCOMPARE(lines.at(8).section(';', 0, 0), QStringLiteral("00:00:00,000"));
    }

    // Every stored point of a data logger is dated by when it was measured, within one storage
    // interval, wrapped ring memory or not, saved after the stop key or by a power-off. Each
    // fed sample encodes its own time (its sample number since a base, modulo 30000), so a
    // point's value tells when it was measured apart from how the recorder dates it. The
    // channels stream on for 480 ms after the end, as they do until the stop lets go of them
    // (or during the forced stop's wait); at 0.1 ms an AUX input stores every input.
    void everyStoredPointIsDatedWhenItWasMeasured_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("ending");
        const QList<QPair<int, const char *>> rates{{MeasurementEnums::STORAGE_RATE_0_1ms, "0,1 ms"},
                                                    {MeasurementEnums::STORAGE_RATE_1ms, "1 ms"},
                                                    {MeasurementEnums::STORAGE_RATE_10ms, "10 ms"},
                                                    {MeasurementEnums::STORAGE_RATE_100ms, "100 ms"}};
        for (const auto &rate : rates) {
            for (const bool wraps : {true, false}) {
                for (const int ending : {int(RingStoppedByKey), int(PowerOff)}) {
                    const QString name = QStringLiteral("%1, %2, %3")
                                             .arg(QLatin1String(rate.second),
                                                  QLatin1String(wraps ? "went round" : "not round"),
                                                  QLatin1String(ending == PowerOff ? "power-off" : "stop key"));
                    QTest::newRow(qPrintable(name)) << rate.first << wraps << ending;
                }
            }
        }
    }
    void everyStoredPointIsDatedWhenItWasMeasured()
    {
        namespace rf = recorderfixtures;
        QFETCH(int, rate);
        QFETCH(bool, wraps);
        QFETCH(int, ending);
        const bool fast = rate == MeasurementEnums::STORAGE_RATE_0_1ms;
        QDir().mkpath(m_root->path(kDir));
        // Declared first: the engine's writer reaches its channels until it is gone.
        RecorderTestChannel aux(AbstractChannel::FORMAT_AUX, AbstractChannel::DATA_TRIPLETS, 1000,
                                QStringLiteral("AUX-1"));
        ControlRig rig;
        if (fast) {
            rig.channels.appendChannel(&aux);
            rig.channels.setFastChannelCount(1);
        }
        rf::FakeClock mono;
        MeasurementWriter *w = rig.engine.writer();
        w->setClock(mono.fn());
        // The test takes the stop's looks itself: the save completes it.
        w->setStopDelayMs(24 * 3600 * 1000);
        const int64_t m0 = mono.t->load();
        // Wall and monotonic clocks in step; a first point dated as much as 0.3 s late shows in
        // the start's second.
        const QDateTime w0(QDate(2026, 12, 18), QTime(4, 30, 11, 700));
        const auto at = [&](int64_t t) {
            mono.t->store(t);
            rig.clock = w0.addMSecs((t - m0) / 1000);
        };
        at(m0);
        rig.control.setChannelsManager(&rig.channels);
        rig.control.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        MeasurementDataLogger *logger = rig.control.dataLogger();
        logger->checkStorageBudget();
        logger->setStorageRate(MeasurementEnums::StorageRate(rate));
        QCOMPARE(int(logger->storageRate()), rate);
        logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
        logger->setTriggerEnable(false);
        logger->setAutoRepeat(false);
        logger->setRingBuffer(true);
        QVERIFY(logger->ringBuffer());
        const int64_t storageTime = 10000000;

        // The fed signal: sample number since the base, modulo 30000, less 15000.
        const int64_t base = m0 - 7777;
        const int64_t modulus = 30000;
        const auto code = [&](int64_t t, int64_t period) {
            return int16_t((t - base) / period % modulus - 15000);
        };
        // When a value of a channel sampled every period was measured: the time nearest to
        // `near` whose sample carries it.
        const auto measured = [&](int value, int64_t period, int64_t near) {
            const int64_t lap = modulus * period;
            const int64_t t0 = base + int64_t(value + 15000) * period;
            const int64_t x = near - t0 + lap / 2;
            const int64_t k = x >= 0 ? x / lap : -((-x + lap - 1) / lap);
            return t0 + k * lap;
        };
        // Blocks of 10 ms from `from` to `to`, drained as the writer's timer would, the clocks
        // following them unless they are only to reach the ring.
        const auto feed = [&](int64_t from, int64_t to, bool drain) {
            for (int64_t ts = from; ts < to; ts += 10000) {
                std::vector<int16_t> ina;
                for (int64_t k = 0; k < 10; ++k)
                    ina.push_back(code(ts + k * 1000, 1000));
                rig.ina.push(uint64_t(ts), ina);
                if (fast) {
                    std::vector<int16_t> inputs;
                    for (int64_t k = 0; k < 100; ++k)
                        inputs.push_back(code(ts + k * 100, 100));
                    aux.push(uint64_t(ts), inputs);
                }
                if (drain && ((ts / 10000) % 50 == 0 || ts + 10000 >= to)) {
                    at(ts + 10000);
                    w->processQueue();
                }
            }
        };

        rig.control.measurementButtonPressed();
        QTRY_VERIFY(w->isRunning());
        if (fast)
            QCOMPARE(aux.samplingPeriod(), 100);
        const int64_t R = w->referenceStart();
        const int64_t end = R + (wraps ? 23 : 7) * 1000000 + 3000;
        feed(R, end, true);
        at(end);
        QString name = QStringLiteral("LOG_DATED");
        // The channels deliver on after the end: until the stop lets go of them, or while the
        // forced stop waits for the blocks on their way.
        const int64_t after = 480000;
        if (ending == PowerOff) {
            name = rig.control.measurementName();
            feed(end, end + after, false);
            QVERIFY(rig.engine.forceSaveMeasurement());
        } else {
            rig.control.measurementButtonPressed();
            QTRY_VERIFY(!w->isRecording());
            feed(end, end + after, true);
            rig.control.setMeasurementName(name);
            rig.control.confirmMeasurementSave();
        }
        QTRY_VERIFY(!rig.engine.isRecordingPending());
        QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + name + ".dwco.preview.index")));

        const rf::Decoded saved = rf::decodeFamily(*m_root, kDir, name);
        QVERIFY(saved.ok);
        const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, name);
        QVERIFY(header);
        const int64_t date = rf::intOf(header, "date");
        QCOMPARE(int64_t(rf::intOf(header, "startTimestamp")), date);
        // Per channel: its points, and how far the newest reaches.
        QMap<long, int64_t> points, newest;
        int64_t firstMeasured = std::numeric_limits<int64_t>::max();
        for (const auto &block : saved.data) {
            if (rf::intAt(block, 0) != MeasurementDataFile::BLOCK_SAMPLES)
                continue;
            const long channel = rf::intAt(block, 1);
            const int64_t offset = rf::intAt(block, 2);
            const int64_t d = rf::intAt(block, 3);
            const long flag = rf::intAt(block, 4);
            // The fed channels sample as often as they store at 0.1 ms, 1 ms each otherwise.
            const int64_t period = fast && d == 100 ? 100 : 1000;
            const int step = (flag & 3) == 2 ? 3 : 1;
            const std::vector<uint8_t> bytes =
                std::static_pointer_cast<wrapper::Data>(std::static_pointer_cast<wrapper::List>(block)->children.at(5))->bytes;
            const size_t n = bytes.size() / (2 * size_t(step));
            for (size_t i = 0; i < n; ++i) {
                const int value = qFromLittleEndian<qint16>(bytes.data() + 2 * step * i);
                if (value == 32767)
                    continue;
                const int64_t dated = date + offset + int64_t(i) * d;
                const int64_t t = measured(value, period, dated);
                if (std::abs(dated - t) >= d)
                    QFAIL(qPrintable(QStringLiteral("channel %1, point %2 of %3 is dated %4 us after it was measured")
                                         .arg(channel).arg(i).arg(n).arg(dated - t)));
                firstMeasured = std::min(firstMeasured, t);
                newest[channel] = std::max(newest.value(channel, 0), t);
            }
            points[channel] += int64_t(n);
        }
        QCOMPARE(points.size(), fast ? 2 : 1);
        for (auto it = points.cbegin(); it != points.cend(); ++it) {
            const int64_t d = fast && it.key() == 1 ? 100 : std::max<int64_t>(1000, int64_t(logger->storageRateMicroSeconds()));
            // Ring memory that went round keeps one storage time of points.
            if (wraps)
                QCOMPARE(it.value(), storageTime / d);
            // The newest points, up to the end, are there.
            QVERIFY2(newest.value(it.key()) > end - 2 * d,
                     qPrintable(QStringLiteral("channel %1 ends %2 us before the end").arg(it.key()).arg(end - newest.value(it.key()))));
        }
        // The start the header, the preview and the CSV name is the first point's.
        const QString start = w0.addMSecs((firstMeasured - m0) / 1000).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QCOMPARE(rf::textOf(header, "startMeasDateTime"), start);
        MeasurementCsvFile csv;
        csv.load(m_root->path(kDir + "/" + name + ".dwco"), name);
        const QString csvPath = m_root->path(QStringLiteral("/dated.csv"));
        QVERIFY(csv.write(csvPath, name, csv.channels(), csv.startText(), 0));
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QVERIFY(lines.size() > 9);
        QCOMPARE(lines.at(3).section(';', 0, 1), QStringLiteral("Zeit;") + start.section(' ', 1));
    }

    // A save asked for right after the stop, from the save screen or by a power-off, stores
    // every point measured up to the stop: the blocks measured before it that are still on
    // their way (a block's period plus the link) come in after the save was asked for. Two
    // channels, each sample carrying its own time (its sample number since a base), so every
    // stored value tells when it was measured; start/stop and a data logger of 10 ms whose ring
    // of 10 s went round. The stop's own looks never end the wait here: only the tail does.
    void saveRightAfterTheStopKeepsTheTailOnItsWay_data()
    {
        QTest::addColumn<bool>("logger");
        QTest::addColumn<int>("saved");
        enum { Key, Power, KeyThenPower, KeyThenStart };
        for (const bool logger : {false, true}) {
            const char *method = logger ? "data logger" : "start/stop";
            QTest::addRow("%s, save key", method) << logger << int(Key);
            QTest::addRow("%s, power-off", method) << logger << int(Power);
            QTest::addRow("%s, save key then power-off", method) << logger << int(KeyThenPower);
            QTest::addRow("%s, save key then start key", method) << logger << int(KeyThenStart);
        }
    }
    void saveRightAfterTheStopKeepsTheTailOnItsWay()
    {
        namespace rf = recorderfixtures;
        enum { Key, Power, KeyThenPower, KeyThenStart };
        QFETCH(bool, logger);
        QFETCH(int, saved);
        QDir().mkpath(m_root->path(kDir));
        // Declared first: the engine's writer reaches its channels until it is gone.
        RecorderTestChannel two(AbstractChannel::FORMAT_ANALOG, AbstractChannel::DATA_SINGLE_COUNTS, 1000,
                                QStringLiteral("INA-2"));
        ControlRig rig;
        rig.channels.appendChannel(&two);
        rf::FakeClock mono;
        MeasurementWriter *w = rig.engine.writer();
        w->setClock(mono.fn());
        w->setStopDelayMs(24 * 3600 * 1000);
        rig.control.setChannelsManager(&rig.channels);
        if (logger) {
            rig.control.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
            MeasurementDataLogger *d = rig.control.dataLogger();
            d->checkStorageBudget();
            d->setStorageRate(MeasurementEnums::STORAGE_RATE_10ms);
            d->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
            d->setTriggerEnable(false);
            d->setAutoRepeat(false);
            d->setRingBuffer(true);
            QVERIFY(d->ringBuffer());
        } else {
            rig.control.setActiveMeasurement(MeasurementEnums::STARTSTOP_MEASUREMENT);
        }
        // Each channel's samples every millisecond: the sample number since the base, modulo
        // 30000, less 15000 (INA-2 a third of the way on).
        const int64_t base = mono.t->load() - 4321;
        const auto code = [&](int64_t t, int shift) { return int16_t(((t - base) / 1000 + shift) % 30000 - 15000); };
        const auto measured = [&](int value, int shift, int64_t near) {
            const int64_t lap = 30000 * 1000;
            const int64_t t0 = base + (int64_t(value + 15000) - shift) * 1000;
            const int64_t x = near - t0 + lap / 2;
            return t0 + (x >= 0 ? x / lap : -((-x + lap - 1) / lap)) * lap;
        };
        const int shifts[] = {0, 10000};
        // Blocks of 10 ms from `from` to `to`; drained as the writer's timer would when asked.
        const auto feed = [&](int64_t from, int64_t to, bool drain) {
            for (int64_t ts = from; ts < to; ts += 10000) {
                std::vector<int16_t> a, b;
                for (int64_t k = 0; k < 10; ++k) {
                    a.push_back(code(ts + k * 1000, shifts[0]));
                    b.push_back(code(ts + k * 1000, shifts[1]));
                }
                rig.ina.push(uint64_t(ts), a);
                two.push(uint64_t(ts), b);
                if (drain)
                    w->processQueue();
            }
        };

        rig.control.measurementButtonPressed();
        QTRY_VERIFY(w->isRunning());
        const int64_t R = w->referenceStart();
        // The stop comes 3 ms into a block; what was measured in its last 83 ms is on its way.
        const int64_t end = R + 12 * 1000000 + 3000;
        const int64_t cut = R + 12 * 1000000 - 80000;
        for (int64_t t = R; t < cut; t += 500000) {
            mono.t->store(t);
            feed(t, std::min(t + 500000, cut), true);
        }
        mono.t->store(end);
        QString name = QStringLiteral("TAIL");
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(!w->isRecording());
        QVERIFY(rig.control.recordingWaitsForSave());
        // The tail, up to 40 ms past the stop, as the link hands it over.
        const bool byKey = saved == Key || saved == KeyThenStart;
        const auto tail = [&] { feed(cut, end + 40000, byKey); };
        if (saved != Power) {
            rig.control.setMeasurementName(name);
            rig.control.confirmMeasurementSave();
            QTRY_VERIFY(rig.engine.saveWaitsForTail() || !rig.engine.isRecordingPending());
        } else {
            name = rig.control.measurementName();
        }
        QSignalSpy refused(&rig.engine, &MeasurementManager::measurementStartRefused);
        if (saved == KeyThenStart) {
            // The next recording is started before the tail came: it follows the save.
            rig.control.measurementButtonPressed();
            QCOMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
            QTRY_COMPARE(rig.engine.claimant(), MeasurementManager::Claimant::None);
        }
        if (byKey) {
            tail();
        } else {
            // The forced save takes the blocks that come while it waits for them.
            QObject listening;
            connect(w, &MeasurementWriter::awaitingTail, &listening, tail, Qt::DirectConnection);
            QVERIFY(rig.engine.forceSaveMeasurement());
        }
        // The data file is put in place last.
        QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + name + ".dwco")));
        if (saved == KeyThenStart) {
            QTRY_VERIFY(w->isRunning());
            QVERIFY(rig.engine.isRecordingPending());
            QVERIFY(w->referenceStart() >= end);
        } else {
            QTRY_VERIFY(!rig.engine.isRecordingPending());
        }
        QCOMPARE(refused.size(), 0);

        const rf::Decoded dec = rf::decodeFamily(*m_root, kDir, name);
        QVERIFY(dec.ok);
        const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, name);
        QVERIFY(header);
        const int64_t date = rf::intOf(header, "date");
        QMap<long, int64_t> points, newest;
        for (const auto &block : dec.data) {
            if (rf::intAt(block, 0) != MeasurementDataFile::BLOCK_SAMPLES)
                continue;
            const long channel = rf::intAt(block, 1);
            QVERIFY(channel == 0 || channel == 1);
            const int64_t offset = rf::intAt(block, 2);
            const int64_t d = rf::intAt(block, 3);
            const int step = (rf::intAt(block, 4) & 3) == 2 ? 3 : 1;
            const std::vector<uint8_t> bytes =
                std::static_pointer_cast<wrapper::Data>(std::static_pointer_cast<wrapper::List>(block)->children.at(5))->bytes;
            const size_t n = bytes.size() / (2 * size_t(step));
            for (size_t i = 0; i < n; ++i) {
                // Triplets lead with the current value.
                const int value = qFromLittleEndian<qint16>(bytes.data() + 2 * step * i);
                const int64_t dated = date + offset + int64_t(i) * d;
                if (value == 32767)
                    QFAIL(qPrintable(QStringLiteral("channel %1, point %2 of %3 (%4 us before the stop) is a gap")
                                         .arg(channel).arg(i).arg(n).arg(end - dated)));
                const int64_t t = measured(value, shifts[channel], dated);
                if (std::abs(dated - t) >= d)
                    QFAIL(qPrintable(QStringLiteral("channel %1, point %2 of %3 is dated %4 us after it was measured")
                                         .arg(channel).arg(i).arg(n).arg(dated - t)));
                newest[channel] = std::max(newest.value(channel, 0), t);
            }
            points[channel] += int64_t(n);
        }
        QCOMPARE(points.keys(), (QList<long>{0, 1}));
        const int64_t d = logger ? 10000 : 1000;
        for (const long channel : {0L, 1L}) {
            // Every point up to the stop: the ring's 10 s in full, start/stop from the start on.
            QCOMPARE(points.value(channel), logger ? int64_t(1000) : (end - R) / d);
            QVERIFY2(newest.value(channel) > end - 2 * d,
                     qPrintable(QStringLiteral("channel %1 ends %2 us before the stop").arg(channel).arg(end - newest.value(channel))));
        }
    }

    // CALC-1 = INA-4 - INA-3 on the real sensor layer, recorded beside its inputs and read back
    // from the saved file: every stored calculated point is its formula of the inputs' points
    // stored at its time, whichever input starts later, whatever the inputs' block lengths,
    // at every storage rate. The inputs carry the same sawtooth (a step every 40 ms, a ramp
    // between) with INA-4 shifted up, and a step of both at the same sample: a calculated
    // point that pairs values of two different times shows as a spike.
    void calculatedPointsAreTheirFormulaOfTheInputsBesideThem_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("late4"); // INA-4's first sample, ms after the recording's start
        QTest::addColumn<int>("late3");
        QTest::addColumn<int>("block4"); // samples per block
        QTest::addColumn<int>("block3");
        const int logger = MeasurementEnums::DATALOGGER_MEASUREMENT;
        const int startStop = MeasurementEnums::STARTSTOP_MEASUREMENT;
        QTest::newRow("data logger 0,1 ms, same start") << logger << int(MeasurementEnums::STORAGE_RATE_0_1ms) << 0 << 0 << 10 << 10;
        QTest::newRow("data logger 0,1 ms, INA-3 3 ms later") << logger << int(MeasurementEnums::STORAGE_RATE_0_1ms) << 0 << 3 << 7 << 13;
        QTest::newRow("data logger 1 ms, same start") << logger << int(MeasurementEnums::STORAGE_RATE_1ms) << 0 << 0 << 10 << 10;
        QTest::newRow("data logger 1 ms, INA-3 3 ms later, blocks 7 and 13") << logger << int(MeasurementEnums::STORAGE_RATE_1ms) << 0 << 3 << 7 << 13;
        QTest::newRow("data logger 1 ms, INA-4 5 ms later") << logger << int(MeasurementEnums::STORAGE_RATE_1ms) << 5 << 0 << 10 << 10;
        QTest::newRow("data logger 10 ms, INA-4 7 ms later, blocks 13 and 7") << logger << int(MeasurementEnums::STORAGE_RATE_10ms) << 7 << 0 << 13 << 7;
        QTest::newRow("data logger 10 ms, INA-3 4 ms later") << logger << int(MeasurementEnums::STORAGE_RATE_10ms) << 0 << 4 << 10 << 10;
        QTest::newRow("data logger 100 ms, INA-3 2 ms later") << logger << int(MeasurementEnums::STORAGE_RATE_100ms) << 0 << 2 << 10 << 10;
        QTest::newRow("data logger 100 ms, INA-4 9 ms later, blocks 7 and 13") << logger << int(MeasurementEnums::STORAGE_RATE_100ms) << 9 << 0 << 7 << 13;
        QTest::newRow("start/stop, same start") << startStop << int(MeasurementEnums::STORAGE_RATE_1ms) << 0 << 0 << 10 << 10;
        QTest::newRow("start/stop, INA-3 3 ms later, blocks 7 and 13") << startStop << int(MeasurementEnums::STORAGE_RATE_1ms) << 0 << 3 << 7 << 13;
        QTest::newRow("start/stop, INA-4 6 ms later") << startStop << int(MeasurementEnums::STORAGE_RATE_1ms) << 6 << 0 << 10 << 10;
    }
    void calculatedPointsAreTheirFormulaOfTheInputsBesideThem()
    {
        namespace rf = recorderfixtures;
        QFETCH(int, method);
        QFETCH(int, rate);
        QFETCH(int, late4);
        QFETCH(int, late3);
        QFETCH(int, block4);
        QFETCH(int, block3);
        QDir().mkpath(m_root->path(kDir));
        CalcRig rig;
        MeasurementSettings control;
        Frames frames;
        control.setFrameSink(frames.sink());
        rig.wireControl(control);
        // INA inputs of 0 to 400 bar whose input range spans the co-processor's words 7 to 6846
        // (shifted by two bits), calibrated linearly.
        const auto input = [&](const QString &name) {
            auto *sensor = new SensorDevice(&rig.sensors);
            sensor->setChannelConfig(0, QJsonObject{{"quantity", "pressure"}, {"minValue", 0}, {"maxValue", 400},
                                                    {"fullScale", 400}, {"minSamplingPeriod", 1000},
                                                    {"config", QJsonArray{0, 0, 3600000}},
                                                    {"conditioning1", 1 << 30}});
            AbstractChannel *c = sensor->createChannelAnalog(0);
            c->setName(name);
            c->setSamplingPeriod(1000);
            rig.list()->appendChannel(c);
            return c;
        };
        AbstractChannel *four = input(QStringLiteral("INA-4"));
        AbstractChannel *three = input(QStringLiteral("INA-3"));
        rig.calc.setCalculationChannel1Formula(CalculationChannelEnums::Subtraction);
        rig.assign(0, 0, four);
        rig.assign(0, 1, three);
        AbstractChannel *calc = rig.calcChannel(0);
        QVERIFY(calc);
        QVERIFY(!calc->isInErr());
        MeasurementManager engine;
        engine.setMeasurementSettings(&control);
        engine.setChannelsManager(rig.list());
        engine.initialize();
        MeasurementWriter *w = engine.writer();
        // The recorder's clock runs on from the monotonic clock the calculated channels' time
        // base is taken from; the test moves it.
        rf::FakeClock mono;
        mono.t->store(util::TimeUtils::monotonicRawMicros() + 1000000);
        w->setClock(mono.fn());
        w->setStopDelayMs(24 * 3600 * 1000);
        control.setActiveMeasurement(MeasurementEnums::MeasurementType(method));
        if (method == MeasurementEnums::DATALOGGER_MEASUREMENT) {
            MeasurementDataLogger *logger = control.dataLogger();
            logger->updateStorageLimits(3, 1);
            logger->setStorageRate(MeasurementEnums::StorageRate(rate));
            QCOMPARE(int(logger->storageRate()), rate);
            logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
            logger->setTriggerEnable(false);
            logger->setAutoRepeat(false);
            logger->setRingBuffer(false);
        }
        control.measurementButtonPressed();
        QTRY_VERIFY(w->isRunning());
        const int64_t R = w->referenceStart();

        // Sample n (at R + n ms) of both inputs: a sawtooth of 40 ms whose teeth alternate in
        // height, so a step falls on one sample of both; INA-4 lies 2000 input steps above.
        const auto raw = [](int64_t n, int shift) {
            const int64_t tooth = n % 40;
            const int64_t height = (n / 40) % 2 == 0 ? 2000 : 500;
            return int16_t(4 * (100 + shift + tooth * 40 + height));
        };
        const int64_t samples = 1500;
        struct Input
        {
            AbstractChannel *channel;
            int64_t first;
            int block;
            int shift;
        };
        const Input inputs[2] = {{four, late4, block4, 2000}, {three, late3, block3, 0}};
        struct Delivery
        {
            int64_t end;
            int input;
            int64_t n0;
            int64_t n;
        };
        std::vector<Delivery> deliveries;
        for (int k = 0; k < 2; ++k) {
            for (int64_t n0 = inputs[k].first; n0 < samples; n0 += inputs[k].block) {
                const int64_t n = std::min<int64_t>(inputs[k].block, samples - n0);
                deliveries.push_back({n0 + n, k, n0, n});
            }
        }
        std::stable_sort(deliveries.begin(), deliveries.end(),
                         [](const Delivery &a, const Delivery &b) { return a.end < b.end; });
        int64_t drained = 0;
        for (const Delivery &dl : deliveries) {
            std::vector<int16_t> block;
            for (int64_t i = 0; i < dl.n; ++i)
                block.push_back(raw(dl.n0 + i, inputs[dl.input].shift));
            inputs[dl.input].channel->processSampleBlock(uint64_t(R + dl.n0 * 1000), 1000,
                                                         AbstractChannel::DATA_SINGLE_COUNTS,
                                                         uint16_t(2 * block.size()), block.data());
            if (dl.end - drained >= 200) {
                mono.t->store(R + dl.end * 1000);
                w->processQueue();
                drained = dl.end;
            }
        }
        mono.t->store(R + samples * 1000);
        w->processQueue();
        control.measurementButtonPressed();
        QTRY_VERIFY(!w->isRecording());
        const QString name = QStringLiteral("CALC_BESIDE");
        control.setMeasurementName(name);
        control.confirmMeasurementSave();
        QTRY_VERIFY(!engine.isRecordingPending());
        QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + name + ".dwco.preview.index")));

        // Each channel's stored current values by their time in the recording.
        const rf::Decoded saved = rf::decodeFamily(*m_root, kDir, name);
        QVERIFY(saved.ok);
        QMap<QString, long> numbers;
        QMap<long, QMap<int64_t, double>> stored;
        for (const auto &block : saved.data) {
            if (rf::intAt(block, 0) == MeasurementDataFile::BLOCK_CHANNEL)
                numbers.insert(rf::textOf(rf::mapAt(block, 2), "name"), rf::intAt(block, 1));
        }
        QVERIFY(numbers.contains(QStringLiteral("INA-4")) && numbers.contains(QStringLiteral("INA-3"))
                && numbers.contains(QStringLiteral("CALC-1")));
        for (const auto &block : saved.data) {
            if (rf::intAt(block, 0) != MeasurementDataFile::BLOCK_SAMPLES)
                continue;
            const long channel = rf::intAt(block, 1);
            const int64_t offset = rf::intAt(block, 2);
            const int64_t d = rf::intAt(block, 3);
            const long flag = rf::intAt(block, 4);
            const bool isFloat = flag == MeasurementDataFile::ENCODING_FLOAT
                                 || flag == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS;
            const bool triplets = flag == MeasurementDataFile::ENCODING_INT16_TRIPLETS
                                  || flag == MeasurementDataFile::ENCODING_FLOAT_TRIPLETS;
            const size_t pointBytes = (isFloat ? 4 : 2) * (triplets ? 3 : 1);
            const std::vector<uint8_t> bytes =
                std::static_pointer_cast<wrapper::Data>(std::static_pointer_cast<wrapper::List>(block)->children.at(5))->bytes;
            const AbstractChannel *source = channel == numbers.value(QStringLiteral("INA-4")) ? four
                                            : channel == numbers.value(QStringLiteral("INA-3")) ? three
                                                                                                 : nullptr;
            for (size_t i = 0; i < bytes.size() / pointBytes; ++i) {
                const uint8_t *at = bytes.data() + i * pointBytes;
                double value;
                if (isFloat) {
                    float f;
                    std::memcpy(&f, at, 4);
                    value = f;
                } else {
                    const int16_t count = qFromLittleEndian<qint16>(at);
                    value = count == 0x7FFF || !source
                                ? std::nan("")
                                : util::rawCountToValue(count, source->rangeMin(), source->rangeMax());
                }
                if (!std::isnan(value))
                    stored[channel].insert(offset + int64_t(i) * d, value);
            }
        }
        const QMap<int64_t, double> &a = stored[numbers.value(QStringLiteral("INA-4"))];
        const QMap<int64_t, double> &b = stored[numbers.value(QStringLiteral("INA-3"))];
        const QMap<int64_t, double> &c = stored[numbers.value(QStringLiteral("CALC-1"))];
        // The inputs were stored, and moved with the sawtooth.
        QVERIFY2(a.size() > 10 && b.size() > 10, qPrintable(QStringLiteral("%1 and %2 points").arg(a.size()).arg(b.size())));
        double lowest = a.first(), highest = a.first();
        for (double v : a) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        QVERIFY2(highest - lowest > 20, qPrintable(QStringLiteral("INA-4 from %1 to %2").arg(lowest).arg(highest)));
        // Beside both inputs' points CALC-1 holds a point nearly everywhere, and each is its
        // formula of them; the two inputs move together, so it stays where it started.
        int compared = 0, besideBoth = 0;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (!b.contains(it.key()))
                continue;
            ++besideBoth;
            if (!c.contains(it.key()))
                continue;
            const double expected = float(it.value() - b.value(it.key()));
            const double got = c.value(it.key());
            QVERIFY2(std::abs(got - expected) < 1e-3,
                     qPrintable(QStringLiteral("at %1 ms: CALC-1 %2, INA-4 %3, INA-3 %4 (point %5 of %6)")
                                    .arg(double(it.key()) / 1000.0).arg(got).arg(it.value())
                                    .arg(b.value(it.key())).arg(compared).arg(c.size())));
            QVERIFY2(std::abs(got - c.first()) < 1.0,
                     qPrintable(QStringLiteral("at %1 ms: CALC-1 %2 after %3 at the start")
                                    .arg(double(it.key()) / 1000.0).arg(got).arg(c.first())));
            ++compared;
        }
        // Points the calculated channel could not have: those before both inputs' first sample
        // reach the engine, and at the end those whose inputs came after its last block.
        QVERIFY2(compared >= besideBoth - 3,
                 qPrintable(QStringLiteral("CALC-1 beside %1 of %2 points of both inputs").arg(compared).arg(besideBoth)));
    }

    // An automatic-repeat series with 5 s of pre-trigger on a channel that detects its own
    // crossings: the blocks stream on without a pause through every stop, save and restart, a
    // wave with an 8 s period crossing the level, so the second recording's rings hold about
    // 3 s when its trigger comes and the third's about 1 s. Each file tells where its trigger
    // lies (its first point plus the stored pre-trigger), and there the fed wave crosses the
    // level rising, within the block that crossed.
    void seriesFilesTellWhereTheirTriggerLies()
    {
        namespace rf = recorderfixtures;
        QDir().mkpath(m_root->path(kDir));
        UnitManager::setGlobalUnit(UnitManager::quantityFromName(QStringLiteral("pressure")), 0);
        SensorDevice sensor;
        sensor.setChannelConfig(0, QJsonObject{{"quantity", "pressure"}, {"minValue", -60}, {"maxValue", 60},
                                               {"fullScale", 60}, {"minSamplingPeriod", 1000}, {"IOENable", true}});
        AbstractChannel *channel = sensor.createChannelCalculation(0);
        channel->setName(QStringLiteral("CH-1"));
        ControlRig rig;
        rig.channels.appendChannel(channel);
        rig.control.setChannelsManager(&rig.channels);
        rf::FakeClock mono;
        MeasurementWriter *w = rig.engine.writer();
        w->setClock(mono.fn());
        // The stop's looks are taken as the blocks come, on the test's clock.
        w->setStopDelayMs(24 * 3600 * 1000);
        const int64_t m0 = mono.t->load();
        const QDateTime w0(QDate(2026, 12, 18), QTime(4, 30, 1));
        const auto at = [&](int64_t t) {
            mono.t->store(t);
            rig.clock = w0.addMSecs((t - m0) / 1000);
        };
        at(m0);
        MeasurementDataLogger *logger = triggerOn(rig.control, channel->uuid());
        logger->setPreTriggerTime(MeasurementEnums::PRETRIGGER_5s);
        logger->setAutoRepeat(true);
        QVERIFY(logger->checkTriggerLevelValue(QStringLiteral("30")));
        logger->setTriggerLevelText(QStringLiteral("30"));
        logger->setTriggerSlope(MeasurementEnums::RISING_EDGE);
        const double level = 30;
        const int64_t period = 8000000;
        // 50 sin: rising through 30 at phase asin(0.6), once a period.
        const int64_t phase0 = m0 + 6000000;
        const auto wave = [&](int64_t t) { return 50.0 * std::sin(2 * M_PI * double(t - phase0) / double(period)); };
        const double crossingPhase = std::asin(level / 50.0) / (2 * M_PI);
        // The rising crossing nearest to t.
        const auto crossingNear = [&](int64_t t) {
            const double cycles = std::round(double(t - phase0) / double(period) - crossingPhase);
            return phase0 + int64_t((cycles + crossingPhase) * double(period));
        };

        QSignalSpy saves(&rig.control, &MeasurementSettings::saveMeasurement);
        rig.control.measurementButtonPressed();
        QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        QTRY_VERIFY(channel->isTriggerArmed());
        // The sensor streams on; the writer's drain and the queued calls between control and
        // engine run as the blocks come.
        const int64_t limit = m0 + 120000000;
        for (int64_t ts = m0; saves.size() < 3 && ts < limit; ts += 10000) {
            std::vector<float> block;
            for (int k = 0; k < 10; ++k)
                block.push_back(float(wave(ts + k * 1000)));
            channel->processSampleBlock(uint64_t(ts), 1000, AbstractChannel::DATA_FLOAT, uint16_t(4 * block.size()),
                                        block.data());
            at(ts + 10000);
            if ((ts / 10000) % 5 == 0) {
                w->processQueue();
                if (w->isStopPending())
                    w->stopDelayElapsed();
                QCoreApplication::processEvents();
            }
        }
        QCOMPARE(saves.size(), 3);
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        rig.control.measurementButtonPressed(); // ends the series
        QTRY_VERIFY(!rig.engine.isRecordingPending());

        QList<int64_t> held;
        for (const auto &save : saves) {
            MeasurementSaveInfo info;
            QVERIFY(MeasurementSaveInfo::fromVariant(save.at(0), info));
            const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, info.name);
            QVERIFY2(header, qPrintable(info.name));
            const auto parameters = std::static_pointer_cast<wrapper::Map>(header->entries.at("parameters"));
            const int64_t pretrigger = rf::intOf(parameters, "pretriggerTime");
            const int64_t trigger = rf::intOf(header, "date") + pretrigger;
            const int64_t crossing = crossingNear(trigger);
            held << pretrigger;
            QVERIFY2(trigger >= crossing && trigger <= crossing + 20000,
                     qPrintable(QStringLiteral("%1: trigger stored %2 us into the file, %3 us from the crossing")
                                    .arg(info.name).arg(pretrigger).arg(trigger - crossing)));
            // The preview shows what the file holds.
            MeasurementLoadPreview preview;
            QVERIFY(preview.openMeasurementPreview(m_root->path(kDir), info.name));
            QCOMPARE(preview.measurementTriggerPreTriggerTime(), MeasurementLoadPreview::pretriggerToText(pretrigger));
        }
        // The first recording held all 5 s; the restarts held what came since.
        const QString heldText = QStringLiteral("%1 %2 %3").arg(held.at(0)).arg(held.at(1)).arg(held.at(2));
        QVERIFY2(held.at(0) == 5000000, qPrintable(heldText));
        QVERIFY2(held.at(1) > 2000000 && held.at(1) < 4000000, qPrintable(heldText));
        QVERIFY2(held.at(2) > 0 && held.at(2) < 2000000, qPrintable(heldText));
    }

    // A data-logger run whose level is typed in the unit the channel shows: the channel is armed
    // with that level in the sensor's unit, so the recording starts where the channel crosses
    // the typed level; the recording keeps level and unit as typed.
    void triggerFiresWhereTheChannelCrossesTheTypedLevel_data()
    {
        QTest::addColumn<bool>("calculated");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<int>("global");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("sensorLevel");
        QTest::addColumn<int>("slope");
        const int rising = MeasurementEnums::RISING_EDGE;
        const int falling = MeasurementEnums::FALLING_EDGE;
        QTest::newRow("\u00b0C") << false << "temperature" << 0 << -20.0 << 80.0 << "50.5" << "\u00b0C" << 50.5 << rising;
        QTest::newRow("\u00b0F") << false << "temperature" << 1 << -20.0 << 80.0 << "100.5" << "\u00b0F" << (100.5 - 32) / 1.8 << rising;
        QTest::newRow("\u00b0F below zero, falling") << false << "temperature" << 1 << -20.0 << 80.0 << "-2" << "\u00b0F" << -34 / 1.8 << falling;
        QTest::newRow("bar") << false << "pressure" << 0 << 0.0 << 60.0 << "25,5" << "bar" << 25.5 << rising;
        QTest::newRow("psi") << false << "pressure" << 3 << 0.0 << 60.0 << "369.8" << "psi" << 369.8 / 14.503773773020923 << rising;
        QTest::newRow("G/min") << false << "flowrate" << 1 << 0.0 << 100.0 << "10" << "G/min" << 37.85411784 << rising;
        QTest::newRow("calculated, psi") << true << "pressure" << 3 << -60.0 << 60.0 << "-100" << "psi" << -100 / 14.503773773020923 << falling;
        QTest::newRow("calculated, custom unit") << true << "custom" << 0 << 0.0 << 10.0 << "2.5" << "Hub" << 2.5 << rising;
    }
    void triggerFiresWhereTheChannelCrossesTheTypedLevel()
    {
        QFETCH(bool, calculated);
        QFETCH(QString, quantity);
        QFETCH(int, global);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QString, typed);
        QFETCH(QString, unit);
        QFETCH(double, sensorLevel);
        QFETCH(int, slope);
        UnitManager::setGlobalUnit(UnitManager::quantityFromName(quantity), global);
        SensorDevice sensor;
        sensor.setChannelConfig(0, QJsonObject{{"quantity", quantity}, {"minValue", min}, {"maxValue", max},
                                               {"fullScale", max}, {"minSamplingPeriod", 1000},
                                               {"customUnit", "Hub"}, {"IOENable", true}});
        AbstractChannel *channel = calculated ? static_cast<AbstractChannel *>(sensor.createChannelCalculation(0))
                                              : sensor.createChannelVelmor(0);
        channel->setName(QStringLiteral("CAN-1"));
        ControlRig rig;
        rig.channels.appendChannel(channel);
        rig.control.setChannelsManager(&rig.channels);
        rig.control.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        MeasurementDataLogger *logger = rig.control.dataLogger();
        logger->setStorageRate(MeasurementEnums::STORAGE_RATE_10ms);
        logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10s);
        logger->setTriggerEnable(true);
        // Chosen on the trigger-input screen.
        using Inputs = MeasurementDataLoggerTriggerDataModel;
        Inputs inputs;
        inputs.setList(&rig.channels);
        inputs.setDataLoggerSettings(logger);
        for (int row = 0; row < inputs.rowCount(); ++row) {
            if (inputs.data(inputs.index(row), Inputs::NameRole) == QStringLiteral("CAN-1"))
                inputs.setData(inputs.index(row), true, Inputs::IsSelectedRole);
        }
        inputs.confirmChanges();
        QCOMPARE(logger->triggerChannelId(), channel->uuid());
        QCOMPARE(logger->triggerUnit(), unit);
        QVERIFY(logger->checkTriggerLevelValue(typed));
        logger->setTriggerLevelText(typed);
        logger->setTriggerSlope(MeasurementEnums::TriggerSlope(slope));
        QSignalSpy starts(&rig.control, &MeasurementSettings::startMeasurement);
        rig.control.measurementButtonPressed();
        QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        QTRY_VERIFY(channel->isTriggerArmed());
        MeasurementData d;
        QVERIFY(MeasurementData::fromVariant(starts.first().at(0), d));
        // The level as typed, not the float nearest to it.
        QCOMPARE(d.triggerChannelLevel, QLocale::c().toDouble(QString(typed).replace(',', '.')));
        QCOMPARE(d.triggerChannelUnit, unit);

        // Blocks a hundredth of the range apart, half a step either side of the level: the
        // sixth crosses it.
        const double step = (max - min) / 100 * (slope == MeasurementEnums::RISING_EDGE ? 1 : -1);
        for (int i = 0; i < 10; ++i) {
            const double v = sensorLevel + (i - 4.5) * step;
            const uint64_t ts = uint64_t(rig.engine.writer()->referenceStart()) + uint64_t(i) * 10000;
            if (calculated) {
                std::vector<float> block(10, float(v));
                channel->processSampleBlock(ts, 1000, AbstractChannel::DATA_FLOAT, uint16_t(4 * block.size()), block.data());
            } else {
                const double count = (v - min) / (max - min) * 40000.0 - 20000.0;
                std::vector<int16_t> block(10, int16_t(count));
                channel->processSampleBlock(ts, 1000, AbstractChannel::DATA_SINGLE_COUNTS, uint16_t(2 * block.size()), block.data());
            }
            QVERIFY2(channel->isTriggerArmed() == (i < 5), qPrintable(QStringLiteral("block %1 at %2").arg(i).arg(v)));
        }
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
        rig.control.measurementButtonPressed();
        rig.control.discardCurrentMeasurement();
        QTRY_VERIFY(!rig.engine.isRecordingPending());
    }

    // Every kind of trigger channel, with its range as it is and inverted (start above end, as an
    // AUX or converter range may be kept): the trigger fires on the block whose value, as the
    // tile shows it, crosses the level the page shows in the slope's direction, and on no other.
    // The inputs sweep down, up and down again, so each slope sees a crossing against it. Each
    // block carries 10 ms of samples as the co-processor sends them (an AUX block 100 inputs
    // 0.1 ms apart and its reference); the recording starts within that block of the crossing.
    void triggerFiresWhereThePageShowsItsLevel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<int>("slope");
        QTest::addColumn<int>("rate");
        for (const char *kind : {"bar sensor", "temperature", "flow", "AUX", "AUX-2", "converter", "calculated", "CAN"}) {
            // At 0.1 ms the AUX inputs are stored one by one.
            QList<int> rates{MeasurementEnums::STORAGE_RATE_10ms};
            if (QByteArray(kind).startsWith("AUX"))
                rates << MeasurementEnums::STORAGE_RATE_0_1ms;
            for (const int rate : rates) {
                for (const bool inverted : {false, true}) {
                    // A calculated channel's range comes from its inputs, low end first.
                    if (inverted && QByteArray(kind) == "calculated")
                        continue;
                    for (const int slope : {int(MeasurementEnums::RISING_EDGE), int(MeasurementEnums::FALLING_EDGE)}) {
                        const QString name = QString::fromLatin1(kind)
                                             + (rate == MeasurementEnums::STORAGE_RATE_0_1ms ? " at 0,1 ms" : "")
                                             + (inverted ? ", inverted" : "")
                                             + (slope == MeasurementEnums::RISING_EDGE ? ", rising" : ", falling");
                        QTest::newRow(qPrintable(name)) << QString::fromLatin1(kind) << inverted << slope << rate;
                    }
                }
            }
        }
    }
    void triggerFiresWhereThePageShowsItsLevel()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inverted);
        QFETCH(int, slope);
        QFETCH(int, rate);
        struct Kind
        {
            QString quantity;
            int global; // the unit the channel shows
            double low, high; // range in the sensor's unit
            QString typed; // the level as typed, in the unit shown
        };
        const QMap<QString, Kind> kinds{
            {"bar sensor", {"pressure", 0, 0, 400, "160"}},
            {"temperature", {"temperature", 1, -20, 80, "68"}},
            {"flow", {"flowrate", 1, 0, 100, "10,5"}},
            {"AUX", {"pressure", 0, 0, 100, "40"}},
            {"AUX-2", {"pressure", 0, 0, 50, "45"}},
            {"converter", {"voltage", 0, -48, 48, "-9,6"}},
            {"calculated", {"pressure", 3, -60, 60, "-174"}},
            {"CAN", {"pressure", 0, 0, 60, "24"}},
        };
        const Kind k = kinds.value(kind);
        const double start = inverted ? k.high : k.low;
        const double end = inverted ? k.low : k.high;
        UnitManager::setGlobalUnit(UnitManager::quantityFromName(k.quantity), k.global);
        SensorDevice sensor;
        QJsonObject config{{"quantity", k.quantity}, {"minValue", start}, {"maxValue", end},
                           {"fullScale", k.high}, {"minSamplingPeriod", 1000}, {"IOENable", true},
                           {"config", QJsonArray{1000, -3000000, 3000000}}, {"conditioning1", 0x40000000},
                           {"inputSignalType", 0}, {"minInputSignal", 0}, {"maxInputSignal", 20000}};
        sensor.setChannelConfig(0, config);
        AbstractChannel *channel = nullptr;
        // Inputs of the sweep's ends, within the range (beyond it the tile shows an overload):
        // raw samples, counts or values, as the kind takes them.
        double inputLow = -21000, inputHigh = 21000;
        const bool auxKind = kind.startsWith(QLatin1String("AUX"));
        if (auxKind) {
            ChannelAnalogAux *aux = sensor.createChannelAnalogAux(0);
            aux->setRange(start, end); // as the AUX page sets it
            channel = aux;
            inputLow = 500;
            inputHigh = 22000;
        } else if (kind == "converter") {
            channel = sensor.createChannelAnalog(0);
            channel->setVadcChannel(true);
            // As the converter page sets it.
            channel->setRangeMin(start);
            channel->setRangeMax(end);
            channel->setFullScale(end);
            channel->setVadcInputSignal(VADCEnums::SIGNAL_CONFIGURED_MINUS48_48V);
            channel->setUnitQuantity(VADCEnums::VOLTAGE, QString());
        } else if (kind == "calculated") {
            channel = sensor.createChannelCalculation(0);
            inputLow = k.low + 1;
            inputHigh = k.high - 1;
        } else if (kind == "CAN") {
            channel = sensor.createChannelVelmor(0);
            inputLow = -19500;
            inputHigh = 19500;
        } else {
            channel = sensor.createChannelAnalog(0);
        }
        channel->setName(QStringLiteral("CH-1"));
        ControlRig rig;
        rig.channels.appendChannel(channel);
        rig.control.setChannelsManager(&rig.channels);
        MeasurementDataLogger *logger = triggerOn(rig.control, channel->uuid());
        // The recording then starts at the trigger point.
        logger->setPreTriggerTime(MeasurementEnums::PRETRIGGER_OFF);
        if (rate != MeasurementEnums::STORAGE_RATE_10ms) {
            logger->updateStorageLimits(1, 1);
            logger->setStorageRate(MeasurementEnums::StorageRate(rate));
            QCOMPARE(int(logger->storageRate()), rate);
        }
        QVERIFY(logger->checkTriggerLevelValue(k.typed));
        logger->setTriggerLevelText(k.typed);
        logger->setTriggerSlope(MeasurementEnums::TriggerSlope(slope));
        // The level the page shows.
        double level = 0;
        QVERIFY(MeasurementDataLogger::parseLevelText(logger->triggerLevelText(), &level));
        QCOMPARE(level, QString(k.typed).replace(',', '.').toDouble());
        rig.control.measurementButtonPressed();
        QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        QTRY_VERIFY(channel->isTriggerArmed());
        if (rate == MeasurementEnums::STORAGE_RATE_0_1ms)
            QCOMPARE(channel->dataType(), AbstractChannel::DATA_SINGLE_COUNTS);

        // Blocks of equal inputs: twice at the high end (a first block after a range change
        // is dropped), down, up and down again, in steps that stop short of the level.
        QVector<double> inputs{inputHigh, inputHigh};
        const int steps = 23;
        for (int leg = 0; leg < 3; ++leg) {
            for (int i = 1; i <= steps; ++i) {
                const double t = double(i) / steps;
                inputs << (leg % 2 == 0 ? inputHigh - t * (inputHigh - inputLow) : inputLow + t * (inputHigh - inputLow));
            }
        }
        const uint64_t t0 = uint64_t(rig.engine.writer()->referenceStart());
        const uint64_t blockSpan = 10000;
        double shownBefore = std::nan("");
        bool fired = false;
        uint64_t crossing = 0; // when the fed signal first lies past the level in the slope's direction
        int crossings = 0;
        for (int i = 0; i < inputs.size(); ++i) {
            const uint64_t ts = t0 + uint64_t(i) * blockSpan;
            if (kind == "calculated") {
                std::vector<float> block(10, float(inputs[i]));
                channel->processSampleBlock(ts, 1000, AbstractChannel::DATA_FLOAT, uint16_t(4 * block.size()), block.data());
            } else if (auxKind) {
                std::vector<int16_t> block(100, int16_t(inputs[i]));
                block.push_back(0); // the reference
                channel->processSampleBlock(ts, 100, 0, uint16_t(2 * block.size()), block.data());
            } else {
                std::vector<int16_t> block(10, int16_t(inputs[i]));
                channel->processSampleBlock(ts, 1000, AbstractChannel::DATA_SINGLE_COUNTS, uint16_t(2 * block.size()), block.data());
            }
            // As the tile shows it.
            const double shown = channel->toDisplayUnit(channel->currentValue());
            const bool up = shownBefore < level && level < shown;
            const bool down = shownBefore > level && level > shown;
            crossings += up || down;
            if (!fired && (slope == MeasurementEnums::RISING_EDGE ? up : down)) {
                fired = true;
                crossing = ts; // every input of the block is past the level
            }
            QVERIFY2(channel->isTriggerArmed() == !fired,
                     qPrintable(QStringLiteral("block %1: %2 after %3, level %4").arg(i).arg(shown).arg(shownBefore).arg(level)));
            if (!std::isnan(shown))
                shownBefore = shown;
        }
        QCOMPARE(crossings, 3);
        QVERIFY(fired);
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
        // The time the recording stores for its trigger point (its start, without pre-trigger).
        const int64_t stored = rig.engine.writer()->referenceStart();
        QVERIFY2(stored >= int64_t(crossing) && stored <= int64_t(crossing + blockSpan),
                 qPrintable(QStringLiteral("trigger point stored %1 ms after the crossing, a block is %2 ms")
                                .arg(double(stored - int64_t(crossing)) / 1000.0)
                                .arg(double(blockSpan) / 1000.0)));
        rig.control.measurementButtonPressed();
        rig.control.discardCurrentMeasurement();
        QTRY_VERIFY(!rig.engine.isRecordingPending());
    }

    // A level is kept with six significant digits in a float: it is taken only where what is
    // kept lies within the channel's range, so a level answered as taken is the level the start
    // takes and reads back as it was written. Written as the service writes it.
    void levelTakenIsTheLevelTheStartTakes_data()
    {
        QTest::addColumn<double>("low"); // bar
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("level"); // psi
        QTest::addColumn<double>("kept"); // NaN: refused
        const double refused = std::nan("");
        // 400 bar is 5801.5095 psi, -1 bar -14.503774 psi.
        QTest::newRow("top: six digits past the end") << 0.0 << 400.0 << 5801.509 << refused;
        QTest::newRow("top: six digits within") << 0.0 << 400.0 << 5801.50 << 5801.5;
        QTest::newRow("bottom: six digits past the start") << -1.0 << 600.0 << -14.50376 << refused;
        QTest::newRow("bottom: six digits within") << -1.0 << 600.0 << -14.5037 << -14.5037;
        QTest::newRow("seven digits inside") << 0.0 << 400.0 << 1234.567 << 1234.57;
        QTest::newRow("zero") << -1.0 << 600.0 << 0.0 << 0.0;
        QTest::newRow("nearer zero than a float carries") << -1.0 << 600.0 << 1e-39 << refused;
        QTest::newRow("beyond a float") << -1.0 << 600.0 << 3.5e38 << refused;
    }
    void levelTakenIsTheLevelTheStartTakes()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, level);
        QFETCH(double, kept);
        UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 3);
        SensorDevice sensor;
        sensor.setChannelConfig(0, QJsonObject{{"quantity", "pressure"}, {"minValue", low}, {"maxValue", high},
                                               {"fullScale", high}, {"minSamplingPeriod", 1000}, {"IOENable", true}});
        AbstractChannel *channel = sensor.createChannelVelmor(0);
        channel->setName(QStringLiteral("INA-3"));
        LoggerRig rig;
        rig.channels.appendChannel(channel);
        MeasurementSettings &c = rig.c;
        MeasurementDataLogger *logger = triggerOn(c, channel->uuid());
        QCOMPARE(logger->triggerUnit(), QStringLiteral("psi"));
        QCOMPARE(logger->acceptsTriggerLevel(level), !std::isnan(kept));
        if (std::isnan(kept))
            return;
        logger->setTriggerLevelText(QString::number(level, 'g', 6));
        // Read back as the service reads it, and shown on the page, as it was kept.
        double read = double(logger->triggerLevel());
        QVERIFY(MeasurementDataLogger::keptLevel(read, &read));
        QCOMPARE(read, kept);
        double shown = 0;
        QVERIFY(MeasurementDataLogger::parseLevelText(logger->triggerLevelText(), &shown));
        QCOMPARE(shown, kept);
        QSignalSpy starts(&c, &MeasurementSettings::startMeasurement);
        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        c.measurementButtonPressed();
        QCOMPARE(popUps.size(), 0);
        QCOMPARE(c.measurementState(), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        MeasurementData d;
        QVERIFY(MeasurementData::fromVariant(starts.first().at(0), d));
        QCOMPARE(d.triggerChannelLevel, kept);
        QVERIFY(logger->triggerLevelSet());
        c.measurementButtonPressed(); // cancelled while it waits
    }

    // A change of the global unit after the level was typed leaves what the level means: the
    // recording takes level and unit as typed until the trigger settings are shown again, which
    // show the same level in the new unit. A template carries the level with its unit; a unit
    // written after the level (the maintenance link) says what the level is in.
    void levelKeepsItsMeaningAcrossAUnitChange()
    {
        UnitManager::setGlobalUnit(VADCEnums::TEMPERATURE, 1);
        SensorDevice sensor;
        sensor.setChannelConfig(0, QJsonObject{{"quantity", "temperature"}, {"minValue", -20.0}, {"maxValue", 80.0},
                                               {"fullScale", 80.0}, {"minSamplingPeriod", 1000}});
        AbstractChannel *channel = sensor.createChannelVelmor(0);
        channel->setName(QStringLiteral("CAN-1"));
        LoggerRig rig;
        rig.channels.appendChannel(channel);
        MeasurementSettings &c = rig.c;
        MeasurementDataLogger *logger = triggerOn(c, channel->uuid());
        QCOMPARE(logger->triggerUnit(), QStringLiteral("\u00b0F"));
        QVERIFY(logger->checkTriggerLevelValue(QStringLiteral("170")));
        logger->setTriggerLevelText(QStringLiteral("170"));
        const MeasurementMethodSettings saved = c.currentMethodSettings();
        QCOMPARE(saved.unitName, QStringLiteral("\u00b0F"));

        const auto started = [&c]() {
            QSignalSpy starts(&c, &MeasurementSettings::startMeasurement);
            c.measurementButtonPressed();
            c.measurementButtonPressed(); // cancelled while it waits for the trigger
            MeasurementData d;
            if (starts.size() == 1)
                MeasurementData::fromVariant(starts.first().at(0), d);
            return d;
        };
        const float sensorLevel = float((170 - 32) / 1.8);
        // The user switches to degrees Celsius.
        UnitManager::setGlobalUnit(VADCEnums::TEMPERATURE, 0);
        channel->updateDecimalPlaces();
        MeasurementData d = started();
        QCOMPARE(d.triggerChannelLevel, 170.0);
        QCOMPARE(d.triggerChannelUnit, QStringLiteral("\u00b0F"));
        QCOMPARE(d.triggerSensorLevel, sensorLevel);
        // Shown again, the same level in degrees Celsius, to the six digits a level keeps (not
        // the channel's three decimals): what the page shows is what fires from now on.
        logger->updateTriggerChannelProperties();
        QCOMPARE(logger->triggerLevelText(), QStringLiteral("76,6667"));
        QCOMPARE(logger->triggerUnit(), QStringLiteral("\u00b0C"));
        d = started();
        QCOMPARE(d.triggerChannelUnit, QStringLiteral("\u00b0C"));
        QCOMPARE(d.triggerChannelLevel, 76.6667);
        QCOMPARE(d.triggerSensorLevel, 76.6667f);
        QVERIFY(logger->checkTriggerLevelValue(QStringLiteral("79")));
        QVERIFY(!logger->checkTriggerLevelValue(QStringLiteral("170")));

        // The template saved in degrees Fahrenheit brings the level back in degrees Celsius.
        logger->setTriggerChannel(rig.ina.uuid());
        c.applyMethodSettings(saved);
        QCOMPARE(logger->triggerChannelId(), channel->uuid());
        QCOMPARE(logger->triggerLevelText(), QStringLiteral("76,6667"));
        QCOMPARE(logger->triggerUnit(), QStringLiteral("\u00b0C"));
        QCOMPARE(started().triggerSensorLevel, 76.6667f);

        // A level written with its unit: 50 degrees Fahrenheit, shown as 10 degrees Celsius.
        logger->setTriggerLevelText(QStringLiteral("50"));
        logger->setTriggerUnit(QStringLiteral("\u00b0F"));
        QCOMPARE(started().triggerSensorLevel, 10.0f);
        logger->updateTriggerChannelProperties();
        QCOMPARE(logger->triggerLevelText(), QStringLiteral("10,000"));
        // A unit the channel never shows its values in (set past the check the screens and the
        // service make): the level means nothing there and is none, so nothing starts.
        logger->setTriggerUnit(QStringLiteral("psi"));
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        d = started();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(), QStringLiteral("Der Trigger-Level von CAN-1 passt nicht zu seiner Einheit und wurde gelöscht"));
        QCOMPARE(d.triggerChannelUnit, QString());
        QVERIFY(!logger->triggerLevelSet());
        QCOMPARE(logger->triggerUnit(), QStringLiteral("\u00b0C"));
    }

    void triggerChannelNameAndMethodSettings()
    {
        LoggerRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementSettings &c = rig.c;
        QCOMPARE(c.getTriggerChannelName(), QString());
        QCOMPARE(c.currentMethodSettings().method, 0);
        QCOMPARE(c.currentMethodSettings().storageInterval, int64_t(0));

        MeasurementDataLogger *logger = c.dataLogger();
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        logger->setStorageRate(MeasurementEnums::STORAGE_RATE_10ms);
        logger->setStorageTime(MeasurementEnums::STORAGE_TIME_30s);
        logger->setPreTriggerTime(MeasurementEnums::PRETRIGGER_5s);
        logger->setTriggerEnable(true);
        logger->setAutoRepeat(true);
        logger->setTriggerChannel(ina.uuid());
        logger->setTriggerLevelText(QStringLiteral("3.5"));
        logger->setTriggerSlope(MeasurementEnums::FALLING_EDGE);
        QCOMPARE(c.getTriggerChannelName(), QStringLiteral("INA-1"));
        const MeasurementMethodSettings s = c.currentMethodSettings();
        QCOMPARE(s.method, 1);
        QCOMPARE(s.storageInterval, int64_t(10000));
        QCOMPARE(s.storageTime, int64_t(30000000));
        QCOMPARE(s.pretriggerTime, int64_t(5000000));
        QVERIFY(s.recordMinMax && s.triggerEnable && s.autoRepeat && !s.useRingMemory);
        QCOMPARE(s.triggerLevel, 3.5);
        QCOMPARE(s.triggerSlope, 1);
        QCOMPARE(s.triggerChannelName, QStringLiteral("INA-1"));
        QCOMPARE(s.triggerChannelDescription, QStringLiteral("INA-1 description"));
        QCOMPARE(s.unitName, ina.unitName());
        QCOMPARE(s.quantity, ina.quantity());
        QCOMPARE(s.defaultUnitType, ina.defaultUnitType());
        QCOMPARE(s.currentUnitType, ina.currentUnitType());
    }

    void templateMethodSettingsApplied_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("channelName");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("changed");   // the data-logger settings took the template's
        QTest::addColumn<int>("channel");    // the trigger channel after: 0 INA-1 kept, 2 INA-2, -1 none
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("levelText"); // taken, on a channel of -1..10
        QTest::addColumn<bool>("twoOff");    // INA-2 switched off for input
        QTest::addColumn<QString>("message"); // what the user is told of a trigger that went
        const QString cleared = QStringLiteral(". Der Trigger wurde gelöscht");
        QTest::newRow("start/stop changes only the method") << 0 << "INA-2" << 0 << false << 0 << 2.5f << "" << false << "";
        QTest::newRow("data logger with a present trigger channel") << 1 << "INA-2" << 1 << true << 2 << 2.5f << "2,5" << false << "";
        // The level is the template channel's: on no other channel does it hold.
        QTest::newRow("data logger with an unknown trigger channel") << 1 << "CAN-9" << 1 << true << -1 << 2.5f << "" << false
            << "Der Triggereingang CAN-9 ist nicht angeschlossen" + cleared;
        QTest::newRow("data logger, a level beyond the channel's range") << 1 << "INA-2" << 1 << true << 2 << 12.5f << "" << false
            << "Der Trigger-Level von INA-2 liegt außerhalb des Messbereichs und wurde gelöscht";
        QTest::newRow("data logger, an unknown channel, a level beyond the range") << 1 << "CAN-9" << 1 << true << -1 << 12.5f << "" << false
            << "Der Triggereingang CAN-9 ist nicht angeschlossen" + cleared;
        QTest::newRow("data logger, the trigger channel switched off") << 1 << "INA-2" << 1 << true << -1 << 2.5f << "" << true
            << "Der Triggereingang INA-2 ist ausgeschaltet" + cleared;
        QTest::newRow("unknown method changes nothing") << 2 << "INA-2" << 1 << false << 0 << 2.5f << "" << false << "";
    }
    void templateMethodSettingsApplied()
    {
        QFETCH(int, method);
        QFETCH(QString, channelName);
        QFETCH(int, active);
        QFETCH(bool, changed);
        QFETCH(int, channel);
        QFETCH(float, level);
        QFETCH(QString, levelText);
        QFETCH(bool, twoOff);
        QFETCH(QString, message);
        LoggerRig rig;
        RecorderTestChannel &one = rig.ina;
        RecorderTestChannel &two = rig.two;
        if (twoOff) {
            two.setIoEnabled(false);
            rig.channels.setActiveChannels({&one});
        }
        MeasurementSettings &c = rig.c;
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        MeasurementDataLogger *logger = c.dataLogger();
        logger->setStorageRate(MeasurementEnums::STORAGE_RATE_1s);
        logger->setStorageTime(MeasurementEnums::STORAGE_TIME_10min);
        logger->setTriggerEnable(false);
        logger->setTriggerChannel(one.uuid());
        // The level the user chose on INA-1 before the template came.
        logger->setTriggerLevelText(QStringLiteral("1"));
        logger->setTriggerUnit(QStringLiteral("before"));

        MeasurementMethodSettings t;
        t.method = method;
        t.storageInterval = 100000;
        t.storageTime = 60000000;
        t.pretriggerTime = 30000000;
        t.autoRepeat = true;   // refused: the trigger is still off when it comes
        t.triggerEnable = true;
        t.triggerChannelName = channelName;
        t.triggerLevel = level;
        t.triggerSlope = MeasurementEnums::FALLING_EDGE;
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        c.applyMethodSettings(t);
        QCOMPARE(said.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(said.first().at(0).toString(), message);

        QCOMPARE(int(c.activeMeasurement()), active);
        QCOMPARE(logger->storageRate(), changed ? MeasurementEnums::STORAGE_RATE_100ms : MeasurementEnums::STORAGE_RATE_1s);
        QCOMPARE(logger->storageTime(), changed ? MeasurementEnums::STORAGE_TIME_1min : MeasurementEnums::STORAGE_TIME_10min);
        QCOMPARE(logger->triggerEnable(), changed);
        QVERIFY(!logger->autoRepeat());
        QCOMPARE(logger->triggerChannelId(), channel == 2 ? two.uuid() : channel == 0 ? one.uuid() : QUuid());
        QCOMPARE(logger->triggerUnit(), channel == 2 ? two.unitName() : channel == 0 ? QStringLiteral("before") : QString());
        // The input row names the channel the trigger uses: none once cleared as on unplug.
        QCOMPARE(logger->triggerInformation(), channel == 2 ? QStringLiteral("INA-2 , INA-2 description")
                                               : channel == 0 ? QStringLiteral("INA-1 , INA-1 description")
                                                              : QStringLiteral("-,-"));
        QCOMPARE(c.getTriggerChannelName(), channel == 2 ? QStringLiteral("INA-2") : channel == 0 ? QStringLiteral("INA-1") : QString());
        if (changed) {
            QCOMPARE(logger->preTriggerTime(), MeasurementEnums::PRETRIGGER_30s);
            // A level the channel's range does not hold is none.
            QCOMPARE(logger->triggerLevelText(), levelText);
            QCOMPARE(logger->triggerLevelSet(), !levelText.isEmpty());
            QCOMPARE(std::isnan(logger->triggerLevel()), levelText.isEmpty());
            QCOMPARE(logger->triggerSlope(), MeasurementEnums::FALLING_EDGE);
        } else {
            QCOMPARE(logger->triggerSlope(), MeasurementEnums::RISING_EDGE);
        }
    }

    // The channel settings' confirm switches channels off: the trigger on one of them is cleared
    // as on unplug, and a start then says that no trigger channel is chosen; switching another
    // channel off leaves the trigger as it is.
    void triggerChannelSwitchedOffInTheChannelSettings_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("switchedOff");
        QTest::addColumn<QString>("message"); // the pop-up when it happens
        const QString cleared = QStringLiteral(". Der Trigger wurde gelöscht");
        QTest::newRow("the trigger's sensor channel") << "INA-4" << "INA-4" << "Der Triggereingang INA-4 ist ausgeschaltet" + cleared;
        QTest::newRow("the trigger's calculated channel") << "CALC-1" << "CALC-1" << "Der Triggereingang CALC-1 ist ausgeschaltet" + cleared;
        QTest::newRow("another channel") << "INA-4" << "INA-3" << "";
        QTest::newRow("an input of the calculated trigger channel") << "CALC-1" << "INA-3"
            << "Der Triggereingang CALC-1 hat keinen Messwert" + cleared;
    }
    void triggerChannelSwitchedOffInTheChannelSettings()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, switchedOff);
        QFETCH(QString, message);
        CalcTriggerRig t;
        MeasurementSettings &c = t.c;
        MeasurementDataLogger *logger = c.dataLogger();
        QVERIFY(t.calc);
        QVERIFY(t.arm(trigger));
        const QUuid id = logger->triggerChannelId();

        // Its tick, then confirm.
        std::vector<ChannelInfo> rows;
        t.rig.list()->channelInfos(rows);
        for (ChannelInfo &row : rows) {
            if (row.name == switchedOff)
                row.activeIO = false;
        }
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        t.rig.list()->applyChannelEdits(rows);
        QCOMPARE(said.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(said.first().at(0).toString(), message);

        const bool cleared = switchedOff == trigger || trigger.startsWith(QLatin1String("CALC"));
        QCOMPARE(logger->triggerChannelId(), cleared ? QUuid() : id);
        QCOMPARE(std::isnan(logger->triggerLevel()), cleared);
        QCOMPARE(c.getTriggerChannelName(), cleared ? QString() : trigger);
        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        c.measurementButtonPressed();
        QCOMPARE(c.measurementState(), int(cleared ? MeasurementEnums::NOT_RUNNING : MeasurementEnums::WAITING_FOR_TRIGGER));
        if (cleared) {
            QCOMPARE(popUps.size(), 1);
            QCOMPARE(popUps.first().at(0).toString(), QStringLiteral("Kein Triggereingang gewählt"));
        }
    }

    // A calculated trigger channel whose input goes away has no value: the trigger on it is
    // cleared as on unplug (no channel, no level), and a start says that none is chosen.
    void calculatedTriggerChannelLosesAnInput()
    {
        CalcTriggerRig t;
        MeasurementSettings &c = t.c;
        MeasurementDataLogger *logger = c.dataLogger();
        QVERIFY(t.calc && !t.calc->isInErr());
        QVERIFY(t.arm(t.calc->name()));

        // INA-3's sensor is unplugged, as the sensor layer reports it.
        const QUuid gone = t.three->uuid();
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        t.rig.list()->removeChannel(t.three);
        emit t.rig.sensors.removeSensor(gone);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(), QStringLiteral("Der Triggereingang CALC-1 hat keinen Messwert. Der Trigger wurde gelöscht"));
        QVERIFY(t.rig.calc.calculationChannel1Enable()); // waits for its input to come back
        QVERIFY(t.calc->isInErr());
        QVERIFY(logger->triggerChannelId().isNull());
        QVERIFY(std::isnan(logger->triggerLevel()));
        QVERIFY(!logger->triggerLevelSet());
        QCOMPARE(logger->triggerInformation(), QStringLiteral("-,-"));
        QCOMPARE(c.getTriggerChannelName(), QString());

        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        c.measurementButtonPressed();
        QCOMPARE(c.measurementState(), int(MeasurementEnums::NOT_RUNNING));
        QCOMPARE(t.frames.sent, QStringList());
        QCOMPARE(popUps.size(), 1);
        QCOMPARE(popUps.first().at(0).toString(), QStringLiteral("Kein Triggereingang gewählt"));
    }

    // CALC-1 = INA-4 + INA-3 (0 .. 800 bar) with its trigger at 150, then its inputs changed to two
    // channels of 0 .. 10 bar: the calculated channel keeps its name with a range of 0 .. 20, the
    // level is left out, and the user is told so.
    void calculatedTriggerChannelReconfigured()
    {
        CalcTriggerRig t;
        MeasurementDataLogger *logger = t.c.dataLogger();
        // As the application wires it: after the channel took its new range.
        QObject::connect(&t.rig.calc, &CalculationChannels::restartCalculationChannel, logger, &MeasurementDataLogger::followChannelUnit);
        QVERIFY(t.arm(t.calc->name()));
        AbstractChannel *five = t.rig.input(QStringLiteral("INA-5"), QStringLiteral("pressure"), 0, 10);
        AbstractChannel *six = t.rig.input(QStringLiteral("INA-6"), QStringLiteral("pressure"), 0, 10);
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        t.rig.assign(0, 0, five);
        t.rig.assign(0, 1, six);
        QCOMPARE(t.rig.calcChannel(0), t.calc);
        QCOMPARE(t.calc->rangeMax(), 20.0);
        QCOMPARE(logger->triggerChannelId(), t.calc->uuid());
        QVERIFY(!logger->triggerLevelSet());
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(), QStringLiteral("Der Trigger-Level von CALC-1 liegt außerhalb des Messbereichs und wurde gelöscht"));
    }

    // The trigger's own sensor unplugged, as the sensor layer reports it: cleared, and said.
    void triggerSensorUnpluggedIsAnnounced()
    {
        CalcTriggerRig t;
        MeasurementDataLogger *logger = t.c.dataLogger();
        QVERIFY(t.arm(QStringLiteral("INA-4")));
        QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);
        const QUuid gone = t.four->uuid();
        t.rig.list()->removeChannel(t.four);
        emit t.rig.sensors.removeSensor(gone);
        QVERIFY(logger->triggerChannelId().isNull());
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(), QStringLiteral("Der Triggereingang INA-4 ist nicht angeschlossen. Der Trigger wurde gelöscht"));
        QCOMPARE(said.first().at(1).value<managers::MessageType>(), managers::Warning);
    }

    void failedSaveKeepsTheRecording()
    {
        ControlRig rig;
        QSignalSpy internal(&rig.engine, &MeasurementManager::populateInternalStorage);
        QSignalSpy engineMessages(&rig.engine, &MeasurementManager::signalPopUpMessage);
        QSignalSpy saveScreen(&rig.control, &MeasurementSettings::loadMeasurementSaveScreen);
        QDir().mkpath(m_root->path(kDir));
        QVERIFY(QFile::link("/dev/full", m_root->path(kDir + "/FULL.dwco.tmp")));
        rig.control.measurementButtonPressed();
        rig.control.measurementButtonPressed();
        rig.control.setMeasurementName(QStringLiteral("FULL"));
        rig.control.confirmMeasurementSave();
        QTRY_COMPARE(saveScreen.size(), 1);
        QCOMPARE(internal.size(), 0);
        QCOMPARE(engineMessages.size(), 1);
        QCOMPARE(engineMessages.first().at(1).value<managers::MessageType>(), managers::Error);
        QCOMPARE(engineMessages.first().at(3).value<managers::ModuleListCode>(), managers::ModuleStorage);
        QCOMPARE(rig.control.measurementName(), QStringLiteral("FULL"));
        QVERIFY(rig.engine.isRecordingPending());
        QCOMPARE(rig.frames.sent, (QStringList{kRecording}));
        // Saved under another name, it is announced and ends as usual.
        rig.control.setMeasurementName(QStringLiteral("SECOND"));
        rig.control.confirmMeasurementSave();
        QTRY_COMPARE(internal.size(), 1);
        QTRY_COMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
    }

    // A power-off keeps the user's recording, running or stopped and waiting on the save screen
    // after a refused save: stored whole beside a stored one of its name, beyond the ten that
    // internal storage holds, the waiting one with the comment and stop time the screen holds.
    void powerOffKeepsTheRecording_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("running") << false;
        QTest::newRow("waiting after a refused save") << true;
    }
    void powerOffKeepsTheRecording()
    {
        namespace rf = recorderfixtures;
        QFETCH(bool, waiting);
        ControlRig rig;
        QDir().mkpath(m_root->path(kDir));
        for (int k = 1; k <= 10; ++k) {
            for (const char *suffix : {".dwco", ".dwco.index", ".dwco.preview", ".dwco.preview.index"})
                QVERIFY(m_root->writeFile(kDir + QStringLiteral("/K%1").arg(k, 2, 10, QLatin1Char('0')) + suffix, "stored"));
        }
        QSignalSpy internal(&rig.engine, &MeasurementManager::populateInternalStorage);
        QSignalSpy messages(&rig.engine, &MeasurementManager::signalPopUpMessage);
        QSignalSpy saveScreen(&rig.control, &MeasurementSettings::loadMeasurementSaveScreen);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        QVERIFY(!rig.control.recordingWaitsForSave());
        rig.control.setMeasurementName(QStringLiteral("K01"));
        if (waiting) {
            rig.clock = rig.clock.addSecs(75);
            rig.control.measurementButtonPressed();
            QVERIFY(rig.control.recordingWaitsForSave());
            rig.control.setMeasurementComment(QStringLiteral("typed on the save screen"));
            rig.control.confirmMeasurementSave();
            QTRY_COMPARE(saveScreen.size(), 1);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.takeFirst().at(0).toString(),
                     QStringLiteral("max. Anzahl Messung auf internem Speicher überschritten"));
            QVERIFY(rig.control.recordingWaitsForSave());
            QCOMPARE(rig.control.measurementName(), QStringLiteral("K01"));
            rig.clock = rig.clock.addSecs(600); // a later power-off does not move the stop
        }

        QVERIFY(rig.engine.forceSaveMeasurement());
        QCOMPARE(m_root->readFile(kDir + "/K01.dwco"), QByteArray("stored"));
        QCOMPARE(internal.size(), 1);
        QCOMPARE(internal.first().at(0).toString(), m_root->path(kDir + "/K01(1).dwco"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Messung gespeichert"));
        QCOMPARE(QDir(m_root->path(kDir)).entryList({"*.dwco"}, QDir::Files).size(), 11);
        const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, "K01(1)");
        QVERIFY(header);
        QCOMPARE(rf::textOf(header, "comment"), waiting ? QStringLiteral("typed on the save screen") : QString());
        if (waiting)
            QCOMPARE(rf::textOf(header, "stopMeasDateTime"), QStringLiteral("05.03.2024 14:08:24"));
        QVERIFY(!rig.engine.isRecordingPending());
        QCOMPARE(rig.ina.recorder(), nullptr);
        QTRY_VERIFY(!rig.control.recordingWaitsForSave());
        QTRY_COMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
    }

    void discardEndsTheRecording()
    {
        ControlRig rig;
        QSignalSpy ongoing(&rig.engine, &MeasurementManager::measurementOnGoingStatus);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        rig.control.measurementButtonPressed();
        rig.control.discardCurrentMeasurement();
        QTRY_VERIFY(!rig.engine.isRecordingPending());
        QCOMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
        QCOMPARE(ongoing.last().at(0).toBool(), false);
        QCOMPARE(rig.ina.recorder(), nullptr);
        QVERIFY(!rig.engine.writer()->hasRecording());
    }

    void keyAndSensorFailureByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("sensorsFailed"); // else the key
        QTest::addColumn<bool>("discarded");
        QTest::addColumn<bool>("saveScreen");
        QTest::addColumn<QStringList>("frames");
        const int waiting = MeasurementEnums::WAITING_FOR_TRIGGER;
        const int running = MeasurementEnums::RUNNING;
        QTest::newRow("key while waiting: cancelled") << waiting << false << true << false << QStringList{kEnded};
        QTest::newRow("key while running: stopped") << running << false << false << false << QStringList{};
        QTest::newRow("sensors fail while waiting") << waiting << true << true << false << QStringList{kEnded};
        QTest::newRow("sensors fail while running") << running << true << false << true << QStringList{};
    }
    void keyAndSensorFailureByState()
    {
        QFETCH(int, state);
        QFETCH(bool, sensorsFailed);
        QFETCH(bool, discarded);
        QFETCH(bool, saveScreen);
        QFETCH(QStringList, frames);
        MeasurementSettings c;
        Frames sent;
        c.setFrameSink(sent.sink());
        c.setMeasurementState(state);
        QSignalSpy stop(&c, &MeasurementSettings::stopMeasurement);
        QSignalSpy discard(&c, &MeasurementSettings::discardMeasurement);
        QSignalSpy screen(&c, &MeasurementSettings::loadMeasurementSaveScreen);
        QSignalSpy info(&c, &MeasurementSettings::signalInfoLineremoveMeasurementNameRecomandation);
        if (sensorsFailed)
            c.allSensorsInErr();
        else
            c.measurementButtonPressed();
        QCOMPARE(c.measurementState(), int(MeasurementEnums::NOT_RUNNING));
        QCOMPARE(stop.size(), 1);
        QCOMPARE(info.size(), 1);
        QCOMPARE(discard.size(), discarded ? 1 : 0);
        QCOMPARE(screen.size(), saveScreen ? 1 : 0);
        QCOMPARE(sent.sent, frames);
        QVERIFY(c.stopDateTime().isValid());
    }

    void idleTimeFollowsTheOption_data()
    {
        QTest::addColumn<bool>("option");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void idleTimeFollowsTheOption()
    {
        QFETCH(bool, option);
        ControlRig rig;
        rig.engine.setIdleTimeAutoPowerOffOption(option);
        QSignalSpy idleStop(&rig.engine, &MeasurementManager::signalIdleTimeStop);
        QSignalSpy idleStart(&rig.engine, &MeasurementManager::signalIdleTimeStart);
        QSignalSpy ongoing(&rig.engine, &MeasurementManager::measurementOnGoingStatus);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        QCOMPARE(idleStop.size(), option ? 1 : 0);
        rig.control.measurementButtonPressed();
        rig.control.confirmMeasurementSave();
        QTRY_VERIFY(!rig.engine.isRecordingPending());
        QCOMPARE(idleStart.size(), option ? 1 : 0);
        QCOMPARE(ongoing.first().at(0).toBool(), true);
        QCOMPARE(ongoing.last().at(0).toBool(), false);
    }

    void recordingThatEndsByItself()
    {
        ControlRig rig;
        QSignalSpy saveScreen(&rig.control, &MeasurementSettings::loadMeasurementSaveScreen);
        rig.control.stopMaxTimeElapsed(); // not running: ignored
        QCOMPARE(saveScreen.size(), 0);
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        QMetaObject::invokeMethod(&rig.engine, "stopMeasurementMaxTimeElapsed", Qt::DirectConnection, Q_ARG(qint64, 0));
        QTRY_COMPARE(saveScreen.size(), 1);
        QCOMPARE(state(rig.control), int(MeasurementEnums::NOT_RUNNING));
        rig.control.discardCurrentMeasurement();
        QTRY_VERIFY(!rig.engine.isRecordingPending());
    }

    void autoRepeatSeriesNamesAndLimit()
    {
        auto *settings = managers::PersistentSettings::getInstance();
        // Automatic repetition is kept only together with the trigger.
        settings->setDataLogger_TriggerEnabled(true);
        settings->setDataLogger_AutoRepeat(true);
        settings->setDataLogger_FileName(QStringLiteral("REC_0001"));
        QVERIFY(m_root->writeFile(kDir + "/REC_0001_03.dwco", "taken"));
        LoggerRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementSettings &c = rig.c;
        const Frames &frames = rig.frames;
        c.dataLogger()->setTriggerChannel(ina.uuid());
        c.dataLogger()->setTriggerLevelText(QStringLiteral("1"));
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        QSignalSpy saves(&c, &MeasurementSettings::saveMeasurement);
        QSignalSpy starts(&c, &MeasurementSettings::startMeasurement);
        QSignalSpy popUps(&c, &MeasurementSettings::signalPopUpMessage);
        c.measurementButtonPressed();
        QCOMPARE(c.measurementName(), QStringLiteral("REC_0001_01"));
        QStringList saved;
        // Each recording ends by itself, is saved automatically and the next one starts.
        for (int i = 0; i < 99 && starts.size() == i + 1; ++i) {
            c.stopMaxTimeElapsed();
            MeasurementSaveInfo info;
            QVERIFY(MeasurementSaveInfo::fromVariant(saves.last().at(0), info));
            QCOMPARE(info.dir, kDir);
            QVERIFY(info.comment.isEmpty());
            saved << info.name;
            c.measurementSaved();
        }
        QCOMPARE(saved.size(), 99);
        QCOMPARE(saved.mid(0, 4), (QStringList{"REC_0001_01", "REC_0001_02", "REC_0001(01)_03",
                                               "REC_0001(01)_04"}));
        QCOMPARE(saved.last(), QStringLiteral("REC_0001(01)_99"));
        MeasurementData restart;
        QVERIFY(MeasurementData::fromVariant(starts.at(1).at(0), restart));
        QCOMPARE(restart.methodType, 2);
        QVERIFY(restart.autoRepeat);
        QVERIFY(restart.triggerEnable);
        QCOMPARE(restart.triggerChannelId, ina.uuid());
        // The restart after the 99th ends the series with its message, and the end is sent.
        QCOMPARE(starts.size(), 99);
        QCOMPARE(popUps.size(), 1);
        QCOMPARE(popUps.first().at(0).toString(), QStringLiteral("Auto-Repeat beendet, da Speicher voll "));
        QCOMPARE(popUps.first().at(4).toInt(), 4);
        QCOMPARE(frames.sent, (QStringList{kRecording, kEnded}));
    }

    // A series whose trigger channel went away goes on without trigger: it records at once, and
    // the screens say so.
    void restartWithoutTheTriggerChannelRuns()
    {
        auto *settings = managers::PersistentSettings::getInstance();
        settings->setDataLogger_TriggerEnabled(true);
        settings->setDataLogger_AutoRepeat(true);
        LoggerRig rig;
        RecorderTestChannel &ina = rig.ina;
        MeasurementSettings &c = rig.c;
        c.dataLogger()->setTriggerChannel(ina.uuid());
        c.dataLogger()->setTriggerLevelText(QStringLiteral("1"));
        c.setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
        QSignalSpy starts(&c, &MeasurementSettings::startMeasurement);
        c.measurementButtonPressed();
        QCOMPARE(c.measurementState(), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        c.measurementStartedByTrigger();
        rig.channels.removeChannel(&ina);
        c.stopMaxTimeElapsed();
        c.measurementSaved();
        QCOMPARE(starts.size(), 2);
        MeasurementData restart;
        QVERIFY(MeasurementData::fromVariant(starts.last().at(0), restart));
        QVERIFY(!restart.triggerEnable);
        QVERIFY(restart.triggerChannelId.isNull());
        QCOMPARE(c.measurementState(), int(MeasurementEnums::RUNNING));
    }

    // The data logger's trigger cleared by each way that clears it, in each state of the
    // recording. A wait for it ends: the engine drops the waiting recording (nothing stored, no
    // save screen), the co-processor hears the end and the user is told; a series waiting for
    // its next trigger ends so, its first recording saved. A recording whose trigger fired, also
    // one whose trigger is still on its way to the engine, records on and is saved; while idle
    // only the trigger goes.
    void clearedTriggerEndsOnlyAWait_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("cleared"); // the data logger's pop-up
        const QString gone = QStringLiteral(". Der Trigger wurde gelöscht");
        const struct { const char *name; ClearedBy way; QString said; } ways[] = {
            {"unplugged", Unplugged, "Der Triggereingang INA-1 ist nicht angeschlossen" + gone},
            {"calculated channel lost its inputs", InputsLost, "Der Triggereingang INA-1 hat keinen Messwert" + gone},
            {"input switched off", InputSwitchedOff, "Der Triggereingang INA-1 ist ausgeschaltet" + gone},
            {"switched off in the channel settings", SwitchedOffInSettings, "Der Triggereingang INA-1 ist ausgeschaltet" + gone},
            {"without a value", WithoutValue, "Der Triggereingang INA-1 hat keinen Messwert" + gone},
        };
        const struct { const char *name; Phase phase; } phases[] = {
            {"idle", Idle}, {"waiting", Waiting}, {"series waits for its next", SeriesWaitsForItsNext},
            {"recording", Recording}, {"trigger on its way", TriggerOnItsWay},
        };
        for (const auto &way : ways) {
            for (const auto &phase : phases)
                QTest::addRow("%s, %s", way.name, phase.name) << int(way.way) << int(phase.phase) << way.said;
        }
    }
    void clearedTriggerEndsOnlyAWait()
    {
        QFETCH(int, way);
        QFETCH(int, phase);
        QFETCH(QString, cleared);
        QDir().mkpath(m_root->path(kDir));
        ControlRig rig;
        recorderfixtures::FakeClock mono;
        MeasurementWriter *w = rig.engine.writer();
        w->setClock(mono.fn());
        w->setStopDelayMs(1);
        MeasurementDataLogger *logger = loggerOnIna(rig, MeasurementEnums::STORAGE_RATE_100ms);
        const bool series = phase == SeriesWaitsForItsNext;
        logger->setAutoRepeat(series);
        QCOMPARE(logger->autoRepeat(), series);
        // Blocks of 10 ms, drained as the writer's timer would.
        const auto feed = [&](int64_t from, int64_t to) {
            for (int64_t ts = from; ts < to; ts += 10000) {
                rig.ina.push(uint64_t(ts), std::vector<int16_t>(10, int16_t(ts / 10000 % 100)));
                mono.t->store(ts + 10000);
                if (ts / 10000 % 50 == 0 || ts + 10000 >= to)
                    w->processQueue();
            }
        };
        QSignalSpy saves(&rig.control, &MeasurementSettings::saveMeasurement);
        QSignalSpy saveScreen(&rig.control, &MeasurementSettings::loadMeasurementSaveScreen);
        QSignalSpy said(&rig.control, &MeasurementSettings::signalPopUpMessage);
        QSignalSpy loggerSaid(logger, &MeasurementDataLogger::signalPopUpMessage);
        if (phase != Idle) {
            rig.control.measurementButtonPressed();
            QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
            QTRY_VERIFY(rig.engine.isMeasurementRunning() && w->waitsForTrigger());
        }
        QString first;
        if (series) {
            // The first recording of the series is triggered, ends by itself and is saved; the
            // next one waits.
            const int64_t trigger = w->referenceStart() + 1000000;
            feed(w->referenceStart(), trigger);
            rig.ina.fire(uint64_t(trigger));
            QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
            feed(trigger, trigger + 10020000);
            mono.t->store(trigger + 11500000);
            QTRY_COMPARE(saves.size(), 1);
            MeasurementSaveInfo info;
            QVERIFY(MeasurementSaveInfo::fromVariant(saves.first().at(0), info));
            first = info.name;
            QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/" + first + ".dwco.preview.index")));
            QTRY_COMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
            QTRY_VERIFY(rig.engine.isRecordingPending() && w->waitsForTrigger());
        }
        const bool triggered = phase == Recording || phase == TriggerOnItsWay;
        if (triggered) {
            const int64_t trigger = w->referenceStart() + 500000;
            feed(w->referenceStart(), trigger);
            rig.ina.fire(uint64_t(trigger));
            if (phase == Recording)
                QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
            else
                QCOMPARE(state(rig.control), int(MeasurementEnums::WAITING_FOR_TRIGGER));
        }
        said.clear();

        // As the sensor layer, the calculated channels, the input's page and the channel
        // settings report it.
        const QUuid id = rig.ina.uuid();
        switch (way) {
        case Unplugged:
            rig.ina.setInErr(true);
            rig.control.channelRemoved(id);
            break;
        case InputsLost:
            rig.ina.setInErr(true);
            rig.control.triggerChannelLost(id);
            break;
        case InputSwitchedOff:
            logger->triggerChannelSwitchedOff(id);
            break;
        case SwitchedOffInSettings:
            rig.ina.setIoEnabled(false);
            rig.control.activeChannelChanged(0, 0);
            break;
        case WithoutValue:
            rig.ina.setInErr(true);
            rig.control.activeChannelChanged(1, 0);
            break;
        }
        QVERIFY(logger->triggerChannelId().isNull());
        QCOMPARE(loggerSaid.size(), 1);
        QCOMPARE(loggerSaid.first().at(0).toString(), cleared);

        if (phase == Idle) {
            QCOMPARE(state(rig.control), int(MeasurementEnums::NOT_RUNNING));
            QVERIFY(!rig.engine.isRecordingPending());
            QCOMPARE(said.size(), 0);
            QCOMPARE(rig.frames.sent, QStringList());
            return;
        }
        if (triggered) {
            // Records on: stopped by the key and saved whole.
            QTRY_COMPARE(state(rig.control), int(MeasurementEnums::RUNNING));
            QVERIFY(w->isRunning());
            rig.control.measurementButtonPressed();
            QVERIFY(rig.control.recordingWaitsForSave());
            rig.control.setMeasurementName(QStringLiteral("KEPT"));
            rig.control.confirmMeasurementSave();
            QTRY_VERIFY(QFile::exists(m_root->path(kDir + "/KEPT.dwco.preview.index")));
            QTRY_COMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
            QCOMPARE(said.size(), 0);
            return;
        }
        QTRY_COMPARE(state(rig.control), int(MeasurementEnums::NOT_RUNNING));
        QVERIFY(!rig.engine.isRecordingPending());
        QVERIFY(!rig.engine.isMeasurementRunning());
        QVERIFY(!w->hasRecording());
        QCOMPARE(rig.ina.recorder(), nullptr);
        QVERIFY(!rig.control.configurationHeld());
        QVERIFY(!rig.control.recordingWaitsForSave());
        QCOMPARE(saveScreen.size(), 0);
        QCOMPARE(saves.size(), series ? 1 : 0);
        QCOMPARE(rig.frames.sent, (QStringList{kRecording, kEnded}));
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().at(0).toString(),
                 series ? QStringLiteral("Auto-Repeat beendet, da der Trigger gelöscht wurde. Die gespeicherten Messungen bleiben erhalten")
                        : QStringLiteral("Warten auf den Trigger beendet, da der Trigger gelöscht wurde. Es wurde nichts aufgezeichnet"));
        QCOMPARE(said.first().at(1).value<managers::MessageType>(), managers::Warning);
        QCOMPARE(said.first().at(3).value<managers::ModuleListCode>(), managers::ModuleMeasurement);
        // Only what the series saved before is stored.
        const QStringList stored = QDir(m_root->path(kDir)).entryList({"*.dwco"}, QDir::Files);
        QCOMPARE(stored, series ? QStringList{first + ".dwco"} : QStringList());
    }

    // A power-off while the save screen's editor is open stores what its fields show: the text
    // typed without the return key, a typed name the rules refuse leaving the proposed name, a
    // comment kept whatever the name; an edit given up shows the held text again. Asked from
    // the screens' thread (the power key) or from another.
    void forcedSaveStoresWhatTheSaveScreenShows_data()
    {
        QTest::addColumn<QString>("typedName");    // "-": none typed
        QTest::addColumn<QString>("typedComment"); // "-": none typed
        QTest::addColumn<QString>("heldComment");
        QTest::addColumn<bool>("dropped");         // the edit given up before the power-off
        QTest::addColumn<bool>("otherThread");
        QTest::addColumn<QString>("name");         // "proposal": the name proposed at the start
        QTest::addColumn<QString>("comment");
        const QString none = QStringLiteral("-");
        QTest::newRow("name typed") << "NameTyped" << none << "" << false << false << "NameTyped" << "";
        QTest::newRow("name typed, other thread") << "NameTyped" << none << "held" << false << true << "NameTyped" << "held";
        QTest::newRow("comment typed") << none << "Kommentar ohne Eingabetaste" << "held" << false << false
                                       << "proposal" << "Kommentar ohne Eingabetaste";
        QTest::newRow("comment typed, other thread") << none << "typed" << "" << false << true << "proposal" << "typed";
        QTest::newRow("refused name, comment kept") << "a/b" << none << "held" << false << false << "proposal" << "held";
        QTest::newRow("dots only, typed comment kept") << ".." << "typed" << "" << false << false << "proposal" << "typed";
        QTest::newRow("empty name") << "" << none << "" << false << false << "proposal" << "";
        QTest::newRow("comment emptied") << none << "" << "held" << false << false << "proposal" << "";
        QTest::newRow("edit given up") << "NameTyped" << "typed" << "held" << true << false << "proposal" << "held";
    }
    void forcedSaveStoresWhatTheSaveScreenShows()
    {
        namespace rf = recorderfixtures;
        QFETCH(QString, typedName);
        QFETCH(QString, typedComment);
        QFETCH(QString, heldComment);
        QFETCH(bool, dropped);
        QFETCH(bool, otherThread);
        QFETCH(QString, name);
        QFETCH(QString, comment);
        ControlRig rig;
        if (name == QLatin1String("proposal"))
            name = QStringLiteral("REC_") + rig.clock.toString(QStringLiteral("yyMMdd_hhmmss"));
        rig.control.measurementButtonPressed();
        QTRY_VERIFY(rig.engine.isMeasurementRunning());
        rig.clock = rig.clock.addSecs(4);
        rig.control.measurementButtonPressed();
        QVERIFY(rig.control.recordingWaitsForSave());
        rig.control.setMeasurementComment(heldComment);
        if (typedName != QLatin1String("-"))
            rig.control.setTypedName(typedName);
        if (typedComment != QLatin1String("-"))
            rig.control.setTypedComment(typedComment);
        if (dropped)
            rig.control.dropTyped();

        bool saved = false;
        if (otherThread)
            qovii::test::runOnAnotherThread([&] { saved = rig.engine.forceSaveMeasurement(); });
        else
            saved = rig.engine.forceSaveMeasurement();
        QVERIFY(saved);
        const std::shared_ptr<wrapper::Map> header = savedHeader(*m_root, name);
        QVERIFY2(header, qPrintable(QDir(m_root->path(kDir)).entryList(QDir::Files).join(' ')));
        QCOMPARE(rf::textOf(header, "comment"), comment);
        QCOMPARE(rf::textOf(header, "stopMeasDateTime"), QStringLiteral("05.03.2024 14:07:13"));
        QTRY_VERIFY(!rig.control.recordingWaitsForSave());
    }

    void forcedSaveOnTheEngineThreadNeverOverwrites()
    {
        RecorderRig recorder;
        MeasurementSettings control;
        Frames frames;
        control.setFrameSink(frames.sink());
        QThread thread;
        auto *engine = new MeasurementManager;
        engine->setMeasurementSettings(&control);
        engine->setChannelsManager(&recorder.channels);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, engine, &MeasurementManager::initialize);
        thread.start();
        QTRY_VERIFY(engine->writer() != nullptr);
        QDir().mkpath(m_root->path(kDir));
        QVERIFY(m_root->writeFile(kDir + "/OLD.dwco", "stored before"));
        // Collected on this thread: a spy would record on the engine's thread while this one reads.
        QObject collector;
        QStringList internal;
        QObject::connect(engine, &MeasurementManager::populateInternalStorage, &collector,
                         [&internal](const QString &path) { internal << path; });

        control.measurementButtonPressed();
        QTRY_VERIFY(engine->isMeasurementRunning());
        control.setMeasurementName(QStringLiteral("OLD"));
        QVERIFY(engine->forceSaveMeasurement());
        QCOMPARE(m_root->readFile(kDir + "/OLD.dwco"), QByteArray("stored before"));
        QVERIFY(QFile::exists(m_root->path(kDir + "/OLD(1).dwco.preview.index")));
        QTRY_COMPARE(internal, QStringList({m_root->path(kDir + "/OLD(1).dwco")}));
        QVERIFY(!engine->isRecordingPending());
        QCOMPARE(recorder.ina.recorder(), nullptr);
        // Nothing left to save.
        QVERIFY(!engine->forceSaveMeasurement());

        QThread *mainThread = QCoreApplication::instance()->thread();
        util::callOnOwnerThread(engine, [&] { engine->moveToThread(mainThread); });
        thread.quit();
        thread.wait();
        delete engine;
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_GUILESS_MAIN(TestMeasurementControl)
#include "tst_measurementcontrol.moc"
