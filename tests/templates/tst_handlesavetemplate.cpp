/*
 * Checks that saving a template writes the expected bytes into the expected folder under a free
 * name, and that a failed or interrupted save leaves the former files as they were. init() builds
 * a fresh device root, two sensor devices and a saver whose sources are lambdas reading the
 * fixture's members, so a test sets m_method, m_channels, m_stick or m_ready and then saves.
 * Results are judged from the file read back, the storage managers' lists and the spied pop-ups.
 * Those managers are singletons shared by the tests, so their lists are emptied before each one,
 * and cleanup() waits for the stick's announcements before the root goes away.
 */
#include "../channels/ChannelFixtures.h"
#include "CrashStates.h"
#include "TestDeviceRoot.h"
#include "Util/Common/FileUtils.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/NameClaims.h"
#include "storage/UsbFileManager.h"
#include "templates/HandleSaveTemplate.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using managers::HandleSaveTemplate;
using managers::InternalStorageFileManger;
using managers::UsbFileManager;

namespace {
// Paths as the device sees them. m_root->path() turns one into the matching path below the test's
// own root, while m_root->writeFile() and readFile() take the device path as it stands.
const QString kInternal = QStringLiteral("/mnt/mntuser/data/Templates");
const QString kStick = QStringLiteral("/media/usb0p0/Templates");
const QString kDefault = QStringLiteral("/mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct");

QString decode(const QByteArray &bytes)
{
    // Two bytes make one UTF-16 unit in the machine's byte order, so 18 bytes give 9 characters;
    // an odd last byte falls away in the division. No byte-order mark is looked for, which is why
    // fileIsCompactUtf16WithoutMarkOrLineBreak checks the first bytes itself.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

// Makes every write past the first bytes of a file fail, as a full or read-only medium does;
// it applies to root as well.
class WriteLimit
{
public:
    explicit WriteLimit(rlim_t bytes)
    {
        // The old limit has to be read before anything is changed, since the new one is a copy of
        // it with a single field replaced and the destructor needs the original.
        getrlimit(RLIMIT_FSIZE, &m_old);
        // A write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With
        // the signal ignored, the write returns an error instead, and that is the failure the
        // saver has to handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit drops. A lowered hard limit could not be raised again by an
        // unprivileged process, and the destructor would then leave the rest of the tests unable
        // to write larger files.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WriteLimit()
    {
        // The limit goes back before the handler: in the other order, a write between the two
        // calls would meet the low limit with the signal's default action in force and end the
        // process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The state found at construction, put back by the destructor. Limit and handler belong to the
    // whole process, so other threads writing files meanwhile are limited too; keep the scope of a
    // WriteLimit small.
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

// Fixture and tests in one: QtTest runs init() before and cleanup() after each test slot and each
// data row, so no row sees the members another one left behind.
class TestHandleSaveTemplate : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<SensorDevice> m_can;
    std::unique_ptr<SensorDevice> m_analog;
    // Plain pointers handed to the saver through sources(); the vector deletes nothing. cleanup()
    // empties it before the sensor devices the channels were made with are destroyed.
    QVector<AbstractChannel *> m_channels;
    MeasurementMethodSettings m_method;
    QVector<VADCChannelDataItem> m_converter;
    // Answer of the usbConnected source. It says nothing about the folders under the root: a test
    // that sets it also decides whether the stick's folder exists, is a link or cannot be made.
    bool m_stick = false;
    // Answer of the ready source; while it is false saveDefaultTemplate() has to refuse and leave
    // the file on disk alone.
    bool m_ready = true;
    std::unique_ptr<HandleSaveTemplate> m_saver;
    // The stick's announcements come after its sync, on a thread of its own.
    std::unique_ptr<QSignalSpy> m_stickAnnouncements;

    // The lambdas capture this and read the members when the saver calls them, not when they are
    // set. A test can therefore change the members after init() without calling setSources()
    // again.
    HandleSaveTemplate::Sources sources()
    {
        HandleSaveTemplate::Sources s;
        s.ready = [this] { return m_ready; };
        s.channels = [this] { return m_channels; };
        s.methodSettings = [this] { return m_method; };
        // Input 0 gives signal 1 and every other input gives 2, so the entry written for AUX-1
        // shows that the value came through this source.
        s.auxInputSignal = [](int input) { return input == 0 ? 1 : 2; };
        s.converterRecords = [this] { return m_converter; };
        s.calcSetup = [](const QString &name) {
            HandleSaveTemplate::CalcSetup setup;
            // Only CALC-1 gets formula 5; any other name gets 1. An entry with formula 5 thus
            // proves that the saver asked with the channel's own name.
            setup.formulaType = name == QLatin1String("CALC-1") ? 5 : 1;
            setup.factor = 2.5;
            setup.inputNames = {QStringLiteral("INA-1"), QStringLiteral("AUX-1")};
            return setup;
        };
        s.usbConnected = [this] { return m_stick; };
        return s;
    }

    // Saves under that name as the save screen does; the file's path or empty.
    QString save(const QString &name)
    {
        // The setter refuses a bad name and keeps the former one, so saving with a refused name
        // would write under the name set before. Use this helper with valid names only.
        m_saver->setSaveTemplateName(name);
        return m_saver->handleSaveTemplate() ? m_saver->savedFilePath() : QString();
    }

    // A file that cannot be opened gives an empty object, so a failed save shows up as missing
    // members in the checks that follow rather than as an error here.
    QJsonObject readJson(const QString &hostPath)
    {
        QFile f(hostPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // QJsonDocument::fromJson() takes UTF-8, hence the way from the file's UTF-16 bytes
        // through a string. Text that does not parse also ends as an empty object.
        return QJsonDocument::fromJson(decode(f.readAll()).toUtf8()).object();
    }

    // Counts the manager's list, not the files in the folder; the two differ where a test adds
    // entries without writing files for them.
    int internalTemplates() { return InternalStorageFileManger::getInstance()->getNumberOfTemplates(); }

    // A default template of an earlier setup: one channel.
    QByteArray encodeOld()
    {
        // One order entry and the comment "old" are enough to make these bytes differ from what
        // the saver writes for the two channels of saveCutAtEveryCallKeepsOldOrNew, which tells
        // old and new apart by content.
        return HandleSaveTemplate::encodeTemplate(QJsonObject{{"channelOrder", QJsonArray{"Channel Identifier"}},
                                                              {"comment", "old"}});
    }

private slots:
    // The root comes first because the folder made next lies below it, and the spy is in place
    // before any save of the test can be announced. The saver comes last and gets its sources at
    // once.
    void init()
    {
        m_root = std::make_unique<TestDeviceRoot>();
        QDir().mkpath(m_root->path(kInternal));
        // The managers outlive a single test. Entries left over from the last one would count
        // towards the limit and falsify the list sizes compared here.
        InternalStorageFileManger::getInstance()->clearList();
        UsbFileManager::getInstance()->clearList();
        m_stickAnnouncements = std::make_unique<QSignalSpy>(UsbFileManager::getInstance(),
                                                            &UsbFileManager::signalPopUpMessage);
        m_can = std::make_unique<SensorDevice>();
        // Values the entries are compared with later: 0x1A2B is expected as "0x1a2b", vendor 0 as
        // "0x0" and 4711 as "S/N 4711". The second device keeps its defaults and stands for
        // channels without such codes.
        m_can->setProductCode(0x1A2B);
        m_can->setVendorId(0);
        m_can->setSerialNumber(4711);
        m_analog = std::make_unique<SensorDevice>();
        m_channels.clear();
        m_converter.clear();
        m_method = MeasurementMethodSettings();
        m_stick = false;
        m_ready = true;
        m_saver = std::make_unique<HandleSaveTemplate>();
        m_saver->setSources(sources());
    }
    void cleanup()
    {
        // Every template listed on the stick is announced once its sync ended: let that happen
        // within this test, or a slow sync's announcement lands in the next one's spy.
        QTRY_VERIFY_WITH_TIMEOUT(m_stickAnnouncements->count() >= UsbFileManager::getInstance()->getNumberOfTemplates(),
                                 60000);
        // The spy goes only after the wait above. Then saver, channels and devices follow in the
        // order of their use of each other, and the root stays until nothing of the test works
        // with its files.
        m_stickAnnouncements.reset();
        m_saver.reset();
        m_channels.clear();
        m_can.reset();
        m_analog.reset();
        m_root.reset();
    }

    void fileIsCompactUtf16WithoutMarkOrLineBreak()
    {
        // No channels and a default method record: the smallest template the saver writes, which
        // leaves the form of the text as the thing to check.
        const QString path = save(QStringLiteral("plain"));
        QCOMPARE(path, m_root->path(kInternal + QStringLiteral("/plain.dwct")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Nine characters of two bytes each, starting right at the brace, so a byte-order mark
        // would fail here. The length 18 must be given, because a literal taken without it would
        // end at its first zero byte.
        QVERIFY(bytes.startsWith(QByteArray("{\0\"\0a\0u\0t\0h\0o\0r\0\"\0", 18)));
        // The last two bytes are the closing brace as a little-endian unit; a trailing line break
        // would come after it and fail.
        QVERIFY(bytes.endsWith(QByteArray("}\0", 2)));
        const QString text = decode(bytes);
        // Compact: nothing between the tokens, no line break at the end.
        QCOMPARE(text.toUtf8(), QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Compact));
        // Without channels the arrays are still there, and start/stop has no parameters.
        const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(json.value("channelOrder").toArray().size(), 0);
        QVERIFY(json.value("channelSettings").isArray());
        // The default of -1 tells a missing member from a stored 0. The check of "id" does the
        // same with "x", since an empty string has to be present and not just absent.
        QCOMPARE(json.value("measurementMethod").toInt(-1), 0);
        QVERIFY(!json.contains("measurementParameters"));
        QCOMPARE(json.value("id").toString("x"), QString());
        QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d$").match(json.value("created").toString()).hasMatch());
    }

    void dataLoggerParameters()
    {
        // Method 1 is the data logger, which is what brings "measurementParameters" into the file;
        // method 0 leaves them out.
        m_method.method = 1;
        m_method.storageInterval = 5000;
        // Microseconds: 86400000000 is 24 hours, more than 32 bits can hold, hence the LL suffix.
        m_method.storageTime = 86400000000LL;
        m_method.pretriggerTime = 0;
        m_method.recordMinMax = true;
        m_method.triggerEnable = true;
        m_method.triggerLevel = 0.1;
        m_method.triggerSlope = 1;
        m_method.triggerChannelName = QStringLiteral("INA-1");
        const QString path = save(QStringLiteral("logger"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = decode(f.readAll());
        // The level as it is kept, not the float nearest to it.
        QVERIFY2(text.contains(QLatin1String("\"triggerLevel\":0.1,")), qPrintable(text));
        const QJsonObject p = QJsonDocument::fromJson(text.toUtf8()).object().value("measurementParameters").toObject();
        // keys() returns the names sorted, so the list is alphabetical and does not show the order
        // in the file. Comparing the whole list catches an added member as well as a lost one.
        QCOMPARE(p.keys(), (QStringList{"autoRepeat", "currentUnitType", "customUnitType", "defaultUnitType",
                                        "minMaxRecording", "pretriggerTime_us", "quantity", "ringMemory",
                                        "storageInterval", "storageTime", "triggerChannel",
                                        "triggerChannelName", "triggerEnabled", "triggerLevel", "triggerSlope"}));
        // The times are expected as JSON strings; the same value written as a number would compare
        // unequal to QJsonValue("5000").
        QCOMPARE(p.value("storageInterval"), QJsonValue("5000"));
        QCOMPARE(p.value("storageTime"), QJsonValue("86400000000"));
        QCOMPARE(p.value("pretriggerTime_us"), QJsonValue("0"));
        // The record's triggerChannelName is written under the key "triggerChannel". The file's
        // own "triggerChannelName" is a different member, checked here only for being there.
        QCOMPARE(p.value("triggerChannel"), QJsonValue("INA-1"));
        QCOMPARE(p.value("triggerSlope"), QJsonValue(1));
        QCOMPARE(p.value("minMaxRecording"), QJsonValue(true));
        QCOMPARE(m_saver->measurementMethod(), 1);
    }

    void channelEntriesByKind()
    {
        // One channel of every kind the saver distinguishes, plus a second CAN channel at the end
        // to see what an entry takes over from those written before it.
        auto *can = fixtures::makeChannel<ChannelVelmor>(m_can.get(), "CAN-1");
        auto *ina = fixtures::makeChannel<ChannelAnalog>(m_analog.get(), "INA-1");
        auto *aux = fixtures::makeChannel<ChannelAnalogAux>(m_analog.get(), "AUX-1");
        auto *calc = fixtures::makeChannel<ChannelCalculation>(m_analog.get(), "CALC-1");
        auto *vadc = fixtures::makeChannel<ChannelAnalog>(m_analog.get(), "VADC-1");
        auto *plainCan = fixtures::makeChannel<ChannelVelmor>(m_can.get(), "CAN-2");
        vadc->setVadcChannel(true);
        // JSON has no infinity; the entry is expected to hold null for a range end that is not
        // finite.
        ina->setRangeMax(qInf());
        VADCChannelDataItem record;
        record.channelId = vadc->uuid();
        record.signalInput = 2;
        record.signalConfigured = 3;
        // An empty record stands in front of the matching one, so the saver has to find the
        // converter by the channel's uuid; taking the first record would give the wrong signals.
        m_converter = {VADCChannelDataItem(), record};
        // The order matters: entries are compared by index, and some values are expected to carry
        // over from the entry before. Moving a channel changes what the later entries hold.
        m_channels = {can, ina, aux, calc, vadc, plainCan};

        const QJsonObject json = readJson(save(QStringLiteral("kinds")));
        const QJsonArray entries = json.value("channelSettings").toArray();
        QCOMPARE(entries.size(), m_channels.size());
        const QJsonArray order = json.value("channelOrder").toArray();
        QCOMPARE(order.size(), entries.size());
        for (const QJsonValue &v : order)
            QCOMPARE(v.toString(), QStringLiteral("Channel Identifier"));

        // Codes of the device as text: hexadecimal in lower case with the prefix 0x, and the
        // serial number behind "S/N ". A vendor id of zero is written out, not left empty.
        const QJsonObject e0 = entries.at(0).toObject();
        QCOMPARE(e0.value("descriptor").toString(), QStringLiteral("CAN-1"));
        QCOMPARE(e0.value("productCode").toString(), QStringLiteral("0x1a2b"));
        QCOMPARE(e0.value("vendorId").toString(), QStringLiteral("0x0"));
        QCOMPARE(e0.value("serialNumber").toString(), QStringLiteral("S/N 4711"));
        QCOMPARE(e0.value("formatType").toInt(), 0);
        QVERIFY(!e0.contains("inputSignal"));
        // The exact number of members, 33, is part of the check. When the saver gains or loses a
        // member of a CAN entry, this sum has to change with it.
        QCOMPARE(e0.keys().size(), 29 + 4);

        const QJsonObject e1 = entries.at(1).toObject();
        // For an INA channel "inputSignal" is an empty string, whereas the AUX and VADC entries
        // below hold a number there. Both type and presence are checked.
        QVERIFY(e1.value("inputSignal").isString());
        QCOMPARE(e1.value("inputSignal").toString("x"), QString());
        QCOMPARE(e1.value("productCode").toString(), QStringLiteral("-"));
        QCOMPARE(e1.value("vendorId").toString(), QStringLiteral("0x0")); // carried over
        QVERIFY(e1.value("maxRange").isNull()); // not finite

        QCOMPARE(entries.at(2).toObject().value("inputSignal"), QJsonValue(1));

        // Formula, factor and the two inputs come from the calcSetup source; the first input name
        // becomes "channel1" and the second "channel2".
        const QJsonObject e3 = entries.at(3).toObject();
        QCOMPARE(e3.value("channel1").toString(), QStringLiteral("INA-1"));
        QCOMPARE(e3.value("channel2").toString(), QStringLiteral("AUX-1"));
        QCOMPARE(e3.value("formula").toInt(), 5);
        QCOMPARE(e3.value("multiplicityFactor").toDouble(), 2.5);

        // Input 2 and output 3 are those of the record with this channel's uuid, the second one in
        // m_converter.
        const QJsonObject e4 = entries.at(4).toObject();
        QCOMPARE(e4.value("VADCchannel"), QJsonValue(true));
        QCOMPARE(e4.value("inputSignal"), QJsonValue(2));
        QCOMPARE(e4.value("outputSignal"), QJsonValue(3));

        // The last CAN entry says "VADCchannel" false although the entry before said true, while
        // output signal and first input still show the values of earlier entries.
        const QJsonObject e5 = entries.at(5).toObject();
        QCOMPARE(e5.value("VADCchannel"), QJsonValue(false));
        QCOMPARE(e5.value("outputSignal"), QJsonValue(3)); // carried over
        QCOMPARE(e5.value("channel1").toString(), QStringLiteral("INA-1"));
    }

    void kindFromDescriptor_data()
    {
        // Kinds 0 to 4 stand for CAN, INA, AUX, CALC and VADC, and 5 for any other name. The
        // lower-case "ina-1" shows that letter case does not count.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("can") << "CAN-3" << 0;
        QTest::newRow("ina") << "ina-1" << 1;
        QTest::newRow("aux") << "AUX-2" << 2;
        QTest::newRow("calc is not can") << "CALC-1" << 3;
        QTest::newRow("vadc") << "VADC-4" << 4;
        QTest::newRow("other") << "Temp" << 5;
    }
    void kindFromDescriptor()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(HandleSaveTemplate::kindFromDescriptor(name), kind);
    }

    void names_data()
    {
        // "taken" says whether the setter accepts the name, "tooLong" whether it reports the
        // length. Only the row with 21 characters is refused with that signal; the other refused
        // rows are silent.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("tooLong");
        // The two sides of the length limit: 20 characters are accepted and 21 are not.
        QTest::newRow("20 characters") << QString(20, QLatin1Char('n')) << true << false;
        QTest::newRow("21 characters") << QString(21, QLatin1Char('n')) << false << true;
        QTest::newRow("umlaut and blank") << QStringLiteral("Prüfung 2") << true << false;
        QTest::newRow("parent path") << QStringLiteral("../x") << false << false;
        QTest::newRow("dot") << QStringLiteral(".") << false << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // Characters refused inside a name, each between two letters so that nothing else about
        // the name is at fault. The string serves as the row's label too.
        for (const char *bad : {"a\\b", "a>b", "a|b", "a:b", "a&b", "a<b", "a*b", "a?b", "a\"b", "a\tb"})
            QTest::newRow(bad) << QString::fromLatin1(bad) << false << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QFETCH(bool, tooLong);
        // A known good name goes in before the spies exist: its own change is not counted, and a
        // refused name then shows as "before" still being in place.
        m_saver->setSaveTemplateName(QStringLiteral("before"));
        QSignalSpy longSpy(m_saver.get(), &HandleSaveTemplate::lengthOfTemplateNameToLong);
        QSignalSpy changed(m_saver.get(), &HandleSaveTemplate::saveTemplateNameChanged);
        m_saver->setSaveTemplateName(name);
        QCOMPARE(m_saver->saveTemplateName(), taken ? name : QStringLiteral("before"));
        QCOMPARE(changed.count(), taken ? 1 : 0);
        QCOMPARE(longSpy.count(), tooLong ? 1 : 0);
        // The static check has to agree with the setter for every row, the empty name and the dots
        // included.
        QCOMPARE(HandleSaveTemplate::isValidTemplateName(name), taken);
        // Nothing is ever written outside the template folder.
        QVERIFY(m_saver->handleSaveTemplate());
        // After a refusal the save runs under "before", after an acceptance under the new name; in
        // both cases the file's folder must be exactly the template folder.
        QCOMPARE(QFileInfo(m_saver->savedFilePath()).absolutePath(), m_root->path(kInternal));
    }

    void clashingNamesAreNumbered()
    {
        // Three saves under "A" give A, A(1) and A(2). The saver's name follows the file, so
        // save() sets it back to "A" before each round, and each next number comes from the files
        // already there.
        QSignalSpy popUps(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        QSignalSpy comment(m_saver.get(), &HandleSaveTemplate::templateCommentChanged);
        m_saver->setTemplateComment(QStringLiteral("erste"));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const QString path = save(QStringLiteral("A"));
            QVERIFY(!path.isEmpty());
            names << QFileInfo(path).fileName() + "=" + m_saver->saveTemplateName();
        }
        QCOMPARE(names, (QStringList{"A.dwct=A", "A(1).dwct=A(1)", "A(2).dwct=A(2)"}));
        QCOMPARE(readJson(m_root->path(kInternal + "/A.dwct")).value("comment").toString(), QStringLiteral("erste"));
        // A successful save empties the comment, so only A.dwct carries "erste". The signal count
        // is at least two: once for setting the text and once for clearing it.
        QCOMPARE(m_saver->getTemplateComment(), QString());
        QVERIFY(comment.count() >= 2);
        QCOMPARE(internalTemplates(), 3);
        QCOMPARE(popUps.count(), 3);
        QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("Vorlage gespeichert"));
        QCOMPARE(popUps.at(0).at(1).value<managers::MessageType>(), managers::Information);

        // A numbered name too long to keep: the file carries the number, the name stays.
        const QString eighteen(18, QLatin1Char('b'));
        // The first save takes the plain name. The second needs "(1)", and 18 + 3 = 21 characters
        // is one more than a name may have, so the length signal fires once and the name stays at
        // 18.
        QVERIFY(!save(eighteen).isEmpty());
        QSignalSpy longSpy(m_saver.get(), &HandleSaveTemplate::lengthOfTemplateNameToLong);
        QCOMPARE(QFileInfo(save(eighteen)).fileName(), eighteen + "(1).dwct");
        QCOMPARE(m_saver->saveTemplateName(), eighteen);
        QCOMPARE(longSpy.count(), 1);
    }

    // A name another writer holds (the PC uploads it, the move takes it) is never the save's:
    // the save takes the next free number and leaves that name alone.
    void heldNamesAreNumbered()
    {
        QVERIFY(QDir().mkpath(m_root->path(kInternal)));
        // The claim alone holds the name: no H.dwct lies in the folder, as checked further down,
        // so the number cannot come from a clash with a file.
        NameClaims::Claim upload = NameClaims::claim(NameClaims::Writer::Upload, m_root->path(kInternal + "/H.dwct"));
        QVERIFY(upload);
        const QString path = save(QStringLiteral("H"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("H(1).dwct"));
        QCOMPARE(m_saver->saveTemplateName(), QStringLiteral("H(1)"));
        QVERIFY(!QFileInfo::exists(m_root->path(kInternal + "/H.dwct")));
        // Once free, the name is taken again.
        upload.release();
        QCOMPARE(QFileInfo(save(QStringLiteral("H"))).fileName(), QStringLiteral("H.dwct"));
    }

    void internalLimitWithoutStick_data()
    {
        // "stored" entries are put into the manager's list before asking. Ten are refused without
        // a stick; with one connected the internal limit does not stand in the way.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("stick");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("nine") << 9 << false << true;
        QTest::newRow("ten") << 10 << false << false;
        QTest::newRow("ten with a stick") << 10 << true << true;
    }
    void internalLimitWithoutStick()
    {
        QFETCH(int, stored);
        QFETCH(bool, stick);
        QFETCH(bool, allowed);
        // Only list entries are made here, no files: checkTemplateCanBeSaved() is judged by what
        // the manager has listed.
        for (int i = 0; i < stored; ++i)
            InternalStorageFileManger::getInstance()->addNewTemplate(m_root->path(kInternal + QString("/T%1.dwct").arg(i)));
        m_stick = stick;
        QSignalSpy popUps(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        QCOMPARE(m_saver->checkTemplateCanBeSaved(), allowed);
        // The check itself raises the warning, so a caller that gets false need not show another.
        // An allowed save stays silent at this point.
        QCOMPARE(popUps.count(), allowed ? 0 : 1);
        if (!allowed) {
            QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("max. Anzahl Templates auf internem Speicher überschritten"));
            QCOMPARE(popUps.at(0).at(1).value<managers::MessageType>(), managers::Warning);
            QCOMPARE(popUps.at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleStorage);
            // Argument 4 is the message's number within its module, argument 3 the module. Text,
            // type and both codes are compared because the pop-up passes them on together.
            QCOMPARE(popUps.at(0).at(4).toInt(), 4);
        }
    }

    // The limit counts what is on its way: nine stored and the PC's upload of a tenth holding
    // its place, the save is refused as full; once the place is free it saves.
    void placeOnItsWayIsCounted()
    {
        // Real files this time, with the manager's list left empty: nine in the folder and one
        // held place make ten, and the save is refused.
        for (int i = 0; i < 9; ++i)
            QVERIFY(m_root->writeFile(kInternal + QString("/T%1.dwct").arg(i), "stored"));
        // The claim on the name comes first, since the place is taken on behalf of that claim.
        NameClaims::Claim upload = NameClaims::claim(NameClaims::Writer::Upload, m_root->path(kInternal + "/Up.dwct"));
        QVERIFY(InternalRoom::take(upload, managers::AbstractFileManager::TemplateFile));
        QSignalSpy popUps(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        QCOMPARE(save(QStringLiteral("U")), QString());
        QCOMPARE(popUps.count(), 1);
        QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("max. Anzahl Templates auf internem Speicher überschritten"));
        // Still nine files: the refused save left neither U.dwct nor a temporary file behind.
        QCOMPARE(QDir(m_root->path(kInternal)).entryList(QDir::Files).size(), 9);
        // Releasing the claim gives back its place as well, so the same save now finds nine of ten
        // in use and goes through.
        upload.release();
        QCOMPARE(save(QStringLiteral("U")), m_root->path(kInternal + "/U.dwct"));
    }

    // The stick keeps one file for names differing in letter case (its stand-in folder here
    // does not): a template of the name in other case is numbered, not put beside it.
    void stickNameInOtherLetterCaseIsNumbered()
    {
        m_stick = true;
        // Name and suffix both differ in case from the TMP_1.dwct about to be saved, so a
        // comparison of exact file names would see no clash.
        QVERIFY(m_root->writeFile(kStick + "/tmp_1.DWCT", "the stick's"));
        QCOMPARE(QFileInfo(save(QStringLiteral("TMP_1"))).fileName(), QStringLiteral("TMP_1(1).dwct"));
        QCOMPARE(m_root->readFile(kStick + "/tmp_1.DWCT"), QByteArray("the stick's"));
    }

    void stickSaveGoesToTheStickList()
    {
        m_stick = true;
        // Two senders are watched, since a template saved to the stick is announced by the stick's
        // manager and not by the saver; "own" has to stay at zero.
        QSignalSpy own(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        QSignalSpy stick(UsbFileManager::getInstance(), &UsbFileManager::signalPopUpMessage);
        const QString path = save(QStringLiteral("S"));
        QCOMPARE(path, m_root->path(kStick + "/S.dwct"));
        QCOMPARE(UsbFileManager::getInstance()->getNumberOfTemplates(), 1);
        QCOMPARE(internalTemplates(), 0);
        QCOMPARE(own.count(), 0);
        // The stick announces it once its sync has ended.
        QVERIFY(stick.count() == 1 || stick.wait(30000));
        // Checked once more after waiting: exactly one announcement, not just at least one.
        QCOMPARE(stick.count(), 1);
    }

    void stickWithoutTemplateFolderFallsBackToInternal_data()
    {
        // An empty link target selects the variant where a plain file sits in the stick's place;
        // otherwise the template folder is a link to the given device path.
        QTest::addColumn<QString>("linkTo"); // the stick's template folder is a link there; empty: none
        // Nothing can be made below a plain file, not even by root.
        QTest::newRow("the stick a plain file") << "";
        // A link on the stick leads anywhere: never written through.
        QTest::newRow("template folder a link elsewhere") << "/opt/elsewhere";
    }
    void stickWithoutTemplateFolderFallsBackToInternal()
    {
        QFETCH(QString, linkTo);
        m_stick = true;
        if (linkTo.isEmpty()) {
            // With a file at /media/usb0p0 the folder below it cannot be created, although m_stick
            // says a stick is connected.
            QVERIFY(m_root->writeFile("/media/usb0p0", "not a folder"));
        } else {
            QVERIFY(QDir().mkpath(m_root->path(linkTo)));
            QVERIFY(QDir().mkpath(m_root->path("/media/usb0p0")));
            // QFile::link() takes the target first and the link's name second. The stick's folder
            // and the target have to exist before, so that only the link itself can be the reason
            // for going elsewhere.
            QVERIFY(QFile::link(m_root->path(linkTo), m_root->path(kStick)));
        }
        QSignalSpy own(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        // The save succeeds all the same: the file lands in internal storage, counts in that list,
        // and the saver announces it itself as for any internal save.
        QCOMPARE(save(QStringLiteral("F")), m_root->path(kInternal + "/F.dwct"));
        QCOMPARE(internalTemplates(), 1);
        QCOMPARE(UsbFileManager::getInstance()->getNumberOfTemplates(), 0);
        QCOMPARE(own.count(), 1);
        QCOMPARE(own.at(0).at(0).toString(), QStringLiteral("Vorlage gespeichert"));
        if (!linkTo.isEmpty())
            QVERIFY(QDir(m_root->path(linkTo)).isEmpty());
    }

    void defaultTemplateReplacesTheOldOne()
    {
        // Ten listed entries make checkTemplateCanBeSaved() refuse without a stick. The default
        // template is written regardless, adds no entry and shows no pop-up.
        for (int i = 0; i < 10; ++i)
            InternalStorageFileManger::getInstance()->addNewTemplate(QString("/x/T%1.dwct").arg(i));
        m_root->writeFile(kDefault, "old");
        QSignalSpy popUps(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        m_channels = {fixtures::makeChannel<ChannelAnalog>(m_analog.get(), "INA-1")};
        QVERIFY(m_saver->saveDefaultTemplate(true));
        const QJsonObject json = readJson(m_root->path(kDefault));
        QCOMPARE(json.value("channelSettings").toArray().size(), 1);
        // One file under the plain name: the old default template is replaced, not numbered as a
        // user's template would be, and no temporary stays beside it.
        QCOMPARE(QDir(m_root->path("/mnt/mntuser/config/DefaultTemplate")).entryList(QDir::Files),
                 QStringList{"DefaultTemplate.dwct"});
        QCOMPARE(popUps.count(), 0);
        QCOMPARE(internalTemplates(), 10);
        // A missing folder is made.
        QDir(m_root->path("/mnt/mntuser/config/DefaultTemplate")).removeRecursively();
        QVERIFY(m_saver->saveDefaultTemplate(true));
        QVERIFY(QFileInfo::exists(m_root->path(kDefault)));
        // The next user save goes to the template folder again.
        QCOMPARE(QFileInfo(save("after")).absolutePath(), m_root->path(kInternal));
    }

    void failedWritesLoseNothing()
    {
        // An empty JSON object in UTF-16, four bytes with explicit length because of the zeros. It
        // is small enough to be told from a new template at once.
        const QByteArray old = QByteArray("{\0}\0", 4);
        m_root->writeFile(kDefault, old);
        // Four channels make the text far longer than the 64 bytes allowed below, so the write is
        // bound to fail part of the way.
        for (int i = 0; i < 4; ++i)
            m_channels << fixtures::makeChannel<ChannelAnalog>(m_analog.get(), QString("INA-%1").arg(i + 1));
        m_saver->setTemplateComment(QStringLiteral("bleibt"));
        QSignalSpy popUps(m_saver.get(), &HandleSaveTemplate::signalPopUpMessage);
        {
            // The limit ends with this block. Both saves run under it, and the checks come after
            // it, when files can be written again.
            WriteLimit limit(64);
            QVERIFY(!m_saver->saveDefaultTemplate(true));
            QVERIFY(save(QStringLiteral("user")).isEmpty());
        }
        QCOMPARE(m_root->readFile(kDefault), old);
        // The folder still holds just the default template, so the partly written new one was
        // removed; the template folder is checked for the same below.
        QCOMPARE(QDir(m_root->path("/mnt/mntuser/config/DefaultTemplate")).entryList(QDir::Files),
                 QStringList{"DefaultTemplate.dwct"});
        QCOMPARE(QDir(m_root->path(kInternal)).entryList(QDir::Files), QStringList());
        QCOMPARE(internalTemplates(), 0);
        QCOMPARE(popUps.count(), 0);
        // The comment stays after a failed save, and there is no list entry and no message of
        // success, so the user can save again without typing it once more.
        QCOMPARE(m_saver->getTemplateComment(), QStringLiteral("bleibt"));
    }

    void saveCutAtEveryCallKeepsOldOrNew_data()
    {
        QTest::addColumn<QString>("folder"); // where the file goes
        QTest::addColumn<QString>("parent"); // the folder above it, watched too
        QTest::addColumn<bool>("fresh");     // the folder is not there yet
        QTest::addColumn<bool>("stick");
        const QString config = QStringLiteral("/mnt/mntuser/config");
        const QString defaults = config + QStringLiteral("/DefaultTemplate");
        // Four places: "fresh" rows start without the folder, so the save has to make it and the
        // new folder entry has to survive a cut too. Only the first row has an old file to keep.
        QTest::newRow("default template over the old one") << defaults << config << false << false;
        QTest::newRow("default template, its folder made") << defaults << config << true << false;
        QTest::newRow("user template, internal") << kInternal << QStringLiteral("/mnt/mntuser/data") << false << false;
        QTest::newRow("user template onto a fresh stick") << kStick << QStringLiteral("/media/usb0p0") << true << true;
    }

    // The default template at power-off and a template the user saves, cut by a power cut at
    // every file call: after the start's (or the stick's mount's) removal of temporaries the
    // folder holds the old default template or the new one whole, and a user template whole or
    // not at all; once the save returned, the new one. Where the folder had to be made first, a
    // cut never takes it, and the file in it, after the save returned.
    void saveCutAtEveryCallKeepsOldOrNew()
    {
        QFETCH(QString, folder);
        QFETCH(QString, parent);
        QFETCH(bool, fresh);
        QFETCH(bool, stick);
        // The folder's name decides between the two ways of saving, and with that the file name
        // and whether an old version exists.
        const bool isDefault = folder.endsWith(QLatin1String("/DefaultTemplate"));
        const QString name = isDefault ? QStringLiteral("DefaultTemplate.dwct") : QStringLiteral("U.dwct");
        const QString there = m_root->path(folder);
        QVERIFY(QDir().mkpath(m_root->path(parent)));
        const QByteArray old = encodeOld();
        QFile oldFile; // held open: the record knows files by their inode number, which must not go to another
        if (!fresh) {
            QVERIFY(QDir().mkpath(there));
            if (isDefault) {
                QVERIFY(m_root->writeFile(folder + '/' + name, old));
                oldFile.setFileName(there + '/' + name);
                QVERIFY(oldFile.open(QIODevice::ReadOnly));
            }
        }
        m_stick = stick;
        // Two channels make the new template differ from encodeOld() in content and bring it well
        // past the 100 bytes asked for below.
        m_channels = {fixtures::makeChannel<ChannelAnalog>(m_analog.get(), "INA-1"),
                      fixtures::makeChannel<ChannelAnalog>(m_analog.get(), "INA-2")};

        // Parent and folder are both watched, because the entry of a folder made during the save
        // lies in its parent. The parent must exist by now; the folder itself may not.
        CrashStates cuts({m_root->path(parent).toStdString(), there.toStdString()});
        bool saved = false;
        // The save runs once while its file calls are recorded. answered() marks the moment it has
        // returned: from there on the new template is promised, before it the old state is still
        // allowed.
        cuts.record([&] {
            saved = isDefault ? m_saver->saveDefaultTemplate(true) : !save(QStringLiteral("U")).isEmpty();
            cuts.answered();
        });
        QVERIFY(saved);
        const QByteArray written = CrashStates::filesIn(there).value(name);
        // Guards the comparison below: with an empty or missing file as "written", a crash state
        // without content would look like the new template.
        QVERIFY(written.size() > 100);
        QCOMPARE(CrashStates::filesIn(there).size(), 1);

        // The function is asked about one crash state at a time and returns an empty string when
        // it is acceptable, otherwise a description. "answers" is 0 as long as the cut lies before
        // the save's return.
        const QStringList failures = cuts.judge([&](int answers) {
            // The next start's cleanup (the managers of this root, as the start makes them).
            if (isDefault) {
                util::FileUtils::removeStaleTemporaries(m_root->path(parent).toStdString(), {}, true);
            } else if (stick) {
                // A manager made anew holds no list or state from the save, just like one after a
                // restart; the singleton used during the save would not show that.
                UsbFileManager next;
                next.repairInterruptedSaves();
            } else {
                InternalStorageFileManger next;
                next.repairInterruptedSaves();
            }
            const auto files = CrashStates::filesIn(there);
            const QByteArray content = files.value(name);
            // Exactly one file of the expected name: the new content passes at any cut, the old
            // default template only while the save had not returned.
            if (QStringList(files.keys()) == QStringList(name) && (content == written || (answers == 0 && content == (fresh || !isDefault ? QByteArray() : old))))
                return QString();
            // An empty folder passes only before the save's return, and only where no default
            // template was there to lose.
            if (files.isEmpty() && answers == 0 && (fresh || !isDefault))
                return QString();
            // For a failure, every file found is named and marked as new, old or by its size, so a
            // torn file can be told from a leftover temporary.
            QStringList told;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                told << (it.value() == written ? it.key() + " (new)" : it.value() == old ? it.key() + " (old)"
                                                                                         : QStringLiteral("%1 of %2 bytes").arg(it.key()).arg(it.value().size()));
            return told.isEmpty() ? QStringLiteral("nothing") : told.join(", ");
        });
        // Printed on success too: a sudden drop in these numbers shows that the recording no
        // longer sees the save's file calls.
        qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
        QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    }

    void nothingIsWrittenBeforeTheSetupExists()
    {
        const QByteArray old("kept");
        m_root->writeFile(kDefault, old);
        // The ready source reads this member when asked, so the saver made in init() now finds no
        // setup and has to refuse before it opens the file.
        m_ready = false;
        QVERIFY(!m_saver->saveDefaultTemplate(true));
        QCOMPARE(m_root->readFile(kDefault), old);
        // Without the application object as parent the handler finds no setup either.
        HandleSaveTemplate orphan;
        // This one was given no sources at all and must refuse just the same, leaving the kept
        // bytes in place.
        QVERIFY(!orphan.saveDefaultTemplate(true));
        QCOMPARE(m_root->readFile(kDefault), old);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below belongs
// to it, as the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestHandleSaveTemplate)
#include "tst_handlesavetemplate.moc"
